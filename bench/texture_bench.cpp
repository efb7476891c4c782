// Texture decoding per pixel format, in the original and the sharp filter
// mode, against a memcpy of the same output bytes in the same run (ratio =
// decode time / copy time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zef/client/textures/decode_texture.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kSide = 256;

// Input for one decode: a generated payload, a record file built and parsed again, and the entry
// that points at the payload.
struct Fixture {
  std::vector<zef::formats::TexDef> records;
  std::vector<std::uint8_t> textures;
  zef::client::TextureEntry entry;

  explicit Fixture(std::uint8_t format) {
    std::size_t palette = 0;
    std::size_t bits = 0;
    // Sets the palette's size in bytes (entries times bytes per entry) and the bits per texel,
    // which together size the payload.
    switch (format) {
      case 0:
        bits = 16;
        break;
      case 2:
        bits = 32;
        break;
      case 16:
        palette = 16 * 2;
        bits = 4;
        break;
      case 34:
        palette = 16 * 4;
        bits = 4;
        break;
      case 48:
        palette = 256 * 2;
        bits = 8;
        break;
      // Of the registered formats only 66 lands here.
      default:
        palette = 256 * 4;
        bits = 8;
        break;
    }
    // Format 34 needs 64 palette bytes plus 256 * 256 * 4 / 8 = 32,768 bytes of texels, 32,832 in
    // all.
    std::vector<std::uint8_t> payload(palette + std::size_t{kSide} * kSide * bits / 8);
    // Seeded with the format, so a run repeats the same bytes. The top byte is used because the
    // low bits of such a generator repeat after short periods.
    std::uint32_t s = format;
    for (auto& b : payload) {
      s = s * 1664525U + 1013904223U;
      b = static_cast<std::uint8_t>(s >> 24);
    }
    zef::testkit::TexturesBuilder data;
    const std::uint32_t offset = data.add(payload);
    zef::testkit::TexDefFileBuilder file;
    file.record(
        {"bench", format, kSide, kSide, 0, offset, static_cast<std::uint32_t>(payload.size())});
    records = zef::formats::texdef::parse(file.build())->records;
    textures = data.bytes();
    // Offset, size and format must agree with the record written above.
    entry = {.number = 0,
             .data_offset = offset,
             .flags = 0,
             .width = kSide,
             .height = kSide,
             .format = format};
  }
};

void BM_DecodeTexture(benchmark::State& state) {
  const Fixture f(static_cast<std::uint8_t>(state.range(0)));
  const bool sharp = state.range(1) != 0;
  const zef::client::texture_pack::TexturePackState no_pack;
  double decode_seconds = 0;
  double copy_seconds = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto result =
        zef::client::decode_texture(f.records, f.textures, f.entry, "bench", sharp, no_pack);
    const auto t1 = Clock::now();
    // Reset on each pass, so it ends as the output of one decode, which is then multiplied by the
    // iterations.
    bytes = 0;
    for (const auto& level : result->levels) {
      // The copy time also includes allocating, zero-filling and freeing a buffer per level.
      std::vector<std::uint8_t> copy(level.size());
      std::memcpy(copy.data(), level.data(), level.size());
      benchmark::DoNotOptimize(copy.data());
      bytes += level.size();
    }
    const auto t2 = Clock::now();
    // Placed after t2, so neither interval includes it or the release of the result.
    benchmark::DoNotOptimize(result);
    decode_seconds += std::chrono::duration<double>(t1 - t0).count();
    copy_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["ratio"] = decode_seconds / copy_seconds;
}

// Six formats by two filter modes give 12 runs; the order of the lists matches range(0) and
// range(1).
BENCHMARK(BM_DecodeTexture)
    ->ArgNames({"format", "sharp"})
    ->ArgsProduct({{0, 2, 16, 34, 48, 66}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
