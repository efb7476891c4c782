// The ambient occlusion's depth-chain pass on lavapipe: levels 2 to 4 made
// in one dispatch from level 1, against the 2 x 2 means computed here.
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

TEST_F(AoChainTest, LevelsTwoToFourAreTheMeansOfTheLevelAbove) {
  // Odd sizes at every level, and more than one group across and down.
  Level level1{37, 23, {}};
  for (std::uint32_t i = 0; i < level1.width * level1.height; ++i) {
    level1.values.push_back(1.0f + static_cast<float>((i * 7919u) % 1000u) * 0.125f);
  }
  std::array<Level, 4> want{level1};
  for (std::size_t l = 1; l < want.size(); ++l) want[l] = below(want[l - 1]);

  std::array<std::shared_ptr<Image>, 4> images;
  for (std::size_t l = 0; l < images.size(); ++l) {
    images[l] = must(device().create_image({"level", want[l].width, want[l].height, 1, 1,
                                            Format::R32Float, ImageUsage::Storage}));
  }
  std::vector<std::uint8_t> bytes(level1.values.size() * 4);
  std::memcpy(bytes.data(), level1.values.data(), bytes.size());
  must(device().write_image(*images[0], 0, bytes));

  ShaderLibrary library;
  library.add(render::engine_shaders());
  auto module = must(library.create_module(device(), "embedded://zef_engine/ao_downsample.comp"));
  auto layout = must(device().create_bind_group_layout(
      {"chain",
       {{0, BindingKind::StorageImage, ShaderStages::Compute},
        {1, BindingKind::StorageImage, ShaderStages::Compute},
        {2, BindingKind::StorageImage, ShaderStages::Compute},
        {3, BindingKind::StorageImage, ShaderStages::Compute}}}));
  auto pipeline = must(device().create_compute_pipeline(
      {"chain", must(device().create_pipeline_layout({"chain", {layout}, 32})), {module}}));
  auto group = must(device().create_bind_group({"chain",
                                                layout,
                                                {{0, ImageBinding{images[0]}},
                                                 {1, ImageBinding{images[1]}},
                                                 {2, ImageBinding{images[2]}},
                                                 {3, ImageBinding{images[3]}}}}));
  std::array<std::int32_t, 8> sizes{};
  for (std::size_t l = 0; l < want.size(); ++l) {
    sizes[2 * l] = static_cast<std::int32_t>(want[l].width);
    sizes[2 * l + 1] = static_cast<std::int32_t>(want[l].height);
  }
  auto list = must(device().begin_commands("chain"));
  list->set_compute_pipeline(*pipeline);
  list->set_bind_group(0, *group);
  list->set_push_constants(std::span(reinterpret_cast<const std::uint8_t*>(sizes.data()), 32));
  list->dispatch((want[1].width + 7) / 8, (want[1].height + 7) / 8);
  must(device().submit(std::move(list)));

  for (std::size_t l = 1; l < want.size(); ++l) {
    const auto got = testing::values_of<float>(must(device().read_image(*images[l])).bytes);
    ASSERT_EQ(got.size(), want[l].values.size()) << "level " << l + 1;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_FLOAT_EQ(got[i], want[l].values[i])
          << "level " << l + 1 << " texel (" << i % want[l].width << ", " << i / want[l].width
          << ")";
    }
  }
}

}  // namespace
}  // namespace zef::engine::gpu
