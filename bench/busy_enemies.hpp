// The synthetic level made busy for the benchmarks: every enemy record
// active, of mixed move logics with one clip per action, chasing the
// players in play, who stand 8 units apart with plenty of health.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::bench {

namespace core = zef::core;

// Sizes the clip words, the action-to-clip entries and e_actpri alike, so that an action number
// below it has an entry in all three.
inline constexpr std::int32_t kEnemyActions = 33;

inline void give_enemy_clips(core::Game& game, std::size_t k) {
  core::EnemyAnim anim;
  anim.words = std::vector<core::SequenceWord>(kEnemyActions, core::SequenceWord{8, 2, 0, 0});
  const core::AnimStart start{.clock = 0.0F, .frame_count = 8, .ticks_per_frame = 2};
  (void)core::setup::init_anim(anim.channel, start);
  // Grows the list just far enough for k and never shrinks it, so enemies may be set up in any
  // order.
  if (game.enemy_anims.size() <= k) game.enemy_anims.resize(k + 1);
  game.enemy_anims[k] = anim;
  core::EnemyRecord& e = game.enemies.records[k];
  for (std::int32_t n = 0; n < kEnemyActions; ++n) {
    // Entries lie 8 bytes apart and the first word of each gets the clip number, here equal to the
    // action number: action 3 is written at kActionClips + 24 and names clip 3.
    e.set_i32(core::enemy_field::kActionClips + 8 * static_cast<std::size_t>(n), n);
  }
  e.set_i32(core::enemy_field::kAction, 1);
}

// `level` built, with `players` players in play (rows 0 up) and every
// enemy record active; none when the level does not build.
inline std::optional<core::Game> busy_enemy_level(const zef::testkit::SyntheticLevel& level,
                                                  std::size_t players) {
  namespace ef = core::enemy_field;
  namespace pf = core::player_field;
  auto built = core::setup::build_game(level.input());
  if (!built) return std::nullopt;
  // The built game is moved out of the result, so `built` must not be read after this line.
  core::Game game = std::move(*built);
  game.globals.spf = 1.0F / 30.0F;
  game.globals.vb_elapsed = 2;
  game.globals.anim_time_scale = 1.0F;
  game.globals.boss_type = -1;
  game.globals.world_bottom = -100.0F;
  game.globals.enemy_shrink = 1.0F;
  game.level_record.set_f32(192, 1.0F);
  game.e_actpri.resize(kEnemyActions);
  // Each entry equals its own index, so no two actions tie.
  for (std::int32_t n = 0; n < kEnemyActions; ++n) game.e_actpri[static_cast<std::size_t>(n)] = n;
  game.enemies.tables.speed.assign(core::kTunedEnemyTypes, 0.1F);
  game.enemies.tables.turnval.assign(core::kTunedEnemyTypes, 0.1F);
  game.enemies.frame_speed.assign(core::kTunedEnemyTypes, 0.2F);
  // A missile row for every type and variant, so that a throw finds its row.
  game.effects.tables.enemy_missiles.resize(3 * core::kTunedEnemyTypes);
  game.angoff00 = {0.0F, 0.5F, -1.0F, 1.5F, -2.0F, 2.5F, -3.0F, 0.25F, -0.25F};
  game.angoff07 = {0.3F, 0.35F, 0.4F, 0.45F, 0.5F, 0.55F, 0.6F, 0.65F};
  game.offset_step5.assign(16, 0.4F);
  // The caller must keep `players` within the rows of game.players, as the loop does not test it.
  for (std::size_t row = 0; row < players; ++row) {
    core::PlayerRecord& p = game.players[row];
    p.set_i32(pf::kPlayState, 1);
    // Rows 0 to 3 take the corners (4, 4), (-4, 4), (4, -4) and (-4, -4) of a square in x and z.
    // Higher rows would land on the last two corners again.
    const core::Vec3 at{row % 2 == 0 ? 4.0F : -4.0F, 0.0F, row < 2 ? 4.0F : -4.0F};
    core::record::write_vec3(p, pf::kTranslation, at);
    core::record::write_vec3(p, pf::kCentre, {at[0], 1.0F, at[2]});
    p.set_f32(pf::kHealth, 1.0e6F);
  }
  // Fifteen logics dealt out by k modulo the list's length, so record 15 starts over with the
  // first. Adding one here changes the mix for the records after it too.
  const std::uint16_t logics[] = {0, 1, 2, 3, 5, 7, 14, 16, 17, 23, 26, 28, 29, 30, 31};
  for (std::size_t k = 0; k < core::kEnemyRecords; ++k) {
    core::EnemyRecord& e = game.enemies.records[k];
    e.set_i32(ef::kState, core::enemy_state::kActive);
    // The type indexes the tables filled above, so it has to stay below core::kTunedEnemyTypes.
    e.set_i32(ef::kType, 5);
    e.set_f32(ef::kRadius, 0.5F);
    e.set_f32(ef::kHeight, 2.5F);
    e.set_f32(ef::kHealth, 100.0F);
    e.set_f32(ef::kFight, 1.0F);
    e.set_f32(ef::kThrowRate, 1.0F);
    e.set_f32(ef::kAwareRange, 30.0F);
    e.set_f32(ef::kViewAngle, 3.2F);
    e.set_i32(ef::kReaimPeriod, 8);
    // The links and the target start at -1 because 0 is itself a valid row or record number.
    e.set_i32(ef::kContactPlayer, -1);
    e.set_i32(ef::kContactEnemy, -1);
    e.set_i32(ef::kGenNext, -1);
    e.set_i16(ef::kTarget, -1);
    const std::uint16_t logic = logics[k % std::size(logics)];
    e.set_u16(ef::kLogic, logic);
    e.set_u16(ef::kNextLogic, logic);
    // 99 is not in the list of logics, so the previous logic differs from the current one for
    // every enemy at the start.
    e.set_u16(ef::kPrevLogic, 99);
    // Rows are 16 bytes, so a step of 20 moves one row down and one column right: bytes 0, 20, 40
    // and 60 are the diagonal of a 4 x 4 matrix.
    for (std::size_t r = 0; r < 4; ++r) e.set_f32(ef::kMatrix + 20 * r, 1.0F);
    // Five enemies to a row, 2.5 units apart. The division k / 5 is done on integers before the
    // cast, so k = 7 gives column 2 and row 1, at x = 0 and z = -5.5.
    const core::Vec3 at{static_cast<float>(k % 5) * 2.5F - 5.0F, 0.0F,
                        static_cast<float>(k / 5) * 2.5F - 8.0F};
    core::record::write_vec3(e, ef::kPos, at);
    core::record::write_vec3(e, ef::kCollOffset, {0.0F, 1.0F, 0.0F});
    // Equals the position plus the collision offset written just above. Change the two together,
    // or the record starts out inconsistent.
    core::record::write_vec3(e, ef::kCollPos, {at[0], 1.0F, at[2]});
    core::record::write_vec3(e, ef::kHeadingCache, {0.0F, 0.0F, -999.9F});
    give_enemy_clips(game, k);
  }
  return game;
}

}  // namespace zef::bench
