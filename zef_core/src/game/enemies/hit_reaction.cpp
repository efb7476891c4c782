/*
 * Turns the damage and push stored on an enemy into its reaction: an action request, a knock-back,
 * a flash or death. hit_reaction sorts the pending blow into heavy, pushing or plain, and
 * apply_knockback adds the pending direction, times a strength, to the enemy's knock vector.
 * cap_knock then limits that vector, and the pending damage and flags are cleared so that a blow
 * is answered once. The strength of the horizontal knock is refreshed at the end even when no blow
 * was pending. Enemies of the current boss type are left out entirely.
 */
#include "zef/core/game/enemies/hit_reaction.hpp"

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace act = enemy_action;
using collision::detail::Exact;

constexpr float kPi = bits_float(0x4049'0FDBU);  // 3.1415927
constexpr float kReactingDamage = 1.0F;
constexpr float kHeavyDamage = 10.0F;
// Any one of these bits makes a blow heavy, whatever its damage.
constexpr std::uint32_t kHeavyFlags = 0x10160;
constexpr std::uint32_t kHeavyAboveTen = 0x200;
constexpr std::uint32_t kPushingBlow = 0x10;
constexpr std::int32_t kTurningType = 21;  // heavy blows only turn it; pushes set logic word A
constexpr std::int32_t kSplitterType = 29;
constexpr std::int32_t kTagType = 31;
constexpr float kSmallHeight = 2.0F;
constexpr float kSmallKnock = 40.0F;
constexpr float kLargeKnock = 20.0F;
constexpr float kSplitterKnock = 2.0F;
constexpr float kPushKnock = 8.0F;
constexpr float kMaxKnockSpeed = 40.0F;
constexpr float kMaxKnockSpeedSq = 1600.0F;
// The hit flash: rate 1.0, kind 1, one vertical blank, once.
constexpr float kFlashRate = 1.0F;
constexpr std::uint8_t kFlashKind = 1;
constexpr std::int32_t kFlashDuration = 1;
constexpr float kFlashRepeats = 1.0F;

EnemyRecord& rec(std::vector<EnemyRecord>& enemies, std::size_t slot) {
  ZEF_ASSERT(slot < enemies.size(), "enemy slot");
  return enemies[slot];
}

// The blow's knock-back strength for a heavy blow.
float heavy_strength(EnemyRecord& e) {
  const std::int32_t type = e.i32_at(ef::kType);
  const bool small = e.f32_at(ef::kHeight) <= kSmallHeight;
  // Strength 0 still goes through apply_knockback, which adds no speed but sets the facing and
  // clears the pending direction.
  if (type == kTurningType) return 0.0F;
  if (type == kSplitterType) {
    e.set_i32(ef::kLogicA, 1);
    return small ? kSmallKnock : kSplitterKnock;
  }
  // Type 31 gets 20 at any height; other types get 40 up to height 2 and 20 above it.
  return type != kTagType && small ? kSmallKnock : kLargeKnock;
}

// The knock-back scaled down to length 40 when it is longer.
StepError cap_knock(EnemyRecord& e) {
  Vec3 k = record::read_vec3(e, ef::kKnock);
  Exact x;
  // Compared as a square, so the length is worked out only for knocks over the limit. A knock of
  // (30, 0, 40) gives 2500, above 1600, and is rescaled to (24, 0, 32).
  const float sq = x.add(x.add(x.mul(k[0], k[0]), x.mul(k[1], k[1])), x.mul(k[2], k[2]));
  if (x.failed) return errors::numeric_domain();
  if (!(sq > kMaxKnockSpeedSq)) return std::nullopt;
  const collision::Outcome<float> len = collision::normalize_vector(k);
  if (!len) return std::string(len.error());
  k = {x.mul(k[0], kMaxKnockSpeed), x.mul(k[1], kMaxKnockSpeed), x.mul(k[2], kMaxKnockSpeed)};
  if (x.failed) return errors::numeric_domain();
  record::write_vec3(e, ef::kKnock, k);
  return std::nullopt;
}

}  // namespace

StepError apply_knockback(std::vector<EnemyRecord>& enemies, std::size_t slot, float strength) {
  EnemyRecord& e = rec(enemies, slot);
  const Vec3 p = record::read_vec3(e, ef::kPendingKnock);
  const Vec3 k = record::read_vec3(e, ef::kKnock);
  Exact x;
  // Added to the knock already there, so blows in quick succession build up until cap_knock limits
  // them.
  const Vec3 knock{x.add(k[0], x.mul(p[0], strength)), x.add(k[1], x.mul(p[1], strength)),
                   x.add(k[2], x.mul(p[2], strength))};
  if (x.failed) return errors::numeric_domain();
  record::write_vec3(e, ef::kKnock, knock);
  const ps2fpu::Result yaw = libm::atan2f(p[0], p[2]);
  if (!yaw) return errors::numeric_domain();
  // Half a turn from the push direction, so the enemy faces where the blow came from: a push along
  // +z has yaw 0 and gives a facing of pi.
  const float back = x.add(*yaw, kPi);
  if (x.failed) return errors::numeric_domain();
  const std::expected<float, std::string> facing = wrap_angle(back);
  if (!facing) return facing.error();
  e.set_f32(ef::kKnockFacing, *facing);
  // Cleared so that a later blow does not apply the same push again.
  record::write_vec3(e, ef::kPendingKnock, {0.0F, 0.0F, 0.0F});
  return std::nullopt;
}

StepError hit_reaction(Game& game, std::size_t slot) {
  std::vector<EnemyRecord>& enemies = game.enemies.records;
  EnemyRecord& e = rec(enemies, slot);
  const std::int32_t type = e.i32_at(ef::kType);
  if (type == game.globals.boss_type) return std::nullopt;
  const float pending = e.f32_at(ef::kPendingDamage);
  // Damage below 1 causes no reaction and is not cleared; it stays in the record.
  if (pending >= kReactingDamage) {
    const std::uint32_t flags = e.u32_at(ef::kPendingFlags);
    // Flag 0x200 needs more than 10 damage: 12 is heavy, exactly 10 is not.
    const bool heavy =
        (flags & kHeavyFlags) != 0 || (pending > kHeavyDamage && (flags & kHeavyAboveTen) != 0);
    if (heavy) {
      request_action(game, slot, act::kHit2);
      if (StepError err = apply_knockback(enemies, slot, heavy_strength(e))) return err;
    } else if ((flags & kPushingBlow) != 0) {
      if (type == kTurningType || type == kSplitterType) {
        e.set_i32(ef::kLogicA, 1);
      } else {
        request_action(game, slot, act::kHit1);
        if (StepError err = apply_knockback(enemies, slot, kPushKnock)) return err;
      }
    } else if (type == kSplitterType) {
      e.set_i32(ef::kLogicA, 1);
    } else {
      request_action(game, slot, act::kHit1);
    }
    // Comes after all branches, so it limits the sum of the old and new knock.
    if (StepError err = cap_knock(e)) return err;
    e.set_f32(ef::kPendingDamage, 0.0F);
    e.set_u32(ef::kPendingFlags, 0);
    // Death is requested after any hit action above, and takes the place of the flash.
    if (e.f32_at(ef::kHealth) <= 0.0F) {
      request_action(game, slot, act::kDeath);
    } else {
      skin::set_effect(e, ef::kSkin, kFlashRate, kFlashKind, kFlashDuration, kFlashRepeats);
    }
  }
  const Vec3 k = record::read_vec3(e, ef::kKnock);
  Exact x;
  // The height part is left out and no root is taken, so a knock of (24, 5, 32) gives 1600.
  const float power = x.add(x.mul(k[0], k[0]), x.mul(k[2], k[2]));
  if (x.failed) return errors::numeric_domain();
  e.set_f32(ef::kKnockPower, power);
  return std::nullopt;
}

}  // namespace zef::core::enemy_ai
