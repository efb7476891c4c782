// The hit tests of a live effect on players, enemies and critters, and the
// operations the effect update calls by default.
#include "zef/core/game/effects/hits.hpp"

#include "../collision/exact.hpp"
#include "hit_frame.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/critters/critter_hits.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core::effects {

namespace {

namespace ef = effect_field;
namespace pf = player_field;
namespace nf = enemy_field;
using Exact = collision::detail::Exact;
using namespace detail;

// Player record bytes.
constexpr std::size_t kGuardBits = 310;     // u16
// Either of the two bits is enough to turn a missile back.
constexpr std::uint16_t kGuards = 0x102;    // blocks missiles
constexpr std::size_t kImmuneUntil = 2240;  // f32, `time`
constexpr std::int32_t kInPlay = 1;

// Enemy record bytes.
constexpr std::size_t kEnemyImmune = 712;  // f32 x5, by owner
// Follows directly on the five immunity times, which end at byte 731.
constexpr std::size_t kLastHitSlot = 732;  // i32
constexpr std::int32_t kActive = 1;
constexpr std::int32_t kDying = 6;
// The sweep looks at no record from index 25 on. The blast has no such limit of its own and takes
// its candidates from find_enemies_near.
constexpr std::size_t kSweptEnemies = 25;
constexpr std::int32_t kEnemySound = 2;

constexpr float kTouchRadius = 0.01F;
constexpr float kOwnerGrace = 0.2F;
constexpr float kTouchGrace = 0.1F;
constexpr float kPassGrace = 0.0667F;
// Damage must be above this value to leave an immunity time on its target, with one exception for
// kShortStamp blasts on players.
constexpr float kStampLimit = 2.0F;
constexpr float kShortStampTime = 0.5F;
constexpr float kReturnLife = 10.0F;
constexpr float kReturnDamage = 15.0F;
constexpr float kWeakBlast = 5.0F;
constexpr float kBlockCheckDistance = 10.0F;
constexpr float kBlockRadius = 0.1F;
constexpr float kPlayerConeNear = 0.3F;
constexpr float kConeNear = 0.2F;
constexpr float kPush = 0.25F;
constexpr std::int16_t kCritterOwner = 4096;
// These two masks change the damage flags of a blast, not the flags of the effect record, although
// both words use the same bit helper.
constexpr std::uint32_t kWeakCleared = bit(4) | bit(5) | bit(6) | bit(8);
constexpr std::uint32_t kWeakSet = bit(24);
constexpr std::uint32_t kNoAmountReaction = bit(7);
constexpr std::uint32_t kTurnedCleared = bit(3) | bit(9) | bit(10) | bit(11);

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

std::expected<HitOutcome, std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

bool in_play(const PlayerRecord& p) {
  return p.i32_at(pf::kPlayState) == kInPlay;
}

// The effect's velocity made a unit vector.
std::expected<Vec3, std::string> direction_of(const Game& game, std::size_t slot) {
  // Works on a copy, so the velocity in the record keeps its length.
  Vec3 v = record::read_vec3(game.effects.records[slot], ef::kVelocity);
  if (const collision::Outcome<float> n = collision::normalize_vector(v); !n) {
    return std::unexpected("unsupported collision path: " + std::string(n.error()));
  }
  return v;
}

HitVector push_of(const Vec3& v) {
  return HitVector{.present = 1, .x = v[0], .y = v[1], .z = v[2]};
}

// A player's guard turns the missile back toward where it came from.
StepError turn_back(Game& game, EffectFrame& f, const Vec3& at) {
  // Reverses the missile, lets it hit enemies from now on and shortens its life. Both the record
  // and the frame are changed, because the tests that follow in the same update read from both.
  if (StepError e = sound_cues::play_throttled_65(game, at)) return e;
  EffectSlot& r = game.effects.records[f.slot];
  // hit_players reads this word again after the sweep, so the added bit lets the enemy test follow
  // even if the missile could not hit enemies before.
  r.set_u32(ef::kFlags, (r.u32_at(ef::kFlags) & ~kTurnedCleared) | kHitsEnemies);
  Exact x;
  Vec3 v = record::read_vec3(r, ef::kVelocity);
  for (float& c : v) c = -c;
  record::write_vec3(r, ef::kVelocity, v);
  // Moves the missile one frame along its new velocity, starting from the position it had reached.
  for (std::size_t k = 0; k < 3; ++k)
    f.position[k] = x.add(x.mul(v[k], game.globals.spf), f.position[k]);
  const float end = r.f32_at(ef::kEndTime);
  const float limit = x.add(game.globals.atime, kReturnLife);
  // The missile gets at most 10 more units of life, and otherwise loses 1. At time 100, an end of
  // 130 becomes 110 and an end of 105 becomes 104, so every return brings the end nearer.
  const float new_end = limit < end ? limit : x.sub(end, 1.0F);
  if (x.failed) return errors::numeric_domain();
  r.set_f32(ef::kEndTime, new_end);
  // The record keeps the limit for later updates, the frame copy applies it to the rest of this
  // one.
  if (r.f32_at(ef::kDamage) > kReturnDamage) r.set_f32(ef::kDamage, kReturnDamage);
  if (f.damage > kReturnDamage) f.damage = kReturnDamage;
  f.changed = true;
  return std::nullopt;
}

// A critter's effect credits the critter with what it dealt.
StepError credit_owner(Game& game, const Shot& s, std::size_t player, float amount) {
  // Codes from 4096 up belong to critters, and the low 12 bits are the serial: 4133 stands for
  // serial 37. Smaller codes are players or no owner and need no credit.
  if (s.owner_code < kCritterOwner) return std::nullopt;
  return credit_critter_hit(game, player, static_cast<std::int16_t>(s.owner_code & 0xFFF), amount);
}

// Answers 3 when the player was killed and 2 otherwise. A missile that does not pierce is moved to
// the point of impact.
std::expected<std::int32_t, std::string> strike_player(Game& game, EffectFrame& f, const Shot& s,
                                                       const SweepTarget& hit,
                                                       const HitTargets& t) {
  const std::expected<Vec3, std::string> dir = direction_of(game, f.slot);
  if (!dir) return std::unexpected(dir.error());
  PlayerRecord& p = game.players[hit.index];
  // A silent hit still calls damage_player, so the push and the flags arrive, but with amount 0,
  // reaction 0 and bit 7 added.
  const bool silent = (s.flags & kNoDamageToPlayers) != 0;
  bool killed = false;
  if (!(game.globals.time < p.f32_at(kImmuneUntil))) {
    const std::expected<bool, std::string> r =
        t.damage_player(game, silent ? 0.0F : f.damage, hit.index, silent ? 0 : 1,
                        s.damage_flags | (silent ? kNoAmountReaction : 0), push_of(*dir));
    if (!r) return std::unexpected(r.error());
    killed = *r;
  }
  if (StepError e = credit_owner(game, s, hit.index, f.damage)) return std::unexpected(*e);
  // The immunity belongs to the player and not to an owner, so it also holds against effects of
  // others.
  if (f.damage > kStampLimit) {
    Exact x;
    const float until = x.add(f.hold_base, game.globals.time);
    if (x.failed) return domain();
    game.players[hit.index].set_f32(kImmuneUntil, until);
  }
  if (s.pierce) {
    // The follow-up needs piercing, the chain bit, damage above 2 and a header number that is not
    // negative. It starts at the player's position, not at the point of impact.
    if ((s.damage_flags & kChains) != 0 && f.damage > kStampLimit && s.follow_up >= 0) {
      const Vec3 at = record::read_vec3(game.players[hit.index], pf::kPosition);
      const std::expected<std::int32_t, std::string> chained =
          start_effect(game, 0.0F, s.follow_up, at, 0);
      if (!chained) return chained;
      if (*chained >= 0 && (s.flags & kChainOnFloor) != 0) {
        if (StepError e = psfx::snap_effect_to_floor(game, *chained)) return std::unexpected(*e);
      }
    }
    // Piercing is used up by one player: later calls of shot_of see the bit cleared. The local `s`
    // still says pierce, so the current update lets the missile carry on.
    EffectSlot& r = game.effects.records[f.slot];
    r.set_u32(ef::kDamageFlags, r.u32_at(ef::kDamageFlags) & ~kPierce);
  } else {
    f.position = hit.point;
    f.changed = true;
  }
  return killed ? 3 : 2;
}

// Answers 0 when the missile flies on, -1 when it touched someone without striking, and 2 or 3
// from strike_player.
std::expected<std::int32_t, std::string> sweep_players(Game& game, EffectFrame& f, const Shot& s,
                                                       const HitTargets& t) {
  const float radius = (s.flags & kTouchOnly) != 0 ? kTouchRadius : f.radius;
  const auto hit = sweep_hits_player(game, radius, f.previous, f.position);
  if (!hit) return std::unexpected(hit.error());
  if (!*hit) return 0;
  Exact x;
  // The time since the start. With duration 2.0 and 1.9 remaining it is 0.1, still within the
  // owner's grace of 0.2, so a fresh missile can leave the player who fired it.
  const float elapsed = x.sub(game.effects.records[f.slot].f32_at(ef::kDuration), f.remaining);
  if (x.failed) return domain();
  // Owner numbers are one above the player row, with 0 for no owner, so the test for 0 must come
  // before the subtraction.
  if (s.owner != 0 && (*hit)->index == s.owner - 1) return elapsed > kOwnerGrace ? -1 : 0;
  // A touch effect does no damage here; once its grace of 0.1 is over, it only reports -1.
  if ((s.flags & kTouchOnly) != 0) return elapsed > kTouchGrace ? -1 : 0;
  if ((game.players[(*hit)->index].u16_at(kGuardBits) & kGuards) != 0) {
    // The code stays 0 after a return, so the missile is not ended by the guard.
    if (StepError e = turn_back(game, f, (*hit)->point)) return std::unexpected(*e);
    return 0;
  }
  return strike_player(game, f, s, **hit, t);
}

// Damages each player in reach of the area, except its owner and those still immune. Reach, cover
// and cone are checked from cheap to costly, and the first one that fails drops the player.
StepError blast_players(Game& game, EffectFrame& f, const Shot& s, const HitTargets& t) {
  if (!(f.radius > 0.0F) || (s.flags & kTouchOnly) != 0) return std::nullopt;
  const float now = game.globals.time;
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    const PlayerRecord& p = game.players[row];
    if (!in_play(p) || now < p.f32_at(kImmuneUntil)) continue;
    if (s.owner != 0 && row == s.owner - 1) continue;
    const Vec3 centre = record::read_vec3(p, pf::kCentre);
    std::expected<Vec3, std::string> delta = vec3_sub(centre, f.position);
    if (!delta) return delta.error();
    Exact x;
    const float tall = x.add(f.radius, p.f32_at(pf::kReach2));
    const float wide = x.add(f.radius, p.f32_at(pf::kReach));
    if (x.failed) return errors::numeric_domain();
    // The height must be compared first, because normalize_xz then turns the delta into a
    // horizontal direction and returns the distance.
    if (collision::detail::abs((*delta)[1]) > tall) continue;
    const std::expected<float, std::string> dist = item_collision::normalize_xz(*delta);
    if (!dist) return dist.error();
    if (*dist > wide) continue;
    // Cover counts only beyond a distance of 10. Closer players are hit even with an item in
    // between.
    if (*dist > kBlockCheckDistance) {
      const auto blocked =
          segment_blocked_by_item(game, kBlockRadius, f.position, centre, std::nullopt);
      if (!blocked) return blocked.error();
      if (*blocked >= 0) continue;
    }
    const auto outside = outside_cone(game, f, *delta, *dist, wide, kPlayerConeNear);
    if (!outside) return outside.error();
    if (*outside) continue;
    // A fresh copy for each player; blasts below 5 damage get the weak set of flags.
    std::uint32_t flags = s.damage_flags;
    if (f.damage < kWeakBlast) flags = (flags & ~kWeakCleared) | kWeakSet;
    // The push is horizontal and a quarter of the unit direction, pointing away from the blast.
    const Vec3 push{x.mul((*delta)[0], kPush), 0.0F, x.mul((*delta)[2], kPush)};
    if (x.failed) return errors::numeric_domain();
    const std::expected<bool, std::string> r =
        t.damage_player(game, f.damage, row, 1, flags, push_of(push));
    if (!r) return r.error();
    if (StepError e = credit_owner(game, s, row, f.damage)) return e;
    float until = 0.0F;
    // The short stamp gives 0.5 whatever the damage. Without it, a blast of 2 or less leaves no
    // immunity, so the next update may hurt the same player again.
    if ((s.damage_flags & kShortStamp) != 0) {
      until = x.add(now, kShortStampTime);
    } else if (f.damage > kStampLimit) {
      until = x.add(f.hold_base, now);
    } else {
      continue;
    }
    if (x.failed) return errors::numeric_domain();
    game.players[row].set_f32(kImmuneUntil, until);
  }
  return std::nullopt;
}

// The enemy's immunity to owner `owner`, and its stamp.
std::size_t immunity_of(std::uint32_t owner) {
  // The owner must be 0 to 4, which shot_of ensures by turning larger values into 0. Owner 4 uses
  // bytes 728 to 731; an owner of 5 would land on kLastHitSlot.
  return kEnemyImmune + 4 * owner;
}

// The stamp applies to one owner, so an enemy immune to one player's effects can still be hit by
// another's. Enemies use `hold`, players `hold_base`.
StepError stamp_enemy(Game& game, const EffectFrame& f, const Shot& s, std::size_t enemy) {
  if (!(f.damage > kStampLimit) || (s.flags & kNoStamps) != 0) return std::nullopt;
  Exact x;
  const float until = x.add(f.hold, game.globals.time);
  if (x.failed) return errors::numeric_domain();
  game.enemies.records[enemy].set_f32(immunity_of(s.owner), until);
  return std::nullopt;
}

// Health decides before the state does: an enemy without health counts as 0 even if its state
// still says active.
std::int32_t prior_of(const EnemyRecord& e) {
  return e.f32_at(nf::kHealth) <= 0.0F ? 0 : e.i32_at(nf::kState);
}

// Damages an enemy: the damage answer (negative when none was done).
std::expected<std::int32_t, std::string> damage_one(Game& game, const EffectFrame& f, const Shot& s,
                                                    std::size_t enemy, std::optional<Vec3> point,
                                                    const Vec3& knock, const HitTargets& t) {
  // The hit is counted before the damage is tried, so it counts even when the enemy takes none.
  count_hit(game, f.slot);
  // Must be read before the damage, which may change health and state; the reward depends on what
  // the enemy was before.
  const std::int32_t prior = prior_of(game.enemies.records[enemy]);
  const std::expected<std::int32_t, std::string> r =
      t.damage_enemy(game, enemy,
                     enemies::EnemyHit{.amount = f.damage,
                                       .attacker = s.attacker(),
                                       .flags = s.damage_flags,
                                       .point = point,
                                       .knock = knock,
                                       .sound = kEnemySound});
  // A negative answer means no damage was done, so there is neither a stamp nor a reward.
  if (!r || *r < 0) return r;
  if (StepError e = stamp_enemy(game, f, s, enemy)) return std::unexpected(*e);
  // Only effects owned by a player pay a reward; the owner number minus 1 is the player row.
  if (s.owner != 0) {
    if (StepError e = reward_enemy_hit(game, s.owner - 1, enemy, prior, *r, false)) {
      return std::unexpected(*e);
    }
  }
  return r;
}

// Repeats the sweep until nothing more is hit or a missile without pierce stops. A piercing
// missile resumes behind the last target each time, so no enemy is struck twice in one sweep, and
// its result is left undecided.
std::expected<HitOutcome, std::string> sweep_enemies(Game& game, EffectFrame& f, const Shot& s,
                                                     std::int32_t code, const HitTargets& t) {
  std::size_t first = 0;
  for (;;) {
    // Read again on each turn, because a hit below may clear kIgnoresStamps for the next search.
    const std::uint32_t flags = game.effects.records[f.slot].u32_at(ef::kFlags);
    const auto hit = sweep_hits_enemy(game, f.radius, f.previous, f.position, s.owner,
                                      (flags & kIgnoresStamps) == 0, first);
    if (!hit) return fail(hit.error());
    // With no further target the code is the one passed in or the one set by the last enemy.
    if (!*hit) return HitOutcome{.code = code, .decided = !s.pierce && code != 0};
    const SweepTarget target = **hit;
    if ((flags & kPassesEnemies) != 0) {
      Exact x;
      const float elapsed = x.sub(game.effects.records[f.slot].f32_at(ef::kDuration), f.remaining);
      if (x.failed) return domain();
      // With duration 1.0 and 0.9 remaining, 0.1 has passed, which is over the grace of 0.0667, so
      // the code becomes -1. Before that the contact is ignored.
      if (elapsed > kPassGrace) code = -1;
      if (!s.pierce) return HitOutcome{.code = code, .decided = code != 0};
      first = target.index + 1;
      continue;
    }
    const std::expected<Vec3, std::string> dir = direction_of(game, f.slot);
    if (!dir) return fail(dir.error());
    const std::expected<std::int32_t, std::string> r =
        damage_one(game, f, s, target.index, target.point, *dir, t);
    if (!r) return fail(r.error());
    if (*r >= 0) {
      EffectSlot& rec = game.effects.records[f.slot];
      if (f.damage > kStampLimit && (flags & kNoStamps) == 0) {
        // The effect disregards immunity only until its first damaging hit above 2. After that it
        // respects the stamps, including the one it has just left.
        rec.set_u32(ef::kFlags, rec.u32_at(ef::kFlags) & ~kIgnoresStamps);
      }
    }
    // An enemy that took no damage also gives 2, so it stops a missile just like one that was
    // hurt.
    code = *r <= 0 ? 2 : 3;
    if (!s.pierce) {
      f.position = target.point;
      f.changed = true;
      return HitOutcome{.code = code, .decided = true};
    }
    first = target.index + 1;
  }
}

// Damages every suitable enemy near the effect and starts the follow-up effect on each one that
// was hurt. It hands back no code, so an area effect is not ended here.
StepError blast_enemies(Game& game, EffectFrame& f, const Shot& s, const HitTargets& t) {
  if (!(f.radius > 0.0F) || (s.flags & kPassesEnemies) != 0) return std::nullopt;
  const auto near = enemies::find_enemies_near(game, f.radius, f.position);
  if (!near) return near.error();
  for (const std::size_t e : *near) {
    const EnemyRecord& rec = game.enemies.records.at(e);
    const std::int32_t state = rec.i32_at(nf::kState);
    // Active enemies are always candidates, dying ones only while kSparesDying is clear.
    if (state != kActive && (state != kDying || (s.flags & kSparesDying) != 0)) continue;
    if ((s.flags & kIgnoresStamps) == 0 && game.globals.time < rec.f32_at(immunity_of(s.owner))) {
      continue;
    }
    std::expected<Vec3, std::string> delta =
        vec3_sub(record::read_vec3(rec, nf::kCollPos), f.position);
    if (!delta) return delta.error();
    const std::expected<float, std::string> dist = item_collision::normalize_xz(*delta);
    if (!dist) return dist.error();
    Exact x;
    const float wide = x.add(f.radius, rec.f32_at(nf::kRadius));
    if (x.failed) return errors::numeric_domain();
    // This distance is horizontal only, since normalize_xz leaves the height out.
    if (wide < *dist) continue;
    const auto outside = outside_cone(game, f, *delta, *dist, wide, kConeNear);
    if (!outside) return outside.error();
    if (*outside) continue;
    // The normalised delta serves as knock, so enemies are driven away from the centre. There is
    // no single point of impact to pass on.
    const std::expected<std::int32_t, std::string> r =
        damage_one(game, f, s, e, std::nullopt, *delta, t);
    if (!r) return r.error();
    if (*r < 0) continue;
    game.enemies.records[e].set_i32(kLastHitSlot, static_cast<std::int32_t>(f.slot));
    // The follow-up starts at the enemy, not at the blast, and only after damage was done.
    if (s.follow_up >= 0) {
      const Vec3 at = record::read_vec3(game.enemies.records[e], nf::kAttnPos);
      const std::expected<std::int32_t, std::string> chained =
          start_effect(game, 0.0F, s.follow_up, at, 0);
      if (!chained) return chained.error();
    }
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

std::expected<bool, std::string> outside_cone(const Game& game, const EffectFrame& frame,
                                              const Vec3& delta, float dist, float reach,
                                              float near) {
  float limit = game.effects.records[frame.slot].f32_at(ef::kConeLimit);
  // A limit of -1 or lower means no cone, so nothing is outside.
  if (!(limit > -1.0F)) return false;
  Exact x;
  // With limit 0.8, reach 5 and near 0.2, a target closer than 1.0 is held to 0.68. One with a dot
  // product of 0.7 is then inside, but would be outside further away.
  if (x.mul(reach, near) > dist) limit = x.mul(limit, 0.85F);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const std::expected<float, std::string> d =
      dot_xz(delta, Vec3{frame.facing_x, 0.0F, frame.facing_z});
  if (!d) return std::unexpected(d.error());
  return *d < limit;
}

}  // namespace detail

std::expected<std::optional<SweepTarget>, std::string> sweep_hits_player(Game& game, float radius,
                                                                         const Vec3& from,
                                                                         const Vec3& to) {
  // Returns the first player hit in row order, which need not be the one nearest to the start.
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    const PlayerRecord& p = game.players[row];
    if (!in_play(p)) continue;
    Exact x;
    // The player's extents are enlarged by the effect's radius, so the path itself can be tested
    // as a line. Immunity is not checked here but in strike_player.
    const float wide = x.add(p.f32_at(pf::kReach), radius);
    const float tall = x.add(p.f32_at(pf::kReach2), radius);
    if (x.failed) return domain();
    const auto hit =
        enemies::segment_hit_test(record::read_vec3(p, pf::kCentre), from, to, wide, tall, false);
    if (!hit) return std::unexpected(hit.error());
    if (hit->hit) return SweepTarget{.index = row, .point = hit->point};
  }
  return std::nullopt;
}

// Returns the first enemy hit in record order from `first` on. The caller resumes with the index
// after the last target, and a `first` at or past the end finds nothing.
std::expected<std::optional<SweepTarget>, std::string> sweep_hits_enemy(
    Game& game, float radius, const Vec3& from, const Vec3& to, std::uint32_t owner,
    bool check_immunity, std::size_t first) {
  const std::expected<Vec3, std::string> step = vec3_sub(to, from);
  if (!step) return std::unexpected(step.error());
  Exact x;
  const float l2 = x.add(x.mul((*step)[0], (*step)[0]), x.mul((*step)[2], (*step)[2]));
  const float y2 = x.mul((*step)[1], (*step)[1]);
  if (x.failed) return domain();
  const std::size_t end = std::min(kSweptEnemies, game.enemies.records.size());
  for (std::size_t e = first; e < end; ++e) {
    const EnemyRecord& rec = game.enemies.records[e];
    const std::int32_t state = rec.i32_at(nf::kState);
    if (state != kActive && state != kDying) continue;
    // `owner` picks the immunity time, so it must be in the range that immunity_of allows.
    if (check_immunity && game.globals.time < rec.f32_at(immunity_of(owner))) continue;
    const Vec3 centre = record::read_vec3(rec, nf::kCollPos);
    const float rr = x.add(rec.f32_at(nf::kRadius), radius);
    const float hh = x.add(rec.f32_at(nf::kHeight), radius);
    const float ex = x.sub(centre[0], to[0]);
    const float ez = x.sub(centre[2], to[2]);
    const bool far = x.add(l2, x.mul(rr, rr)) < x.add(x.mul(ex, ex), x.mul(ez, ez));
    const bool high = x.sub(centre[1], to[1]) > x.add(hh, y2);
    // Checked before `far` and `high` are used, since both rest on the arithmetic above.
    if (x.failed) return domain();
    if (far || high) continue;
    const auto hit = enemies::segment_hit_test(centre, from, to, rr, hh, false);
    if (!hit) return std::unexpected(hit.error());
    if (hit->hit) return SweepTarget{.index = e, .point = hit->point};
  }
  return std::nullopt;
}

StepError credit_critter_hit(Game& game, std::size_t player, std::int16_t critter_id,
                             float amount) {
  const auto& table = game.critters.table;
  // Looks for the critter by serial, because an effect stores that and not the table index. If the
  // critter is no longer in the table, nothing is credited and this is no error.
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (!table[k] || table[k]->record.i16_at(critter_field::kSerial) != critter_id) continue;
    return critter_hits::record_damage_dealt(game, k, player, amount);
  }
  return std::nullopt;
}

std::expected<HitOutcome, std::string> hit_players(Game& game, EffectFrame& frame,
                                                   std::int32_t code, const HitTargets& targets) {
  const Shot s = shot_of(game, frame.slot);
  if (frame.area) {
    // An area leaves the code as it came in; only a sweep replaces it.
    if (StepError e = blast_players(game, frame, s, targets)) return fail(*e);
  } else {
    const std::expected<std::int32_t, std::string> c = sweep_players(game, frame, s, targets);
    if (!c) return fail(c.error());
    // `s` was read before the sweep, so the missile that has just used up its piercing still gets
    // 0 and goes on to the other tests.
    code = s.pierce ? 0 : *c;
  }
  // Taken from the record and not from `s`, because turn_back may have set the bit meanwhile.
  // While enemies are still to be tested, a code from the players does not decide the outcome.
  const bool enemies_next =
      (game.effects.records[frame.slot].u32_at(ef::kFlags) & kHitsEnemies) != 0;
  return HitOutcome{.code = code, .decided = !enemies_next && code != 0};
}

std::expected<HitOutcome, std::string> hit_enemies(Game& game, EffectFrame& frame,
                                                   std::int32_t code, const HitTargets& targets) {
  const Shot s = shot_of(game, frame.slot);
  if (!frame.area) return sweep_enemies(game, frame, s, code, targets);
  if (StepError e = blast_enemies(game, frame, s, targets)) return fail(*e);
  // An area is never decided here, so the tests after this one can still run.
  return HitOutcome{.code = code, .decided = false};
}

std::expected<HitOutcome, std::string> hit_critters(Game& game, EffectFrame& frame,
                                                    std::int32_t code) {
  const auto& table = game.critters.table;
  // With no critter in the table, the earlier code is handed on unchanged. Otherwise the strike's
  // code replaces it.
  if (std::none_of(table.begin(), table.end(), [](const auto& c) { return c.has_value(); })) {
    return HitOutcome{.code = code, .decided = false};
  }
  const Shot s = shot_of(game, frame.slot);
  const std::expected<critter_hits::EffectStrike, std::string> strike =
      critter_hits::effect_hits_critters(game,
                                         critter_hits::EffectHit{.effect = frame.slot,
                                                                 .area = frame.area,
                                                                 .radius = frame.radius,
                                                                 .start = frame.previous,
                                                                 .point = frame.position,
                                                                 .dir_x = frame.facing_x,
                                                                 .dir_z = frame.facing_z,
                                                                 .amount = frame.damage,
                                                                 .attacker = s.attacker(),
                                                                 .memory = frame.hold,
                                                                 .time_value = frame.remaining,
                                                                 .pierce = s.pierce});
  if (!strike) return fail(strike.error());
  // Only a strike that reports a point moves the effect to it.
  if (strike->point) {
    frame.position = *strike->point;
    frame.changed = true;
  }
  return HitOutcome{.code = strike->code, .decided = strike->code != 0};
}

// Built on the first call and shared by all later ones, so the returned reference stays valid and
// callers must not expect a copy of their own.
const HitTargets& default_hit_targets() {
  static const HitTargets targets{
      .damage_player =
          [](Game& game, float amount, std::size_t row, std::int32_t reaction, std::uint32_t flags,
             const HitVector& push) {
            return damage::damage_player(game, amount, row, reaction, flags, push);
          },
      .damage_enemy =
          [](Game& game, std::size_t enemy, const enemies::EnemyHit& hit) {
            return enemies::damage_enemy_at(game, enemy, hit);
          },
      .damage_item = damage_item};
  return targets;
}

const EffectHitOps& default_effect_hit_ops() {
  // The lambdas drop the targets argument, so these operations run with the default targets.
  // hit_critters takes no targets and fits without a wrapper.
  static const EffectHitOps ops{
      .players = [](Game& g, EffectFrame& f, std::int32_t c) { return hit_players(g, f, c); },
      .enemies = [](Game& g, EffectFrame& f, std::int32_t c) { return hit_enemies(g, f, c); },
      .critters = hit_critters,
      .items = [](Game& g, EffectFrame& f, std::int32_t c) { return hit_items(g, f, c); },
      .break_world_object = break_world_object};
  return ops;
}

}  // namespace zef::core::effects
