// The state digest of the network desync check and the test fingerprints:
// the digest of a full game (four players, the enemy table, 500 item
// instances, the effect table) against SHA-256 of a buffer of the same byte
// count. DigestOverSha256 times both in one loop and reports their ratio
// (the goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "zef/base/sha256.hpp"
#include "zef/client/app/state_digest.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

using Clock = std::chrono::steady_clock;

zef::core::Game full_game() {
  zef::testkit::GameBuilder builder;
  for (std::uint32_t i = 0; i < 500; ++i) builder.item(0, {static_cast<float>(i), 0.0F, 0.0F});
  return builder.build();
}

std::array<std::uint8_t, 32> sha256(const std::vector<std::uint8_t>& bytes) {
  zef::Sha256 sha;
  sha.update(bytes);
  return sha.digest();
}

void StateDigest(benchmark::State& state) {
  const zef::core::Game game = full_game();
  for (auto _ : state) benchmark::DoNotOptimize(zef::play::state_digest(game));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * zef::play::collect_state_bytes(game).size()));
}
BENCHMARK(StateDigest);

void Sha256SameBytes(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = zef::play::collect_state_bytes(full_game());
  for (auto _ : state) benchmark::DoNotOptimize(sha256(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Sha256SameBytes);

// Rounds of 50 digests of each; the counter is digest time / SHA-256 time.
void DigestOverSha256(benchmark::State& state) {
  const zef::core::Game game = full_game();
  const std::vector<std::uint8_t> bytes = zef::play::collect_state_bytes(game);
  Clock::duration digesting{}, hashing{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 50; ++i) benchmark::DoNotOptimize(zef::play::state_digest(game));
    const auto t1 = Clock::now();
    for (int i = 0; i < 50; ++i) benchmark::DoNotOptimize(sha256(bytes));
    const auto t2 = Clock::now();
    digesting += t1 - t0;
    hashing += t2 - t1;
  }
  state.counters["digest_over_sha256"] = std::chrono::duration<double>(digesting).count() /
                                         std::chrono::duration<double>(hashing).count();
}
BENCHMARK(DigestOverSha256);

}  // namespace
