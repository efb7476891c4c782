// The ambient occlusion's depth-chain pass on lavapipe: levels 1 to 4 made
// in one dispatch from the prepass depths in level 0 of the same image, side
// by side, against the means of the view depths computed here.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine_shaders.hpp"
#include "gpu_fixture.hpp"
#include "zef/engine/gpu/shader_library.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using testing::must;

struct Level {
  std::uint32_t width = 0, height = 0;
  std::vector<float> values;
  float at(std::uint32_t x, std::uint32_t y) const {
    return values[std::size_t{std::min(y, height - 1)} * width + std::min(x, width - 1)];
  }
};

// The next level: the mean of 2 x 2, the last row and column repeated.
Level below(const Level& above) {
  Level out{(above.width + 1) / 2, (above.height + 1) / 2, {}};
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      out.values.push_back(0.25f * (above.at(2 * x, 2 * y) + above.at(2 * x + 1, 2 * y) +
                                    above.at(2 * x, 2 * y + 1) + above.at(2 * x + 1, 2 * y + 1)));
    }
  }
  return out;
}

using AoChainTest = GpuTest;

TEST_F(AoChainTest, LevelsAreTheMeansOfTheViewportsViewDepthsAndOfTheLevelAbove) {
  // A viewport of odd size inside a larger target, more than one group
  // (16 x 16 texels of level 1) across and down, and odd sizes at every
  // level.
  constexpr std::uint32_t kTargetWidth = 80, kTargetHeight = 56;
  constexpr std::uint32_t kX = 3, kY = 5, kWidth = 73, kHeight = 41;
  std::vector<float> depths;
  for (std::uint32_t i = 0; i < kTargetWidth * kTargetHeight; ++i) {
    depths.push_back(1.0f + static_cast<float>((i * 7919u) % 1000u) * 0.125f);
  }
  // An orthographic projection whose view depth is the stored depth.
  struct {
    std::array<float, 16> clip_from_view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    std::array<float, 16> view_from_world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 4> viewport{kX, kY, kWidth, kHeight};
    std::array<float, 4> params{kTargetWidth, kTargetHeight, 1.0f, 0.25f};
  } uniform;
  // Level 1's texels take the depths under them, also past the viewport's
  // odd edge.
  Level level1{(kWidth + 1) / 2, (kHeight + 1) / 2, {}};
  for (std::uint32_t y = 0; y < level1.height; ++y) {
    for (std::uint32_t x = 0; x < level1.width; ++x) {
      auto at = [&](std::uint32_t dx, std::uint32_t dy) {
        return depths[std::size_t{2 * y + dy + kY} * kTargetWidth + 2 * x + dx + kX];
      };
      level1.values.push_back(0.25f * (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)));
    }
  }
  std::array<Level, 5> want{Level{}, level1};
  for (std::size_t l = 2; l < want.size(); ++l) want[l] = below(want[l - 1]);

  std::vector<std::uint8_t> uniform_bytes(sizeof(uniform));
  std::memcpy(uniform_bytes.data(), &uniform, sizeof(uniform));
  auto buffer =
      must(device().create_buffer({"ao", sizeof(uniform), BufferUsage::Storage}, uniform_bytes));
  // Level 0 at the origin, levels 1 to 4 (the target's 40 x 28, 20 x 14,
  // 10 x 7 and 5 x 3) in a column to its right.
  constexpr std::uint32_t kChainWidth = kTargetWidth + kTargetWidth / 2;
  constexpr std::array<std::array<std::uint32_t, 2>, 5> kOrigins{
      {{0, 0}, {kTargetWidth, 0}, {kTargetWidth, 28}, {kTargetWidth, 42}, {kTargetWidth, 49}}};
  auto chain = must(device().create_image(
      {"chain", kChainWidth, kTargetHeight, 1, 1, Format::R32Float, ImageUsage::Storage}));
  // The prepass depths in level 0, the rest of the chain zero.
  std::vector<float> start(std::size_t{kChainWidth} * kTargetHeight, 0.0f);
  for (std::uint32_t y = 0; y < kTargetHeight; ++y) {
    std::memcpy(&start[std::size_t{y} * kChainWidth], &depths[std::size_t{y} * kTargetWidth],
                kTargetWidth * sizeof(float));
  }
  std::vector<std::uint8_t> bytes(start.size() * sizeof(float));
  std::memcpy(bytes.data(), start.data(), bytes.size());
  must(device().write_image(*chain, 0, bytes));

  ShaderLibrary library;
  library.add(render::engine_shaders());
  auto module = must(library.create_module(device(), "embedded://zef_engine/ao_depth.comp"));
  std::vector<BindGroupLayoutEntry> entries{
      {0, BindingKind::ReadOnlyStorageBuffer, ShaderStages::Compute},
      {1, BindingKind::StorageImage, ShaderStages::Compute}};
  auto layout = must(device().create_bind_group_layout({"chain", entries}));
  auto pipeline = must(device().create_compute_pipeline(
      {"chain", must(device().create_pipeline_layout({"chain", {layout}, 0})), {module}}));
  auto group = must(device().create_bind_group(
      {"chain",
       layout,
       {{0, BufferBinding{buffer, 0, sizeof(uniform)}}, {1, ImageBinding{chain}}}}));
  auto list = must(device().begin_commands("chain"));
  list->set_compute_pipeline(*pipeline);
  list->set_bind_group(0, *group);
  list->dispatch((want[1].width + 15) / 16, (want[1].height + 15) / 16);
  must(device().submit(std::move(list)));

  const auto got = testing::values_of<float>(must(device().read_image(*chain)).bytes);
  ASSERT_EQ(got.size(), std::size_t{kChainWidth} * kTargetHeight);
  // Level 0 stays as drawn.
  for (std::uint32_t y = 0; y < kTargetHeight; ++y) {
    for (std::uint32_t x = 0; x < kTargetWidth; ++x) {
      ASSERT_EQ(got[std::size_t{y} * kChainWidth + x], depths[std::size_t{y} * kTargetWidth + x]);
    }
  }
  for (std::size_t l = 1; l < want.size(); ++l) {
    for (std::uint32_t y = 0; y < want[l].height; ++y) {
      for (std::uint32_t x = 0; x < want[l].width; ++x) {
        const std::size_t at = std::size_t{kOrigins[l][1] + y} * kChainWidth + kOrigins[l][0] + x;
        ASSERT_FLOAT_EQ(got[at], want[l].at(x, y))
            << "level " << l << " texel (" << x << ", " << y << ")";
      }
    }
  }
}

}  // namespace
}  // namespace zef::engine::gpu
