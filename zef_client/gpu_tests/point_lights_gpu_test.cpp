/*
 * Writes the enhancement switches and the light list into one buffer on a real device, then reads
 * the bytes back as floats to check where each write lands. The lights fill floats 0 to 255 and
 * the switches the last eight, and neither write may touch the other's range. The buffer must be
 * finished through the cell before anything is written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zef/client/render/gs_material.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/engine/gpu/device.hpp"

namespace zef::client::render {
namespace {

namespace gpu = engine::gpu;

// A failed read is recorded as a test failure and gives zeros at full length, so the callers'
// indexing stays in range.
std::vector<float> read_floats(gpu::Device& device, const gpu::Buffer& buffer) {
  auto bytes = device.read_buffer(buffer, 0, sizeof(PointLights));
  EXPECT_TRUE(bytes.has_value());
  std::vector<float> out(sizeof(PointLights) / 4);
  if (bytes) std::memcpy(out.data(), bytes->data(), sizeof(PointLights));
  return out;
}

TEST(PointLightsGpu, WritesKeepToTheirRanges) {
  auto device = gpu::create_device({});
  ASSERT_TRUE(device.has_value());
  PointLightCell cell;
  ASSERT_TRUE(finish_point_lights(device->get(), cell).has_value());
  const auto buffer = cell.get();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->size(), 1056u);
  EXPECT_EQ(buffer->desc().label, "gs point lights");

  // A second finish keeps the first buffer.
  ASSERT_TRUE(finish_point_lights(device->get(), cell).has_value());
  EXPECT_EQ(cell.get(), buffer);

  ::unsetenv("ZEF_DEBUG_AO");
  ASSERT_TRUE(write_enhance(**device, {false, true, true, true, -0.5f}, cell).has_value());
  EXPECT_EQ(cell.switches(), (GsSwitches{false, true, true, true, 0}));
  // Only 32 of the 40 lights fit. Positions come first, four floats each, so light 31 starts at 31
  // * 4 = 124. The second vectors follow from 128 and end at 255.
  std::vector<PointLight> lights(40, PointLight{{1, 2, 3, 4}, {5, 6, 7, 8}});
  lights[31].position[0] = 9;
  ASSERT_TRUE(write_point_lights(**device, lights, cell).has_value());
  const std::vector<float> values = read_floats(**device, *buffer);
  EXPECT_EQ(values[124], 9.0f);
  EXPECT_EQ(values[255], 8.0f);
  // Sharp off: enhance.w is 0 whatever the bias.
  EXPECT_EQ(std::vector<float>(values.begin() + 256, values.end()),
            (std::vector<float>{0, 1, 1, 0, 1, 0, 0, 0}));

  // An empty list must zero every light slot, not leave the old lights, while the switch at 257
  // keeps its 1.
  ASSERT_TRUE(write_point_lights(**device, {}, cell).has_value());
  const std::vector<float> cleared = read_floats(**device, *buffer);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(cleared[i], 0.0f) << i;
  EXPECT_EQ(cleared[257], 1.0f);
}

}  // namespace
}  // namespace zef::client::render
