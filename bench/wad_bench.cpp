// WAD reading: the decode of compressed entries against a plain zlib inflate
// of the same streams (ratio = reader time / plain zlib time; the reader adds
// only its checks and a zeroed output buffer), and the table parse.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "zef/formats/wad.hpp"
#include "zef/testkit/wad_writer.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zef::formats::kImporterWadPolicy;
using zef::formats::WadArchive;
namespace wad = zef::formats::wad;

// Text-like content that compresses about three to one.
std::vector<std::uint8_t> content(std::size_t n, std::uint32_t seed) {
  // The count must match the % 10 below. The longest word has 7 characters.
  static constexpr const char* kWords[] = {"level ", "enemy ", "wizard ", "tower ", "shard ",
                                           "rune ",  "0.25 ",  "1024 ",   "\n",     "portal "};
  std::vector<std::uint8_t> out;
  // The last round starts with at most n - 1 bytes and adds at most 7 + 1, so the size never
  // exceeds n + 7 and the vector does not reallocate.
  out.reserve(n + 8);
  std::uint32_t s = seed;
  while (out.size() < n) {
    s = s * 1664525U + 1013904223U;
    for (const char* w = kWords[(s >> 16) % 10]; *w != 0; ++w) {
      out.push_back(static_cast<std::uint8_t>(*w));
    }
    // One pseudo-random byte after each word keeps the text from compressing too well.
    out.push_back(static_cast<std::uint8_t>(s >> 24));
  }
  // Cuts off what the last word ran over, so the entry has exactly n bytes.
  out.resize(n);
  return out;
}

// Holds the file's bytes beside the archive parsed from them, so they live equally long.
struct Fixture {
  std::vector<std::uint8_t> bytes;
  WadArchive archive;
  std::uint64_t decoded = 0;
};

// The index serves as both hash and content seed, so hashes are unique and the entries are
// generated from different seeds.
Fixture make(std::size_t entries, std::size_t entry_size) {
  zef::testkit::WadWriter w;
  for (std::size_t i = 0; i < entries; ++i) {
    w.compressed(static_cast<std::uint32_t>(i), content(entry_size, static_cast<std::uint32_t>(i)));
  }
  Fixture f;
  f.bytes = w.build();
  f.archive = *wad::parse(f.bytes, kImporterWadPolicy);
  f.decoded = f.archive.total_decoded;
  return f;
}

// Plain zlib: an uninitialised buffer and one uncompress call per entry.
void plain_inflate(const WadArchive& archive) {
  for (const zef::formats::WadEntry& e : archive.entries) {
    // new without parentheses leaves the bytes uninitialised; std::make_unique would zero them and
    // add that cost to the plain side.
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[e.decoded_size]);
    // uncompress reads this as the buffer's capacity and overwrites it with the length written, so
    // it is set anew for each entry.
    uLongf length = e.decoded_size;
    const int status = uncompress(out.get(), &length, archive.data.data() + e.file_offset,
                                  static_cast<uLong>(e.raw_compressed_size));
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out.get());
  }
}

// The result is released within the loop, so freeing it counts as reader time, just as
// plain_inflate frees its buffer inside its own interval.
void read_all(const WadArchive& archive) {
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    auto r = wad::read_entry(archive, i);
    benchmark::DoNotOptimize(r);
  }
}

// Both sides run over the whole archive in each iteration, so a slow spell of the machine tends to
// affect both. A ratio of 1.1 means the reader took 10 percent longer.
void compare(benchmark::State& state, const Fixture& f) {
  double reader_seconds = 0;
  double plain_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    read_all(f.archive);
    const auto t1 = Clock::now();
    plain_inflate(f.archive);
    const auto t2 = Clock::now();
    reader_seconds += std::chrono::duration<double>(t1 - t0).count();
    plain_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(f.decoded);
  state.counters["reader_MBps"] = bytes / reader_seconds / 1e6;
  state.counters["zlib_MBps"] = bytes / plain_seconds / 1e6;
  state.counters["ratio"] = reader_seconds / plain_seconds;
}

void BM_InflateLargeEntries(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; the archive is built only once. Four entries of 4 MiB decode to 16,777,216 bytes.
  static const Fixture f = make(4, 4 << 20);
  compare(state, f);
}

void BM_InflateSmallEntries(benchmark::State& state) {
  // About half the bytes of the large case, 8,192,000, but spread over 2,000 entries, so the cost
  // per entry weighs far more.
  static const Fixture f = make(2000, 4096);
  compare(state, f);
}

void BM_ParseTable(benchmark::State& state) {
  // 100,000 empty stored entries, a few sharing hashes.
  zef::testkit::WadWriter w;
  // Entries 90,000 to 99,999 repeat the hashes 0 to 9,999, so 10,000 hashes occur twice and 80,000
  // once.
  for (std::uint32_t i = 0; i < 100'000; ++i) w.stored(i % 90'000, {});
  const std::vector<std::uint8_t> bytes = w.build();
  for (auto _ : state) {
    auto archive = wad::parse(bytes, kImporterWadPolicy);
    benchmark::DoNotOptimize(archive);
  }
  // Counts table entries, so the reported rate is entries per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100'000);
}

BENCHMARK(BM_InflateLargeEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateSmallEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTable)->Unit(benchmark::kMillisecond);

}  // namespace
