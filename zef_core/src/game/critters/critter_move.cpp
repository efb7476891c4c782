// The order of a critter's step, its world stage and the routines the
// contact stages share.

#include "zef/core/game/critters/critter_move.hpp"
#include "zef/core/game/effects/item_damage.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../collision/exact.hpp"
#include "move_common.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/critters/critter_hits.hpp"
#include "zef/core/game/enemies/world_collision.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::critter_move {

namespace {

using collision::detail::Exact;
using detail::collision_error;
namespace cf = critter_field;
namespace tf = critter_type_field;

// Multiplied by the frame time this is the largest fall in one step: at 1/30 second about -0.533.
constexpr float kFallPerSecond = -16.0F;
constexpr float kSlopeLimit = bits_float(0x3F5D'B22DU);  // 0.866
constexpr std::uint32_t kWallSurfaces = 7;
constexpr std::uint32_t kWallNodes = 314;
constexpr std::uint32_t kCritterNodes = 2;  // node flag a critter's own sweeps pass over
constexpr std::uint32_t kNoWallResponse = 0x38;
constexpr std::uint32_t kMovingObject = 0x1000;
constexpr std::uint32_t kHazardLevel = 0xF'0000;
constexpr std::uint32_t kHazardGuardMask = 0x0A00'0000;
constexpr std::uint32_t kHazardOff = 0x0200'0000;
constexpr float kProbeRadius = 1.0F;
constexpr float kProbeBelow = 3.0F;  // below the body's bottom
constexpr float kSteepShare = 0.1F;  // of the move: a rise above it needs floor at the target
constexpr std::uint16_t kSphereNode = 0x8;  // NODE flag
constexpr std::size_t kNodeFlagsEnd = 18;
constexpr std::size_t kNodeRadiusEnd = 48;

// a + sign·b, x, then y, then z; the sign only flips b's.
std::expected<Vec3, std::string> add_signed(const Vec3& a, const Vec3& b, float sign) {
  Exact x;
  // The sum stops at the first component that fails, so no partly filled vector reaches the
  // caller.
  Vec3 r{};
  for (std::size_t i = 0; i < 3; ++i) {
    r[i] = x.add(a[i], sign < 0.0F ? -b[i] : b[i]);
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  return r;
}

std::uint32_t object_flags(const CollisionWorld& world, std::uint64_t object) {
  ZEF_ASSERT(object < world.node_flags.size(), "collision object " + std::to_string(object));
  return world.node_flags[object];
}

// The floor below `at` from the body's top down to 3 below its bottom.
std::expected<std::optional<SweepHit>, std::string> probe_floor(Game& game, float height,
                                                                float bottom, const Vec3& at) {
  // Only the first hit of the probe is used, and an empty answer means that there is no floor in
  // reach.
  const collision::Outcome<SweepResult> p = collision::probe_vertical(
      game.collision.world, kProbeRadius, height, bottom, at, 0, kCritterNodes);
  if (!p) return std::unexpected(collision_error(p.error()));
  if (p->hits[0].kind == SweepHit::kNoHit) return std::nullopt;
  return p->hits[0];
}

// The first hit of the body sphere, or of the collision spheres, along d,
// with the wall origin.
struct WallHit {
  // The origin is the centre of the sphere that hit, which the wall response needs in place of the
  // body's centre.
  SweepHit hit;
  Vec3 origin{};
};

std::expected<std::optional<WallHit>, std::string> sweep_body(Game& game, std::size_t slot,
                                                              float radius, const Vec3& centre,
                                                              const Vec3& d) {
  // Without the kSpheres flag the body is one sphere with the type's radius.
  if ((critters::read_type_u32(game, slot, tf::kFlags) & detail::kSpheres) == 0) {
    const std::expected<Vec3, std::string> t = vec_add(centre, d);
    if (!t) return std::unexpected(t.error());
    const std::expected<SweepHit, std::string> hit = sweep_world(game, radius, centre, *t);
    if (!hit) return std::unexpected(hit.error());
    if (hit->kind == SweepHit::kNoHit) return std::nullopt;
    return WallHit{.hit = *hit, .origin = centre};
  }
  for (const CollisionSphere& s : collision_spheres(game, slot)) {
    const std::expected<Vec3, std::string> e = vec_add(s.centre, d);
    if (!e) return std::unexpected(e.error());
    const std::expected<SweepHit, std::string> hit = sweep_world(game, s.radius, s.centre, *e);
    if (!hit) return std::unexpected(hit.error());
    // The first sphere in list order that hits anything decides, even if a later sphere would meet
    // a wall sooner.
    if (hit->kind != SweepHit::kNoHit) return WallHit{.hit = *hit, .origin = s.centre};
  }
  return std::nullopt;
}

// The world stage: walls, hazards and floor following.
StepError world_stage(Game& game, std::size_t slot, Vec3& d, float drop) {
  const float radius = critters::read_type_f32(game, slot, tf::kRadius);
  const float height = critters::read_type_f32(game, slot, detail::kHalfHeight);
  // Read once, before any hazard can deal damage, so every probe below starts from the same
  // centre.
  const Vec3 ctr = record::read_vec3(critters::live_record(game, slot), cf::kCentre);
  std::uint32_t flags = 0;

  const std::expected<std::optional<WallHit>, std::string> wall =
      sweep_body(game, slot, radius, ctr, d);
  if (!wall) return wall.error();
  if (*wall) {
    const SweepHit& hit = (*wall)->hit;
    // The hazard is applied before the response test, so an object that does not stop the critter
    // can still hurt it.
    if (StepError e = surface_hazard(game, slot, hit.node, ctr[0], ctr[2], hit.contact)) return e;
    if ((object_flags(game.collision.world, hit.node) & kNoWallResponse) == 0) {
      const collision::Outcome<Vec3> n = player_collision::hit_normal(game.collision.world, hit);
      if (!n) return collision_error(n.error());
      const collision::Outcome<std::int32_t> code =
          player_collision::wall_response(radius, (*wall)->origin, d, hit.contact, *n);
      if (!code) return collision_error(code.error());
      // A negative code cancels the horizontal move but leaves d[1], and kWallStop records it for
      // the move flags.
      if (*code < 0) {
        d[0] = 0.0F;
        d[2] = 0.0F;
        flags = kWallStop;
      }
    }
  }

  Vec3 n = d;
  const collision::Outcome<float> length = collision::normalize_vector(n);
  if (!length) return collision_error(length.error());
  const float l = *length;
  Exact x;
  // The first floor probe looks ahead of the body, a radius beyond the end of the move. With
  // radius 2 and a move of length 0.5, it lies 2.5 from the centre along the direction of the
  // move.
  const float s = x.add(radius, l);
  const Vec3 p{x.add(x.mul(n[0], s), ctr[0]), x.add(x.mul(n[1], s), ctr[1]),
               x.add(x.mul(n[2], s), ctr[2])};
  if (x.failed) return errors::numeric_domain();
  const float bottom = x.add(-height, -kProbeBelow);
  if (x.failed) return errors::numeric_domain();

  const std::expected<std::optional<SweepHit>, std::string> first =
      probe_floor(game, height, bottom, p);
  if (!first) return first.error();
  CritterInstance& critter = critters::get_live_critter(game, slot);
  // With no floor ahead, the critter stays where it is horizontally. The return comes before the
  // vertical part, so no fall is added to d[1] and the ground fields keep their values.
  if (!*first) {
    d[0] = 0.0F;
    d[2] = 0.0F;
    critter.record.set_u32(cf::kMoveFlags, flags | kNoFloor);
    return std::nullopt;
  }
  const Vec3 f1 = (*first)->contact;
  if (StepError e = surface_hazard(game, slot, (*first)->node, ctr[0], ctr[2], f1)) return e;

  const float pos_y = critters::live_record(game, slot).f32_at(cf::kPosition + 4);
  const float feet = x.sub(pos_y, critters::read_type_f32(game, slot, tf::kFootOffset));
  if (x.failed) return errors::numeric_domain();
  // Height of the floor ahead relative to the feet: positive means a step up, negative a step
  // down.
  const float rise = x.sub(f1[1], feet);
  if (x.failed) return errors::numeric_domain();
  const float lim = x.add(s, s);
  if (x.failed) return errors::numeric_domain();

  std::optional<SweepHit> floor;
  // A step up or down of more than twice the probe distance is refused. In the example above the
  // limit is 5.
  if (lim >= collision::detail::abs(rise)) {
    const float steep = x.mul(l, kSteepShare);
    if (x.failed) return errors::numeric_domain();
    // A rise above a tenth of the move's length needs a second probe at the place where the move
    // ends, and that floor is then used. For a move of 0.5 the threshold is 0.05. If the second
    // probe finds nothing, the move is refused.
    if (l > 0.0F && rise > steep) {
      const std::expected<Vec3, std::string> q = vec_add(ctr, d);
      if (!q) return q.error();
      const std::expected<std::optional<SweepHit>, std::string> second =
          probe_floor(game, height, bottom, *q);
      if (!second) return second.error();
      floor = *second;
    } else {
      floor = *first;
    }
  }
  // Stored before the fallback probe, which may fill in the floor under the critter. That floor
  // sets the height, but it must not make a refused move count as accepted.
  const bool accepted = floor.has_value();
  if (!accepted) {
    const std::expected<std::optional<SweepHit>, std::string> under =
        probe_floor(game, height, bottom, ctr);
    if (!under) return under.error();
    floor = *under;
  }
  // With no floor under the centre either, the feet count as the floor, so dy is 0 and the critter
  // does not fall.
  const float floor_y = floor ? floor->contact[1] : feet;
  const float dy = x.sub(floor_y, feet);
  if (x.failed) return errors::numeric_domain();
  // Rises apply in full while falls are limited by drop. With a drop of -0.533, a floor 2 below
  // gives -0.533, one 0.3 below gives -0.3 and one 0.2 above gives 0.2.
  const float new_y = x.add(d[1], std::max(drop, dy));
  if (x.failed) return errors::numeric_domain();
  d[1] = new_y;
  if (!accepted) {
    d[0] = 0.0F;
    d[2] = 0.0F;
    flags |= kNoFloor;
  }
  CritterInstance& c = critters::get_live_critter(game, slot);
  // The flags are replaced, not added to, so nothing is left from the previous step.
  c.record.set_u32(cf::kMoveFlags, flags);
  if (floor) {
    const CollisionWorld& world = game.collision.world;
    // Marks the critter as attached when the floor belongs to a moving object. An index outside
    // the flag table counts as not moving.
    c.ground_attached = floor->node < world.node_flags.size() &&
                                (world.node_flags[floor->node] & kMovingObject) != 0
                            ? 1
                            : 0;
    c.ground_object = floor->node;
  }
  return std::nullopt;
}

}  // namespace

// The usual hooks for move_critter, where damage to items goes to the effects code. A caller can
// pass its own MoveOps to replace that.
const MoveOps& default_move_ops() {
  static const MoveOps ops{.damage_item = effects::damage_item};
  return ops;
}

// Takes the wanted move in d and leaves in it the move after contacts, passing it through the
// world, items, players, enemies and critters in that order. The world stage comes first, so the
// later ones receive a move already fitted to walls and floor. The answer is true when the player
// stage reports a count above zero, and an error skips the remaining stages.
std::expected<bool, std::string> move_critter(Game& game, std::size_t slot, Vec3& d,
                                              const MoveOps& ops) {
  const ps2fpu::Result drop = ps2fpu::mul(game.globals.spf, kFallPerSecond);
  if (!drop) return std::unexpected(errors::numeric_domain());
  if (StepError e = world_stage(game, slot, d, *drop)) return std::unexpected(std::move(*e));
  if (StepError e = touch_items(game, slot, d, ops)) return std::unexpected(std::move(*e));
  const std::expected<std::int32_t, std::string> pushed = touch_players(game, slot, d);
  if (!pushed) return std::unexpected(pushed.error());
  if (StepError e = touch_enemies(game, slot, d)) return std::unexpected(std::move(*e));
  if (StepError e = touch_critters(game, slot, d)) return std::unexpected(std::move(*e));
  return *pushed > 0;
}

std::vector<CollisionSphere> collision_spheres(const Game& game, std::size_t slot) {
  const CritterInstance& critter = critters::get_live_critter(game, slot);
  const CritterRecord& rec = critter.record;
  // The type's nodes lie in one run in the set's node table, so node k of the critter uses record
  // first + k: with first 12, node 3 reads record 15.
  const std::int64_t first = critters::type_record(game, slot).i16_at(tf::kFirstNode);
  const std::vector<ByteRecord>& nodes = critters::set_of(game, slot).nodes;
  std::vector<CollisionSphere> spheres;
  for (std::size_t k = 0; k < critter.node_list.size(); ++k) {
    // Slots without a node are skipped, as are nodes whose damage has reached their health, so a
    // destroyed part no longer collides.
    if (critter.node_list[k].has_node == 0) continue;
    const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * k;
    // Unordered values count as intact.
    if (rec.f32_at(block + cf::kBlockDamage) >= rec.f32_at(block + cf::kBlockHealth)) continue;
    const std::int64_t index = first + static_cast<std::int64_t>(k);
    ZEF_ASSERT(index >= 0 && static_cast<std::uint64_t>(index) < nodes.size(),
               "critter NODE record " + std::to_string(index));
    const ByteRecord& node = nodes[static_cast<std::size_t>(index)];
    ZEF_ASSERT(node.size() >= kNodeFlagsEnd, "critter NODE record size");
    if ((node.u16_at(tf::kNodeFlags) & kSphereNode) == 0) continue;
    // The larger size is required only here, since a node without the sphere flag never has its
    // radius read.
    ZEF_ASSERT(node.size() >= kNodeRadiusEnd, "critter NODE record size");
    // The stored node is the critter's own index k, not the index in the set's table.
    spheres.push_back({.node = k,
                       .centre = record::read_vec3(rec, block + cf::kBlockCentre),
                       .radius = node.f32_at(tf::kNodeRadius)});
  }
  return spheres;
}

std::expected<SweepHit, std::string> sweep_world(Game& game, float radius, const Vec3& a,
                                                 const Vec3& b) {
  // The limits on the normal keep surfaces tilted at least about 30 degrees from level. Flatter
  // ones, with a normal y beyond 0.866 either way, are left to the floor probes.
  const SweepQuery q{
      .radius = radius,
      .start = a,
      .end = b,
      .surface_mask = kWallSurfaces,
      .normal_y_min = -kSlopeLimit,
      .normal_y_max = kSlopeLimit,
      .node_mask = kWallNodes,
      .node_exclude = kCritterNodes,
  };
  const collision::Outcome<SweepResult> r = collision::sweep_static_grid(game.collision.world, q);
  if (!r) return std::unexpected(collision_error(r.error()));
  const SweepHit& hit = r->hits[0];
  // Every sweep overwrites this shared record, misses included. After a sweep of several spheres
  // it describes the last one swept.
  game.enemies.last_enemy_hit = {.hit = hit.kind != SweepHit::kNoHit ? 1 : 0, .object = hit.node};
  return hit;
}

StepError surface_hazard(Game& game, std::size_t slot, std::uint64_t object, float x0, float z0,
                         const Vec3& hit) {
  const std::expected<std::uint32_t, std::string> chain =
      enemies::chain_flags(game.collision.world, object);
  if (!chain) return chain.error();
  const std::uint32_t flags = *chain;
  // A hazard is off when, of the two guard bits, only 0x0200'0000 is set. With both set, or
  // neither, it still deals damage.
  if ((flags & kHazardLevel) == 0 || (flags & kHazardGuardMask) == kHazardOff) return std::nullopt;
  Exact x;
  // Points level from the contact towards the given position, so the hit's direction leads away
  // from the surface.
  Vec3 v{x.sub(x0, hit[0]), 0.0F, x.sub(z0, hit[2])};
  if (x.failed) return errors::numeric_domain();
  const std::expected<float, std::string> len = item_collision::normalize_xz(v);
  if (!len) return len.error();
  float amount = 0.0F;
  std::uint32_t kind = 0;
  // The level is the four bits above bit 15: flags of 0x2'0000 give level 2, with damage 5 and
  // kind 16. Levels above 5 deal no damage.
  switch ((flags & kHazardLevel) >> 16) {
    case 1:
      amount = 5.0F;
      break;
    case 2:
      amount = 5.0F;
      kind = 16;
      break;
    case 3:
    case 4:
    case 5:
      amount = 15.0F;
      kind = 32;
      break;
    default:
      return std::nullopt;
  }
  const std::expected<std::int32_t, std::string> r =
      critter_hits::damage_critter(game, amount, slot, -1, kind, hit, v, detail::kPhysicalHit);
  if (!r) return r.error();
  return std::nullopt;
}

std::expected<Vec3, std::string> vec_add(const Vec3& a, const Vec3& b) {
  return add_signed(a, b, 1.0F);
}

std::expected<Vec3, std::string> vec_sub(const Vec3& a, const Vec3& b) {
  return add_signed(a, b, -1.0F);
}

}  // namespace zef::core::critter_move
