// Cost of the byte-record accessor (used on every field access of the game
// logic) against a plain memcpy read, and of copying a whole Game (network
// play keeps a second game state and exchanges the two).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

using zef::core::PlayerRecord;

void BM_RecordReadU32(benchmark::State& state) {
  PlayerRecord rec;
  std::uint64_t sum = 0;
  for (auto _ : state) {
    for (std::size_t off = 0; off + 4 <= PlayerRecord::kSize; off += 4) sum += rec.u32_at(off);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (PlayerRecord::kSize / 4));
}
BENCHMARK(BM_RecordReadU32);

void BM_PlainReadU32(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(PlayerRecord::kSize);
  std::uint64_t sum = 0;
  for (auto _ : state) {
    for (std::size_t off = 0; off + 4 <= bytes.size(); off += 4) {
      std::uint32_t v;
      std::memcpy(&v, bytes.data() + off, 4);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (PlayerRecord::kSize / 4));
}
BENCHMARK(BM_PlainReadU32);

void BM_RecordWriteF32(benchmark::State& state) {
  PlayerRecord rec;
  float v = 0.0F;
  for (auto _ : state) {
    for (std::size_t off = 0; off + 4 <= PlayerRecord::kSize; off += 4) rec.set_f32(off, v);
    v += 1.0F;
    benchmark::DoNotOptimize(rec);
  }
  state.SetItemsProcessed(state.iterations() * (PlayerRecord::kSize / 4));
}
BENCHMARK(BM_RecordWriteF32);

void BM_GameCopy(benchmark::State& state) {
  zef::testkit::GameBuilder builder;
  for (std::uint32_t i = 0; i < 500; ++i) builder.item(0, {static_cast<float>(i), 0.0F, 0.0F});
  const zef::core::Game game = builder.build();
  for (auto _ : state) {
    zef::core::Game copy = game;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_GameCopy);

// A Game with 500 animated items: each has its record, its animation entry
// (whose sequence list is the level's, shared) and its per-slot side tables.
zef::core::Game animated_game() {
  zef::testkit::GameBuilder builder;
  for (std::uint32_t i = 0; i < 500; ++i) builder.item(0, {static_cast<float>(i), 0.0F, 0.0F});
  zef::core::Game game = builder.build();
  const zef::core::SharedConst<std::vector<zef::core::SequenceWord>> words(
      std::vector<zef::core::SequenceWord>(8, zef::core::SequenceWord{10, 2, 0, 0}));
  zef::core::ItemState& items = game.items;
  items.anims.resize(500);
  zef::core::ItemAnimEntry entry;
  entry.sequences = words;
  for (auto& a : items.anims) a = entry;
  items.parents.resize(500);
  items.anchors.resize(500);
  items.anim_nodes.resize(500);
  items.animate_flags.assign(500, 1);
  items.matrix_reset.assign(500, 0);
  return game;
}

// The bytes of the Game's byte records, for the memcpy baseline.
std::size_t record_bytes(const zef::core::Game& g) {
  std::size_t n = g.level_record.size();
  for (const auto& r : g.items.instances) n += r.size();
  for (const auto& r : *g.items.defs) n += r.size();
  for (const auto& r : g.players) n += r.size();
  for (const auto& r : g.enemies.records) n += r.size();
  for (const auto& r : g.effects.records) n += r.size();
  return n;
}

// Target: at most 3x BM_GameRecordBytesMemcpy of the same run.
void BM_GameCopyAnimatedItems(benchmark::State& state) {
  const zef::core::Game game = animated_game();
  for (auto _ : state) {
    zef::core::Game copy = game;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_GameCopyAnimatedItems);

void BM_GameRecordBytesMemcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> from(record_bytes(animated_game()), 1);
  for (auto _ : state) {
    std::vector<std::uint8_t> to(from.size());
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}
BENCHMARK(BM_GameRecordBytesMemcpy);

}  // namespace
