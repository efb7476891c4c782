// Package materials of a 300-texture package: the decode on one thread
// against min(threads, 16) workers, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "zef/client/textures/decode_texture.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/formats/texdef.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace {

using namespace zef;
using client::render::MaterialBuildOptions;
using client::render::MaterialStore;

// Input data built once and then only read: `count` textures whose bytes lie one after another in
// `textures`, with a parsed record and an entry for each. Record and entry n carry the same offset
// and sizes, so both lead to the same payload.
struct Package {
  std::vector<formats::TexDef> records;
  std::vector<client::TextureEntry> entries;
  testkit::TexturesBuilder textures;

  explicit Package(std::uint32_t count) {
    testkit::TexDefFileBuilder builder;
    constexpr std::uint16_t kSide = 128;
    for (std::uint32_t n = 0; n < count; ++n) {
      std::vector<std::uint8_t> payload;
      // The payload holds a 128x128, a 64x64 and a 32x32 picture at 4 bytes a pixel: 65536 + 16384
      // + 4096 = 86016 bytes.
      for (std::uint32_t i = 0; i < (kSide * kSide * 4 + 64 * 64 * 4 + 32 * 32 * 4); ++i) {
        payload.push_back(static_cast<std::uint8_t>((i * 7 + n) & 0x7F));
      }
      const std::uint32_t offset = textures.add(payload);
      builder.record({"tex" + std::to_string(n), 2, kSide, kSide, 2, offset,
                      static_cast<std::uint32_t>(payload.size())});
      entries.push_back({n, offset, 0, kSide, kSide, 2});
    }
    records = formats::texdef::parse(builder.build())->records;
  }
};

void BM_PackageMaterials(benchmark::State& state) {
  // Static, so all thread counts decode the same bytes and the building stays outside the timed
  // loop.
  static const Package package(300);
  MaterialBuildOptions options;
  options.threads = static_cast<std::size_t>(state.range(0));
  options.decode = [](std::span<const formats::TexDef> records,
                      std::span<const std::uint8_t> textures, const client::TextureEntry& entry,
                      std::string_view label, bool sharp) {
    return client::decode_texture(records, textures, entry, label, sharp,
                                  client::texture_pack::TexturePackState{});
  };
  for (auto _ : state) {
    // Fresh stores in each iteration, so no pass finds the images or materials of the one before.
    engine::ImageStore images;
    MaterialStore materials;
    auto out = client::render::build_package_materials(
        {package.entries, package.records, package.textures.bytes(), {}}, images, materials,
        options);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 300);
}

// `hardware_concurrency` may return 0, which the clamp turns into 1; 32 becomes 16.
const long kWorkers = static_cast<long>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
// Wall time is the measure because CPU time of the calling thread would leave out the workers'
// share.
BENCHMARK(BM_PackageMaterials)
    ->Arg(1)
    ->Arg(4)
    ->Arg(kWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
