/*
 * Moves an enemy's planned step through the world: walls, the floor ahead, hazards and the drop to
 * the ground. collide_world is the entry; it skips the sweeps for an enemy at rest on static
 * ground and otherwise calls resolve_step, which runs sweep_walls, then floor_ahead, and then
 * records what the enemy stands on. The stages share the enemy record, where kStep is the step
 * being trimmed and kGroundY the height to settle at. Hazard damage can be dealt at both the wall
 * and the floor stage. Arithmetic goes through Exact, and a failure there ends the tick's
 * collision with an error.
 */
#include "zef/core/game/enemies/world_collision.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/mover.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core {

namespace {

namespace ef = enemy_field;
using collision::detail::Exact;

constexpr float kFallPerSecond = -16.0F;
constexpr float kSweepRise =
    2.0F;  // the sweep starts this far above the collision point, less lift
constexpr float kSweepScale = 1.5F;
// Bounds the y part of a wall's normal. 0.866 is about the cosine of 30 degrees, so surfaces
// tilted less than that from level are left to the floor probes.
constexpr float kSlopeLimit = 0.866F;
constexpr std::uint32_t kWallSurfaces = 7;
constexpr std::uint32_t kWallNodes = 314;
constexpr std::uint32_t kEnemyNodes = 2;  // node flag an enemy's own sweeps pass over
constexpr float kReachMargin = 0.1F;
constexpr float kReachScale = 2.0F;
constexpr float kShortReachScale = 0.5F;
constexpr float kSmallHeight = 2.0F;
constexpr float kProbeBelow = 5.0F;
constexpr float kKnockedOver = 0.01F;  // knock power that carries an enemy over an edge
constexpr float kFallOut = 1000.0F;
constexpr float kSteepGap = 0.1F;  // a gap above speed x this: floor under the step's end too
constexpr float kUsedUp = 0.01F;
constexpr float kFallenOut = -5.0F;
constexpr float kFallOutDamage = 99999.0F;
constexpr std::int32_t kBlockA = 10;
constexpr std::int32_t kBlockB = 60;
constexpr std::uint32_t kMovingObject = 0x1000;
// Three flag bits tested together; any one of them lets a wall hit pass without a response, and
// stops a small enemy that stands on such an object.
constexpr std::uint32_t kNoWallResponse = 0x38;
constexpr std::uint32_t kHazardLevel = 0xF'0000;
// Two bits are read as a pair: damage is off when 0x02000000 is set and 0x08000000 is clear. With
// both set, or neither, the hazard level counts.
constexpr std::uint32_t kHazardGuardMask = 0x0A00'0000;
constexpr std::uint32_t kHazardOff = 0x0200'0000;
constexpr std::int32_t kImmuneType = 27;
constexpr std::int32_t kSplitterType = 29;
constexpr std::int32_t kTagType = 31;
constexpr std::size_t kParentLinks = 128;
constexpr std::size_t kShadowBasis = 12;  // 9 f32 of the shadow record
constexpr std::size_t kGroundAttached = 0;
constexpr std::size_t kGroundObject = 8;

std::string collision_error(std::string_view what) {
  return fmt::format("unsupported collision path: {}", what);
}

std::uint32_t object_flags(const CollisionWorld& world, std::uint64_t object) {
  ZEF_ASSERT(object < world.node_flags.size(), "collision object index");
  return world.node_flags[object];
}

// A floor under a point: the object, its height and the probe's hit.
struct Floor {
  std::uint64_t object = 0;
  float height = 0.0F;
  SweepHit hit;
};

// The enemy's floor probe at `at`: from its height above down to 5 below
// its height.
std::expected<std::optional<Floor>, std::string> probe_floor(Game& game, std::size_t k,
                                                             const Vec3& at) {
  const EnemyRecord& e = game.enemies.records[k];
  const float h = e.f32_at(ef::kHeight);
  Exact x;
  const float r = x.mul(e.f32_at(ef::kRadius), 0.5F);
  const float bottom = x.sub(-h, kProbeBelow);
  // Exact keeps its failed flag across operations, so one test after a group covers the whole
  // group. It must come before the results are used in a query.
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const collision::Outcome<SweepResult> p =
      collision::probe_vertical(game.collision.world, r, h, bottom, at, 0, kEnemyNodes);
  if (!p) return std::unexpected(collision_error(p.error()));
  const SweepHit& hit = p->hits[0];
  // No floor is an ordinary answer, an empty optional, and differs from the error case. Callers
  // have to test both layers.
  if (hit.kind == SweepHit::kNoHit) return std::nullopt;
  return Floor{.object = hit.node, .height = hit.contact[1], .hit = hit};
}

Vec3 plus(Exact& x, const Vec3& a, const Vec3& b) {
  return {x.add(a[0], b[0]), x.add(a[1], b[1]), x.add(a[2], b[2])};
}

// Step 5: the sweep along v, sliding v along a wall. The wall hit stays in
// `wall` for the second response.
std::expected<std::int32_t, std::string> sweep_walls(Game& game, std::size_t k, const Vec3& s,
                                                     Vec3& v, std::optional<SweepHit>& wall) {
  const EnemyRecord& e = game.enemies.records[k];
  CollisionWorld& world = game.collision.world;
  Exact x;
  float rs = e.f32_at(ef::kRadius);
  // The halving comes before the scale: radius 2 sweeps with 3.0, but with 1.5 for type 29.
  if (e.i32_at(ef::kType) == kSplitterType) rs = x.mul(rs, 0.5F);
  const float sweep_r = x.mul(rs, kSweepScale);
  const Vec3 end = plus(x, s, v);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const SweepQuery q{
      .radius = sweep_r,
      .start = s,
      .end = end,
      .surface_mask = kWallSurfaces,
      .normal_y_min = -kSlopeLimit,
      .normal_y_max = kSlopeLimit,
      .node_mask = kWallNodes,
      .node_exclude = kEnemyNodes,
  };
  const collision::Outcome<SweepResult> r = collision::sweep_static_grid(world, q);
  if (!r) return std::unexpected(collision_error(r.error()));
  const SweepHit hit = r->hits[0];
  if (hit.kind == SweepHit::kNoHit) {
    // Just the hit mark is cleared; the object stored by an earlier hit stays, so read it only
    // while hit is 1.
    game.enemies.last_enemy_hit.hit = 0;
    return enemy_wall::kNone;
  }
  game.enemies.last_enemy_hit = {.hit = 1, .object = hit.node};
  wall = hit;
  const Vec3 c = record::read_vec3(e, ef::kCollPos);
  // Damage comes before the flag tests below, so a hazardous object hurts even if it gives no wall
  // response.
  if (StepError err = enemy_ai::hazard_damage(game, k, hit.node, c[0], c[2], hit.contact)) {
    return std::unexpected(*err);
  }
  // Here `wall` is already filled although the answer is kNone, so later steps must go by the
  // answer and not by whether `wall` holds a hit.
  if ((object_flags(world, hit.node) & kNoWallResponse) != 0) return enemy_wall::kNone;
  // With this logic bit the step is not bent at all. floor_ahead reads the same bit and turns
  // kSlid into a full stop, so the two tests must stay matched.
  if ((game.enemies.records[k].i32_at(ef::kLogicFlags) & 1) != 0) return enemy_wall::kSlid;
  const collision::Outcome<Vec3> n = player_collision::hit_normal(world, hit);
  if (!n) return std::unexpected(std::string(n.error()));
  const collision::Outcome<std::int32_t> slid =
      player_collision::wall_response(sweep_r, s, v, hit.contact, *n);
  if (!slid) return std::unexpected(std::string(slid.error()));
  if (*slid < 0) {
    // Only the horizontal parts are cleared; v[1] is kept for the vertical settle in
    // collide_world.
    v[0] = 0.0F;
    v[2] = 0.0F;
    return enemy_wall::kStopped;
  }
  return enemy_wall::kSlid;
}

// Steps 6 to 9: the floor ahead. Answers this tick's ground, if any; v loses
// its horizontal part where the enemy must stop.
std::expected<std::optional<Floor>, std::string> floor_ahead(Game& game, std::size_t k, float speed,
                                                             const Vec3& s, Vec3& v,
                                                             std::int32_t wall_kind,
                                                             const std::optional<SweepHit>& wall) {
  EnemyRecord& e = game.enemies.records[k];
  const float r = e.f32_at(ef::kRadius);
  const float lift = e.f32_at(ef::kLift);
  // A knocked enemy may be carried over an edge or a large height change where a walking one is
  // stopped.
  const bool knocked = e.f32_at(ef::kKnockPower) >= kKnockedOver;
  const auto stop = [&v] {
    v[0] = 0.0F;
    v[2] = 0.0F;
  };
  Exact x;
  // Reach is the largest height difference the enemy may cross. Speed 0.4 and radius 1 give (0.4 +
  // 1 + 0.1) * 2 = 3.0; the short form below gives (0.4 + 1) * 0.5 = 0.7.
  float reach = x.mul(x.add(x.add(speed, r), kReachMargin), kReachScale);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (e.f32_at(ef::kHeight) <= kSmallHeight || e.i32_at(ef::kType) == kSplitterType) {
    const Vec3 home = record::read_vec3(e, ef::kHome);
    const Vec3 d{x.sub(home[0], s[0]), x.sub(home[1], s[1]), x.sub(home[2], s[2])};
    const Vec3 d2 = plus(x, d, v);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const auto before = enemy_ai::length_sq(d);
    if (!before) return std::unexpected(before.error());
    const auto after = enemy_ai::length_sq(d2);
    if (!after) return std::unexpected(after.error());
    if (*after > *before) {
      reach = x.mul(x.add(speed, r), kShortReachScale);
      if (x.failed) return std::unexpected(errors::numeric_domain());
    }
  }

  Vec3 u = v;
  const collision::Outcome<float> len = collision::normalize_vector(u);
  if (!len) return std::unexpected(collision_error(len.error()));
  // Looks one radius past the end of the step, so the body's front edge is tested: a step of 0.4
  // with radius 1 probes 1.4 ahead.
  const float ahead = x.add(*len, r);
  const Vec3 q{x.add(s[0], x.mul(u[0], ahead)), x.add(s[1], x.mul(u[1], ahead)),
               x.add(s[2], x.mul(u[2], ahead))};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  auto floor = probe_floor(game, k, q);
  if (!floor) return floor;
  if (!*floor) {
    if (knocked) {
      // Puts the ground 1000 below the world. If the enemy was on static ground this height
      // stands, and the settle in collide_world sees a drop past 5 and kills it; otherwise
      // resolve_step probes straight below and may replace it.
      const float fall = x.sub(game.globals.world_bottom, kFallOut);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      game.enemies.records[k].set_f32(ef::kGroundY, fall);
    } else {
      stop();
    }
    return std::nullopt;
  }
  if (StepError err =
          enemy_ai::hazard_damage(game, k, (*floor)->object, q[0], q[2], (*floor)->hit.contact)) {
    return std::unexpected(*err);
  }
  EnemyRecord& g = game.enemies.records[k];
  // Taking the lift off kGroundY brings it down to floor level before comparing: ground 12, lift 2
  // and a floor at 11 differ by 1. The absolute value makes rises and drops count alike.
  const float gap =
      collision::detail::abs(x.sub((*floor)->height, x.sub(g.f32_at(ef::kGroundY), lift)));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (reach < gap) {
    if (knocked) {
      // The knocked enemy takes the far floor's height and keeps its step, but no ground is
      // answered, so the caller treats it as having none ahead.
      const float top = x.add((*floor)->height, lift);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      g.set_f32(ef::kGroundY, top);
    } else {
      stop();
    }
    return std::nullopt;
  }
  // On uneven floor the point ahead may not match where the step lands, so the floor under the
  // step's end replaces it. At speed 0.4 any gap above 0.04 triggers this; no floor there stops
  // the enemy.
  if (speed > 0.0F && gap > x.mul(speed, kSteepGap)) {
    const Vec3 end = plus(x, s, v);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    auto under = probe_floor(game, k, end);
    if (!under) return under;
    if (!*under) {
      stop();
      return std::nullopt;
    }
    floor = std::move(under);
  }
  const bool keeps_walls = (g.i32_at(ef::kLogicFlags) & 1) != 0;
  // Placed after the floor probes, so hazard damage from the floor ahead is dealt even when a wall
  // stops the enemy.
  if (wall_kind == enemy_wall::kStopped || (wall_kind == enemy_wall::kSlid && keeps_walls)) {
    stop();
    return std::nullopt;
  }
  if (wall_kind == enemy_wall::kSlid) {
    Vec3 n{};
    Vec3 at{};
    if (wall && wall->kind != SweepHit::kNoHit) {
      const collision::Outcome<Vec3> hn = player_collision::hit_normal(game.collision.world, *wall);
      if (!hn) return std::unexpected(std::string(hn.error()));
      n = *hn;
      at = wall->contact;
    }
    // A second response to the same wall hit, now with the plain radius and the step already bent
    // by sweep_walls. A negative answer again means no way along the wall.
    const collision::Outcome<std::int32_t> slid = player_collision::wall_response(r, s, v, at, n);
    if (!slid) return std::unexpected(std::string(slid.error()));
    if (*slid < 0) {
      stop();
      return std::nullopt;
    }
  }
  const float top = x.add((*floor)->height, lift);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // The height and the shadow contact are stored just for a floor that passed every test; the
  // stopping paths above leave both as they were.
  g.set_f32(ef::kGroundY, top);
  enemies::store_shadow_contact(game, k, (*floor)->hit);
  return floor;
}

// Steps 4 to 12 for an enemy that does not take the fast path.
std::expected<std::int32_t, std::string> resolve_step(Game& game, float speed, std::size_t k,
                                                      bool on_static_ground) {
  CollisionWorld& world = game.collision.world;
  const EnemyRecord& e = game.enemies.records[k];
  Exact x;
  const Vec3 c = record::read_vec3(e, ef::kCollPos);
  const float lift = e.f32_at(ef::kLift);
  // Raises the start so that the sweep clears low ground: y 5 with lift 0.5 starts at 5 + (2 -
  // 0.5) = 6.5.
  const Vec3 s{c[0], x.add(c[1], x.sub(kSweepRise, lift)), c[2]};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  Vec3 v = record::read_vec3(e, ef::kStep);

  std::int32_t wall_kind = enemy_wall::kNone;
  std::optional<SweepHit> wall;
  // An enemy that did not move has no wall to meet, yet still needs the floor check, since the
  // object it stands on may be moving.
  if (e.u16_at(ef::kMoved) != 0) {
    const auto swept = sweep_walls(game, k, s, v, wall);
    if (!swept) return swept;
    wall_kind = *swept;
  }
  auto ground = floor_ahead(game, k, speed, s, v, wall_kind, wall);
  if (!ground) return std::unexpected(ground.error());

  EnemyRecord& m = game.enemies.records[k];
  // The trimmed step goes into the record first, because the branches below zero parts of kStep
  // directly and the blocked test reads it back.
  record::write_vec3(m, ef::kStep, v);
  std::optional<Floor> standing;
  if (*ground) {
    const std::uint64_t o = (*ground)->object;
    // Stored as index + 1 so that 0 can mean no ground; collide_world takes the 1 off again.
    m.set_i32(ef::kGround, static_cast<std::int32_t>(o + 1));
    if (m.f32_at(ef::kHeight) <= kSmallHeight && (object_flags(world, o) & kNoWallResponse) != 0) {
      m.set_f32(ef::kStep, 0.0F);
      m.set_f32(ef::kStep + 8, 0.0F);
      wall_kind = enemy_wall::kStopped;
    }
    standing = std::move(*ground);
  } else if (on_static_ground) {
    // Still on static ground with nothing accepted ahead: kGround and the step left by floor_ahead
    // are kept, and only the flags are cleared.
    m.set_u32(ef::kGroundFlags, 0);
  } else {
    // Without static ground to stay on, the enemy gives up its horizontal step and looks for a
    // floor straight below its start point.
    m.set_f32(ef::kStep, 0.0F);
    m.set_f32(ef::kStep + 8, 0.0F);
    auto below = probe_floor(game, k, s);
    if (!below) return std::unexpected(below.error());
    if (*below) {
      const float top = x.add((*below)->height, lift);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      game.enemies.records[k].set_f32(ef::kGroundY, top);
      enemies::store_shadow_contact(game, k, (*below)->hit);
      standing = std::move(*below);
    } else {
      game.enemies.records[k].set_u32(ef::kGroundFlags, 0);
    }
  }
  if (standing) {
    const std::uint32_t flags = object_flags(world, standing->object);
    if (k < game.enemies.ground.size()) {
      EnemyGroundRecord& g = game.enemies.ground[k];
      // Attached is 1 only on an object with the moving bit. The 64-bit object index is split into
      // a low word at offset 8 and a high word at 12.
      g.set_u32(kGroundAttached, (flags & kMovingObject) != 0 ? 1 : 0);
      g.set_u32(kGroundAttached + 4, 0);
      g.set_u32(kGroundObject, static_cast<std::uint32_t>(standing->object));
      g.set_u32(kGroundObject + 4, static_cast<std::uint32_t>(standing->object >> 32));
    }
    game.enemies.records[k].set_u32(ef::kGroundFlags, flags);
  }

  EnemyRecord& f = game.enemies.records[k];
  const float left = x.hypot(f.f32_at(ef::kStep), f.f32_at(ef::kStep + 8));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // Less than 0.01 of horizontal step left counts as blocked, whether a wall, an edge or a step
  // that was zero from the start caused it. Logic 0 has its own handler, which reports no error.
  if (left < kUsedUp) {
    const std::uint16_t logic = f.u16_at(ef::kLogic);
    if (logic == 0) {
      enemy_ai::blocked_logic0(game, k);
    } else if (StepError err = enemy_ai::blocked_handler(game, k, logic, kBlockA, kBlockB)) {
      return std::unexpected(*err);
    }
    enemy_ai::set_block_kind(game.enemies.records[k], 1);
  }
  return wall_kind;
}

}  // namespace

namespace enemies {

// Combines the flags of an object with those of all its ancestors, so a hazard set on a parent
// applies to its parts. The walk follows up to 128 parents and then fails, which also ends a chain
// that loops.
std::expected<std::uint32_t, std::string> chain_flags(const CollisionWorld& world,
                                                      std::uint64_t object) {
  std::uint32_t flags = object_flags(world, object);
  const std::vector<CollisionNode>& nodes = *world.nodes;
  ZEF_ASSERT(object < nodes.size(), "collision object index");
  std::optional<std::uint32_t> parent = nodes[object].parent;
  for (std::size_t links = 0; parent; ++links) {
    if (links == kParentLinks) {
      return std::unexpected(std::string("object parent chain policy exceeded"));
    }
    ZEF_ASSERT(*parent < nodes.size(), "collision parent index");
    flags |= object_flags(world, *parent);
    parent = nodes[*parent].parent;
  }
  return flags;
}

// Shadows are optional here: a slot without one, or a hit that yields no basis, returns quietly
// and the old basis stays. The nine floats fill offsets 12 to 44.
void store_shadow_contact(Game& game, std::size_t slot, const SweepHit& hit) {
  if (slot >= game.enemies.shadows.size()) return;
  EnemyShadowRecord& s = game.enemies.shadows[slot];
  if (s.i32_at(0) == kNoShadow) return;
  const collision::Outcome<Mat3> basis = player_collision::contact_basis(game.collision.world, hit);
  if (!basis) return;
  for (std::size_t i = 0; i < basis->size(); ++i) s.set_f32(kShadowBasis + 4 * i, (*basis)[i]);
}

}  // namespace enemies

namespace enemy_ai {

std::expected<float, std::string> length_sq(const Vec3& v) {
  Exact x;
  const float s = x.add(x.add(x.mul(v[0], v[0]), x.mul(v[1], v[1])), x.mul(v[2], v[2]));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return s;
}

StepError hazard_damage(Game& game, std::size_t slot, std::uint64_t object, float x0, float z0,
                        const Vec3& hit) {
  const std::expected<std::uint32_t, std::string> f =
      enemies::chain_flags(game.collision.world, object);
  if (!f) return f.error();
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  // The zero-level test also protects the subtraction below, which is unsigned and would wrap.
  if (game.enemies.records[slot].i32_at(ef::kType) == kImmuneType ||
      (*f & kHazardGuardMask) == kHazardOff || (*f & kHazardLevel) == 0) {
    return std::nullopt;
  }
  // The level sits in bits 16 to 19, stored one higher than its value: 0x30000 gives 3 - 1 = 2,
  // which means 15 damage of kind 32. Stored values above 5 do no damage.
  const std::uint32_t level = ((*f & kHazardLevel) >> 16) - 1;
  float amount = 0.0F;
  std::uint32_t kind = 0;
  switch (level) {
    case 0:
      amount = 5.0F;
      break;
    case 1:
      amount = 5.0F;
      kind = 16;
      break;
    case 2:
    case 3:
    case 4:
      amount = 15.0F;
      kind = 32;
      break;
    default:
      return std::nullopt;
  }
  Exact x;
  // The knock points from the enemy's x and z towards the contact, is flattened to the horizontal,
  // and is normalised before use.
  Vec3 dir{x.sub(hit[0], x0), 0.0F, x.sub(hit[2], z0)};
  if (x.failed) return errors::numeric_domain();
  const std::expected<float, std::string> len = item_collision::normalize_xz(dir);
  if (!len) return len.error();
  const auto r = enemies::damage_enemy_at(
      game, slot,
      enemies::EnemyHit{
          .amount = amount, .attacker = -1, .flags = kind, .point = hit, .knock = dir, .sound = 1});
  if (!r) return r.error();
  return std::nullopt;
}

std::expected<std::int32_t, std::string> collide_world(Game& game, float speed, std::size_t k) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  Exact x;
  // The most an enemy may drop in one tick: with spf at 1/64 this is -0.25.
  const float fall = x.mul(game.globals.spf, kFallPerSecond);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  EnemyRecord& e = game.enemies.records[k];
  // The block kind is kept while the timer runs, except for type 31, which clears it every tick.
  // This precedes resolve_step, which may set it again.
  if (e.i32_at(ef::kType) == kTagType || e.i32_at(ef::kBlockTimer) < 1) {
    set_block_kind(e, 0);
  }
  const std::int32_t ground = e.i32_at(ef::kGround);
  const bool on_static_ground =
      ground != 0 && (object_flags(game.collision.world, static_cast<std::uint32_t>(ground - 1)) &
                      kMovingObject) == 0;
  std::int32_t wall = enemy_wall::kNone;
  // The fast path: an unmoved enemy on static ground skips the sweeps and goes straight to the
  // settle. A moving object under it, or no ground, forces the full check.
  if (!(on_static_ground && e.u16_at(ef::kMoved) == 0)) {
    const auto r = resolve_step(game, speed, k, on_static_ground);
    if (!r) return r;
    wall = *r;
  }

  // The ground settle; the fall-out kill is silent.
  const EnemyRecord& s = game.enemies.records[k];
  const float d = x.sub(s.f32_at(ef::kGroundY), s.f32_at(ef::kPos + 4));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // A ground more than 5 below the enemy is taken as having left the world. The damage has no
  // attacker, point or knock, and the settle below still runs afterwards.
  if (d < kFallenOut) {
    const auto r = enemies::damage_enemy_at(game, k,
                                            enemies::EnemyHit{.amount = kFallOutDamage,
                                                              .attacker = -1,
                                                              .flags = 0,
                                                              .point = std::nullopt,
                                                              .knock = std::nullopt,
                                                              .sound = 0});
    if (!r) return std::unexpected(r.error());
  }
  EnemyRecord& t = game.enemies.records[k];
  // Both values are negative in a fall, so max picks the smaller drop: fall -0.25 with d -2 gives
  // -0.25. A rise is not limited: d = 1 is taken whole.
  const float l = std::max(fall, d);
  const float y = x.add(t.f32_at(ef::kStep + 4), l);
  const float ground_y = x.add(t.f32_at(ef::kPos + 4), l);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  t.set_f32(ef::kStep + 4, y);
  // kGroundY now holds the height reached this tick, which is above the floor while the enemy is
  // still falling.
  t.set_f32(ef::kGroundY, ground_y);
  return wall;
}

}  // namespace enemy_ai

}  // namespace zef::core
