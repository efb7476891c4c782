/*
 * Fills a game's effect slots with a fixed mix of four kinds of effect, chosen by slot number
 * modulo four. busy_effect_game builds a floor and a wall for them, then hands the game to
 * add_busy_effects, which resets the effect state, clocks and random seed before it fills the
 * slots. Slot contents follow from the slot number and constants alone, so they are the same on
 * each call. advance_clocks moves the clocks by one step and leaves the effects untouched.
 */
#include "zef/testkit/effect_scene.hpp"

#include "zef/core/game/collision/transforms.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::testkit {

namespace {

namespace ef = core::effect_field;

constexpr float kStart = 10.0F;
constexpr float kSpf = 1.0F / 30.0F;

// Writes the fields that all four kinds share; the caller adds speed, blast and fall afterwards.
// End time and duration come from the same life, so each effect starts at kStart: a life of 2 ends
// at 12.
void place(core::Game& game, std::size_t s, float life, std::uint32_t flags, const core::Vec3& at) {
  core::EffectSlot& r = game.effects.records[s];
  r.set_f32(ef::kEndTime, kStart + life);
  r.set_f32(ef::kDuration, life);
  r.set_u32(ef::kFlags, flags);
  r.set_f32(ef::kBaseRadius, 0.3F);
  r.set_i16(ef::kChild, -1);
  core::EffectNode& n = game.effects.nodes[s];
  n.kind = 0;
  n.parent_kind = 2;
  n.world_rotation = core::collision::kIdentity3;
  n.world_position = at;
  n.scale = 1.0F;
  n.streak = s % 2;
  r.set_f32(ef::kStreak, 1.0F);
  r.set_f32(ef::kStreak + 4, 0.3F);
}

}  // namespace

void add_busy_effects(core::Game& game) {
  // Copied first, because the assignment to game.effects below replaces the tables along with the
  // slots.
  core::EffectTables tables = game.effects.tables;
  if (tables.headers.size() < core::kEffectHeaders) tables.headers.resize(core::kEffectHeaders);
  tables.headers[5] = core::EffectHeader{.tree = 5, .frames = 15, .timing = 30};
  tables.wall_hits = {0, 5, 0, 0, 0};
  game.effects = core::effects::new_effect_state(tables);
  game.globals.spf = kSpf;
  game.globals.atime = kStart;
  game.globals.time = kStart;
  game.rand_seed = 0x2468'ACE1U;
  for (std::size_t s = 0; s < core::kEffectSlots; ++s) {
    const auto i = static_cast<float>(s);
    // Lives run from 2 to 7 in half steps. As 7 and 11 share no factor, eleven slots in a row get
    // eleven different lives: slot 1 gets 5.5, slot 2 gets 3.5.
    const float life = 2.0F + static_cast<float>((s * 7) % 11) * 0.5F;
    const core::Vec3 at = {-16.0F + i * 0.5F, 2.0F + static_cast<float>(s % 5), -8.0F + i * 0.25F};
    core::EffectSlot& r = game.effects.records[s];
    switch (s % 4) {
      case 0:  // a falling missile that faces along its flight and stops at walls
        place(game, s, life, 0x4 | 0x2'0000, at);
        core::record::write_vec3(r, ef::kVelocity, {0.5F * (i - 32.0F), 4.0F, 12.0F});
        r.set_f32(ef::kFall, 9.8F);
        r.set_u32(ef::kDamageFlags, 1);
        break;
      case 1:  // a spinning missile that bounces and lands
        place(game, s, life, 0x4 | 0x40, at);
        core::record::write_vec3(r, ef::kVelocity, {3.0F, -6.0F, 0.1F * i});
        core::record::write_vec3(r, ef::kSpin, {1.0F, 2.0F, 0.5F});
        r.set_f32(ef::kFall, 4.9F);
        r.set_u32(ef::kDamageFlags, 0x20'0000);
        break;
      case 2:  // an expanding blast
        place(game, s, life, 0x20, at);
        r.set_f32(ef::kBlastRadius, 4.0F);
        r.set_f32(ef::kBlastDelay, 0.5F);
        r.set_f32(ef::kDamage, 10.0F);
        r.set_f32(ef::kFadeOut, 1.0F);
        break;
      default:  // a firework that bursts at its end
        place(game, s, life, 0x1000'0000, at);
        r.set_f32(ef::kBlastRadius, 1.5F);
        r.set_i16(ef::kHits, static_cast<std::int16_t>(2 + s % 6));
        core::record::write_vec3(r, ef::kVelocity, {0.0F, 8.0F, 0.0F});
        r.set_f32(ef::kFall, 3.0F);
        break;
    }
  }
  game.effects.used_slots = core::kEffectSlots;
}

core::Game busy_effect_game() {
  CollisionWorldBuilder b;
  const std::size_t ground = b.node();
  b.floor(ground, -32, -32, 32, 32, 0.0F);
  b.wall(b.node(), {32, 0, 20}, {-32, 0, 20}, 8.0F);
  core::Game game = make_game();
  game.collision.world = b.world();
  // Must come before add_busy_effects, which carries over the tables it finds.
  game.effects.tables = {};  // only the effects' own tables
  game.globals.world_bottom = -10.0F;
  add_busy_effects(game);
  return game;
}

void advance_clocks(core::Game& game) {
  game.globals.time += game.globals.spf;
  game.globals.atime += game.globals.spf;
}

}  // namespace zef::testkit
