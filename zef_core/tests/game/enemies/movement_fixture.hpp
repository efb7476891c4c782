// Enemies on small collision worlds, for the mover and world collision tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::movement_fixture {

namespace ef = enemy_field;

inline constexpr std::size_t kMover = 0;
// Node flags met by the floor probes (0x4) and the wall sweeps (0x100),
// without the no-wall-response bits 0x38.
inline constexpr std::uint32_t kPlainNode = 0x104;
inline constexpr float kSpf = 1.0F / 30.0F;

// A game on the world `build` makes, 30 ticks a second, action priorities
// rising with the action number, the damage tables, and an enemy of type 5
// in slot 0 standing at `at` (radius 0.5, half height 2.5, collision point 1
// above its origin, logic 5, near a player, its floor at `at` y).
inline Game movement_game(const std::function<void(testkit::CollisionWorldBuilder&)>& build,
                          const Vec3& at = {0.0F, 0.0F, 0.0F}) {
  Game game = testkit::GameBuilder().build();
  testkit::CollisionWorldBuilder b;
  build(b);
  game.collision.world = b.world();
  game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 2.0F, 2.0F);
  game.globals.spf = kSpf;
  game.globals.vb_elapsed = 1;
  game.globals.boss_type = -1;
  game.globals.world_bottom = -50.0F;
  game.level_record.set_f32(172, 1.0F);
  game.level_record.set_f32(188, 1.0F);
  game.enemies.tables.health.assign(kTunedEnemyTypes, 100.0F);
  game.enemies.tables.fight.assign(kTunedEnemyTypes, 3.0F);
  game.e_actpri.resize(33);
  std::iota(game.e_actpri.begin(), game.e_actpri.end(), 0);
  for (EnemyRecord& e : game.enemies.records) {
    e.set_i32(ef::kContactEnemy, -1);
    e.set_i32(ef::kGenNext, -1);
    e.set_i16(ef::kTarget, -1);
  }
  EnemyRecord& e = game.enemies.records[kMover];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, 5);
  e.set_f32(ef::kRadius, 0.5F);
  e.set_f32(ef::kHeight, 2.5F);
  e.set_u16(ef::kLogic, 5);
  e.set_u16(ef::kNear, 1);
  e.set_f32(ef::kHealth, 100.0F);
  e.set_i32(ef::kContactPlayer, -1);
  for (std::size_t r = 0; r < 4; ++r) e.set_f32(ef::kMatrix + 20 * r, 1.0F);
  record::write_vec3(e, ef::kCollOffset, {0.0F, 1.0F, 0.0F});
  record::write_vec3(e, ef::kPos, at);
  record::write_vec3(e, ef::kCollPos, {at[0], at[1] + 1.0F, at[2]});
  e.set_f32(ef::kGroundY, at[1]);
  record::write_vec3(e, ef::kHeadingCache, {0.0F, 0.0F, -999.9F});
  return game;
}

// A node with `flags` besides kPlainNode.
inline std::size_t plain_node(testkit::CollisionWorldBuilder& b, std::uint32_t flags = 0) {
  testkit::CollisionNodeSpec spec;
  spec.flags = kPlainNode | flags;
  return b.node(spec);
}

// A floor at y 0 over [-16, 16] x [-16, 16] in node 0.
inline void flat_floor(testkit::CollisionWorldBuilder& b) {
  b.floor(plain_node(b), -16, -16, 16, 16, 0.0F);
}

inline EnemyRecord& mover(Game& game) {
  return game.enemies.records[kMover];
}

inline void set_step(Game& game, const Vec3& step) {
  record::write_vec3(mover(game), ef::kStep, step);
  mover(game).set_u16(ef::kMoved, step[0] != 0.0F || step[2] != 0.0F ? 1 : 0);
}

// Player 0 in play at `at`; the mover aware of it, seeing it straight ahead
// at distance 10 (awareness range 30), walking.
inline Game chase_game(const std::function<void(testkit::CollisionWorldBuilder&)>& world,
                       const Vec3& at = {0.0F, 0.0F, 10.0F}) {
  Game game = movement_game(world);
  PlayerRecord& p = game.players[0];
  p.set_i32(player_field::kPlayState, 1);
  record::write_vec3(p, player_field::kTranslation, at);
  record::write_vec3(p, player_field::kCentre, {at[0], at[1] + 1.0F, at[2]});
  game.enemies.tables.turnval.assign(kTunedEnemyTypes, 0.1F);
  game.enemies.frame_speed.assign(kTunedEnemyTypes, 0.5F);
  game.angoff00 = {0.0F, 0.5F, -1.0F, 1.5F, -2.0F, 2.5F, -3.0F, 0.25F, -0.25F};
  game.angoff07 = {0.3F, 0.3F, 0.3F};
  EnemyRecord& e = mover(game);
  e.set_u16(ef::kAware, 1);
  e.set_i16(ef::kTarget, 0);
  e.set_f32(ef::kTargetDist, 10.0F);
  e.set_f32(ef::kTargetScore, 10.0F);
  e.set_f32(ef::kAwareRange, 30.0F);
  e.set_i32(ef::kSide, 1);
  e.set_i32(ef::kAction, enemy_action::kWalk);
  return game;
}

inline void set_logic(Game& game, std::uint16_t logic) {
  EnemyRecord& e = mover(game);
  e.set_u16(ef::kLogic, logic);
  e.set_u16(ef::kNextLogic, logic);
  e.set_u16(ef::kPrevLogic, logic);
}

// Adds a cylinder item (radius 1, height 2) of definition kind `kind` at
// `at` with item status `status` (0x4040: collision on); answers its index.
inline std::size_t add_cylinder_item(Game& game, std::int32_t kind, const Vec3& at,
                                     std::uint16_t status = 0x4040) {
  constexpr std::uint16_t kCylinder = 1;  // definition word 8: searchable, cylinder shape
  std::vector<ItemDef> defs = *game.items.defs;
  ItemDef& d = defs.emplace_back();
  d.set_i32(0, kind);
  d.set_u16(8, kCylinder);
  d.set_f32(12, 1.0F);
  d.set_f32(16, 2.0F);
  game.items.defs = std::make_shared<const std::vector<ItemDef>>(std::move(defs));
  ItemInstance& it = game.items.instances.emplace_back();
  it.set_u32(item_field::kDefIndex, static_cast<std::uint32_t>(game.items.defs->size() - 1));
  it.set_u16(item_field::kStatus, status);
  record::write_vec3(it, item_field::kPosition, at);
  record::write_vec3(it, 96, at);
  return game.items.instances.size() - 1;
}

}  // namespace zef::core::movement_fixture
