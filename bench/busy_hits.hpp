// A busy level for the hit benchmarks: 64 area blasts of 10 damage that hit
// players, enemies and items, spread over 25 active enemies, 100 door items
// and two players in play, the enemies and items linked into the grid. Each
// target is in reach of several blasts; the first to reach it hits it and
// stamps it immune to the others, as in play.
#pragma once

#include <cstddef>

#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::bench {

namespace core = zef::core;

inline core::Game busy_hit_level() {
  namespace ef = core::effect_field;
  namespace nf = core::enemy_field;
  constexpr std::size_t kItems = 100;
  constexpr float kSpacing = 8.0F;
  zef::testkit::GameBuilder b;
  b.player(0, core::play_state::kInPlay, {0.0F, 0.0F, 0.0F})
      .player(1, core::play_state::kInPlay, {16.0F, 0.0F, 16.0F});
  for (std::size_t i = 0; i < kItems; ++i) {
    b.item(0, {static_cast<float>(i % 10) * 4.0F, 0.0F, static_cast<float>(i / 10) * 4.0F});
  }
  core::Game game = b.build();
  core::ItemDef door;
  door.set_i32(core::def_field::kKind, core::item_kind::kDoor);
  door.set_u16(8, 1);  // a cylinder
  door.set_f32(core::def_field::kRadius, 1.0F);
  door.set_f32(core::def_field::kHeight, 2.0F);
  game.items.defs = core::ItemDefs(std::vector<core::ItemDef>{door});
  for (core::ItemInstance& it : game.items.instances) {
    it.set_u16(core::item_field::kStatus, 0x4040);
    core::record::write_vec3(it, core::item_field::kCentreCopy,
                             core::record::read_vec3(it, core::item_field::kPosition));
  }
  for (std::size_t row = 0; row < 2; ++row) {
    core::PlayerRecord& p = game.players[row];
    core::record::write_vec3(p, core::player_field::kCentre,
                             core::record::read_vec3(p, core::player_field::kTranslation));
    p.set_f32(core::player_field::kReach, 1.0F);
    p.set_f32(core::player_field::kReach2, 1.0F);
  }
  game.enemies.grid = *core::item_collision::new_grid({-64, -10, -64}, {64, 10, 64}, 2.0F, 2.0F);
  core::EnemyTables& t = game.enemies.tables;
  for (std::vector<float>* v : {&t.height, &t.width, &t.attn, &t.coll, &t.speed, &t.fight, &t.armor,
                                &t.health, &t.turnval}) {
    v->assign(core::kTunedEnemyTypes, 1.0F);
  }
  for (std::vector<std::int32_t>* v : {&t.logic_num, &t.damage_type, &t.armor_type}) {
    v->assign(core::kTunedEnemyTypes, 0);
  }
  for (std::size_t e = 0; e < core::kEnemyRecords; ++e) {
    core::EnemyRecord& r = game.enemies.records[e];
    const core::Vec3 at{static_cast<float>(e % 5) * kSpacing, 0.0F,
                        static_cast<float>(e / 5) * kSpacing};
    r.set_i32(nf::kState, 1);
    r.set_f32(nf::kHealth, 1.0e6F);
    core::record::write_vec3(r, nf::kPos, at);
    core::record::write_vec3(r, nf::kAttnPos, at);
    core::record::write_vec3(r, nf::kCollPos, at);
    r.set_f32(nf::kRadius, 1.0F);
    r.set_f32(nf::kHeight, 1.0F);
  }
  // Links the enemies and the items into the grid's cells.
  if (core::enemies::dyn_grid(game)) return game;
  game.effects = core::effects::new_effect_state({});
  game.globals.time = 10.0F;
  game.globals.atime = 10.0F;
  game.globals.spf = 1.0F / 60.0F;
  game.globals.world_bottom = -100.0F;
  game.effects.used_slots = core::kEffectSlots;
  for (std::size_t s = 0; s < core::kEffectSlots; ++s) {
    core::EffectSlot& r = game.effects.records[s];
    r.set_f32(ef::kEndTime, 1000.0F);
    r.set_f32(ef::kDuration, 1000.0F);
    r.set_u32(ef::kFlags, 0x3B);  // players, items, enemies; a fixed blast
    r.set_f32(ef::kBlastRadius, 6.0F);
    r.set_f32(ef::kDamage, 10.0F);
    r.set_f32(ef::kConeLimit, -1.0F);
    r.set_i16(ef::kFollowUp, -1);
    r.set_i16(ef::kChild, -1);
    r.set_i32(ef::kHitSound, -1);
    r.set_i32(ef::kDeathSound, -1);
    core::EffectNode& n = game.effects.nodes[s];
    n.kind = 0;
    n.parent_kind = 2;
    n.scale = 1.0F;
    n.world_rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    n.world_position = {static_cast<float>(s % 8) * 5.0F, 0.5F, static_cast<float>(s / 8) * 5.0F};
  }
  return game;
}

}  // namespace zef::bench
