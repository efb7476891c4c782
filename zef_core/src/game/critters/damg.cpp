// A critter's DAMG actions: the melee sweep, launches, the beam, effects on
// the level's target items, grabbing and throwing a player, and the loot
// spray.

#include "hits_common.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/critters/attack_sweeps.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/critters/hit_memory.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::critter_hits {

using namespace detail;

namespace {

// Carries out one DAMG record for a critter: run_damg reads the record's kind and passes it to a
// handler, which builds world points from the critter's hit matrix and then strikes, launches or
// drops something. Melee, beam and grab look for hits whether or not `fire` is set and use it only
// to gate their launch; a throw ignores it, and the remaining kinds do nothing without it. Grab
// and throw share state across calls: the critter's held-player field and the player's motion
// bits, hit flags and link. An empty StepError means done or nothing to do, and writes made before
// an error stay.
enum Kind : std::uint16_t {
  kMelee = 0,
  kLaunch = 1,
  kBeam = 4,
  kAllTargets = 5,
  kOneTarget = 6,
  kGrab = 7,
  kAtGoal = 8,
  kLoot = 9,
};

// Enemy fields a melee sweep reads.
constexpr std::size_t kEnemyImmuneUntil = 712;  // f32 game time
// Melee passes over an enemy whose state is not listed here, and one of the immune type even when
// its state is.
constexpr std::int32_t kHittableStates[] = {1, 6};
constexpr std::int32_t kImmuneType = 31;
constexpr std::int32_t kMeleeSource = 1;

// Player fields.
constexpr std::size_t kCritterHitCooldown = 2240;
// Grab sets this bit and the hit flag below together, and throw_held clears both, so a change to
// one side needs the same change on the other.
constexpr std::uint16_t kHeldMotion = 0x20;  // u16 2364
constexpr std::uint32_t kHeldFlag = 0x4000;  // u32 2220
constexpr std::int32_t kInPlay = 1;
// Grab writes tag 1 when the critter has a base node and 0 when it has none, so 2 is the value
// left for a player that hangs on nothing.
constexpr std::uint64_t kNoLink = 2;

constexpr std::size_t kBeamDirection = 1024;  // critter record f32 x 3
constexpr std::size_t kTravel = 1088;         // critter record f32 x 3
// Index of the held player, 0 to 3, negative when nobody is held. It decides whether grab searches
// and whether throw_held does anything.
constexpr std::size_t kHeldPlayer = 308;      // critter record i16

constexpr float kBlockMargin = 0.5F;
constexpr std::uint32_t kThrowFlags = 0x8050;
// Replaces the height part of the throw direction before it is normalized, so a level facing of
// (0, 0, 1) becomes about (0, -0.0995, 0.995).
constexpr float kThrowDrop = std::bit_cast<float>(0xBDCC'CCCDU);  // -0.1
constexpr float kFrameTime = std::bit_cast<float>(0x3D08'8889U);  // 0.0333333
// Starting value for the nearest-target search. A distance must be below it to be chosen at all.
constexpr float kNoTarget = 1e21F;

// Item instance fields of a target item.
constexpr std::size_t kItemWordA = 228;  // i16
constexpr std::size_t kItemWordB = 242;  // i16
constexpr std::size_t kItemMatrix = 16;
constexpr std::size_t kItemPosition = 64;

std::string collision_error(std::string_view e) {
  return "unsupported collision path: " + std::string(e);
}

// The DAMG offset carried through the aim node's rotation, plus `point`.
std::expected<Vec3, std::string> aim_point(const Game& game, std::size_t slot, const ByteRecord& d,
                                           const Vec3& point) {
  // Only the rotation comes from the hit matrix here; the origin is the caller's `point`. That
  // lets melee carry the same offset from two different origins.
  const Mat3 m = record_rotation(game.critters.table, slot, cf::kHitMatrix);
  const std::expected<Vec3, std::string> t =
      critters::rotate_offset(record::read_vec3(d, df::kOffset), {m[0], m[1], m[2]},
                              {m[3], m[4], m[5]}, {m[6], m[7], m[8]});
  if (!t) return t;
  Exact x;
  const Vec3 p = add(x, *t, point);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return p;
}

// Hands back a copy, so beam can normalize the vector in place without changing the critter's
// record.
Vec3 critter_point(const Game& game, std::size_t slot, std::size_t offset) {
  return record::read_vec3(critters::get_live_critter(game, slot).record, offset);
}

// Launch the DAMG effect and hand back only its error.
StepError launch(Game& game, std::size_t slot, std::int64_t k, bool attached,
                 const std::optional<Vec3>& at, const AttackOps& ops) {
  // A negative effect number counts as success here. Code that needs the number, such as
  // launch_at_target, calls launch_damg_effect itself.
  const std::expected<std::int32_t, std::string> e =
      launch_damg_effect(game, slot, k, attached, at, ops);
  if (!e) return e.error();
  return std::nullopt;
}

StepError melee(Game& game, std::size_t slot, std::int64_t k, const ByteRecord& d, bool fire,
                const AttackOps& ops) {
  // Players are swept first, and an error there ends the action before an enemy is touched. Which
  // player was struck does not matter: the enemies are tested either way.
  const std::expected<std::int32_t, std::string> struck =
      attack_players(game, slot, d, d.size(), true);
  if (!struck) return struck.error();
  Exact x;
  // The level's factor scales the amount given to enemies only; attack_players above gets the
  // record itself.
  const float damage = x.mul(d.f32_at(df::kDamage), mod::level_f32(game, kDamageFactor));
  if (x.failed) return errors::numeric_domain();
  const float reach = d.f32_at(df::kReach);
  // Byte 48 is the matrix's fourth row, its translation. This point is the centre of the enemy
  // search and of each hit test below.
  const std::expected<Vec3, std::string> p0 =
      aim_point(game, slot, d, critter_point(game, slot, cf::kHitMatrix + 48));
  if (!p0) return p0.error();
  const std::expected<Vec3, std::string> p1 =
      aim_point(game, slot, d, critter_point(game, slot, cf::kHitOrigin));
  if (!p1) return p1.error();
  // Both points carry the same rotated offset, so it cancels and leaves the hit matrix's
  // translation minus the hit origin. With a translation of (5, 1, 0) and an origin of (4, 1, 0)
  // the motion is (1, 0, 0), and the push holds it doubled, (2, 0, 0).
  const Vec3 motion = sub(x, *p0, *p1);
  const HitVector push{1, x.mul(motion[0], 2.0F), x.mul(motion[1], 2.0F), x.mul(motion[2], 2.0F)};
  if (x.failed) return errors::numeric_domain();

  const std::expected<std::vector<std::size_t>, std::string> near =
      enemies::find_enemies_near(game, reach, *p0);
  if (!near) return near.error();
  for (const std::size_t i : *near) {
    const EnemyRecord& e = game.enemies.records.at(i);
    if (std::ranges::find(kHittableStates, e.i32_at(enemy_field::kState)) ==
            std::end(kHittableStates) ||
        e.i32_at(enemy_field::kType) == kImmuneType) {
      continue;
    }
    // Immunity holds back only positive damage. With immunity until 12.0 and the time at 11.5, a
    // sweep of 5 damage skips the enemy, while one of 0 still goes on to the hit test.
    if (damage > 0.0F && game.globals.time < e.f32_at(kEnemyImmuneUntil)) continue;
    const float radius = x.add(reach, e.f32_at(enemy_field::kRadius));
    const float half_height = x.add(reach, e.f32_at(enemy_field::kHeight));
    if (x.failed) return errors::numeric_domain();
    // Start and end are the same point, so this tests a point against the enemy's volume grown by
    // the reach: a reach of 3 and an enemy radius of 1 give a radius of 4.
    const std::expected<enemies::SegmentHit, std::string> hit = enemies::segment_hit_test(
        record::read_vec3(e, enemy_field::kCollPos), *p0, *p0, radius, half_height, false);
    if (!hit) return hit.error();
    if (!hit->hit) continue;
    const std::expected<std::int32_t, std::string> r =
        ops.damage_enemy(game, damage, i, -1, 0, 0, push, kMeleeSource);
    if (!r) return r.error();
  }
  // The launch does not depend on a hit; a sweep that struck nobody still starts its effect.
  if (fire) return launch(game, slot, k, true, std::nullopt, ops);
  return std::nullopt;
}

StepError beam(Game& game, std::size_t slot, std::int64_t k, const ByteRecord& d, bool fire,
               const AttackOps& ops) {
  // Normalized before the turns because the result is scaled by the reach. With no yaw or pitch, a
  // stored (0, 0, 2) becomes (0, 0, 1), and a reach of 10 ends the beam 10 units along z from its
  // origin.
  Vec3 dir = critter_point(game, slot, kBeamDirection);
  if (const collision::Outcome<float> n = collision::normalize_vector(dir); !n) {
    return collision_error(n.error());
  }
  const std::expected<Vec3, std::string> turned = critter_ai::rotate_y(d.f32_at(df::kYaw), dir);
  if (!turned) return turned.error();
  const std::expected<Vec3, std::string> tilted =
      critter_ai::pitch_vector(d.f32_at(df::kPitch), *turned);
  if (!tilted) return tilted.error();
  const std::expected<Vec3, std::string> o =
      aim_point(game, slot, d, critter_point(game, slot, cf::kHitMatrix + 48));
  if (!o) return o.error();
  const float reach = d.f32_at(df::kReach);
  Exact x;
  const Vec3 end = add(x, *o, scale(x, *tilted, reach));
  if (x.failed) return errors::numeric_domain();

  for (std::size_t p = 0; p < game.players.size(); ++p) {
    const PlayerRecord& player = game.players[p];
    // The cooldown field is a game time: the beam passes over the player until the clock reaches
    // it, and an equal time already counts as over.
    if (player.i32_at(player_field::kPlayState) != kInPlay ||
        player.f32_at(kCritterHitCooldown) > game.globals.time) {
      continue;
    }
    const Vec3 target = record::read_vec3(player, player_field::kCentre);
    // Distance is taken on x and z only; height is left to the segment test.
    const float dist = x.hypot(x.sub(target[0], (*o)[0]), x.sub(target[2], (*o)[2]));
    const float radius = x.add(d.f32_at(df::kThickness), player.f32_at(player_field::kReach));
    const float half_height = x.add(d.f32_at(df::kThickness), player.f32_at(player_field::kReach2));
    if (x.failed) return errors::numeric_domain();
    // Both limits apply to the player's centre and are inclusive. With a minimum of 2 and a reach
    // of 10, centres at 2 and 10 go on, while 1.5 and 10.5 are dropped even if the player's radius
    // would touch the beam.
    if (dist < d.f32_at(df::kMinimum) || dist > reach) continue;
    const std::expected<enemies::SegmentHit, std::string> hit =
        enemies::segment_hit_test(target, *o, end, radius, half_height, false);
    if (!hit) return hit.error();
    if (!hit->hit) continue;
    const std::expected<std::int32_t, std::string> between =
        ops.item_between(game, *o, target, kBlockMargin);
    if (!between) return between.error();
    // Only -1 lets the hit through; for other results the player is skipped and the loop goes on
    // to the next one.
    if (*between != -1) continue;
    // The push follows the beam, not the line to the player. It is built anew for each player
    // because the normalizing works in place.
    Vec3 push = sub(x, end, *o);
    if (x.failed) return errors::numeric_domain();
    if (const std::expected<float, std::string> n = item_collision::normalize_xz(push); !n) {
      return n.error();
    }
    if (StepError e = critter_hits_player(game, slot, p, d, 0, push, true, ops)) return e;
  }
  if (fire) return launch(game, slot, k, true, std::nullopt, ops);
  return std::nullopt;
}

// One word at zero or below is enough. Words of 3 and 0 make a target, while 3 and 1 do not.
bool item_is_target(const Game& game, std::int32_t item) {
  const ItemInstance& inst = game.items.instances.at(static_cast<std::size_t>(item));
  return inst.i16_at(kItemWordA) <= 0 || inst.i16_at(kItemWordB) <= 0;
}

// Launches at the target item `index` of the list and places the effect on it.
std::expected<std::int32_t, std::string> launch_at_target(Game& game, std::size_t slot,
                                                          std::int64_t k, std::size_t index,
                                                          const AttackOps& ops) {
  // The zero vector is only a starting point; place_effect_on_item then moves the effect to the
  // item. The boss state must exist, which both callers check before coming here.
  const std::expected<std::int32_t, std::string> e =
      launch_damg_effect(game, slot, k, false, Vec3{}, ops);
  // A negative number means there is no effect to place, so it goes back to the caller as it is,
  // like an error.
  if (!e || *e < 0) return e;
  const auto item = static_cast<std::size_t>(ops.boss_state(game)->target_items.items.at(index));
  if (StepError err = place_effect_on_item(game, *e, item)) return std::unexpected(std::move(*err));
  return e;
}

StepError all_targets(Game& game, std::size_t slot, std::int64_t k, const AttackOps& ops) {
  const CritterBossState* boss = ops.boss_state(game);
  const CritterTargetItems* t = boss != nullptr ? &boss->target_items : nullptr;
  if (t == nullptr || t->count < 1) return std::nullopt;
  // The count can differ from the stored list, so the smaller one bounds the loop: a count of 5
  // with 3 stored items visits 3. Listed items are not filtered by item_is_target here.
  const std::size_t listed = std::min(t->items.size(), static_cast<std::size_t>(t->count));
  for (std::size_t i = 0; i < listed; ++i) {
    const std::expected<std::int32_t, std::string> e = launch_at_target(game, slot, k, i, ops);
    if (!e) return e.error();
  }
  return std::nullopt;
}

StepError one_target(Game& game, std::size_t slot, std::int64_t k, const AttackOps& ops) {
  CritterBossState* boss = ops.boss_state(game);
  CritterTargetItems* list = boss != nullptr ? &boss->target_items : nullptr;
  // A count of zero leaves the earlier choice as it was, while a negative count below resets it to
  // -1.
  if (list == nullptr || list->count == 0) return std::nullopt;
  CritterTargetItems& t = *list;
  if (t.count < 0) {
    t.chosen = -1;
    return std::nullopt;
  }
  const std::size_t listed = std::min(t.items.size(), static_cast<std::size_t>(t.count));
  // Selects between two ways of choosing: without a target player the choice moves on from the
  // last one, and with a target player it is the item nearest to that player.
  const std::int16_t player = critters::live_record(game, slot).i16_at(cf::kMoveTarget);
  if (player < 0) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < listed && !first; ++i) {
      if (item_is_target(game, t.items[i])) first = i;
    }
    if (!first) {
      t.chosen = -1;
      return std::nullopt;
    }
    // Steps on from the previous choice and wraps at the count. With 4 items and the first match
    // at 0, a previous choice of 1 gives 2, and 3 gives 0. A previous choice of -1 gives the first
    // match itself.
    t.chosen = (static_cast<std::int32_t>(*first) + t.chosen + 1) % t.count;
  } else {
    ZEF_ASSERT(player <= 3, "critter target player " + std::to_string(player));
    const Vec3 centre = record::read_vec3(game.players[static_cast<std::size_t>(player)],
                                          player_field::kTranslation);
    float best = kNoTarget;
    std::int32_t chosen = -1;
    Exact x;
    for (std::size_t i = 0; i < listed; ++i) {
      if (!item_is_target(game, t.items[i])) continue;
      const ItemInstance& inst = game.items.instances.at(static_cast<std::size_t>(t.items[i]));
      const float dist = x.hypot(x.sub(inst.f32_at(kItemPosition), centre[0]),
                                 x.sub(inst.f32_at(kItemPosition + 8), centre[2]));
      if (x.failed) return errors::numeric_domain();
      // The strict comparison keeps the earlier item on a tie: distances 7, 4, 4 choose index 1.
      // Height plays no part in the distance.
      if (dist < best) {
        best = dist;
        chosen = static_cast<std::int32_t>(i);
      }
    }
    t.chosen = chosen;
  }
  if (t.chosen < 0) return std::nullopt;
  const auto index = static_cast<std::size_t>(t.chosen);
  const std::expected<std::int32_t, std::string> e = launch_at_target(game, slot, k, index, ops);
  if (!e) return e.error();
  // Without an effect the choice stands, but no timer is written for it.
  if (*e < 0) return std::nullopt;
  const std::int32_t h = effect_record(game, *e).i32_at(effect_field::kHeader);
  const auto& headers = game.effects.tables.headers;
  // The timer is the effect's length less one frame: 31 frames give 30 times 0.0333, about 1
  // second. A missing header gives -2 frames and so a negative timer of about -0.067.
  const float frames =
      h >= 0 && static_cast<std::size_t>(h) < headers.size() && headers[static_cast<std::size_t>(h)]
          ? static_cast<float>(headers[static_cast<std::size_t>(h)]->frames - 1)
          : -2.0F;
  Exact x;
  const float timer = x.mul(frames, kFrameTime);
  if (x.failed) return errors::numeric_domain();
  std::vector<float>& timers = t.timers;
  // Timers share their index with the item list and grow on demand; entries added on the way start
  // at zero.
  if (timers.size() <= index) timers.resize(index + 1, 0.0F);
  timers[index] = timer;
  return std::nullopt;
}

StepError grab(Game& game, std::size_t slot, std::int64_t k, const ByteRecord& d, bool fire,
               const AttackOps& ops) {
  // A critter holds one player at a time. While it holds one the search is skipped, but the launch
  // at the end still follows `fire`.
  if (critters::live_record(game, slot).i16_at(kHeldPlayer) < 0) {
    const std::expected<std::int32_t, std::string> struck =
        attack_players(game, slot, d, d.size(), false);
    if (!struck) return struck.error();
    if (*struck >= 0 && *struck <= 3) {
      const auto p = static_cast<std::size_t>(*struck);
      PlayerRecord& player = game.players[p];
      Exact x;
      // Taking the player's local point off the DAMG offset makes that point, not the player's
      // origin, the part that sits at the offset.
      const Vec3 offset = sub(x, record::read_vec3(d, df::kOffset),
                              record::read_vec3(player, player_field::kLocalPoint));
      if (x.failed) return errors::numeric_domain();
      record::write_vec3(player, player_field::kSavedPosition,
                         record::read_vec3(player, player_field::kTranslation));
      player.set_u16(player_field::kMotionBits,
                     player.u16_at(player_field::kMotionBits) | kHeldMotion);
      player.set_u32(player_field::kHitFlags, player.u32_at(player_field::kHitFlags) | kHeldFlag);
      const std::optional<std::size_t> hold = critters::get_live_critter(game, slot).base_node;
      // Without a base node the node is stored as 0 and means nothing by itself; the tag tells the
      // two cases apart.
      game.player_state.links[p] = PlayerLink{
          .tag = hold ? 1U : 0U, .node = hold.value_or(0), .slot = slot, .offset = offset};
      critters::live_record(game, slot).set_i16(kHeldPlayer, static_cast<std::int16_t>(p));
      // A negative number means no sound. The hold is complete by now, so an error from the sound
      // leaves the player held.
      if (const std::int16_t s = d.i16_at(df::kHitSfxx); s >= 0) {
        const std::expected<std::int32_t, std::string> e =
            play_sfxx_chain(game, slot, s, std::nullopt, false, 0, ops);
        if (!e) return e.error();
      }
    }
  }
  if (fire)
    return launch(game, slot, k, false, critter_point(game, slot, cf::kHitMatrix + 48), ops);
  return std::nullopt;
}

StepError throw_held(Game& game, std::size_t slot, const ByteRecord& d, const AttackOps& ops) {
  const std::int16_t held = critters::live_record(game, slot).i16_at(kHeldPlayer);
  if (held < 0) return std::nullopt;
  ZEF_ASSERT(held <= 3, "critter held player " + std::to_string(held));
  const auto p = static_cast<std::size_t>(held);
  PlayerRecord& player = game.players[p];
  // The link and both held marks go before the hit is applied, so critter_hits_player works on a
  // player who is no longer held.
  game.player_state.links[p].tag = kNoLink;
  player.set_u16(player_field::kMotionBits, player.u16_at(player_field::kMotionBits) &
                                                static_cast<std::uint16_t>(~kHeldMotion));
  player.set_u32(player_field::kHitFlags, player.u32_at(player_field::kHitFlags) & ~kHeldFlag);
  const CritterRecord& r = critters::live_record(game, slot);
  // Takes x and z from the matrix's third row and puts the fixed drop in place of its height, so
  // the throw's tilt does not depend on the critter's pitch.
  Vec3 dir{r.f32_at(cf::kMatrix + 32), kThrowDrop, r.f32_at(cf::kMatrix + 40)};
  if (const collision::Outcome<float> n = collision::normalize_vector(dir); !n) {
    return collision_error(n.error());
  }
  Exact x;
  const Vec3 push = scale(x, dir, d.f32_at(df::kSpeed));
  if (x.failed) return errors::numeric_domain();
  if (StepError e = critter_hits_player(game, slot, p, d, kThrowFlags, push, false, ops)) return e;
  // A negative index lets a later grab search for players again.
  critters::live_record(game, slot).set_i16(kHeldPlayer, -1);
  return std::nullopt;
}

StepError loot(Game& game, std::size_t slot, const ByteRecord& d, const AttackOps& ops) {
  // The cone field holds a cosine, while the loot drop takes the angle: 0.5 becomes about 1.047
  // radians. A value outside -1 to 1 has no angle.
  const libm::Result angle = libm::acosf(d.f32_at(df::kCone));
  if (!angle) return std::string("acosf");
  const std::expected<Vec3, std::string> turned =
      critter_ai::rotate_y(d.f32_at(df::kYaw), critter_point(game, slot, kTravel));
  if (!turned) return turned.error();
  const std::expected<Vec3, std::string> tilted =
      critter_ai::pitch_vector(d.f32_at(df::kPitch), *turned);
  if (!tilted) return tilted.error();
  Exact x;
  // Unlike the beam's direction, the travel vector is not normalized here, so its length counts
  // too: length 2 at speed 3 gives a velocity of 6.
  const Vec3 v = scale(x, *tilted, d.f32_at(df::kSpeed));
  if (x.failed) return errors::numeric_domain();
  return ops.drop_boss_loot(game, *angle, critter_point(game, slot, cf::kHitMatrix + 48), v);
}

}  // namespace

// Dispatches on the record's kind. `k` must not be negative, as it becomes an unsigned index into
// the critter's DAMG records.
StepError run_damg(Game& game, std::size_t slot, std::int64_t k, std::int32_t damg_slot, bool fire,
                   const AttackOps& ops) {
  ZEF_ASSERT(k >= 0, "critter DAMG record " + std::to_string(k));
  const ByteRecord d = critters::damg_record(game, slot, static_cast<std::size_t>(k));
  switch (d.u16_at(df::kKind)) {
    case kMelee:
      return melee(game, slot, k, d, fire, ops);
    case kLaunch:
      if (!fire) return std::nullopt;
      return launch(game, slot, k, false, critter_point(game, slot, cf::kHitMatrix + 48), ops);
    case kBeam:
      return beam(game, slot, k, d, fire, ops);
    case kAllTargets:
      return fire ? all_targets(game, slot, k, ops) : std::nullopt;
    case kOneTarget:
      return fire ? one_target(game, slot, k, ops) : std::nullopt;
    case kGrab:
      // One kind serves both halves of the move: slot 1 grabs, slot 2 throws, and other slots do
      // nothing.
      if (damg_slot == 1) return grab(game, slot, k, d, fire, ops);
      if (damg_slot == 2) return throw_held(game, slot, d, ops);
      return std::nullopt;
    case kAtGoal:
      if (!fire) return std::nullopt;
      return launch(game, slot, k, false, critter_point(game, slot, cf::kGoalPoint), ops);
    case kLoot:
      return fire ? loot(game, slot, d, ops) : std::nullopt;
    // Kinds without a case, such as 2 and 3, start an effect attached to the critter with no point
    // of its own, whereas kLaunch gives a point and does not attach.
    default:
      return fire ? launch(game, slot, k, true, std::nullopt, ops) : std::nullopt;
  }
}

// Reads the effect's local offset as lying in the item's axes and overwrites it with the world
// position, so it must run once per launch. With an unrotated item at (10, 0, 5), an offset of (0,
// 2, 0) becomes (10, 2, 5). An effect without a side entry is left alone and counts as success.
StepError place_effect_on_item(Game& game, std::int32_t effect, std::size_t item) {
  EffectNode* side = side_entry(game, effect);
  if (!side) return std::nullopt;
  const ItemInstance& inst = game.items.instances.at(item);
  const std::expected<Vec3, std::string> r = critters::rotate_offset(
      side->local_offset, record::read_vec3(inst, kItemMatrix), record::read_vec3(inst, kItemMatrix + 16),
      record::read_vec3(inst, kItemMatrix + 32));
  if (!r) return r.error();
  Exact x;
  const Vec3 at = add(x, record::read_vec3(inst, kItemPosition), *r);
  if (x.failed) return errors::numeric_domain();
  side_entry(game, effect)->local_offset = at;
  return std::nullopt;
}

}  // namespace zef::core::critter_hits
