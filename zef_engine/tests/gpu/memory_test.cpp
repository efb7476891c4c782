/*
 * Checks how the device hands out and takes back memory, descriptor pools and per-frame data. The
 * tests create and drop many resources, then compare the device's counters, and in one case the
 * process heap, with a bound or an earlier reading. Others read contents back to show that
 * resources sharing memory do not overwrite each other. Dropped resources may still be in use by
 * the GPU, so the tests wait for idle or move through frames before relying on their room.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <numeric>

#include "gpu_fixture.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using testing::must;

using MemoryTest = GpuTest;

TEST_F(MemoryTest, ShortLivedResourcesShareAFewDeviceAllocations) {
  // 10,000 buffers and images, each written and dropped within its frame.
  const std::vector<std::uint8_t> texels(16 * 16 * 4, 7);
  // 100 frames of 50 buffers and 50 images. Buffer sizes run from 256 to 1040 bytes, so freed
  // ranges have to serve requests of varying size.
  for (std::uint32_t frame = 0; frame < 100; ++frame) {
    for (std::uint32_t i = 0; i < 50; ++i) {
      auto buffer = must(device().create_buffer(
          {"short", 256 + 16 * i, BufferUsage::Uniform | BufferUsage::Vertex},
          std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(i))));
      auto image = must(device().create_image({"short", 16, 16}));
      must(device().write_image(*image, 0, texels));
    }
    must(device().next_frame());
  }
  must(device().wait_idle());
  const DeviceStats stats = device().stats();
  // The first counter covers allocations made over the device's life, the second those held now.
  // Both stay far below 10,000 only if resources share allocations and freed ranges are used
  // again.
  EXPECT_LT(stats.memory_objects_made, 50u);
  EXPECT_LT(stats.memory_objects, 10u);
}

TEST_F(MemoryTest, NeighbouringBuffersAndImagesKeepTheirOwnContents) {
  std::vector<std::shared_ptr<Buffer>> buffers;
  std::vector<std::shared_ptr<Image>> images;
  for (std::uint32_t i = 0; i < 40; ++i) {
    // Odd sizes, so that the ranges need alignment between them.
    buffers.push_back(must(device().create_buffer(
        {"neighbour", 100 + i, BufferUsage::Storage},
        std::vector<std::uint8_t>(100 + i, static_cast<std::uint8_t>(i + 1)))));
    images.push_back(must(device().create_image({"neighbour", 3, 5})));
    must(device().write_image(*images.back(), 0,
                              std::vector<std::uint8_t>(3 * 5 * 4, static_cast<std::uint8_t>(i))));
  }
  // Dropping every other one leaves holes that later resources fill.
  for (std::uint32_t i = 0; i < 40; i += 2) buffers[i].reset(), images[i].reset();
  // The wait comes before the refill so that the GPU is done with the dropped resources and their
  // ranges can be given out again.
  must(device().wait_idle());
  for (std::uint32_t i = 0; i < 40; i += 2) {
    // 90 bytes are fewer than the smallest dropped buffer had, 100. The fill values 200 to 238 do
    // not occur in the buffers that were kept, which hold 2 to 40, so an overlap shows.
    buffers[i] = must(
        device().create_buffer({"refill", 90, BufferUsage::Storage},
                               std::vector<std::uint8_t>(90, static_cast<std::uint8_t>(200 + i))));
  }
  for (std::uint32_t i = 0; i < 40; ++i) {
    const bool refilled = i % 2 == 0;
    const auto expected =
        refilled ? std::vector<std::uint8_t>(90, static_cast<std::uint8_t>(200 + i))
                 : std::vector<std::uint8_t>(100 + i, static_cast<std::uint8_t>(i + 1));
    ASSERT_EQ(must(device().read_buffer(*buffers[i], 0, buffers[i]->size())), expected) << i;
    // Images at even indices were dropped and not replaced; those pointers are null and must not
    // be read.
    if (!refilled) {
      ASSERT_EQ(must(device().read_image(*images[i])).bytes,
                std::vector<std::uint8_t>(3 * 5 * 4, static_cast<std::uint8_t>(i)))
          << i;
    }
  }
}

TEST_F(MemoryTest, ALargeResourceHasMemoryOfItsOwnThatGoesWithIt) {
  // Counts are compared with this reading, since the device may already hold memory of its own.
  const DeviceStats before = device().stats();
  auto large = must(device().create_buffer({"large", 64u << 20, BufferUsage::Storage}));
  EXPECT_EQ(device().stats().memory_objects, before.memory_objects + 1);
  large.reset();
  // The memory is expected back only after the device is idle, not at the reset itself.
  must(device().wait_idle());
  EXPECT_EQ(device().stats().memory_objects, before.memory_objects);
}

TEST_F(MemoryTest, FrameDataReachesTheGpuAndIsReusedOnceItsFrameIsDone) {
  // 1 MiB of frame data each frame, copied out to check what the GPU saw.
  constexpr std::uint32_t kFrames = 12;
  // Each frame owns 8 bytes: 5 copied from its large block and 3 from its small one.
  auto seen = must(device().create_buffer({"seen", kFrames * 8, BufferUsage::Storage}));
  std::uint64_t made_after_warm_up = 0;
  for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
    FrameData data = must(device().allocate_frame_data(1 << 20));
    ASSERT_EQ(data.bytes.size(), 1u << 20);
    // The block may be bound as a uniform buffer, so its offset must keep to the device's
    // alignment.
    EXPECT_EQ(data.offset % device().limits().min_uniform_buffer_offset_alignment, 0u);
    std::fill(data.bytes.begin(), data.bytes.end(), static_cast<std::uint8_t>(frame + 1));
    FrameData small = must(device().allocate_frame_data(3, 4));
    EXPECT_EQ(small.offset % 4, 0u);
    std::fill(small.bytes.begin(), small.bytes.end(), static_cast<std::uint8_t>(100 + frame));
    auto list = must(device().begin_commands("frame"));
    // Copies the last 5 bytes of the 1 MiB block, which shows that data written at its far end
    // reached the GPU.
    list->copy_buffer(*data.buffer, data.offset + (1 << 20) - 5, *seen, frame * 8, 5);
    list->copy_buffer(*small.buffer, small.offset, *seen, frame * 8 + 5, 3);
    must(device().submit(std::move(list)));
    must(device().next_frame());
    // Four frames have passed by now; from here on, blocks of finished frames must be enough.
    if (frame == 3) made_after_warm_up = device().stats().memory_objects_made;
  }
  EXPECT_EQ(device().stats().memory_objects_made, made_after_warm_up);
  // Frame 0 left 1, 1, 1, 1, 1, 100, 100, 100. A block reused before its frame was done could show
  // a later frame's values in an earlier slot.
  const auto bytes = must(device().read_buffer(*seen, 0, kFrames * 8));
  for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
    const auto f = static_cast<std::uint8_t>(frame + 1);
    const auto s = static_cast<std::uint8_t>(100 + frame);
    EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin() + frame * 8, bytes.begin() + frame * 8 + 8),
                ::testing::ElementsAre(f, f, f, f, f, s, s, s))
        << frame;
  }
}

class BindGroupPoolTest : public GpuTest {
 protected:
  void SetUp() override {
    // The base class creates the device, so it must run before anything is made from it.
    GpuTest::SetUp();
    layout_ = must(device().create_bind_group_layout(
        {"storage", {{0, BindingKind::StorageBuffer, ShaderStages::Compute}}}));
    buffer_ = must(device().create_buffer({"storage", 16, BufferUsage::Storage}));
  }
  BindGroupDesc desc() { return {"group", layout_, {{0, BufferBinding{buffer_}}}}; }

  std::shared_ptr<BindGroupLayout> layout_;
  std::shared_ptr<Buffer> buffer_;
};

TEST_F(BindGroupPoolTest, FreedRoomInOlderPoolsIsReused) {
  std::vector<std::shared_ptr<BindGroup>> groups;
  for (int i = 0; i < 1000; ++i) groups.push_back(must(device().create_bind_group(desc())));
  // The baseline is read with all 1000 groups alive, the most that exist at any time in the test.
  const std::uint32_t pools = device().stats().descriptor_pools;
  // Free room in every pool, then ask for as many groups again.
  for (int round = 0; round < 4; ++round) {
    // Dropping every second group leaves gaps spread over the pools. The 500 replacements must go
    // into those gaps; looking only in the newest pool would make the count grow.
    for (std::size_t i = 0; i < groups.size(); i += 2) groups[i].reset();
    must(device().wait_idle());
    for (std::size_t i = 0; i < groups.size(); i += 2) {
      groups[i] = must(device().create_bind_group(desc()));
    }
  }
  EXPECT_EQ(device().stats().descriptor_pools, pools);
}

using FrameTest = GpuTest;

// Bytes held from malloc (without the freed memory it keeps).
std::size_t heap_in_use() {
  // Large blocks that malloc maps directly are counted apart from the rest, so both figures are
  // added.
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST_F(FrameTest, GroupsOverFrameDataServeTheirFrameAndReturnWithIt) {
  // Each frame: parameters in frame data, bound by frame groups (many, to
  // need several pools), scale a vector of ones by the frame's number. After
  // the warm-up the pools and the heap stay as they were: nothing the driver
  // keeps for a group outlives its frame.
  using Params = testing::ScaleParams;
  constexpr std::uint32_t kCount = 64;
  constexpr std::uint32_t kFrames = 12;
  auto ones = must(device().create_buffer({"ones", kCount * 4, BufferUsage::Storage},
                                          testing::bytes_of(std::vector<float>(kCount, 1.0f))));
  auto scaled = must(device().create_buffer({"scaled", kCount * 4, BufferUsage::Storage}));
  auto results = must(device().create_buffer({"results", kFrames * 4, BufferUsage::Storage}));
  // The names take the kernel's fields in order, the layout first.
  const auto [layout, pipeline] = scale_kernel();

  std::uint32_t pools_after_warm_up = 0;
  std::size_t heap_after_warm_up = 0;
  for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
    FrameData params = must(device().allocate_frame_data(sizeof(Params)));
    const Params p{kCount, static_cast<float>(frame + 1), 0.0f, 0};
    std::memcpy(params.bytes.data(), &p, sizeof p);
    std::shared_ptr<BindGroup> group;
    for (int i = 0; i < 600; ++i) {
      // Each new group replaces the one before, so 599 of the 600 are dropped before the list is
      // recorded and only the last is bound.
      group =
          must(device().create_frame_bind_group({"scale",
                                                 layout,
                                                 {{0, BufferBinding{params.buffer, 0, sizeof p}},
                                                  {1, BufferBinding{ones}},
                                                  {2, BufferBinding{scaled}}}}));
    }
    auto list = must(device().begin_commands("scale"));
    list->set_compute_pipeline(*pipeline);
    // The parameters are bound at offset 0 of the shared buffer; where this frame's block lies is
    // given here, as binding 0 is a dynamic uniform buffer.
    const std::uint32_t offsets[] = {static_cast<std::uint32_t>(params.offset)};
    list->set_bind_group(0, *group, offsets);
    list->dispatch(1);
    // Copies the last of the 64 values, at byte 63 x 4 = 252, so the result also shows that the
    // dispatch reached the end of the vector.
    list->copy_buffer(*scaled, (kCount - 1) * 4, *results, frame * 4, 4);
    must(device().submit(std::move(list)));
    must(device().next_frame());
    // Taken after four frames, when pools and caches should have reached their lasting size.
    if (frame == 3) {
      pools_after_warm_up = device().stats().descriptor_pools;
      heap_after_warm_up = heap_in_use();
    }
  }
  EXPECT_EQ(device().stats().descriptor_pools, pools_after_warm_up);
  // 4,800 groups made since: a name kept for each was half a MiB.
  EXPECT_LT(heap_in_use(), heap_after_warm_up + 128 * 1024);
  const auto seen = testing::values_of<float>(must(device().read_buffer(*results, 0, kFrames * 4)));
  for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
    // Ones scaled by frame + 1 with no bias give 1 to 12, which floats hold exactly. A group
    // reading another frame's parameters would give a different number.
    EXPECT_EQ(seen[frame], static_cast<float>(frame + 1)) << frame;
  }
}

}  // namespace
}  // namespace zef::engine::gpu
