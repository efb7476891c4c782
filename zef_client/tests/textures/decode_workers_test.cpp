/*
 * Checks that texture decodes spread over threads come back complete, once each and in order. A
 * FakePackage supplies the job and a decoder whose output encodes the index and the inputs it was
 * given, so a result in the wrong slot shows up. The tests run the serial path, the threaded path
 * and the single worker loop on such packages and compare results or call counts.
 */
#include "zef/client/textures/decode_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace zef::client {
namespace {

// A package of `count` textures: every third has no label, and the decoder
// finds nothing for a label "empty".
struct FakePackage {
  explicit FakePackage(std::size_t count) : entries(count), labels(count) {
    for (std::size_t i = 0; i < count; ++i) {
      entries[i].number = static_cast<std::uint32_t>(i);
      // This test comes first, so index 4 has no label although 4 % 5 is 4 as well, while index 9
      // gets "empty".
      if (i % 3 == 1) continue;
      labels[i] = i % 5 == 4 ? "empty" : "tex" + std::to_string(i);
    }
  }

  DecodeJob job(bool filter = true) const { return {records, data, entries, labels, filter}; }

  // Counts the decodes of each index; reads only the shared job.
  DecodeTexture decoder() {
    // The counters start at zero, so calling decoder() again restarts the counts. They are atomic
    // because several workers may raise them at once.
    calls = std::make_unique<std::atomic<int>[]>(entries.size());
    // The lambda keeps this, so the package must neither move nor die while the decoder is in use.
    return [this](std::span<const formats::TexDef> r, std::span<const std::uint8_t> d,
                  const TextureEntry& entry, std::string_view source, bool filter) -> DecodeResult {
      const std::size_t index = entry.number;
      // Counted before the label is looked at, so a texture that yields nothing still counts as
      // one call.
      ++calls[index];
      if (source == "empty") return std::nullopt;
      DecodedTexture out;
      // One byte each from the record, the data and the flag: {0xAB, 0xCD, 1} shows that all three
      // arrived with the filter on.
      out.levels = {{r[0].format, d[0], static_cast<std::uint8_t>(filter)}};
      out.width = static_cast<std::uint16_t>(index);
      out.height = static_cast<std::uint16_t>(source.size());
      out.source_levels = 1;
      return out;
    };
  }

  std::vector<formats::TexDef> records = [] {
    formats::TexDef record;
    record.format = 0xAB;
    return std::vector<formats::TexDef>{record};
  }();
  std::vector<std::uint8_t> data{0xCD};
  std::vector<TextureEntry> entries;
  std::vector<std::optional<std::string>> labels;
  std::unique_ptr<std::atomic<int>[]> calls;
};

TEST(client_decode_workers, ParallelEqualsSerial) {
  FakePackage package(300);
  const auto decode = package.decoder();
  const auto serial = decode_textures(package.job(), decode, 1);
  ASSERT_EQ(serial.size(), 300U);
  for (std::size_t i = 0; i < serial.size(); ++i) {
    const bool expected = i % 3 != 1 && i % 5 != 4;
    ASSERT_EQ(serial[i].has_value(), expected) << i;
    if (expected) {
      EXPECT_EQ(serial[i]->width, i);
      EXPECT_EQ(serial[i]->levels, (std::vector<std::vector<std::uint8_t>>{{0xAB, 0xCD, 1}}));
    }
  }
  for (const std::optional<std::size_t> threads :
       {std::optional<std::size_t>{}, std::optional<std::size_t>{2}, std::optional<std::size_t>{7},
        std::optional<std::size_t>{64}}) {
    // A fresh package starts its counters at zero. Its contents depend on the count alone, so its
    // results can be compared with the serial run.
    FakePackage counted(300);
    const auto results = decode_textures(counted.job(), counted.decoder(), threads);
    EXPECT_EQ(results, serial) << threads.value_or(0);
    // Every present texture decoded exactly once, absent ones never.
    for (std::size_t i = 0; i < 300; ++i) EXPECT_EQ(counted.calls[i].load(), i % 3 == 1 ? 0 : 1);
  }
}

TEST(client_decode_workers, MoreWorkersThanTextures) {
  FakePackage package(3);
  const auto job = package.job();
  const auto decode = package.decoder();
  std::atomic<std::size_t> counter{0};
  std::vector<std::vector<std::pair<std::size_t, DecodeResult>>> lists(16);
  {
    // The jthreads join when scope is destroyed at the closing brace, so the lists are complete
    // before they are read. Each worker writes its own slot, and w is captured by value because
    // the loop changes it.
    std::vector<std::jthread> scope;
    for (std::size_t w = 0; w < lists.size(); ++w) {
      scope.emplace_back([&, w] { lists[w] = decode_worker(counter, 3, job, decode); });
    }
  }
  std::vector<int> seen(3);
  std::size_t empty_lists = 0;
  for (const auto& list : lists) {
    if (list.empty()) ++empty_lists;
    for (const auto& [index, result] : list) {
      ASSERT_LT(index, 3U);
      ++seen[index];
      // Index 1 has no label, yet a worker claims it and lists it with an empty result.
      EXPECT_EQ(result.has_value(), index != 1);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 1}));
  // Three indices can fill at most three of the sixteen lists, which leaves 13 or more empty.
  EXPECT_GE(empty_lists, 13U);

  EXPECT_EQ(decode_textures(job, decode, 16), decode_textures(job, decode, std::nullopt));
}

TEST(client_decode_workers, SerialRangeAndSingleTexture) {
  FakePackage package(8);
  const auto decode = package.decoder();
  // The length of out sets the range: three slots from index 5 on end at 7.
  std::vector<DecodeResult> out(3);
  decode_serial(5, package.job(false), out, decode);
  // Indices 5, 6 and 7: present, present, absent.
  ASSERT_TRUE(out[0] && out[1] && !out[2]);
  EXPECT_EQ(out[0]->width, 5);
  EXPECT_EQ(out[1]->width, 6);
  EXPECT_EQ(out[0]->levels[0][2], 0);  // the filter flag reaches the decoder

  FakePackage one(1);
  const auto results = decode_textures(one.job(), one.decoder(), 16);
  ASSERT_EQ(results.size(), 1U);
  EXPECT_TRUE(results[0]);
  // The temporary package lives until the end of the full expression, which covers the whole call.
  EXPECT_TRUE(decode_textures(FakePackage(0).job(), decode, 16).empty());
}

TEST(client_decode_workers, MipLevelCount) {
  // The count is the bit length of the longer side, with a minimum of 1: 256 needs 9 bits, 5 needs
  // 3, and 0 x 0 still has one level.
  const struct {
    std::uint32_t width, height, levels;
  } cases[] = {{256, 128, 9}, {128, 256, 9}, {1, 1, 1},           {0, 0, 1},
               {0, 5, 3},     {3, 2, 2},     {0xFFFFFFFF, 1, 32}, {0x8000'0000, 0, 32}};
  for (const auto& c : cases) {
    EXPECT_EQ(mip_level_count(c.width, c.height), c.levels) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace zef::client
