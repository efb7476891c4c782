// Breakable items (kind 2): the wobble after a hit and the break.

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::item_runtime {

namespace {

// Handles one breakable per call according to its state: in state 0 a running shake timer turns
// the matrix, in state 2 the item is taken out of play. Barrels go through explode, which adds
// damage, sound and help; the others are just removed, unless their subtype or a child link keeps
// them. In either case enemies that targeted the item are released afterwards.
constexpr std::size_t kShakeTimer = 242;  // i16, ticks
constexpr std::size_t kBaseYaw = 244;     // f32
constexpr std::uint8_t kBroken = 2;
constexpr float kPitchSwing = 0.05235F;
constexpr float kYawSwing = 0.0698132F;
constexpr std::int32_t kBarrelSubtype = 44;
constexpr std::int32_t kKeptSubtypes[] = {43, 47};
constexpr std::size_t kExplosionDamage = 220;  // level record f32
constexpr float kExplosionScale = 50.0F;
constexpr std::uint32_t kExplosionKind = 29;
constexpr std::uint32_t kBarrelHelp = 137;
constexpr std::uint64_t kAllPlayers = 4;
// Enemy words of an item target.
constexpr std::size_t kEnemyTargetKind = 848;  // i32
constexpr std::size_t kEnemyTargetItem = 852;  // i32
constexpr std::size_t kEnemyTargetDist = 856;  // f32
constexpr float kNoTarget = 100000.0F;

StepError wobble(Game& game, ItemInstance& it) {
  const std::int16_t timer = it.i16_at(kShakeTimer);
  const std::int32_t left = std::max(timer - game.globals.vb_elapsed, 0);
  it.set_i16(kShakeTimer, static_cast<std::int16_t>(left));
  if (left <= 0) return std::nullopt;
  collision::detail::Exact x;
  // Pitch and yaw each flip every 8 ticks, 4 ticks apart, which makes a 16-tick cycle of four
  // poses. With 10 ticks left, 14 & 8 and 10 & 8 are both set: pitch is negative and yaw is added.
  // With 3 left both are clear: pitch is positive and yaw is subtracted.
  const float swing = ((left + 4) & 8) != 0 ? -kPitchSwing : kPitchSwing;
  // Each pose starts from the stored base yaw, not from the current matrix, so the swings don't
  // add up.
  const float base = it.f32_at(kBaseYaw);
  const float turned = x.add(base, (left & 8) != 0 ? kYawSwing : -kYawSwing);
  if (x.failed) return errors::numeric_domain();
  std::expected<float, std::string> pitch = enemy_ai::wrap_angle(swing);
  if (!pitch) return std::move(pitch.error());
  std::expected<float, std::string> yaw = enemy_ai::wrap_angle(turned);
  if (!yaw) return std::move(yaw.error());
  std::expected<Mat4, std::string> r = enemy_ai::rotation_matrix(*pitch, *yaw, 0.0F);
  if (!r) return std::move(r.error());
  for (std::size_t e = 0; e < 12; ++e) it.set_f32(item_field::kMatrix + 4 * e, (*r)[e]);
  return std::nullopt;
}

// Enemies that took the broken item as their target let it go.
void release_enemies(Game& game, std::size_t index) {
  // All records are scanned, since several enemies may have the same target.
  for (EnemyRecord& e : game.enemies.records) {
    if (e.i32_at(kEnemyTargetItem) != static_cast<std::int32_t>(index)) continue;
    e.set_i32(kEnemyTargetKind, 0);
    e.set_i32(kEnemyTargetItem, -1);
    e.set_f32(kEnemyTargetDist, kNoTarget);
  }
}

StepError explode(Game& game, std::size_t index) {
  const ItemInstance& it = game.items.instances[index];
  collision::detail::Exact x;
  // The level record sets the strength: a value of 1.5 gives 75 damage.
  const float damage = x.mul(game.level_record.f32_at(kExplosionDamage), kExplosionScale);
  if (x.failed) return errors::numeric_domain();
  const Vec3 position = items::instance_position(it);
  const Vec3 centre = items::instance_vec3(it, item_field::kCentre);
  if (StepError e = effects::start_firework(game, damage, position, kExplosionKind)) return e;
  if (game.sound.tables) {
    const HandleTable& t = game.sound.tables->barrel_explode;
    const auto w = static_cast<std::size_t>(std::max(game.globals.cur_world, 0));
    // A negative world uses entry 0; a world past the table or a negative handle makes the
    // explosion silent.
    if (w < t.size() && t[w] >= 0) {
      if (StepError e = sound::play_at(game, t[w], centre, 224, 85)) return e;
    }
  }
  remove_item(game, index, false);
  mod::new_help(game, kBarrelHelp, kAllPlayers, std::nullopt);
  return std::nullopt;
}

}  // namespace

StepError update_breakable(Game& game, std::size_t index) {
  ItemInstance& it = game.items.instances[index];
  const std::uint8_t state = it.u8_at(item_field::kStateNow);
  if (state == 0 && it.i16_at(kShakeTimer) > 0) {
    if (StepError e = wobble(game, it)) return e;
  }
  if (state != kBroken) return std::nullopt;
  const std::int32_t subtype = items::def_subtype(items::instance_def(game.items, index));
  // Subtypes 43 and 47, and items with a child link, stay in the list after breaking.
  if (subtype == kBarrelSubtype) {
    if (StepError e = explode(game, index)) return e;
  } else if (it.i32_at(item_field::kChildLink) == 0 &&
             std::ranges::find(kKeptSubtypes, subtype) == std::end(kKeptSubtypes)) {
    remove_item(game, index, false);
  }
  // Done for kept items too: they are broken, so no enemy may hold on to them as a target.
  release_enemies(game, index);
  return std::nullopt;
}

}  // namespace zef::core::item_runtime
