/*
 * Runs one compute kernel twice from a single command list, with the parameter block picked by a
 * dynamic offset each time. Both dispatches write the same destination, so the first result is
 * copied aside between them, and both are read back and compared with values computed here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using testing::must;

using ComputeTest = GpuTest;

using Params = testing::ScaleParams;

TEST_F(ComputeTest, DispatchesWriteTheirResultsThroughDynamicOffsets) {
  // 100 values: one group of 64 and a partial one.
  constexpr std::uint32_t kCount = 100;
  std::vector<float> source(kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) source[i] = static_cast<float>(i) * 0.25f;

  // Two parameter blocks, the second at the next allowed offset.
  const auto stride = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(device().limits().min_uniform_buffer_offset_alignment, 16));
  // The second block starts at the stride and needs no padding after it. With an alignment of 256
  // it begins at byte 256; smaller alignments than 16 are raised to 16.
  std::vector<std::uint8_t> params(stride + sizeof(Params));
  // The kernel multiplies by the second field and adds the third. Value 4 has the source 1.0,
  // which gives 1 * 2 + 1 = 3 here and 1 * -1 + 0.5 = -0.5 with the block below.
  const Params doubling{kCount, 2.0f, 1.0f, 0};
  const Params negating{kCount, -1.0f, 0.5f, 0};
  std::memcpy(params.data(), &doubling, sizeof(Params));
  std::memcpy(params.data() + stride, &negating, sizeof(Params));

  auto param_buffer =
      must(device().create_buffer({"params", params.size(), BufferUsage::Uniform}, params));
  auto source_buffer = must(device().create_buffer({"source", kCount * 4, BufferUsage::Storage},
                                                   testing::bytes_of(source)));
  auto destination =
      must(device().create_buffer({"destination", kCount * 4, BufferUsage::Storage}));
  auto first_result = must(device().create_buffer({"first result", kCount * 4, BufferUsage::None}));

  const auto [group_layout, pipeline] = scale_kernel();
  // Binding 0 covers one parameter block; the offset passed to set_bind_group moves that window,
  // so one group serves both dispatches.
  auto group =
      must(device().create_bind_group({"scale",
                                       group_layout,
                                       {{0, BufferBinding{param_buffer, 0, sizeof(Params)}},
                                        {1, BufferBinding{source_buffer}},
                                        {2, BufferBinding{destination}}}}));

  // The copy must see the first dispatch, and the second dispatch must not
  // overwrite the values before the copy has read them.
  auto list = must(device().begin_commands("scale"));
  list->set_compute_pipeline(*pipeline);
  const std::uint32_t first_offset[] = {0};
  list->set_bind_group(0, *group, first_offset);
  // Rounds up to whole groups: (100 + 63) / 64 = 2.
  list->dispatch((kCount + 63) / 64);
  list->copy_buffer(*destination, 0, *first_result, 0, kCount * 4);
  list->set_compute_pipeline(*pipeline);
  const std::uint32_t second_offset[] = {stride};
  list->set_bind_group(0, *group, second_offset);
  list->dispatch((kCount + 63) / 64);
  must(device().submit(std::move(list)));

  const auto first =
      testing::values_of<float>(must(device().read_buffer(*first_result, 0, kCount * 4)));
  const auto second =
      testing::values_of<float>(must(device().read_buffer(*destination, 0, kCount * 4)));
  for (std::uint32_t i = 0; i < kCount; ++i) {
    // Exact comparison works because these small multiples of a quarter have exact float values.
    ASSERT_EQ(first[i], static_cast<float>(i) * 0.5f + 1.0f) << i;
    ASSERT_EQ(second[i], 0.5f - static_cast<float>(i) * 0.25f) << i;
  }
}

}  // namespace
}  // namespace zef::engine::gpu
