/*
 * Checks buffers by filling them with bytes that tell their position or their source, running
 * copies on the device and reading the result back, so that a lost, misplaced or reordered write
 * shows as a wrong byte. The cases cover the order of queue writes against each other and against
 * submitted copies, mapped memory, size limits, the lifetime of dropped buffers, and use from two
 * threads. Work is often left in flight on purpose, and a wait comes just where the CPU needs the
 * result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "gpu_fixture.hpp"

namespace zef::engine::gpu {
namespace {

using ::testing::ElementsAre;
using testing::GpuTest;
using ::testing::HasSubstr;
using testing::must;

using BufferTest = GpuTest;

// Byte i holds i, wrapping after 255, so in these small buffers an untouched byte equals its own
// offset.
std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

TEST_F(BufferTest, QueueWritesLandInOrderAtTheirOffsets) {
  auto buffer = must(device().create_buffer({"data", 64, BufferUsage::Storage}, counting(64)));
  must(device().write_buffer(*buffer, 10, std::vector<std::uint8_t>{200, 201, 202}));
  // Overlaps the write before it: offset 11 first gets 201 and must end as 99. Swapped writes
  // would leave 201 there.
  must(device().write_buffer(*buffer, 11, std::vector<std::uint8_t>{99}));
  EXPECT_THAT(must(device().read_buffer(*buffer, 8, 8)),
              ElementsAre(8, 9, 200, 99, 202, 13, 14, 15));
  EXPECT_EQ(must(device().read_buffer(*buffer, 60, 4)),
            (std::vector<std::uint8_t>{60, 61, 62, 63}));
}

TEST_F(BufferTest, QueueWritesOfABatchWaitForEarlierReadsAndForEachOther) {
  // A batch's writes into several buffers share one barrier after the reads
  // submitted before them; a second write into a buffer of the batch needs
  // one of its own. Validation (synchronisation included) reports a missing one.
  constexpr std::uint8_t kBuffers = 4;
  std::vector<std::shared_ptr<Buffer>> sources;
  for (std::uint8_t i = 0; i < kBuffers; ++i) {
    sources.push_back(must(device().create_buffer({"source", 16, BufferUsage::Storage},
                                                  std::vector<std::uint8_t>(16, i + 1))));
  }
  auto before = must(device().create_buffer({"before", 16 * kBuffers, BufferUsage::Storage}));
  auto after = must(device().create_buffer({"after", 16 * kBuffers, BufferUsage::Storage}));
  // Copies source i to offset i * 16 of the target and returns the submission, so the caller
  // decides whether to wait for it.
  auto copy_all = [&](Buffer& into) {
    auto list = must(device().begin_commands("copy"));
    for (std::uint8_t i = 0; i < kBuffers; ++i) list->copy_buffer(*sources[i], 0, into, i * 16, 16);
    return must(device().submit(std::move(list)));
  };
  // Not waited for, so the writes below may meet this copy still in flight; it must nevertheless
  // see the old bytes.
  copy_all(*before);
  for (std::uint8_t i = 0; i < kBuffers; ++i) {
    must(device().write_buffer(*sources[i], 0, std::vector<std::uint8_t>(16, 10 + i)));
  }
  // The second write into source 0 within the batch: its bytes 4 to 7 must end as 99, not as the
  // 10 written just before.
  must(device().write_buffer(*sources[0], 4, std::vector<std::uint8_t>(4, 99)));
  must(device().wait(copy_all(*after)));

  const auto old_bytes = must(device().read_buffer(*before, 0, 16 * kBuffers));
  const auto new_bytes = must(device().read_buffer(*after, 0, 16 * kBuffers));
  for (std::size_t i = 0; i < old_bytes.size(); ++i) {
    // Byte 20 lies in block 1, so it is 20 / 16 + 1 = 2 in the old copy and 20 / 16 + 10 = 11 in
    // the new one.
    ASSERT_EQ(old_bytes[i], i / 16 + 1) << i;
    ASSERT_EQ(new_bytes[i], i >= 4 && i < 8 ? 99 : i / 16 + 10) << i;
  }
}

TEST_F(BufferTest, MappedBuffersCarryDataBothWays) {
  auto upload = must(device().create_buffer({"upload", 16, BufferUsage::None, MemoryKind::Upload}));
  auto middle = must(device().create_buffer({"middle", 16, BufferUsage::Storage}));
  auto readback =
      must(device().create_buffer({"readback", 16, BufferUsage::None, MemoryKind::Readback}));
  ASSERT_EQ(upload->mapped().size(), 16u);
  // A buffer made without a mapped memory kind gives an empty span, so its contents have to travel
  // through copies.
  EXPECT_TRUE(middle->mapped().empty());
  const auto data = counting(16);
  std::copy(data.begin(), data.end(), upload->mapped().begin());

  auto list = must(device().begin_commands("copies"));
  list->copy_buffer(*upload, 0, *middle, 0, 16);
  // Reads what the copy before it wrote in the same list, so the two must not overlap on the GPU.
  // From offset 4, 12 of the 16 bytes are left.
  list->copy_buffer(*middle, 4, *readback, 0, 12);
  // The readback mapping holds the data for sure only once the GPU has finished the copies.
  must(device().wait(must(device().submit(std::move(list)))));
  EXPECT_TRUE(std::equal(data.begin() + 4, data.end(), readback->mapped().begin()));
}

TEST_F(BufferTest, SizesOutsideTheLimitsAreRefused) {
  // The two sizes just outside the accepted range: empty, and one byte over the device's limit.
  for (std::uint64_t size : {std::uint64_t{0}, device().limits().max_buffer_size + 1}) {
    auto buffer = device().create_buffer({"refused", size, BufferUsage::Storage});
    ASSERT_FALSE(buffer) << size;
    EXPECT_THAT(buffer.error().display(), HasSubstr("buffer \"refused\"")) << size;
  }
}

TEST_F(BufferTest, DroppedBuffersLiveUntilTheGpuIsDoneWithThem) {
  // Each source buffer is dropped right after the copy that reads it is
  // submitted; destroying it then would be reported by validation.
  auto sum = must(device().create_buffer({"sum", 256, BufferUsage::Storage}));
  for (std::uint32_t frame = 0; frame < 8; ++frame) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      // Eight frames of four copies give slots 0 to 31, and 32 slots of 8 bytes fill the 256 bytes
      // exactly.
      const std::uint32_t slot = frame * 4 + i;
      auto source = must(device().create_buffer(
          {"source", 1024, BufferUsage::Storage},
          std::vector<std::uint8_t>(1024, static_cast<std::uint8_t>(slot + 1))));
      auto list = must(device().begin_commands("copy"));
      list->copy_buffer(*source, 0, *sum, slot * 8, 8);
      // Drops the test's handle while the list is recorded but not yet submitted; from here on the
      // device's side alone must keep the buffer alive.
      source.reset();
      must(device().submit(std::move(list)));
    }
    // Moving through more frames than can be in flight gives the device the chance to release old
    // buffers while newer copies still run.
    must(device().next_frame());
  }
  must(device().wait_idle());
  const auto bytes = must(device().read_buffer(*sum, 0, 256));
  // Byte 17 belongs to slot 2 and so must be 17 / 8 + 1 = 3, the fill value of that slot's source.
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], i / 8 + 1) << i;
}

TEST_F(BufferTest, AnUnsubmittedListKeepsDroppedResourcesAlive) {
  auto target = must(device().create_buffer({"target", 4, BufferUsage::Storage}));
  auto list = must(device().begin_commands("late"));
  {
    auto source = must(device().create_buffer({"source", 4, BufferUsage::Storage},
                                              std::vector<std::uint8_t>{7, 7, 7, 7}));
    // The one handle outside the list ends with this scope.
    list->copy_buffer(*source, 0, *target, 0, 4);
  }
  // Another submission completes meanwhile; the source must survive it.
  must(device().wait(must(device().submit(must(device().begin_commands("other"))))));
  must(device().wait(must(device().submit(std::move(list)))));
  EXPECT_THAT(must(device().read_buffer(*target, 0, 4)), ElementsAre(7, 7, 7, 7));
}

TEST_F(BufferTest, QueueWritesFromAnotherThreadMeetSubmissions) {
  // One thread writes and makes resources while another records, submits and
  // ends frames, as systems do beside the render thread.
  auto shared = must(device().create_buffer({"shared", 64, BufferUsage::Storage}));
  auto copy = must(device().create_buffer({"copy", 64, BufferUsage::Storage}));
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      must(device().write_buffer(*shared, 0,
                                 std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(i))));
      auto scratch = must(device().create_buffer({"scratch", 256, BufferUsage::Uniform},
                                                 std::vector<std::uint8_t>(256, 1)));
      // Made and dropped in each round, so creation and release also run beside the other thread's
      // submissions.
      auto image = must(device().create_image({"scratch", 4, 4}));
    }
  });
  for (int frame = 0; frame < 50; ++frame) {
    auto list = must(device().begin_commands("copy"));
    list->copy_buffer(*shared, 0, *copy, 0, 64);
    must(device().submit(std::move(list)));
    must(device().next_frame());
  }
  // Joined before the device is waited for, so the last write has been queued by the time of the
  // final read.
  writer.join();
  must(device().wait_idle());
  // The writer's last round stores 199. The contents of the copy are not checked, as they depend
  // on how the threads interleave.
  EXPECT_EQ(must(device().read_buffer(*shared, 0, 64)), std::vector<std::uint8_t>(64, 199));
}

}  // namespace
}  // namespace zef::engine::gpu
