/*
 * Checks how point lights and enhancement settings are packed as bytes, how a debug number selects
 * a view, and how a cell shared by the whole process holds one buffer. The packing tests turn the
 * bytes back into floats and look at single slots. The switch tests follow a counter that tells a
 * real change from a repeat. The last test runs two App lifetimes in a row, because the cell
 * outlives an App and has to be empty again when one ends.
 */
#include "zef/client/render/point_lights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zef/client/render/gs_render.hpp"
#include "zef/engine/app.hpp"

namespace zef::client::render {
namespace {

template <std::size_t N>
std::vector<float> floats(const std::array<std::uint8_t, N>& bytes) {
  // N is a byte count and a float takes four bytes, so 1024 bytes give 256 values. The copy avoids
  // reading a byte array through a float pointer, which the language does not allow.
  std::vector<float> out(N / 4);
  std::memcpy(out.data(), bytes.data(), N);
  return out;
}

TEST(PointLights, FortyLightsKeepTheFirstThirtyTwo) {
  std::vector<PointLight> lights;
  for (int i = 0; i < 40; ++i) {
    // Starts at 1, so that no light has a zero in its first component and a slot left unfilled
    // cannot pass for light 0.
    const float f = static_cast<float>(i + 1);
    lights.push_back({{f, f + 0.25f, f + 0.5f, 10.0f * f}, {f, 0.5f, 0.25f, 2.0f}});
  }
  const auto values = floats(point_light_bytes(lights));
  for (int i = 0; i < 32; ++i) {
    const float f = static_cast<float>(i + 1);
    EXPECT_EQ(values[4 * i + 0], f);
    EXPECT_EQ(values[4 * i + 3], 10.0f * f);
    // The block holds 32 groups of four position values and then 32 groups of four colour values,
    // so colours start at 32 * 4 = 128. Light 2 has its colour at 136 to 139.
    EXPECT_EQ(values[128 + 4 * i + 0], f);
    EXPECT_EQ(values[128 + 4 * i + 3], 2.0f);
  }
}

TEST(PointLights, FewLightsLeaveZeroSlots) {
  const std::vector<PointLight> none;
  for (float v : floats(point_light_bytes(none))) EXPECT_EQ(v, 0.0f);
  const std::vector<PointLight> one{{{1, 2, 3, 4}, {5, 6, 7, 8}}};
  const auto values = floats(point_light_bytes(one));
  EXPECT_EQ(values[3], 4.0f);
  EXPECT_EQ(values[4 + 3], 0.0f);
  EXPECT_EQ(values[128], 5.0f);
  EXPECT_EQ(values[132], 0.0f);
}

TEST(PointLights, EnhanceVectors) {
  struct Case {
    EnhanceSettings settings;
    float debug;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {{true, false, true, true, -0.5f}, 0.0f, {1, 0, 1, -0.5f, 1, 0, 0, 0}},
      {{false, true, false, false, -0.5f}, 3.0f, {0, 1, 0, 0, 0, 0, 0, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(floats(enhance_bytes(c.settings, c.debug)), c.expected);
}

// The debug view the shader's tests of enhance2.w picked, boundaries
// included: w = 1.5 and 2.5 fall between the views.
TEST(PointLights, SwitchesOfTheSettings) {
  // Views 1 and 2 answer to their own number, while from 3 upwards a view covers a range: 3.5 is
  // still 3 and 99 ends at 5. Negative numbers and NaN, which fails every ordered comparison,
  // select view 0.
  const std::pair<float, std::uint32_t> views[] = {
      {0.0f, 0}, {0.5f, 0}, {1.0f, 1}, {1.5f, 0}, {2.0f, 2}, {2.5f, 0},  {3.0f, 3},
      {3.5f, 3}, {4.0f, 4}, {4.5f, 4}, {5.0f, 5}, {99.f, 5}, {-3.0f, 0}, {NAN, 0},
  };
  for (const auto& [debug, view] : views) {
    EXPECT_EQ(gs_switches({}, debug).debug_view, view) << debug;
  }
  const GsSwitches all = gs_switches({true, true, true, true, -0.5f}, 0.0f);
  EXPECT_EQ(all, (GsSwitches{true, true, true, true, 0}));
  EXPECT_EQ(gs_switches({false, true, false, false, 0.0f}, 0.0f),
            (GsSwitches{false, true, false, false, 0}));
}

// The generation moves on each change of the switches, not on a repeat; a
// reset brings back the defaults.
TEST(PointLights, CellCountsChangesOfItsSwitches) {
  PointLightCell cell;
  const std::uint64_t start = cell.switch_generation();
  cell.set_switches({});
  EXPECT_EQ(cell.switch_generation(), start);
  cell.set_switches({.sharp = true});
  EXPECT_EQ(cell.switch_generation(), start + 1);
  cell.set_switches({.sharp = true});
  EXPECT_EQ(cell.switch_generation(), start + 1);
  // The call replaces the whole set, so sharp falls back to its default here. However many
  // switches differ, one call moves the count by one.
  cell.set_switches({.full_colour = true, .debug_view = 4});
  EXPECT_EQ(cell.switch_generation(), start + 2);

  cell.reset();
  EXPECT_EQ(cell.switches(), GsSwitches{});
  // A reset moves the count forward and does not restart it, so a reader that remembers an older
  // number still notices.
  EXPECT_EQ(cell.switch_generation(), start + 3);
}

TEST(PointLights, DebugAoSwitch) {
  // The whole text has to be a number: "3 " with its trailing space gives 1, just as "abc" does. A
  // byte that is not valid UTF-8 gives 0, the same as an unset variable.
  const std::pair<std::optional<std::string_view>, float> cases[] = {
      {std::nullopt, 0.0f}, {"3", 3.0f}, {"abc", 1.0f}, {"2.5", 2.5f},
      {"+4", 4.0f},         {"", 1.0f},  {"3 ", 1.0f},  {"\xff", 0.0f},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(debug_ao_from(value), expected) << value.value_or("<unset>");
  }
}

TEST(PointLights, SwitchesAreReadAtEveryCall) {
  ::unsetenv("ZEF_DEBUG_AO");
  EXPECT_EQ(debug_ao(), 0.0f);
  ::setenv("ZEF_DEBUG_AO", "3", 1);
  EXPECT_EQ(debug_ao(), 3.0f);
  ::setenv("ZEF_DEBUG_AO", "abc", 1);
  EXPECT_EQ(debug_ao(), 1.0f);
  ::unsetenv("ZEF_DEBUG_AO");

  ::unsetenv("ZEF_NO_DITHER");
  EXPECT_EQ(dither_strength(), 1.0f);
  ::setenv("ZEF_NO_DITHER", "", 1);
  EXPECT_EQ(dither_strength(), 0.0f);
  ::unsetenv("ZEF_NO_DITHER");
}

TEST(PointLights, CellKeepsTheFirstBuffer) {
  PointLightCell cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(finish_point_lights(nullptr, cell).has_value());
  EXPECT_EQ(cell.get(), nullptr);
}

// A buffer of no device.
class HostBuffer final : public engine::gpu::Buffer {
 public:
  HostBuffer() : Buffer(engine::gpu::BufferDesc{}) {}
  std::span<std::uint8_t> mapped() const override { return {}; }
};

// The process's cell must not keep the buffer (and with it the device) past
// the world of the plug-in: the exit handlers would destroy the device after
// the driver's own teardown.
TEST(PointLights, TheProcessBufferGoesWithThePluginsWorld) {
  auto buffer = std::make_shared<HostBuffer>();
  const std::weak_ptr<HostBuffer> held = buffer;
  {
    engine::App app;
    app.add_plugin(GsMaterialPlugin());
    app.finish();
    // The move hands over the test's only strong reference, so from here the weak pointer shows
    // whether the cell still owns the buffer.
    ASSERT_TRUE(point_light_cell().set(std::move(buffer)));
    EXPECT_FALSE(held.expired());
  }
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(point_light_cell().get(), nullptr);

  // A later world's buffer is stored, not refused as a second one.
  auto next = std::make_shared<HostBuffer>();
  {
    engine::App app;
    app.add_plugin(GsMaterialPlugin());
    app.finish();
    EXPECT_TRUE(point_light_cell().set(next));
    EXPECT_EQ(point_light_cell().get(), next);
  }
  // The cell held a second reference inside the block. A count of 1 shows that the end of the App
  // released it and only the local pointer is left.
  EXPECT_EQ(next.use_count(), 1);
}

}  // namespace
}  // namespace zef::client::render
