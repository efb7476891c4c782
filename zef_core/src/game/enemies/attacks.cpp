/*
 * Turns the strike bits armed on an enemy into missiles and blows on players. resolve_attacks goes
 * through three steps in order: a ranged release, a strike on the player recorded as struck, and a
 * thrown missile. Each step clears its own bits once it has succeeded, so one armed attack does
 * not act again on the next call. Damage, sounds and launches go through AttackOps, for which
 * default_attack_ops supplies the game's own functions.
 */
#include <string>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/action_machine.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;
using collision::detail::Exact;

constexpr float kAimAhead = 20.0F;
constexpr float kSmallHeight = 2.0F;
constexpr float kShrunkShare = 0.5F;
constexpr float kStrongShare = 1.5F;
constexpr std::uint32_t kSmallFlag = 0x40000000U;
constexpr std::uint32_t kStrongFlag = 0x10U;
constexpr std::uint32_t kQuietFlag = 0x20U;
// Covers the strong and quiet flags and bit 0x100. The small flag is outside it, so a blow
// carrying that flag alone gets no direction.
constexpr std::uint32_t kBlowMask = 0x130U;
constexpr std::int32_t kQuietType = 29;
constexpr std::int32_t kSilentSmallType = 31;
constexpr std::int32_t kInPlay = 1;

// Logic 28 to 30 fires on any strike bit, 31 on a strong strike alone. An enemy in contact with a
// player does not fire this way.
bool ranged_release(const EnemyRecord& e) {
  const std::uint16_t logic = e.u16_at(ef::kLogic);
  const std::uint32_t f = e.u32_at(ef::kStrikeFlags);
  const bool armed = ((logic == 28 || logic == 29 || logic == 30) && (f & kStrikeBits) != 0) ||
                     (logic == 31 && (f & kStrongStrike) != 0);
  return armed && e.i32_at(ef::kContactPlayer) < 0;
}

StepError fire(Game& game, std::size_t k, const AttackOps& ops) {
  const std::expected<Vec3, std::string> p = aim_point(game, k);
  if (!p) return p.error();
  return ops.launch_enemy_missile(game, k, *p,
                                 record::read_vec3(game.enemies.records[k], ef::kCollPos));
}

// The sound of a strike; answers the pain mode handed to the damage routine.
std::expected<std::int32_t, std::string> strike_sound(Game& game, std::size_t k, std::size_t player,
                                                      bool small, const AttackOps& ops) {
  const EnemyRecord& e = game.enemies.records[k];
  const std::int32_t type = e.i32_at(ef::kType);
  // Small enemies skip the table by type below. The answer is 0 when a sound was played here and 1
  // when none was.
  if (small) {
    if (type == kSilentSmallType) return 1;
    if (StepError err = ops.play_enemy_attack(game, k)) return std::unexpected(*err);
    return 0;
  }
  switch (type) {
    case 4:
    case 5:
    case 10:
      // Variants 0 and 1 pass 4, higher ones 3.
      if (StepError err =
              ops.play_player_damage(game, player, e.u16_at(ef::kVariant) < 2 ? 4 : 3)) {
        return std::unexpected(*err);
      }
      return 0;
    case 2:
    case 8:
    case 11:
      if (StepError err = ops.play_enemy_attack(game, k)) return std::unexpected(*err);
      return 0;
    default:
      return 1;
  }
}

StepError strike(Game& game, std::size_t k, std::size_t v, const AttackOps& ops) {
  EnemyRecord& e = game.enemies.records[k];
  const PlayerRecord& p = game.players[v];
  // The struck player is forgotten but the strike bits stay armed.
  if (p.i32_at(pf::kPlayState) != kInPlay) {
    e.set_i16(ef::kStruckPlayer, -1);
    return std::nullopt;
  }
  const std::int32_t type = e.i32_at(ef::kType);
  const bool small = e.f32_at(ef::kHeight) <= kSmallHeight;
  Exact x;
  float amount = e.f32_at(ef::kFight);
  std::uint32_t flags = 0;
  // While enemies are shrunk the damage is halved and a strong strike adds nothing. A fight value
  // of 10 gives 5 here, and in the other branch 10, or 15 when strong.
  if (game.globals.enemy_shrink < 1.0F) {
    amount = x.mul(amount, kShrunkShare);
    flags = kSmallFlag;
  } else {
    std::uint32_t strong = 0;
    if ((e.u32_at(ef::kStrikeFlags) & kStrongStrike) != 0) {
      amount = x.mul(amount, kStrongShare);
      // A small enemy deals the strong damage but without the strong flag.
      if (!small) strong = kStrongFlag;
    }
    flags = type == kQuietType ? strong + kQuietFlag : strong;
    if (small) flags |= kSmallFlag;
  }
  if (x.failed) return errors::numeric_domain();
  const std::expected<std::int32_t, std::string> pain = strike_sound(game, k, v, small, ops);
  if (!pain) return pain.error();
  HitVector blow;
  if ((flags & kBlowMask) != 0) {
    const Vec3 body = record::read_vec3(p, pf::kCentre);
    const Vec3 from = record::read_vec3(game.enemies.records[k], ef::kCollPos);
    // Points from the enemy to the player with y negated: a player 2 units higher gives a y of -2
    // before scaling to unit length.
    Vec3 d{x.sub(body[0], from[0]), -x.sub(body[1], from[1]), x.sub(body[2], from[2])};
    if (x.failed) return errors::numeric_domain();
    const collision::Outcome<float> n = collision::normalize_vector(d);
    if (!n) return std::string(n.error());
    blow = HitVector{.present = 1, .x = d[0], .y = d[1], .z = d[2]};
  }
  const std::expected<bool, std::string> hit =
      ops.damage_player(game, amount, v, *pain, flags, blow);
  // Only an error matters here; the touch count goes up and the bits are cleared whichever answer
  // came back.
  if (!hit) return hit.error();
  game.activity_flag = 1;
  // Looked up again because the damage call was handed the whole game.
  EnemyRecord& r = game.enemies.records[k];
  r.set_u16(ef::kTouchCount, static_cast<std::uint16_t>(r.u16_at(ef::kTouchCount) + 1));
  r.set_u32(ef::kStrikeFlags, r.u32_at(ef::kStrikeFlags) & ~kStrikeBits);
  r.set_i16(ef::kStruckPlayer, -1);
  return std::nullopt;
}

}  // namespace

// With a target, the aim is that player's centre. Without one it lies 20 units ahead at the
// enemy's own height; a facing of 0 points along positive z.
std::expected<Vec3, std::string> aim_point(const Game& game, std::size_t k) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  const EnemyRecord& e = game.enemies.records[k];
  const std::int16_t t = e.i16_at(ef::kTarget);
  if (t >= 0) {
    ZEF_ASSERT(t < 4, "target player row");
    return record::read_vec3(game.players[static_cast<std::size_t>(t)], pf::kCentre);
  }
  const float facing = e.f32_at(ef::kFacing);
  const ps2fpu::Result s = libm::sinf(facing);
  const ps2fpu::Result c = libm::cosf(facing);
  if (!s || !c) return std::unexpected(errors::numeric_domain());
  const Vec3 from = record::read_vec3(e, ef::kCollPos);
  Exact x;
  const Vec3 p{x.add(from[0], x.mul(*s, kAimAhead)), from[1], x.add(x.mul(*c, kAimAhead), from[2])};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return p;
}

const AttackOps& default_attack_ops() {
  // Built on the first call and shared by later ones, so the returned reference stays valid.
  static const AttackOps ops{
      .damage_player =
          [](Game& game, float amount, std::size_t player, std::int32_t pain, std::uint32_t flags,
             const HitVector& blow) {
            return damage::damage_player(game, amount, player, pain, flags, blow);
          },
      .play_enemy_attack = sound::play_enemy_attack,
      .play_player_damage = sound::play_player_damage,
      .launch_enemy_missile = effects::launch_enemy_missile,
  };
  return ops;
}

StepError resolve_attacks(Game& game, std::size_t k) {
  return resolve_attacks(game, k, default_attack_ops());
}

StepError resolve_attacks(Game& game, std::size_t k, const AttackOps& ops) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  if (ranged_release(game.enemies.records[k])) {
    if (StepError err = fire(game, k, ops)) return err;
    EnemyRecord& e = game.enemies.records[k];
    // Also keeps the strike step below from landing a blow with the same bits.
    e.set_u32(ef::kStrikeFlags, e.u32_at(ef::kStrikeFlags) & ~kStrikeBits);
  }
  {
    const EnemyRecord& e = game.enemies.records[k];
    const std::int16_t v = e.i16_at(ef::kStruckPlayer);
    if (v >= 0 && (e.u32_at(ef::kStrikeFlags) & kStrikeBits) != 0) {
      ZEF_ASSERT(v < 4, "struck player row");
      if (StepError err = strike(game, k, static_cast<std::size_t>(v), ops)) return err;
    }
  }
  // Set by armed_by for throws and run attacks. If the launch fails, the bit stays set and kLogicA
  // is not changed.
  if ((game.enemies.records[k].u32_at(ef::kStrikeFlags) & kMissileBit) != 0) {
    if (StepError err = fire(game, k, ops)) return err;
    EnemyRecord& e = game.enemies.records[k];
    e.set_i32(ef::kLogicA, 1);
    e.set_u32(ef::kStrikeFlags, e.u32_at(ef::kStrikeFlags) & ~kMissileBit);
  }
  return std::nullopt;
}

}  // namespace zef::core::enemy_ai
