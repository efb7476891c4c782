// A player's landed blows on item instances and enemy records.

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::players {

namespace {

namespace pf = player_field;

// Byte offsets into the enemy record.
constexpr std::size_t kEnemyHealth = 532;     // f32
constexpr std::size_t kEnemyCooldowns = 716;  // f32 per player: time until hits count again
constexpr std::uint32_t kDoubleHits = 0x100;
constexpr float kPushShare = 0.05F;
constexpr float kMaxPushY = 2.0F;
constexpr std::int32_t kBreakableKind = 10;
constexpr std::size_t kItemName = 40;
constexpr std::uint32_t kHelpBreakable = 20;
constexpr std::int32_t kHitMode = 1;

}  // namespace

// Builds the table on the first call and returns the same static object each time, so the
// reference stays valid while the program runs.
const HitOps& default_hit_ops() {
  static const HitOps ops{
      .damage_enemy = enemies::damage_enemy,
      .reward_enemy_hit =
          [](Game& game, std::size_t row, std::size_t enemy, std::int32_t state,
             std::int32_t result, std::uint8_t flag_byte) {
            return effects::reward_enemy_hit(game, row, enemy, state, result, flag_byte != 0);
          },
      .damage_item = effects::damage_item,
      .reward_item_hit = effects::reward_item_hit,
      .new_help = mod::new_help,
  };
  return ops;
}

// An amount of 0 stands for the player's attack strength. Damage comes first, because its result
// decides whether the reward, the help message and the activity flag follow.
StepError hit_item(Game& game, std::size_t row, float amount, std::size_t item, std::uint32_t flags,
                   const HitOps& ops) {
  const PlayerRecord& p = game.players.at(row);
  if (amount == 0.0F) amount = p.f32_at(motion_field::kAttackStrength);
  const std::expected<std::int32_t, std::string> r =
      ops.damage_item(game, amount, item, flags, static_cast<std::int32_t>(row));
  if (!r) return r.error();
  // A negative result ends the call without an error, reward or activity; a result of 0 reaches
  // the reward call as true.
  if (*r < 0) return std::nullopt;
  if (StepError e = ops.reward_item_hit(game, row, item, *r == 0)) return e;
  ZEF_ASSERT(item < game.items.instances.size(), "item " + std::to_string(item));
  const std::uint32_t def = game.items.instances[item].u32_at(item_field::kDefIndex);
  ZEF_ASSERT(def < game.items.defs->size(), "item definition " + std::to_string(def));
  const ItemDef& d = (*game.items.defs)[def];
  // The help appears for breakable items whose name starts with a zero byte, that is, has no name.
  if (d.i32_at(item_field::kDefKind) == kBreakableKind && d.u8_at(kItemName) == 0) {
    ops.new_help(game, kHelpBreakable, row, record::read_vec3(p, pf::kPosition));
  }
  game.activity_flag = 1;
  return std::nullopt;
}

// Returns the result of the damage call, or -1 when the cooldown or the enemy's state kept the
// blow from being tried.
std::expected<std::int32_t, std::string> hit_enemy(Game& game, float amount, float cooldown,
                                                   std::size_t row, std::size_t enemy,
                                                   std::uint32_t flags, std::uint32_t attack,
                                                   std::uint8_t flag_byte, const HitOps& ops) {
  const PlayerRecord& p = game.players.at(row);
  ZEF_ASSERT(enemy < game.enemies.records.size(), "enemy " + std::to_string(enemy));
  // One 4-byte float per player: row 2 uses offset 724.
  const std::size_t until = kEnemyCooldowns + 4 * row;
  // A cooldown of 0 or less skips this test and also the renewal at the end. An enemy whose time
  // equals the clock can be hit again.
  if (cooldown > 0.0F && game.enemies.records[enemy].f32_at(until) > game.globals.time) return -1;
  if (amount == 0.0F) amount = p.f32_at(motion_field::kAttackStrength);
  // Doubling follows the default strength, so it applies to given and default amounts alike, and
  // the push grows with it.
  if ((p.u32_at(pf::kFlags) & kDoubleHits) != 0) {
    const ps2fpu::Result twice = ps2fpu::add(amount, amount);
    if (!twice) return std::unexpected(errors::numeric_domain());
    amount = *twice;
  }
  // The push's y is a twentieth of the damage up to a cap: 30 gives 1.5, while 60 gives 3.0 and is
  // cut to 2.0.
  const ps2fpu::Result push = ps2fpu::mul(amount, kPushShare);
  if (!push) return std::unexpected(errors::numeric_domain());
  std::int32_t result = -1;
  const EnemyRecord& e = game.enemies.records[enemy];
  // Copied before the damage call, so the reward sees the state the enemy had when the blow
  // landed.
  const std::int32_t state = e.i32_at(enemy_field::kState);
  if (e.f32_at(kEnemyHealth) > 0.0F && (state == 1 || state == 6)) {
    const HitVector vector{.present = 1,
                           .x = p.f32_at(pf::kForward),
                           .y = *push < kMaxPushY ? *push : kMaxPushY,
                           .z = p.f32_at(pf::kForward + 8)};
    const std::expected<std::int32_t, std::string> r = ops.damage_enemy(
        game, amount, enemy, p.i32_at(pf::kNumber), flags, attack, vector, kHitMode);
    if (!r) return r;
    result = *r;
    if (result >= 0) {
      if (StepError err = ops.reward_enemy_hit(game, row, enemy, state, result, flag_byte)) {
        return std::unexpected(*err);
      }
    }
  }
  // Starts even when the enemy could not be damaged and the result is -1. At time 12.0 a cooldown
  // of 0.5 blocks this player until 12.5.
  if (cooldown > 0.0F) {
    const ps2fpu::Result t = ps2fpu::add(game.globals.time, cooldown);
    if (!t) return std::unexpected(errors::numeric_domain());
    game.enemies.records[enemy].set_f32(until, *t);
  }
  return result;
}

}  // namespace zef::core::players
