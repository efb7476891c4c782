#include "zef/install/chunk_pipe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zef::install {
namespace {

using Buffer = std::vector<std::uint8_t>;

ChunkPipe::Consumer collect(std::vector<Buffer>& into) {
  return [&into](std::span<const std::uint8_t> chunk) -> ImportResult<> {
    into.emplace_back(chunk.begin(), chunk.end());
    return {};
  };
}

TEST(ChunkPipe, EveryConsumerSeesEveryChunkInOrder) {
  std::vector<Buffer> pushed;
  for (std::uint8_t i = 0; i < 200; ++i) pushed.push_back(Buffer(i % 7 + 1, i));
  std::vector<Buffer> first;
  std::vector<Buffer> second;
  // Two buffers for 200 chunks: each is reused many times.
  ChunkPipe pipe({collect(first), collect(second)}, 2);
  for (const Buffer& chunk : pushed) ASSERT_TRUE(pipe.push(chunk));
  ASSERT_TRUE(pipe.finish());
  EXPECT_EQ(first, pushed);
  EXPECT_EQ(second, pushed);
}

TEST(ChunkPipe, FirstFailureStopsThePushesAndIsReportedOnce) {
  int calls = 0;
  const ChunkPipe::Consumer failing = [&](std::span<const std::uint8_t>) -> ImportResult<> {
    if (++calls == 4) return import_error("cannot write x: disk full");
    return {};
  };
  std::vector<Buffer> other;
  ChunkPipe pipe({failing, collect(other)}, 1);
  // With one buffer each push waits until both consumers are done with the last chunk.
  for (std::uint8_t i = 0; i < 4; ++i) ASSERT_TRUE(pipe.push(Buffer{i}));
  const auto refused = pipe.push(Buffer{4});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "cannot write x: disk full");
  const auto finished = pipe.finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().display(), "cannot write x: disk full");
  EXPECT_EQ(calls, 4);
  // The other consumer saw the chunks up to the failed one, in order.
  ASSERT_LE(other.size(), 4u);
  for (std::size_t i = 0; i < other.size(); ++i) EXPECT_EQ(other[i], Buffer{std::uint8_t(i)});
}

TEST(ChunkPipe, DroppedWithoutFinishJoinsItsThreads) {
  std::vector<Buffer> seen;
  {
    ChunkPipe pipe({collect(seen)}, 3);
    for (std::uint8_t i = 0; i < 10; ++i) ASSERT_TRUE(pipe.push(Buffer{i}));
  }
  // The chunks pushed before the drop were all taken.
  EXPECT_EQ(seen.size(), 10u);
}

}  // namespace
}  // namespace zef::install
