// A body's step through the collision world.

#include "zef/core/game/collision/player_collision.hpp"

#include <cmath>
#include <string>

#include "exact.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/collision/probes.hpp"

namespace zef::core::player_collision {
namespace {

using collision::kNumericDomain;
using collision::detail::abs;
using collision::detail::Exact;

constexpr std::string_view kWallWithoutContact = "wall result without contact";
constexpr std::string_view kNonFiniteBasis = "non-finite contact basis";

// Normals within about 2.6 degrees of straight up or down are treated as exactly vertical by
// hit_normal.
constexpr float kNormalSnap = 0.999F;
// Used as a band around zero, this leaves out floors and ceilings: a surface counts as a wall if
// its normal is at least about 30 degrees away from vertical.
constexpr float kWallNormalY = 0.866F;
constexpr std::uint32_t kWallSurfaces = 7;
constexpr std::uint32_t kWallNodes = 314;
constexpr std::uint32_t kExcludeNodes = 1;
constexpr float kCheckRadius = 0.95F;
// Shared threshold: below it a displacement counts as standing still, a contact offset as none and
// a height change as no change.
constexpr float kMinLength = 0.001F;
constexpr float kLandingGap = 0.2F;
constexpr float kStepLimit = 3.0F;
constexpr float kOwnStepLimit = 4.0F;
constexpr float kReachExtra = 3.0F;

constexpr std::uint32_t kStopNodes = 0x38;
constexpr std::uint32_t kSlideNode = 0x1000;
constexpr std::uint32_t kKeepNormal = 0x100'0001;
constexpr std::uint32_t kLedgeKinds = 0x0C00'0000;
constexpr std::uint32_t kLedgeBit = 0x2000'0000;
constexpr std::uint32_t kLowStep = 0x8;

bool is_hit(const SweepHit& h) {
  return h.kind != SweepHit::kNoHit;
}

std::uint32_t flags_of(const CollisionWorld& world, std::uint64_t node) {
  ZEF_ASSERT(node < world.node_flags.size(), "node " + std::to_string(node));
  return world.node_flags[node];
}

// The normal of h's triangle, turned into the world for a moving object.
Outcome<Vec3> triangle_normal(const CollisionWorld& world, const SweepHit& h,
                              const CollisionTriangle*& triangle) {
  const std::vector<CollisionTriangle>& triangles = *world.triangles;
  ZEF_ASSERT(h.triangle < triangles.size(), "triangle " + std::to_string(h.triangle));
  triangle = &triangles[h.triangle];
  const std::uint32_t flags = flags_of(world, h.node);
  // The mask holds two bits, and comparing with 1 means that bit 0 is set while bit 24 is clear.
  // An object with both bits set still has its normal turned. contact_basis repeats this test and
  // must stay in step with it.
  if (h.kind != SweepHit::kObject || (flags & kKeepNormal) == 1) {
    return triangle->normal;
  }
  const Mat4& m = h.matrix;
  // Only the 3x3 part of the matrix is passed on, because a translation must not affect a
  // direction.
  return rotate_vector(triangle->normal, {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]});
}

// The stored normal is the snapped one from hit_normal, not the raw triangle normal.
Outcome<WallContact> wall_contact(const CollisionWorld& world, const SweepHit& h) {
  Outcome<Vec3> n = hit_normal(world, h);
  if (!n) return std::unexpected(n.error());
  return WallContact{h.node, h.triangle, h.contact, *n};
}

SweepQuery wall_query(float radius, const Vec3& a, const Vec3& b) {
  return {.radius = radius,
          .start = a,
          .end = b,
          .surface_mask = kWallSurfaces,
          .normal_y_min = -kWallNormalY,
          .normal_y_max = kWallNormalY,
          .node_mask = kWallNodes,
          .node_exclude = kExcludeNodes};
}

// The flags of node i and of its ancestors, ORed.
std::uint32_t chain_flags(const CollisionWorld& world, std::uint64_t i) {
  // The walk ends at a node without a parent, so parent links must not form a loop.
  const std::vector<CollisionNode>& nodes = *world.nodes;
  std::uint32_t chain = 0;
  std::optional<std::uint64_t> at = i;
  while (at) {
    ZEF_ASSERT(*at < nodes.size(), "node " + std::to_string(*at));
    chain |= flags_of(world, *at);
    at = nodes[*at].parent;
  }
  return chain;
}

Outcome<std::int32_t> fail() {
  return std::unexpected(kNumericDomain);
}

// The state one ground-following step carries between its stages.
struct Follow {
  // Most members are references, so changes to d and s reach the caller of collide_walls at once,
  // even on paths that return a blocked code.
  CollisionWorld& world;
  float radius;
  float bottom;
  GroundContact& s;
  const Vec3& p;
  Vec3& d;
  bool ledge;
  float ground_y;  // the first probe's contact y

  // Rests on the ground, or slides onto the contact (ex, ez) and settles.
  Outcome<std::int32_t> finish(float length, float along, float ex, float ez) {
    // Too short an offset, or movement back towards the contact, leaves d alone and keeps the
    // first probe's height. With length 0.5, along = -0.1 gives kSettled and along = -0.4 gives
    // kResting; with length 0.0005 the result is kResting.
    if (length < kMinLength || along < 0.0F) {
      s.rest_y = ground_y;
      return along >= -0.25F && length >= kMinLength ? kSettled : kResting;
    }
    Exact x;
    // Taking the offset off d puts the target straight above or below the contact. Both
    // differences are checked before either is stored, and the ground is then probed again because
    // the target has moved.
    const float dx = x.sub(d[0], ex);
    const float dz = x.sub(d[2], ez);
    if (x.failed) return fail();
    d[0] = dx;
    d[2] = dz;
    return settle_on_ground(radius, bottom, p, ledge, world, d, s);
  }

  // Finishes with the offset of `at` from the contact c; with `may_push`, a
  // target on the contact probes ahead instead.
  Outcome<std::int32_t> finish_from(const Vec3& at, const Vec3& c, bool may_push) {
    Exact x;
    const float ex = x.sub(at[0], c[0]);
    const float ey = x.sub(at[1], c[1]);
    const float ez = x.sub(at[2], c[2]);
    // Positive when d leads away from the contact, negative when it leads back towards it.
    const float along = x.add(x.add(x.mul(d[0], ex), x.mul(d[1], ey)), x.mul(d[2], ez));
    const float length = x.hypot(ex, ez);
    if (x.failed) return fail();
    // With almost no horizontal offset there is no direction to correct in, so the probe ahead
    // supplies one.
    if (may_push && length < kMinLength) return push_out(at);
    return finish(length, along, ex, ez);
  }

  void block() { d = {0.0F, 0.0F, 0.0F}; }

  // The target sits on the contact: probe one radius ahead along d.
  Outcome<std::int32_t> push_out(const Vec3& target) {
    // Normalizes a copy, since d itself is still needed at its full length.
    Vec3 u = d;
    if (Outcome<float> n = collision::normalize_vector(u); !n) return std::unexpected(n.error());
    Exact x;
    const Vec3 q = {x.add(target[0], x.mul(radius, u[0])), x.add(target[1], x.mul(radius, u[1])),
                    x.add(target[2], x.mul(radius, u[2]))};
    if (x.failed) return fail();
    Outcome<SweepResult> probe =
        collision::probe_vertical(world, radius, 0.0F, bottom, q, 1, kExcludeNodes);
    if (!probe) return std::unexpected(probe.error());
    const SweepHit& k = probe->hits[0];
    // On a ledge the probe ahead must find the node the body already stands on; another node or
    // empty space cancels the whole displacement.
    if (ledge && (!is_hit(k) || k.node != s.standing)) {
      block();
      return kBlocked;
    }
    // Nothing lies ahead, so the body is pulled back by one radius along its direction: with
    // radius 0.5, d = (2, 0, 0) becomes (1.5, 0, 0). Passing radius and 0 leads finish past its
    // resting branch, unless the radius is below kMinLength.
    if (!is_hit(k)) {
      const float ex = x.mul(radius, u[0]);
      const float ez = x.mul(radius, u[2]);
      if (x.failed) return fail();
      return finish(radius, 0.0F, ex, ez);
    }
    const float rise = x.sub(k.contact[1], ground_y);
    if (x.failed) return fail();
    // Ground marked as a low step and less than 4 higher or lower is ignored, and the body keeps
    // the height of the first probe.
    if ((flags_of(world, k.node) & kLowStep) != 0 && abs(rise) < kOwnStepLimit) {
      s.rest_y = ground_y;
      return kResting;
    }
    // Passing false stops a second push, so there is at most one probe ahead per step.
    return finish_from(q, k.contact, false);
  }
};

}  // namespace

Outcome<Vec3> add_vectors(const Vec3& a, const Vec3& b) {
  Exact x;
  const Vec3 v = {x.add(a[0], b[0]), x.add(a[1], b[1]), x.add(a[2], b[2])};
  if (x.failed) return std::unexpected(kNumericDomain);
  return v;
}

// Bit 1 drops the offset altogether and wins over bit 2, which adds it without turning it. With
// neither bit set, o is first turned by the columns of m.
std::expected<Vec3, std::string> offset_point(const Vec3& p, const Vec3& o, std::uint32_t flags,
                                              const Mat3& m) {
  if ((flags & 1) != 0) return p;
  Exact x;
  Vec3 r = o;
  if ((flags & 2) == 0) {
    r = {collision::detail::dot_column(x, o, m, 0), collision::detail::dot_column(x, o, m, 1),
         collision::detail::dot_column(x, o, m, 2)};
  }
  const Vec3 out{x.add(r[0], p[0]), x.add(r[1], p[1]), x.add(r[2], p[2])};
  if (x.failed) return std::unexpected(std::string(kNumericDomain));
  return out;
}

Outcome<Vec3> hit_normal(const CollisionWorld& world, const SweepHit& h) {
  const CollisionTriangle* triangle = nullptr;
  Outcome<Vec3> n = triangle_normal(world, h, triangle);
  if (!n) return n;
  // A normal with y = 0.9995 becomes exactly (0, 1, 0), so slight tilts in nearly flat triangles
  // add no sideways part to later dot products.
  if ((*n)[1] > kNormalSnap) return Vec3{0.0F, 1.0F, 0.0F};
  if ((*n)[1] < -kNormalSnap) return Vec3{0.0F, -1.0F, 0.0F};
  return n;
}

// An empty optional means the way is free, while a failed sweep or normal comes back as an error,
// so callers must test both levels.
Outcome<std::optional<WallContact>> sweep_with_normal(CollisionWorld& world, float radius,
                                                      const Vec3& a, const Vec3& b) {
  Outcome<SweepResult> sweep = collision::sweep_static_grid(world, wall_query(radius, a, b));
  if (!sweep) return std::unexpected(sweep.error());
  const SweepHit& h = sweep->hits[0];
  if (!is_hit(h)) return std::nullopt;
  Outcome<WallContact> c = wall_contact(world, h);
  if (!c) return std::unexpected(c.error());
  return *c;
}

// Sweeps from s to s + d and shortens or turns d in place at the first wall. The changed path is
// then swept once more, so that sliding off one wall does not carry the body into another.
Outcome<SweepMoveResult> sweep_move(CollisionWorld& world, float radius, std::int32_t motion_state,
                                    const Vec3& s, Vec3& d) {
  Outcome<Vec3> e = add_vectors(s, d);
  if (!e) return std::unexpected(e.error());
  Outcome<SweepResult> sweep = collision::sweep_static_grid(world, wall_query(radius, s, *e));
  if (!sweep) return std::unexpected(sweep.error());
  const SweepHit& h = sweep->hits[0];
  if (!is_hit(h)) return SweepMoveResult{};
  Outcome<WallContact> first = wall_contact(world, h);
  if (!first) return std::unexpected(first.error());
  const Vec3& n = first->normal;
  const std::uint32_t f = flags_of(world, h.node);
  // These nodes leave d as it is. The outcome matters later: kStopped makes collide_walls run
  // wall_response, while motion state 143 reports kSlid and skips that.
  if ((f & kStopNodes) != 0) {
    return SweepMoveResult{motion_state == 143 ? kSlid : kStopped, *first};
  }
  Exact x;
  if ((f & kSlideNode) != 0) {
    // Removes the part of d along the normal and keeps the rest. For d = (3, 0, 4) and n = (-1, 0,
    // 0), k is -3 and d becomes (0, 0, 4).
    const float k = x.add(x.add(x.mul(d[0], n[0]), x.mul(d[1], n[1])), x.mul(d[2], n[2]));
    const Vec3 slid = {x.add(x.mul(-k, n[0]), d[0]), x.add(x.mul(-k, n[1]), d[1]),
                       x.add(x.mul(-k, n[2]), d[2])};
    if (x.failed) return std::unexpected(kNumericDomain);
    d = slid;
  } else if (Outcome<std::int32_t> w = wall_response(radius, s, d, h.contact, n); !w) {
    return std::unexpected(w.error());
  }
  // d has changed, so the end point must be worked out again for the check sweep.
  Outcome<Vec3> e2 = add_vectors(s, d);
  if (!e2) return std::unexpected(e2.error());
  // The check sweep takes the next stamp and so skips the triangle hit.
  if (h.triangle < world.triangle_stamps.size()) ++world.triangle_stamps[h.triangle];
  // The slightly smaller radius keeps surfaces that the full-size body would only just touch from
  // counting as a second wall.
  const float check_radius = x.mul(radius, kCheckRadius);
  if (x.failed) return std::unexpected(kNumericDomain);
  Outcome<std::optional<WallContact>> second = sweep_with_normal(world, check_radius, s, *e2);
  if (!second) return std::unexpected(second.error());
  // The corrected path is free, so the wall that caused the correction is the contact to report.
  if (!*second) return SweepMoveResult{kSlid, *first};
  const Vec3& q = (*second)->normal;
  const float v = x.add(x.add(x.mul(q[0], n[0]), x.mul(q[1], n[1])), x.mul(q[2], n[2]));
  if (x.failed) return std::unexpected(kNumericDomain);
  // Below 0.5 the two normals are more than 60 degrees apart, as in a corner where sliding along
  // one wall runs into the other, so the body stays put. Two walls at a right angle give 0.
  if (v < 0.5F) d = {0.0F, 0.0F, 0.0F};
  return SweepMoveResult{kSlid, **second};
}

// Works only in xz. Returns 0 if the target is at least one radius from the wall, 1 if d was
// corrected and -1 if a component was cancelled. With radius 1, p at the origin, d = (2, 0, 0), w
// = (2.5, 0, 0) and n = (-1, 0, 0), dist is -0.5 and d.x becomes 1.5, one radius short of the
// wall.
Outcome<std::int32_t> wall_response(float radius, const Vec3& p, Vec3& d, const Vec3& w,
                                    const Vec3& n) {
  Exact x;
  const float cx = x.sub(x.add(d[0], p[0]), w[0]);
  const float cz = x.sub(x.add(d[2], p[2]), w[2]);
  const float dist = x.sub(x.add(x.mul(n[0], cx), x.mul(n[2], cz)), radius);
  if (x.failed) return fail();
  if (dist >= 0.0F) return 0;
  // dist is negative here, so this vector points into the wall and subtracting it moves the target
  // out.
  const float ax = x.mul(dist, n[0]);
  const float az = x.mul(dist, n[2]);
  const float half = x.mul(radius, 0.5F);
  if (x.failed) return fail();
  const float x0 = abs(d[0]);
  const float z0 = abs(d[2]);
  // True when the component itself heads into the wall.
  const bool x_with = (d[0] > 0.0F && ax > 0.0F) || (d[0] < 0.0F && ax < 0.0F);
  const bool z_with = (d[2] > 0.0F && az > 0.0F) || (d[2] < 0.0F && az < 0.0F);
  std::int32_t code = 1;
  // Takes the push a off component v, or cancels v when the push exceeds
  // |v| + r/2; false when an operation fails.
  const auto correct = [&](float& v, float size, float a) {
    const float limit = x.add(size, half);
    if (x.failed) return false;
    if (limit > abs(a)) {
      const float moved = x.sub(v, a);
      if (x.failed) return false;
      v = moved;
    } else {
      v = 0.0F;
      code = -1;
    }
    return true;
  };
  // The smaller component is always corrected, but the larger one only when it heads into the
  // wall, so movement mainly along or away from the wall keeps its speed. On a tie, x counts as
  // the larger.
  if (z0 > x0 || x_with) {
    if (!correct(d[0], x0, ax)) return fail();
    if (z0 > x0 && !z_with) return code;
  }
  if (!correct(d[2], z0, az)) return fail();
  return code;
}

// Probes the ground below p + d, records it in s, then decides whether the body stays airborne,
// rests, is refused a step or follows the ground. The early returns are ordered: ledge and missing
// ground come first, because the height tests after them need a valid contact.
Outcome<std::int32_t> collide_walls(CollisionWorld& world, float radius, float reach,
                                    GroundContact& s, const Vec3& p, Vec3& d,
                                    std::int32_t sweep_outcome,
                                    const std::optional<WallContact>& wall, float fallback_y) {
  Exact x;
  // The probe reaches 3 below the body's own reach, so ground slightly further down is still
  // found.
  const float bottom = -x.add(reach, kReachExtra);
  if (x.failed) return fail();
  Outcome<Vec3> target = add_vectors(p, d);
  if (!target) return std::unexpected(target.error());
  const Vec3& t = *target;
  Outcome<SweepResult> probe =
      collision::probe_vertical(world, radius, 0.0F, bottom, t, 1, kExcludeNodes);
  if (!probe) return std::unexpected(probe.error());
  const SweepHit& g = probe->hits[0];
  const SweepHit& second = probe->hits[1];
  // The second hit is only recorded for the caller and plays no part in the decisions below.
  // special_y has a meaning only when special is set.
  s.special = is_hit(second) ? std::optional<std::uint64_t>(second.node) : std::nullopt;
  s.special_y = second.contact[1];
  // Without a hit, ground_normal keeps its earlier value.
  if (is_hit(g)) {
    Outcome<Vec3> n = hit_normal(world, g);
    if (!n) return std::unexpected(n.error());
    s.ground_normal = *n;
  }
  s.ground_hit = g;
  const float horizontal = x.hypot(d[0], d[2]);
  if (x.failed) return fail();
  const bool still = horizontal < kMinLength;
  const std::uint32_t chain = s.standing ? chain_flags(world, *s.standing) : 0;
  // The flags are ORed up the parent chain, so the kind bit and the ledge bit may come from
  // different nodes.
  const bool ledge = (chain & kLedgeKinds) != 0 && (chain & kLedgeBit) != 0;
  s.ground = is_hit(g) ? std::optional<std::uint64_t>(g.node) : std::nullopt;

  Follow follow{world, radius, bottom, s, p, d, ledge, g.contact[1]};
  if (ledge && (!is_hit(g) || g.node != s.standing)) {
    follow.block();
    return is_hit(g) ? kBlocked : kNoGround;
  }
  // Over empty space a grounded body loses its horizontal movement, while an airborne one keeps
  // it. The standing node is forgotten only if the body is also still.
  if (!is_hit(g)) {
    if (still) s.standing.reset();
    if ((s.flags & kAirborne) == 0) {
      d[0] = 0.0F;
      d[2] = 0.0F;
    }
    s.rest_y = fallback_y;
    return kNoGround;
  }

  const float dy = x.sub(g.contact[1], s.rest_y);
  if (x.failed) return fail();
  if ((s.flags & kAirborne) != 0) {
    const float above = x.sub(s.body_y, g.contact[1]);
    if (x.failed) return fail();
    // A body 0.3 above the ground stays airborne. At 0.1, or below the contact, it lands and goes
    // on through the grounded cases in the same step.
    if (above >= kLandingGap) return kUnsettled;
    s.flags &= ~kAirborne;
  }
  if (still && s.state == 1) {
    // A standing body keeps its old rest height for moderate changes: dy = 1 returns kResting
    // without moving rest_y, unless the ground is a slide node.
    if (abs(dy) > kStepLimit || (flags_of(world, g.node) & kSlideNode) != 0) {
      s.rest_y = g.contact[1];
    }
    return abs(dy) > kMinLength ? kResting : kUnsettled;
  }
  // The node already stood on allows a larger height change: dy = 3.5 is accepted there and
  // refused on any other node.
  const float step = s.standing == g.node ? kOwnStepLimit : kStepLimit;
  if (abs(dy) > step) {
    s.rest_y = s.body_y;
    d[0] = 0.0F;
    d[2] = 0.0F;
    return kUnsettled;
  }
  if (sweep_outcome == kStopped) {
    if (!wall) return std::unexpected(kWallWithoutContact);
    // When the wall and the ground are the same node, the wall correction is skipped and the
    // ground contact alone decides.
    if (wall->node != g.node) {
      Outcome<std::int32_t> w = wall_response(radius, p, d, wall->contact, wall->normal);
      if (!w) return w;
      return settle_on_ground(radius, bottom, p, ledge, world, d, s);
    }
  }
  // The probe ahead is allowed only after a clear sweep, since otherwise it could look past the
  // wall just hit.
  return follow.finish_from(t, g.contact, sweep_outcome == kClear);
}

// Probes again below the final p + d and takes the height found there. s.ground is not touched, so
// it stays as collide_walls set it.
Outcome<std::int32_t> settle_on_ground(float radius, float bottom, const Vec3& p, bool ledge,
                                       CollisionWorld& world, Vec3& d, GroundContact& s) {
  Outcome<Vec3> target = add_vectors(p, d);
  if (!target) return std::unexpected(target.error());
  Outcome<SweepResult> probe =
      collision::probe_vertical(world, radius, 0.0F, bottom, *target, 0, kExcludeNodes);
  if (!probe) return std::unexpected(probe.error());
  const SweepHit& k = probe->hits[0];
  if (!is_hit(k)) {
    if (ledge) {
      d = {0.0F, 0.0F, 0.0F};
      return kBlocked;
    }
    // Off the ground and not on a ledge, only the horizontal movement is dropped; d.y and rest_y
    // stay as they were.
    d[0] = 0.0F;
    d[2] = 0.0F;
    return kUnsettled;
  }
  Outcome<Vec3> n = hit_normal(world, k);
  if (!n) return std::unexpected(n.error());
  s.ground_normal = *n;
  s.ground_hit = k;
  // A ledge holds the body to its standing node, so a hit on another node blocks the move,
  // although the normal and the hit are already recorded.
  if (!ledge || k.node == s.standing) {
    s.rest_y = k.contact[1];
    return kSettled;
  }
  d = {0.0F, 0.0F, 0.0F};
  return kBlocked;
}

// Returns true when the move from a to b is blocked, by a wall or by a negative ground code. The
// displacement is a local copy and is thrown away, but body.contact is updated by the ground
// stage.
std::expected<bool, std::string> trial_move(CollisionWorld& world, TrialBody& body, const Vec3& a,
                                            const Vec3& b) {
  Exact x;
  Vec3 d = {x.sub(b[0], a[0]), x.sub(b[1], a[1]), x.sub(b[2], a[2])};
  if (x.failed) return std::unexpected(std::string(kNumericDomain));
  const auto unsupported = [](std::string_view text) {
    return std::unexpected("unsupported collision path: " + std::string(text));
  };
  Outcome<SweepMoveResult> w = sweep_move(world, body.radius, body.motion_state, a, d);
  if (!w) return unsupported(w.error());
  if (w->outcome != kClear) return true;
  Outcome<std::int32_t> g = collide_walls(world, body.radius, body.reach, body.contact, a, d,
                                          kClear, w->hit, body.fallback_y);
  if (!g) return unsupported(g.error());
  return *g < 0;
}

Outcome<Mat3> contact_basis(const CollisionWorld& world, const SweepHit& h) {
  const CollisionTriangle* triangle = nullptr;
  Outcome<Vec3> n = triangle_normal(world, h, triangle);
  if (!n) return std::unexpected(n.error());
  const bool turned = h.kind == SweepHit::kObject && (flags_of(world, h.node) & kKeepNormal) != 1;
  // Uses the raw normal, not the snapped one, so the basis follows the triangle's real tilt.
  Outcome<collision::PlaneBasis> basis = collision::plane_basis(triangle->normal_scale, *n);
  if (!basis) return std::unexpected(basis.error());
  std::array<Vec3, 3> rows{};
  for (std::size_t i = 0; i < 3; ++i) rows[i] = {(*basis)[i][0], (*basis)[i][1], (*basis)[i][2]};
  // normal_scale belongs to the triangle's own normal. Once the normal has been turned, the scale
  // may no longer fit, so the two rows built with it are brought back to unit length.
  if (turned) {
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
      if (Outcome<float> len = collision::normalize_vector(rows[i]); !len) {
        return std::unexpected(len.error());
      }
    }
  }
  Mat3 out{};
  for (std::size_t i = 0; i < 9; ++i) {
    // Flattens row by row: i = 5 reads rows[1][2].
    out[i] = rows[i / 3][i % 3];
    if (!std::isfinite(out[i])) return std::unexpected(kNonFiniteBasis);
  }
  return out;
}

}  // namespace zef::core::player_collision
