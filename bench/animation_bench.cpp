// Posing a whole rig: 40 skeletal nodes whose delta tracks have a key on
// every one of 300 frames and all nine channels, so that a sample late in the
// sequence re-sums close to 300 rows per node. Late, middle and early times
// show how the cost follows the number of rows summed; the "nodes" counter is
// the rate of posed nodes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zef/core/game/animation/skeletal.hpp"
#include "zef/formats/animation.hpp"
#include "zef/testkit/anim_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace animation = zef::core::animation;
namespace testkit = zef::testkit;

constexpr int kNodes = 40;
constexpr std::uint16_t kFrames = 300;
constexpr std::uint16_t kAllChannelsDelta = 0x2000 | 0x0777;

struct Rig {
  std::vector<std::uint8_t> bytes;
  zef::formats::AnimFile file;
};

Rig make_rig() {
  testkit::AnimTreeFields tree{.name = "rig",
                               .sequences = {{.name = "run", .frame_count = kFrames}}};
  // Small steps: 16 per channel group, around zero.
  for (std::size_t g = 0; g < 3; ++g) {
    for (int i = 0; i < 16; ++i) tree.delta_tables[g].push_back(0.001F * static_cast<float>(i - 8));
  }
  for (int n = 0; n < kNodes; ++n) {
    testkit::KeyTrackData track{.flags = kAllChannelsDelta,
                                .frame_count = kFrames,
                                .initial = {0.1F, 0.2F, 0.3F, 1.0F, 2.0F, 3.0F, 1.0F, 1.0F, 1.0F}};
    for (std::uint16_t k = 1; k < kFrames; ++k) {
      track.keys.push_back(k);
      std::array<std::uint8_t, 9> row{};
      for (std::size_t c = 0; c < 9; ++c)
        row[c] = static_cast<std::uint8_t>((k * 7 + c * 3 + n) % 16);
      track.byte_rows.push_back(row);
    }
    tree.nodes.push_back({.name = "bone" + std::to_string(n),
                          .kind = 1,
                          .parent = n - 1,
                          .tracks = {testkit::AnimTrackFields::from(track)}});
  }
  Rig rig;
  rig.bytes = testkit::AnimBuilder().tree(tree).build();
  rig.file = *zef::formats::animation::parse(rig.bytes);
  return rig;
}

void BM_PoseTree(benchmark::State& state) {
  static const Rig rig = make_rig();
  const float t = static_cast<float>(state.range(0)) + 0.5F;
  for (auto _ : state) {
    auto posed = animation::pose_tree_all(rig.file, rig.bytes, 0, 0, t);
    if (!posed) state.SkipWithError(posed.error().c_str());
    benchmark::DoNotOptimize(posed);
  }
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoseTree)->Arg(10)->Arg(150)->Arg(298)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
