/*
 * Applies one hit to a player and carries out its consequences. damage_player drops hits that
 * cannot land, scales the amount, passes it through apply_damage_flags and the guard, then updates
 * health and the reaction fields and finishes in kill_player or the voice lines. Amount and flags
 * are edited in place along the way, so the order of the steps decides the outcome. Sounds,
 * effects, help and vibration go through a DamageOps table that the caller supplies. Float results
 * come from Exact, whose failed flag becomes an error string.
 */
#include "zef/core/game/players/damage.hpp"

#include <bit>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::damage {

namespace {

namespace pf = player_field;
namespace df = damage_field;
namespace flag = damage_flag;
namespace res = resistance_bit;
using collision::detail::abs;
using collision::detail::Exact;
using collision::detail::sat;

constexpr std::size_t kLevelDamageFactor = 164;  // f32 of the level record
constexpr std::int32_t kDying = 8;
constexpr std::int32_t kDyingRepeatsOnKill = 4;
constexpr std::int32_t kNoTarget = -1;

constexpr float kAbsorbShare = std::bit_cast<float>(0x3DCC'CCCDU);  // 0.1
constexpr float kGuardShare = 0.5F;
constexpr float kHalfPi = std::bit_cast<float>(0x3FC9'0FDBU);
// Turns the damage let through into an effect strength: 50 gives about 0.5. The minimum below
// applies up to a share of about 33, and the strength is capped at 1.0 from about 100.
constexpr float kGuardStrengthScale = std::bit_cast<float>(0x3C23'D70AU);  // 0.01
constexpr float kGuardStrengthMin = std::bit_cast<float>(0x3EAA'7EFAU);    // 0.333
constexpr float kGuardCooldownScale = 60.0F;
constexpr float kSlowPoison = 1.0F;
constexpr float kSlowHit = std::bit_cast<float>(0x3D88'8889U);  // 0.06666667
constexpr float kRounding = 0.5F;
constexpr std::int16_t kDamageSoundCooldown = 30;
constexpr float kPainStep = 30.0F;
constexpr std::int32_t kPainLossLimit = 60;

// help messages
constexpr std::uint32_t kHelpLowHealth = 13;
constexpr std::uint32_t kHelpGuard = 125;
constexpr float kGuardHelpAmount = 15.0F;
constexpr float kGuardHelpTime = 60.0F;

// Multipliers for elemental damage: resist when the target resists the element, weak when it
// resists or is immune to the paired one, and plain otherwise. The resist factor also serves hits
// covered by kResistBypass.
struct Factors {
  float resist;
  float plain;
  float weak;
};
// Used when boss_type is zero or more, with a narrower spread: 20 points become 15, 25 or 30 here,
// against 10, 30 or 40 with the other set.
constexpr Factors kBossFactors{0.75F, 1.25F, 1.5F};
constexpr Factors kFactors{0.5F, 1.5F, 2.0F};

std::string domain() {
  return errors::numeric_domain();
}

// The element paired with e (1-2, 3-4).
std::uint32_t partner(std::uint32_t e) {
  // Flips the lowest bit of the zero-based number: 3 becomes 2, then 3, and returns 4. The
  // argument must be 1 to 4, as 0 would wrap around; the caller checks this.
  return ((e - 1) ^ 1U) + 1;
}

}  // namespace

// Clears the player's pickup notices together with the HUD items they refer to. The items go
// first, because resetting a notice loses their slot numbers.
void release_notices(Game& game, std::size_t row) {
  for (PickupNotice& n : game.hud.notices) {
    if (n.state == 0 || n.player != row) continue;
    for (const std::optional<std::size_t> slot : {n.plate, n.icon}) {
      if (slot && *slot < game.hud.items.size()) game.hud.items[*slot].reset();
    }
    n = PickupNotice{};
  }
}

// Works out what a hit is worth after armour and resistances, changing amount and flags in place.
// The early returns mean that absorption and immunity skip armour and elements. An empty result is
// success, even when the amount has become zero.
StepError apply_damage_flags(float armour, float& amount, std::uint32_t& flags,
                             std::uint32_t resistance, std::int32_t boss_type) {
  Exact e;
  if ((resistance & res::kAbsorb) != 0) {
    // Absorbing turns the hit into healing: 20 becomes about -2, which damage_player later adds to
    // health. Amounts of 1 or less simply vanish.
    amount = amount > 1.0F ? -e.mul(amount, kAbsorbShare) : 0.0F;
    return e.failed ? StepError(domain()) : std::nullopt;
  }
  if ((resistance & res::kImmuneAll) != 0 ||
      ((resistance & res::kImmuneBypass) != 0 && (flags & flag::kIgnoredByPlayers) != 0) ||
      ((resistance & res::kImmunePoison) != 0 && (flags & flag::kPoison) != 0)) {
    amount = 0.0F;
    return std::nullopt;
  }
  // The caller's flags change here, so the weaker hit also shows in the reaction and the
  // vibration.
  if ((resistance & res::kNoStrongHits) != 0) flags &= ~flag::kStrongSet;
  const Factors& f = boss_type >= 0 ? kBossFactors : kFactors;
  if ((flags & flag::kIgnoredByPlayers) != 0 && (resistance & res::kResistBypass) != 0) {
    amount = e.mul(amount, f.resist);
  }
  if ((flags & (flag::kIgnoredByPlayers | flag::kPoison)) == 0) {
    // A negative amount stands for damage that bypasses armour: -10 becomes 10 whatever the
    // armour. A positive 20 against armour 5 becomes 15, and armour of 20 or more stops it
    // entirely.
    if (amount < 0.0F) {
      amount = -amount;
    } else if (armour >= amount) {
      amount = 0.0F;
      return e.failed ? StepError(domain()) : std::nullopt;
    } else {
      amount = e.sub(amount, armour);
    }
  }
  const std::uint32_t element = flags & flag::kElement;
  // Element numbers outside 1 to 4, including 0 for none, leave the amount unmultiplied.
  if (amount > 0.0F && element >= 1 && element <= 4) {
    const std::uint32_t own = element - 1;
    const std::uint32_t other = partner(element) - 1;
    // The order sets precedence: resisting the element itself beats immunity to it, and both beat
    // the weakness that comes from the paired element. For element 1, own is bit 0 and the pair is
    // bit 1.
    if ((resistance & (res::kResist << own)) != 0) {
      amount = e.mul(amount, f.resist);
    } else if ((resistance & (res::kImmune << own)) != 0) {
      amount = 0.0F;
    } else if ((resistance & ((res::kResist | res::kImmune) << other)) != 0) {
      amount = e.mul(amount, f.weak);
    } else {
      amount = e.mul(amount, f.plain);
    }
  }
  return e.failed ? StepError(domain()) : std::nullopt;
}

// A player cannot be hit during motions 88 to 90, in a motion group above 10, with the blocking
// motion bit set or while joined to a partner. The checked at() throws for a row out of range.
bool player_can_be_hit(const Game& game, std::size_t row) {
  const PlayerRecord& p = game.players.at(row);
  const std::int32_t motion = p.i32_at(pf::kMotion);
  return motion != 88 && motion != 89 && motion != 90 && p.i32_at(pf::kMotionGroup) <= 10 &&
         (p.u16_at(pf::kMotionBits) & df::kCannotBeHit) == 0 && p.i32_at(pf::kPartner) == 0;
}

// Also true when the boss index names no enemy record; a boss counts as engaged in state 1 alone.
bool boss_not_engaged(const Game& game) {
  const std::int32_t boss = game.globals.boss_index;
  if (boss < 0 || static_cast<std::size_t>(boss) >= game.enemies.records.size()) return true;
  return game.enemies.records[static_cast<std::size_t>(boss)].i32_at(enemy_field::kState) != 1;
}

// Pushes from several hits add up. The sum is checked before the write, so a failure leaves the
// stored vector as it was.
StepError add_hit_push(PlayerRecord& record, const HitVector& push) {
  Exact e;
  const Vec3 v = record::read_vec3(record, df::kHitVector);
  const Vec3 sum{e.add(v[0], push.x), e.add(v[1], push.y), e.add(v[2], push.z)};
  if (e.failed) return domain();
  record::write_vec3(record, df::kHitVector, sum);
  return std::nullopt;
}

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. The lambdas adapt services that do not return a StepError.
const DamageOps& default_damage_ops() {
  static const DamageOps ops{
      .play_player_death = sound::play_player_death,
      .announce_low_health = [](Game& g, std::int32_t kind, std::size_t row) -> StepError {
        sound::announce_low_health(g, kind, row);
        return std::nullopt;
      },
      .queue_player_pain = [](Game& g, std::size_t row) -> StepError {
        sound::queue_player_pain(g, row);
        return std::nullopt;
      },
      .play_player_severe = sound::play_player_severe,
      .play_player_damage = sound::play_player_damage,
      .queue_player_poisoned = [](Game& g, std::size_t row) -> StepError {
        sound::queue_player_poisoned(g, row);
        return std::nullopt;
      },
      .start_guard_effect = [](Game& game, std::size_t row, float strength) -> StepError {
        // The slot number is not needed by the caller; just the error is passed on.
        const auto slot = effects::start_header66_effect(game, row, strength);
        if (!slot) return slot.error();
        return std::nullopt;
      },
      .new_help_at_player = mod::new_help_at_player,
      .start_vibration = mod::start_vibration,
  };
  return ops;
}

namespace {

// Step 6: the share of a guarded hit that is taken; `amount` above 1.0.
std::expected<float, std::string> guarded_share(Game& game, std::size_t row, float amount,
                                                std::uint16_t bits, const HitVector& push) {
  Exact e;
  // guard is entered with at least one guard bit set, so without the directional bit this is the
  // full guard, which takes half from any side. If both bits are set, the directional rules below
  // apply.
  if ((bits & df::kDirectionalGuard) == 0) {
    const float share = e.mul(amount, kGuardShare);
    if (e.failed) return std::unexpected(domain());
    return share;
  }
  // Without a push there is no direction to test, and the hit counts as fully blocked.
  if (push.present == 0) return 0.0F;
  const libm::Result yaw = libm::atan2f(push.x, push.z);
  if (!yaw) return std::unexpected(std::string("atan2f"));
  const float off = e.sub(*yaw, game.players[row].f32_at(pf::kFacingYaw));
  if (e.failed) return std::unexpected(domain());
  const std::expected<float, std::string> wrapped = pcontact::wrap_angle(off);
  if (!wrapped) return std::unexpected(wrapped.error());
  // A push whose yaw lies within a quarter turn of the facing yaw costs nothing; otherwise half
  // the amount gets through. With facing 0, a push of (0, 0, 1) has yaw 0 and gives 0, while (0,
  // 0, -1) is half a turn off and gives half.
  if (abs(*wrapped) < kHalfPi) return 0.0F;
  const float share = e.mul(amount, kGuardShare);
  if (e.failed) return std::unexpected(domain());
  return share;
}

// Replaces the amount with the share that gets through the guard and softens the hit's flags. The
// effect has its own condition, so a hit during the cooldown is still reduced, without a new
// effect.
StepError guard(Game& game, std::size_t row, float& amount, std::uint32_t& flags,
                const HitVector& push, const DamageOps& ops) {
  PlayerRecord& p = game.players[row];
  const std::uint16_t bits = p.u16_at(pf::kMotionBits);
  const std::expected<float, std::string> share = guarded_share(game, row, amount, bits, push);
  if (!share) return share.error();
  Exact e;
  const float blocked = e.sub(amount, *share);
  if (e.failed) return domain();
  if (blocked > 2.0F && p.i16_at(pf::kGuardCooldown) < 1) {
    // Strength follows the damage that gets through, not the part blocked. A full block therefore
    // uses the minimum of 0.333, and the cooldown runs from about 20 to 60 frames.
    float strength = e.mul(*share, kGuardStrengthScale);
    if (e.failed) return domain();
    strength =
        strength < kGuardStrengthMin ? kGuardStrengthMin : (strength > 1.0F ? 1.0F : strength);
    if (StepError err = ops.start_guard_effect(game, row, strength)) return err;
    const float frames = e.mul(strength, kGuardCooldownScale);
    if (e.failed) return domain();
    p.set_i16(pf::kGuardCooldown, static_cast<std::int16_t>(sat(frames)));
    p.set_u16(pf::kMotionBits,
              static_cast<std::uint16_t>(p.u16_at(pf::kMotionBits) | df::kGuardShown));
  }
  amount = *share;
  // A guarded hit with any weight flag is turned into a light one, so it cannot cause a strong
  // reaction.
  if ((flags & flag::kWeightSet) != 0) flags = (flags & ~flag::kStrongSet) | flag::kLight;
  return std::nullopt;
}

// Feeds the hit-reaction fields.
StepError feed_reaction(PlayerRecord& p, std::uint32_t flags, const HitVector& push) {
  std::uint32_t hit = p.u32_at(pf::kHitFlags);
  // The element is a number stored in the flag word, so the old one must be cleared before the OR:
  // 1 combined with 2 would otherwise read as 3.
  if ((flags & flag::kElement) != 0) hit &= ~flag::kElement;
  p.set_u32(pf::kHitFlags, hit | flags);
  if (push.present != 0) return add_hit_push(p, push);
  return std::nullopt;
}

// The tests run from the largest vibration arguments down, so a hit carrying several of these
// flags gets the first match.
void vibrate(Game& game, std::size_t row, std::uint32_t flags, const DamageOps& ops) {
  if ((flags & 0x10040U) != 0) {
    ops.start_vibration(game, row, 3, 30);
  } else if ((flags & 0x120U) != 0) {
    ops.start_vibration(game, row, 2, 20);
  } else if ((flags & 0x90U) != 0) {
    ops.start_vibration(game, row, 1, 15);
  } else {
    ops.start_vibration(game, row, 0, 10);
  }
}

// Step 12: the damage sound or the poison line of a normal reaction.
StepError damage_sound(Game& game, std::size_t row, float taken, std::uint32_t flags,
                       const DamageOps& ops) {
  PlayerRecord& p = game.players[row];
  if ((flags & flag::kPoison) != 0) {
    // Poison uses its own line in place of the damage sound and neither checks nor starts the
    // sound cooldown.
    return taken > 0.0F ? ops.queue_player_poisoned(game, row) : std::nullopt;
  }
  if (p.i16_at(pf::kDamageSoundCooldown) >= 1 || !(taken > 0.0F)) return std::nullopt;
  const std::int32_t kind =
      (flags & flag::kSoundKind1) != 0 ? 1 : ((flags & flag::kSoundKind2) != 0 ? 2 : 0);
  if (StepError err = ops.play_player_damage(game, row, kind)) return err;
  // Set after the sound has succeeded, so an error does not start the cooldown.
  p.set_i16(pf::kDamageSoundCooldown, kDamageSoundCooldown);
  return std::nullopt;
}

// Steps 10 to 12: announcer lines, help and the voice.
StepError voice(Game& game, std::size_t row, float before, float after, float taken,
                std::int32_t reaction, std::uint32_t flags, const DamageOps& ops) {
  PlayerRecord& p = game.players[row];
  Exact e;
  // Half a point is added so that the thresholds compare health as rounded whole numbers.
  const std::int32_t old_rounded = sat(e.add(before, kRounding));
  const std::int32_t new_rounded = sat(e.add(after, kRounding));
  if (e.failed) return domain();
  bool sound_step = false;
  // Fires on the hit that crosses the line: 160 to 140 does, 140 to 130 does not. A drop from 160
  // to 40 crosses both limits but takes this branch alone.
  if (old_rounded >= 151 && new_rounded <= 150) {
    ops.new_help_at_player(game, kHelpLowHealth, row);
    if (StepError err = ops.announce_low_health(game, 1, row)) return err;
    sound_step = true;
  } else if (old_rounded >= 51 && new_rounded <= 50) {
    // The parity of itime chooses between two variants of the announcement.
    if (StepError err = ops.announce_low_health(game, game.globals.itime % 2 == 0 ? 2 : 3, row)) {
      return err;
    }
    sound_step = true;
  } else {
    const float pain = p.f32_at(df::kPain);
    switch (reaction) {
      case 1:
        // For reaction 1, a loss of up to 60 draws on the stored pain: 45 plays the pain voice and
        // leaves 15, while 20 is kept and leads to the damage sound. A loss above 60 asks for the
        // voice at once and empties the store.
        if (old_rounded - new_rounded <= kPainLossLimit) {
          if (pain >= kPainStep) {
            p.set_f32(df::kPain, e.sub(pain, kPainStep));
            if (e.failed) return domain();
            if (taken > 0.0F) return ops.queue_player_pain(game, row);
          } else {
            sound_step = true;
          }
        } else {
          if (taken > 0.0F) {
            if (StepError err = ops.queue_player_pain(game, row)) return err;
          }
          p.set_f32(df::kPain, 0.0F);
        }
        break;
      case 2:
        if (taken > 0.0F) {
          if (StepError err = ops.queue_player_pain(game, row)) return err;
        }
        p.set_f32(df::kPain, 0.0F);
        break;
      case 3:
        if (StepError err = ops.play_player_severe(game, row)) return err;
        p.set_f32(df::kPain, 0.0F);
        break;
      default:
        break;
    }
  }
  // The low-health branches set sound_step for any reaction, so the reaction has to be tested
  // again before the damage sound may play.
  if (sound_step && reaction == 1) return damage_sound(game, row, taken, flags, ops);
  return std::nullopt;
}

}  // namespace

// Returns true when the player dies from the call. False covers both a hit that was ignored and
// one the player survived, so it does not show whether damage was done.
std::expected<bool, std::string> damage_player(Game& game, float amount, std::size_t row,
                                               std::int32_t reaction, std::uint32_t flags,
                                               const HitVector& push, const DamageOps& ops) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  PlayerRecord& p = game.players[row];
  const Globals& g = game.globals;
  if (p.i32_at(pf::kPlayState) != 1 || (flags & flag::kIgnoredByPlayers) != 0 ||
      g.trig_cam_active != 0 || !player_can_be_hit(game, row)) {
    return false;
  }
  // Settled before the amount is altered, because -1.0 is a special value here: with option 1 an
  // amount of 20 gives 1 and costs no health, while -1.0 gives 0 and does. Options of 2 or more
  // are taken over as they are, and above 2 unforced hits are dropped below.
  const std::int32_t no_health_loss =
      g.options >= 2 ? g.options : (g.options == 1 && amount != -1.0F ? 1 : 0);
  Exact e;
  if ((flags & flag::kForced) == 0) {
    if (no_health_loss > 2 || g.good_wizard != 0 ||
        (g.boss_type >= 0 && g.boss_index >= 0 && boss_not_engaged(game))) {
      return false;
    }
    // Amounts of 1 or less, which include the negative ones, are not scaled by the level. Forced
    // hits skip the scaling as well.
    if (amount > 1.0F) amount = e.mul(amount, game.level_record.f32_at(kLevelDamageFactor));
    if (e.failed) return std::unexpected(domain());
  }
  if (StepError err = apply_damage_flags(p.f32_at(df::kArmour), amount, flags,
                                         p.u32_at(pf::kResistance), g.boss_type)) {
    return std::unexpected(*err);
  }
  if ((flags & flag::kSpecial) != 0 && (p.u32_at(pf::kFlags) & 0x1U) != 0) amount = 0.0F;

  const std::uint16_t bits = p.u16_at(pf::kMotionBits);
  // This uses what is left after armour and resistances, so a hit already reduced to 1 or less
  // does not set off the guard.
  if (amount > 1.0F && (bits & (df::kDirectionalGuard | df::kFullGuard)) != 0) {
    if (StepError err = guard(game, row, amount, flags, push, ops)) return std::unexpected(*err);
  } else if (amount > kGuardHelpAmount && (flags & flag::kWeightSet) != 0 &&
             (bits & df::kGuardShown) == 0 && g.time > kGuardHelpTime) {
    ops.new_help_at_player(game, kHelpGuard, row);
  }

  const float before = p.f32_at(pf::kHealth);
  const float taken = amount;
  if (taken < 0.0F) {
    // Subtracting a negative amount heals: 100 with -2 gives 102. Healing feeds the hit reaction
    // only for a forced hit.
    p.set_f32(pf::kHealth, e.sub(before, taken));
    if (e.failed) return std::unexpected(domain());
    if ((flags & flag::kForced) != 0) {
      if (StepError err = feed_reaction(p, flags, push)) return std::unexpected(*err);
    }
  } else {
    // Health stays unchanged for forced hits and when health loss is off, yet the accumulator and
    // the reaction below still treat the hit as taken.
    if (no_health_loss == 0 && (flags & flag::kForced) == 0) {
      p.set_f32(pf::kHealth, e.sub(before, taken));
    }
    p.set_f32(df::kAccumulator, e.add(p.f32_at(df::kAccumulator), taken));
    if (e.failed) return std::unexpected(domain());
    if (g.options < 2) {
      // Weak hits of up to 2 points lose their strong flags before the reaction and the vibration
      // read them.
      if (taken <= 2.0F) flags &= ~flag::kStrongSet;
      if (StepError err = feed_reaction(p, flags, push)) return std::unexpected(*err);
      if (taken > 0.0F) {
        if ((flags & flag::kPoison) != 0) p.set_f32(df::kSlowedUntil, e.add(g.time, kSlowPoison));
        // Comes second, so a hit with both flags keeps this shorter slowdown and not the poison
        // one.
        if ((flags & flag::kSlow) != 0) p.set_f32(df::kSlowedUntil, e.add(g.time, kSlowHit));
        if (e.failed) return std::unexpected(domain());
        vibrate(game, row, flags, ops);
      }
    }
  }

  const float after = p.f32_at(pf::kHealth);
  // Less than one whole point counts as dead, so 0.9 kills. The return also skips the pain and
  // voice steps.
  if (after < 1.0F) {
    if (StepError err = kill_player(game, row, ops)) return std::unexpected(*err);
    return true;
  }
  if (taken > 0.0F) {
    // Added before voice runs, since voice compares the total including this hit with its
    // threshold.
    p.set_f32(df::kPain, e.add(p.f32_at(df::kPain), taken));
    if (e.failed) return std::unexpected(domain());
  }
  if (StepError err = voice(game, row, before, after, taken, reaction, flags, ops)) {
    return std::unexpected(*err);
  }
  return false;
}

// Moves a player into the dying state and announces it. The sound comes first, so if it fails, the
// notices, the record and the event list are left untouched by the steps after it.
StepError kill_player(Game& game, std::size_t row, const DamageOps& ops) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  if (StepError err = ops.play_player_death(game, row)) return err;
  release_notices(game, row);
  PlayerRecord& p = game.players[row];
  // damage_player accepts hits in play state 1 alone, so this also stops further hits from
  // reaching a dying player.
  p.set_i32(pf::kPlayState, kDying);
  p.set_i32(pf::kDyingRepeats, kDyingRepeatsOnKill);
  p.set_f32(pf::kHealth, 0.0F);
  p.set_f32(pf::kTurbo, 0.0F);
  // A dying player gives up the `it` role, which would otherwise keep pointing at this row.
  if (game.globals.it == static_cast<std::int32_t>(row)) game.globals.it = kNoTarget;
  game.events.emplace_back(event::PlayerDied{.player = row});
  return std::nullopt;
}

}  // namespace zef::core::damage
