// Cost of one players update (`doplayers::update_players`): four players in
// play walking and swinging on a walled floor with 50 items and 20 enemies.
// Reported per tick in nanoseconds and as a multiple of real time (a tick
// is 33.3 ms of play); the goal is at least 300 times real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/players/update.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

namespace core = zef::core;
namespace pf = core::player_field;
namespace mf = core::motion_field;
using core::Game;

constexpr double kTickSeconds = 1.0 / 30.0;
// Length of both the motion table and the clip list; they must agree, since each code is mapped to
// the clip of the same index.
constexpr std::size_t kCodes = 149;

// Builds the starting game by hand: the builder places players and items, then the fields the
// update reads are written straight into the records. The walls stand at 20 units on each side,
// and players, items and enemies all start inside them. The `dyn_grid` call comes last, when the
// world and the enemies are in place.
Game players_level() {
  zef::testkit::CollisionWorldBuilder b;
  const std::size_t ground = b.node();
  b.floor(ground, -48, -48, 48, 48, 0.0F);
  b.wall(ground, {-20, 0, -20}, {20, 0, -20}, 4.0F).wall(ground, {20, 0, -20}, {20, 0, 20}, 4.0F);
  b.wall(ground, {20, 0, 20}, {-20, 0, 20}, 4.0F).wall(ground, {-20, 0, 20}, {-20, 0, -20}, 4.0F);
  zef::testkit::GameBuilder builder;
  builder.mode(core::game_mode::kInPlay);
  for (std::size_t row = 0; row < 4; ++row) {
    builder.player(row, core::play_state::kInPlay,
                   {static_cast<float>(row) * 3.0F - 4.5F, 0.0F, 0.0F});
  }
  for (int i = 0; i < 50; ++i) {
    // Ten items a row: x runs from -15 to 12 and z from 6 to 18, so item 49 lands at (12, 0, 18).
    builder.item(0, {static_cast<float>(i % 10) * 3.0F - 15.0F, 0.0F,
                     static_cast<float>(i / 10) * 3.0F + 6.0F});
  }
  Game game = builder.build();
  game.collision.world = b.world();
  // Has to match `kTickSeconds`, or the real-time counter would describe a different tick length.
  game.globals.spf = 1.0F / 30.0F;
  game.globals.vb_elapsed = 2;
  game.globals.time = 10.0F;
  game.globals.atime = 10.0F;
  game.globals.anim_time_scale = 1.0F;
  game.globals.boss_type = -1;
  game.globals.boss_index = -1;
  game.globals.world_bottom = -100.0F;
  game.globals.camera_98 = 1.0F;
  for (std::size_t row = 0; row < 4; ++row) {
    core::PlayerRecord& p = game.players[row];
    p.set_i32(pf::kNumber, static_cast<std::int32_t>(row));
    p.set_i32(pf::kColourSlot, static_cast<std::int32_t>(row));
    for (std::size_t k = 0; k < 16; ++k) p.set_f32(pf::kMatrix + 4 * k, core::kIdentity4[k]);
    // The same place the builder was given: x is -4.5, -1.5, 1.5 and 4.5 for rows 0 to 3. Change
    // both together.
    core::record::write_vec3(p, pf::kTranslation,
                             {static_cast<float>(row) * 3.0F - 4.5F, 0.0F, 0.0F});
    p.set_f32(pf::kSpeed, 6.0F);
    p.set_f32(mf::kStickFactor, 1.0F);
    p.set_f32(mf::kStepMultiplier, 1.0F);
    p.set_f32(mf::kTurnMultiplier, 1.0F);
    p.set_f32(pf::kReach, 0.5F);
    p.set_f32(pf::kReach2, 1.0F);
    p.set_f32(pf::kHealth, 500.0F);
    p.set_f32(mf::kAttackStrength, 4.0F);
    // The floor is stored as the node index plus one.
    p.set_i32(pf::kFloorObject, static_cast<std::int32_t>(ground + 1));
    p.set_i32(pf::kPreviousState, 1);
    p.set_i32(pf::kLevel, 10);
    // Entries lie 8 bytes apart and only the first word of each is set here.
    for (std::size_t k = 0; k < kCodes; ++k) {
      p.set_i32(pf::kMotionTable + 8 * k, static_cast<std::int32_t>(k));
    }
    game.player_state.anims[row].clips.assign(
        kCodes, core::SequenceWord{.frame_count = 20, .ticks_per_frame = 2, .looping = 1});
    game.class_data[row].raw_hex.assign(512, 0);
    // Each player walks at its own angle.
    core::PadRecord& pad = game.player_state.pads.records[row];
    pad.set_f32(core::pad_word::kMoveAngle, static_cast<float>(row) * 1.5F);
    pad.set_f32(core::pad_word::kMoveMagnitude, 0.6F);
  }
  for (std::size_t e = 0; e < 20; ++e) {
    core::EnemyRecord& r = game.enemies.records[e];
    r.set_i32(core::enemy_field::kState, 1);
    r.set_f32(532, 10.0F);
    r.set_f32(core::enemy_field::kRadius, 0.5F);
    r.set_f32(592, 2.0F);
    // Five enemies a row, 4 units apart: x from -8 to 8, z from -14 to -2. Enemy 7 stands at (0,
    // 0, -10).
    const core::Vec3 at{static_cast<float>(e % 5) * 4.0F - 8.0F, 0.0F,
                        static_cast<float>(e / 5) * 4.0F - 14.0F};
    core::record::write_vec3(r, core::enemy_field::kPosition, at);
    core::record::write_vec3(r, 96, {at[0], 1.0F, at[2]});
  }
  (void)core::enemies::dyn_grid(game);
  return game;
}

// Times one update per iteration on a game that carries over from tick to tick. `start` stays
// untouched as the source for the resets, while `ticks` runs on through them, so the press rhythm
// is not disturbed. Presses go to player 0, the first at tick 16.
void BM_UpdatePlayers(benchmark::State& state) {
  const Game start = players_level();
  Game game = start;
  std::int64_t errors = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    // Every 200 ticks the players go back to their start, inside the walls.
    if (++ticks % 200 == 0) {
      // Copying the whole game is kept out of the measured time.
      state.PauseTiming();
      game = start;
      state.ResumeTiming();
    }
    // The attack button's latch: a swing every 16 ticks.
    game.players[0].set_u32(core::action_field::kPresses, (ticks & 15) == 0 ? 0x200 : 0);
    // Emptied before each update so that events don't pile up over the run and add to later ticks.
    game.events.clear();
    // A returned error is counted and the loop goes on; check `step_errors` before relying on the
    // speeds.
    if (core::doplayers::update_players(game)) ++errors;
  }
  // The rate is inverted to give time per tick: 1,000,000 ticks in 2 s give 0.001 / 2 = 0.0005,
  // inverted 2000 ns.
  state.counters["ns_per_tick"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Seconds of play per measured second; 300 times real time leaves about 111,000 ns for a tick.
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kTickSeconds, benchmark::Counter::kIsRate);
  state.counters["step_errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_UpdatePlayers);

}  // namespace
