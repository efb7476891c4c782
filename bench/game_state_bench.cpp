// Cost of the byte-record accessor (used on every field access of the game
// logic) against a plain memcpy read, and of copying a whole Game (network
// play keeps a second game state and exchanges the two).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zef/core/game/game.hpp"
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

}  // namespace
