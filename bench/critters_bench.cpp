// Cost of one critter update (`critter_ai::update_critters`) on a full
// table: four fighting critters, each the head of a chain of three members,
// with four players in play on a floor. The posing of the sixteen critters
// is timed on its own. Reported per tick in nanoseconds and as a multiple of
// real time (a tick is 33.3 ms of play); the goal is at least 300 times
// real time.

// The field structs are filled with designated initializers that leave fields out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <benchmark/benchmark.h>

#include <array>

#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/critters/linking.hpp"
#include "zef/core/game/critters/spawning.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/critter_set_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

namespace core = zef::core;
namespace testkit = zef::testkit;
namespace cf = core::critter_field;
using core::Game;

constexpr double kTickSeconds = 1.0 / 30.0;
// The creature description in beast_set and the spawn call in critters_level both use this number,
// so the two must change together.
constexpr std::uint16_t kFighter = 3;
constexpr std::size_t kChains = 4;
// Members below a head, not counting the head itself: 4 chains of 1 + 3 make the 16 table slots.
constexpr std::size_t kMembers = 3;
constexpr std::array<float, 8> kWideRequest{0, 0, 0, -2.0F, 0, 0, 0, 0};

// Builds the one creature type that every critter here shares. Node parents are indices into the
// same list, so HEAD, CLAWL and CLAWR hang from BODY (1), which hangs from ROOT (0).
testkit::CritterSetBuilder beast_set() {
  testkit::CritterSetBuilder set;
  set.name("CRAB")
      .tree({.name = "CRABBEAST",
             .caption = "",
             .sequences = {{.name = "IDLE", .frame_count = 10, .looping = 1},
                           {.name = "WAKE", .frame_count = 8},
                           {.name = "BITE", .frame_count = 32}},
             .nodes = {{.name = "ROOT", .translation = {0, 1, 0}},
                       {.name = "BODY", .translation = {0, 1, 0}, .parent = 0},
                       {.name = "HEAD", .translation = {0, 1, 1}, .parent = 1},
                       {.name = "CLAWL", .translation = {-1, 0, 0}, .parent = 1},
                       {.name = "CLAWR", .translation = {1, 0, 0}, .parent = 1}},
             .delta_tables = {}})
      .desc({.name = "CRAB", .kind = kFighter, .patches = {}});
  const auto move = [](std::uint32_t code, std::int16_t clip, float cooldown) {
    return testkit::CritterMoveFields{.kind = code,
                                      .clip = clip,
                                      .mode = 90,
                                      .request = kWideRequest,
                                      .cooldown = cooldown,
                                      .speed = 1.0F,
                                      .turn_rate = 2.0F};
  };
  // move_count has to equal the number of move() calls that follow, here four.
  set.type({.name = "BEAST", .move_count = 4, .ptrn_count = 0, .sight = kWideRequest});
  set.move(move(0, 0, 0.0F)).move(move(16, 1, 0.0F)).move(move(32, 0, 0.0F));
  set.move(move(130, 2, 1.0F));
  return set;
}

// Builds the starting state for both benchmarks. The type is added and linked before anything
// spawns, and the chains are wired last because their members are copies of spawned heads.
Game critters_level() {
  Game game = testkit::make_game();
  game.level_record.set_u8(8, 'D');
  game.level_record.set_f32(172, 1.0F);
  game.effects.tables.headers.resize(218);
  game.effects.tables.header_words.resize(218);
  // The temporary builder lives until the end of this full expression, so its source stays valid
  // throughout the call.
  game.critters.types.push_back(core::critters::make_critter_type(beast_set().source()));
  (void)core::critters::link_critter_types(game);
  testkit::CollisionWorldBuilder b;
  b.floor(b.node(), -48, -48, 48, 48, 0.0F);
  game.collision.world = b.world();
  game.globals.time = 10.0F;
  game.globals.atime = 10.0F;
  // Must agree with kTickSeconds, which turns the tick count into seconds of play for x_real_time.
  game.globals.spf = 1.0F / 30.0F;
  game.globals.anim_time_scale = 1.0F;
  game.globals.vb_elapsed = 2;
  // The players stand in a row at x = -6, -2, 2 and 6, with z = 8.
  for (std::size_t p = 0; p < 4; ++p) {
    game.players[p].set_i32(core::player_field::kPlayState, 1);
    core::record::write_vec3(game.players[p], core::player_field::kCentre,
                             {static_cast<float>(p) * 4.0F - 6.0F, 1.0F, 8.0F});
  }
  // The heads are placed at -7.5, -2.5, 2.5 and 7.5 along the other row. The wiring below relies
  // on them holding slots 0 to 3.
  for (std::size_t h = 0; h < kChains; ++h) {
    core::Mat4 at = core::kIdentity4;
    at[12] = static_cast<float>(h) * 5.0F - 7.5F;
    (void)core::critters::spawn_child_critter(game, kFighter, at);
  }
  // Each head's members copy it and hang from it in order.
  auto& table = game.critters.table;
  table.resize(kChains * (kMembers + 1));
  for (std::size_t h = 0; h < kChains; ++h) {
    std::size_t last = h;
    for (std::size_t k = 0; k < kMembers; ++k) {
      // Members follow all the heads, grouped by chain: for h = 1 and k = 2, m = 4 + 3 + 2 = 9.
      const std::size_t m = kChains + h * kMembers + k;
      table[m] = table[h];
      // The parent is the head for each member, while the child links run from one member to the
      // next: 1 -> 7 -> 8 -> 9 for h = 1.
      table[m]->parent = h;
      // From the second member on, the copied head already has a child. Without the reset, slot 9
      // would keep 7 as its child and close the chain into a loop.
      table[m]->child.reset();
      table[last]->child = m;
      last = m;
    }
  }
  return game;
}

void BM_UpdateCritters(benchmark::State& state) {
  const Game start = critters_level();
  Game game = start;
  std::int64_t errors = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    // Restores the starting state before every 200th update, so long runs keep measuring a similar
    // fight. The copy is made with the timer paused.
    if (++ticks % 200 == 0) {
      state.PauseTiming();
      game = start;
      state.ResumeTiming();
    }
    game.globals.time += game.globals.spf;
    game.globals.atime += game.globals.spf;
    if (core::critter_ai::update_critters(game)) ++errors;
  }
  // The rate divides by elapsed time and the inversion flips it: 1,000,000 ticks in 2 s give 0.001
  // / 2 = 0.0005, inverted to 2000 ns.
  state.counters["ns_per_tick"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kTickSeconds, benchmark::Counter::kIsRate);
  state.counters["step_errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_UpdateCritters);

// One iteration poses the whole table, so ns_per_tick covers 16 critters. The clock does not
// advance here, and the state is not restored between passes.
void BM_PoseCritters(benchmark::State& state) {
  Game game = critters_level();
  std::int64_t errors = 0;
  for (auto _ : state) {
    for (std::size_t n = 0; n < game.critters.table.size(); ++n) {
      if (core::critters::pose_critter(game, n)) ++errors;
    }
  }
  state.counters["ns_per_tick"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["step_errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_PoseCritters);

}  // namespace
