// Queries over 100,000 entities against the same loops over plain
// std::vectors, and the cost of entity churn.
//
// Every query benchmark runs its plain loop in the same iterations, so that a
// shared machine's load weighs on both alike: "x_plain" is the query's time
// over the plain loop's, "ns_per_entity" the query's time per entity.
//
// BM_Churn runs frames of a world of 100,000 entities of four component sets
// (and 64 more component types that none of them has) that despawns 1,000 of them (picked at random, outside the timing) and
// spawns 1,000 new ones per frame, then runs three systems and ends the frame
// (clear_trackers); each iteration also times a frame of the same systems without
// churn. "x_steady" is the churn frame's time over the steady frame's;
// "spawn_ns" and "despawn_ns" are per entity.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "zef/engine/ecs.hpp"

namespace {

using zef::engine::Entity;
using zef::engine::Mut;
using zef::engine::Query;
using zef::engine::World;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kEntities = 100'000;
constexpr float kDt = 1.0F / 30.0F;

struct Position {
  float x, y, z;
};
struct Velocity {
  float x, y, z;
};
struct Acceleration {
  float x, y, z;
};
struct Lifetime {
  float seconds;
};
struct Tint {
  std::uint32_t rgba;
};
// Component types of other subsystems, which despawn must not visit.
template <std::size_t N>
struct Other {
  int value;
};

Velocity velocity_of(std::size_t i) {
  auto f = static_cast<float>(i % 97);
  return Velocity{f, f * 0.5F, -f};
}
Acceleration acceleration_of(std::size_t i) {
  auto f = static_cast<float>(i % 13);
  return Acceleration{0.0F, -f, f * 0.25F};
}

void step(Position& p, const Velocity& v) {
  p.x += v.x * kDt;
  p.y += v.y * kDt;
  p.z += v.z * kDt;
}
void step(Position& p, const Velocity& v, const Acceleration& a) {
  p.x += (v.x + a.x * kDt) * kDt;
  p.y += (v.y + a.y * kDt) * kDt;
  p.z += (v.z + a.z * kDt) * kDt;
}
float sum(const Position& p, const Velocity& v) { return p.x + v.y + p.z * v.x; }

struct Plain {
  std::vector<Position> positions;
  std::vector<Velocity> velocities;
  std::vector<Acceleration> accelerations;
  Plain() : positions(kEntities, Position{0, 0, 0}) {
    velocities.reserve(kEntities);
    accelerations.reserve(kEntities);
    for (std::size_t i = 0; i < kEntities; ++i) {
      velocities.push_back(velocity_of(i));
      accelerations.push_back(acceleration_of(i));
    }
  }
  void two() {
    for (std::size_t i = 0; i < kEntities; ++i) step(positions[i], velocities[i]);
  }
  void three() {
    for (std::size_t i = 0; i < kEntities; ++i) {
      step(positions[i], velocities[i], accelerations[i]);
    }
  }
  float read() const {
    float total = 0.0F;
    for (std::size_t i = 0; i < kEntities; ++i) total += sum(positions[i], velocities[i]);
    return total;
  }
};

void fill(World& world) {
  for (std::size_t i = 0; i < kEntities; ++i) {
    world.spawn(Position{0, 0, 0}, velocity_of(i), acceleration_of(i));
  }
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times `body` on a filled world against `plain` on the same data,
// alternating them in every iteration.
template <class PlainLoop, class Body>
void compare(benchmark::State& state, PlainLoop&& plain_loop, Body&& body) {
  Plain plain;
  World world;
  fill(world);
  for (int warm = 0; warm < 5; ++warm) {
    std::invoke(plain_loop, plain);
    body(world);
  }
  double plain_s = 0.0;
  double body_s = 0.0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::invoke(plain_loop, plain);
    benchmark::ClobberMemory();
    plain_s += seconds_since(t0);
    auto t1 = Clock::now();
    body(world);
    benchmark::ClobberMemory();
    body_s += seconds_since(t1);
  }
  auto n = static_cast<double>(state.iterations()) * kEntities;
  state.counters["ns_per_entity"] = body_s * 1e9 / n;
  state.counters["x_plain"] = body_s / plain_s;
}

void BM_EachTwoTerms(benchmark::State& state) {
  compare(state, &Plain::two, [](World& world) {
    world.query<Position&, const Velocity&>().each(
        [](Position& p, const Velocity& v) { step(p, v); });
  });
}
BENCHMARK(BM_EachTwoTerms);

void BM_RangeForTwoTerms(benchmark::State& state) {
  compare(state, &Plain::two, [](World& world) {
    for (auto [p, v] : world.query<Position&, const Velocity&>()) step(p, v);
  });
}
BENCHMARK(BM_RangeForTwoTerms);

void BM_EachThreeTerms(benchmark::State& state) {
  compare(state, &Plain::three, [](World& world) {
    world.query<Position&, const Velocity&, const Acceleration&>().each(
        [](Position& p, const Velocity& v, const Acceleration& a) { step(p, v, a); });
  });
}
BENCHMARK(BM_EachThreeTerms);

void BM_RangeForThreeTerms(benchmark::State& state) {
  compare(state, &Plain::three, [](World& world) {
    for (auto [p, v, a] : world.query<Position&, const Velocity&, const Acceleration&>()) {
      step(p, v, a);
    }
  });
}
BENCHMARK(BM_RangeForThreeTerms);

void BM_SystemWithMut(benchmark::State& state) {
  auto system = zef::engine::make_system([](Query<Mut<Position>, const Velocity&> q) {
    q.each([](Mut<Position> p, const Velocity& v) { step(*p, v); });
  });
  compare(state, &Plain::two, [&](World& world) { system->run(world); });
}
BENCHMARK(BM_SystemWithMut);

void BM_EachReadOnly(benchmark::State& state) {
  float total = 0.0F;
  compare(state, [&](Plain& plain) { total += plain.read(); }, [&](World& world) {
    world.query<const Position&, const Velocity&>().each(
        [&](const Position& p, const Velocity& v) { total += sum(p, v); });
  });
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_EachReadOnly);

// The world of BM_Churn: entities of four component sets, with the ids the
// frames despawn from.
struct ChurnWorld {
  static constexpr std::size_t kPerFrame = 1'000;

  World world;
  std::vector<Entity> live;
  std::uint64_t seed = 0x9E37'79B9'7F4A'7C15ULL;
  std::size_t spawned = 0;

  ChurnWorld() {
    [&]<std::size_t... N>(std::index_sequence<N...>) {
      (world.storage<Other<N>>(), ...);
    }(std::make_index_sequence<64>{});
    live.reserve(kEntities + kPerFrame);
    for (std::size_t i = 0; i < kEntities; ++i) live.push_back(spawn_one());
  }

  Entity spawn_one() {
    std::size_t i = spawned++;
    Position p{0, 0, 0};
    switch (i % 4) {
      case 0:
        return world.spawn(p, velocity_of(i));
      case 1:
        return world.spawn(p, velocity_of(i), acceleration_of(i));
      case 2:
        return world.spawn(p, velocity_of(i), Lifetime{2.0F}, Tint{0xFFFF'FFFFU});
      default:
        return world.spawn(p, velocity_of(i), acceleration_of(i), Lifetime{1.0F});
    }
  }

  std::size_t next_random(std::size_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<std::size_t>(seed % bound);
  }

  // Takes kPerFrame random entities out of `live`; the world still has them.
  std::vector<Entity> pick_victims() {
    std::vector<Entity> victims;
    victims.reserve(kPerFrame);
    for (std::size_t n = 0; n < kPerFrame; ++n) {
      std::size_t at = next_random(live.size());
      victims.push_back(live[at]);
      live[at] = live.back();
      live.pop_back();
    }
    return victims;
  }
  void spawn_some() {
    for (std::size_t n = 0; n < kPerFrame; ++n) live.push_back(spawn_one());
  }

  void systems() {
    world.query<Position&, const Velocity&>().each(
        [](Position& p, const Velocity& v) { step(p, v); });
    world.query<Velocity&, const Acceleration&>().each([](Velocity& v, const Acceleration& a) {
      v.x += a.x * kDt;
      v.y += a.y * kDt;
      v.z += a.z * kDt;
    });
    world.query<Lifetime&>().each([](Lifetime& l) { l.seconds -= kDt; });
    world.clear_trackers();
  }
};

void BM_Churn(benchmark::State& state) {
  ChurnWorld churn;
  for (int warm = 0; warm < 5; ++warm) churn.systems();
  double despawn_s = 0.0;
  double spawn_s = 0.0;
  double frame_s = 0.0;
  double steady_s = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Entity> victims = churn.pick_victims();
    state.ResumeTiming();
    auto t0 = Clock::now();
    for (Entity e : victims) churn.world.despawn(e);
    despawn_s += seconds_since(t0);
    auto t1 = Clock::now();
    churn.spawn_some();
    spawn_s += seconds_since(t1);
    churn.systems();
    benchmark::ClobberMemory();
    frame_s += seconds_since(t0);
    auto t2 = Clock::now();
    churn.systems();
    benchmark::ClobberMemory();
    steady_s += seconds_since(t2);
  }
  auto frames = static_cast<double>(state.iterations());
  auto per_entity = frames * ChurnWorld::kPerFrame;
  state.counters["despawn_ns"] = despawn_s * 1e9 / per_entity;
  state.counters["spawn_ns"] = spawn_s * 1e9 / per_entity;
  state.counters["frame_us"] = frame_s * 1e6 / frames;
  state.counters["steady_us"] = steady_s * 1e6 / frames;
  state.counters["x_steady"] = frame_s / steady_s;
}
BENCHMARK(BM_Churn);

}  // namespace
