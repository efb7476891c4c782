// The dynamic object grid: its rebuild with 500 moving objects (each tick's
// "dyn_grid" step), a sweep through them, and what the grid adds to copying
// a Game on a large level (network play keeps a second game state). The
// copy is timed beside a plain copy of a cell-head table of the same size,
// the cost a copy would have if the heads were not shared.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zef/core/game/collision/dyn_grid.hpp"
#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using zef::core::CollisionWorld;
namespace collision = zef::core::collision;

constexpr int kObjectsPerSide = 25;  // 500 objects in 25 x 20 rows
constexpr int kObjectRows = 20;
constexpr float kSpacing = 20.0F;

// 500 moving objects, each a 2 x 2 box of triangles, over a 520 x 420 level;
// every other one keeps a world matrix under a moving parent.
CollisionWorld moving_level() {
  zef::testkit::CollisionWorldBuilder b(8.0F);
  const std::size_t ground = b.node();
  b.floor(ground, 0, 0, kSpacing * kObjectsPerSide, kSpacing * kObjectRows, 0.0F);
  const std::size_t carrier = b.node({.flags = 0x1008, .position = {0, 0, 0}});
  b.triangle(carrier, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  for (int z = 0; z < kObjectRows; ++z) {
    for (int x = 0; x < kObjectsPerSide; ++x) {
      const bool world_matrix = (x + z) % 2 == 0;
      const zef::testkit::Float3 at = {kSpacing * static_cast<float>(x) + 10.0F, 0.0F,
                                       kSpacing * static_cast<float>(z) + 10.0F};
      const std::size_t n =
          b.node({.parent = world_matrix ? std::optional<std::size_t>(carrier) : std::nullopt,
                  .flags = world_matrix ? 0x100'1008U : 0x1008U,
                  .position = at});
      b.wall(n, {-2, 0, 0}, {2, 0, 0}, 2.0F);
      b.wall(n, {2, 0, 0}, {2, 0, 2}, 2.0F);
    }
  }
  CollisionWorld w = b.world();
  if (collision::update_dyn_grid(w)) std::abort();
  return w;
}

void BM_UpdateDynGrid500(benchmark::State& state) {
  CollisionWorld w = moving_level();
  for (auto _ : state) {
    benchmark::DoNotOptimize(collision::update_dyn_grid(w));
  }
  state.counters["objects"] = static_cast<double>(w.object_nodes.size());
  state.counters["links"] = static_cast<double>(w.dyn_grid.links.size() - 1);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.object_nodes.size()));
}
BENCHMARK(BM_UpdateDynGrid500);

// A sphere sweep along a row of the objects, through the static floor and
// the dynamic pass.
void BM_SweepThroughMovingObjects(benchmark::State& state) {
  CollisionWorld w = moving_level();
  const zef::core::SweepQuery q{.radius = 0.5F,
                                .start = {0, 1, 9},
                                .end = {kSpacing * kObjectsPerSide, 1, 9},
                                .normal_y_min = -0.866F,
                                .normal_y_max = 0.866F,
                                .node_mask = 314};
  for (auto _ : state) {
    benchmark::DoNotOptimize(collision::sweep_static_grid(w, q));
  }
}
BENCHMARK(BM_SweepThroughMovingObjects);

// A Game on a level of side `range(0)` units (dynamic cells of 10 units).
zef::core::Game large_game(float side) {
  zef::testkit::CollisionWorldBuilder b(side / 64.0F);  // a static grid of 64 x 64 cells
  const std::size_t ground = b.node();
  b.floor(ground, 0, 0, 64, 64, 0.0F);
  const std::size_t mover = b.node({.flags = 0x1008, .position = {32, 0, 32}});
  b.wall(mover, {-2, 0, 0}, {2, 0, 0}, 2.0F);
  b.bounds({0, -10, 0}, {side, 10, side});
  zef::testkit::GameBuilder g;
  g.game().collision.world = b.world();
  if (collision::update_dyn_grid(g.game().collision.world)) std::abort();
  return g.build();
}

void BM_GameCopyLargeLevel(benchmark::State& state) {
  const zef::core::Game game = large_game(static_cast<float>(state.range(0)));
  for (auto _ : state) {
    zef::core::Game copy = game;
    benchmark::DoNotOptimize(copy);
  }
  state.counters["cells"] = static_cast<double>(game.collision.world.dyn_grid.cell_heads.size());
}
BENCHMARK(BM_GameCopyLargeLevel)->Arg(1000)->Arg(10000)->Arg(40000);

// The first rebuild of a copy takes a fresh zeroed table: the cost that
// sharing moves from the copy to the copy's next tick.
void BM_GameCopyThenRebuild(benchmark::State& state) {
  const zef::core::Game game = large_game(static_cast<float>(state.range(0)));
  for (auto _ : state) {
    zef::core::Game copy = game;
    benchmark::DoNotOptimize(collision::update_dyn_grid(copy.collision.world));
  }
}
BENCHMARK(BM_GameCopyThenRebuild)->Arg(1000)->Arg(10000)->Arg(40000);

// Reference: copying an unshared cell-head table of the same size.
void BM_CellHeadTableCopy(benchmark::State& state) {
  const auto cells = static_cast<std::size_t>(state.range(0) / 10 + 1);
  const std::vector<std::uint16_t> heads(cells * cells, 0);
  for (auto _ : state) {
    std::vector<std::uint16_t> copy = heads;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CellHeadTableCopy)->Arg(1000)->Arg(10000)->Arg(40000);

}  // namespace
