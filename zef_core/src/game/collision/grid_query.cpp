// The static grid query: one node's triangles against one sweep.

#include <optional>

#include "kernels_exact.hpp"
#include "zef/core/game/collision/sweep.hpp"

namespace zef::core::collision {
namespace {

constexpr float kSegmentCrossing = 0.01F;  // shorter plane moves use the start point
constexpr float kSphereCrossing = 0.001F;
// Scales a squared edge distance when edges are scored: 0.04 becomes 400.
constexpr float kEdgeScore = 10000.0F;
constexpr float kGlancing = 0.25F;  // |n·dir| below this favours the triangle
constexpr float kGlancingFactor = std::bit_cast<float>(0x3F73'3333U);  // 0.95

// What one triangle yields: a plane point and its value (0 inside the
// triangle, else a squared edge distance).
struct Candidate {
  Vec3 point{};
  float value = 0.0F;
};

using Examined = Outcome<std::optional<Candidate>>;

// In the triangle's plane frame the first corner is the origin and height is y, so the four stored
// numbers are the x and z of the other two corners.
std::array<Vec3, 3> vertices(const CollisionTriangle& t) {
  return {Vec3{0.0F, 0.0F, 0.0F}, Vec3{t.corners[0], 0.0F, t.corners[1]},
          Vec3{t.corners[2], 0.0F, t.corners[3]}};
}

// The nearest edge of those selected, within r2.
Examined nearest_edge(const CollisionTriangle& t, const Vec3& ps, const Vec3& pe,
                      std::array<bool, 3> selected, bool flat, float r2) {
  const std::array<Vec3, 3> v = vertices(t);
  std::optional<DistancePoint> best;
  // Edge j runs from corner j to the next one, and the modulo closes the last edge back to corner
  // 0.
  for (std::size_t j = 0; j < kEdgeCount; ++j) {
    if (!selected[j]) continue;
    Vec3 from = v[j];
    Outcome<DistancePoint> d = sweep_edge_distance(ps, pe, from, v[(j + 1) % kEdgeCount], flat);
    if (!d) return std::unexpected(d.error());
    // The strict comparison lets the lower edge index win a tie.
    if (!best || d->distance < best->distance) best = *d;
  }
  // Reached only if no edge was selected. The callers pass either all three edges or those the
  // crossing point lies outside of, and in the second case at least one is set.
  if (!best) return std::unexpected("edge distance without point");
  // Both sides are squares: a radius of 2 allows values up to and including 4.
  if (best->distance > r2) return std::optional<Candidate>();
  return std::optional<Candidate>(Candidate{best->point, best->distance});
}

// A sweep that stays above the plane within the radius, or lies in it.
Examined band_decision(const CollisionTriangle& t, const Vec3& ps, const Vec3& pe, float r2) {
  const bool same_height = ps[1] == pe[1];
  bool ps_out = false;
  bool pe_out = false;
  std::optional<bool> start_inside;  // decided: the start (true) or the end (false)
  bool to_edges = false;
  detail::Exact x;
  // A positive edge value means outside, and the two out flags accumulate over the edges. At equal
  // heights the start is taken if it is inside, else the end if that is inside, else the edges are
  // measured. At different heights only the end counts, and one edge that it lies outside of is
  // enough to go to the edges.
  for (std::size_t e = 0; e < kEdgeCount && !to_edges && !start_inside; ++e) {
    ps_out = ps_out || detail::edge_value(x, t.corners, ps[0], ps[2], e) > 0.0F;
    if (x.failed) return std::unexpected(kNumericDomain);
    if (same_height) {
      if (ps_out && pe_out) to_edges = true;
      if (e == kEdgeCount - 1 && !ps_out) start_inside = true;
      if (to_edges || start_inside) break;
    }
    pe_out = pe_out || detail::edge_value(x, t.corners, pe[0], pe[2], e) > 0.0F;
    if (x.failed) return std::unexpected(kNumericDomain);
    if (same_height ? (ps_out && pe_out) : pe_out) to_edges = true;
  }
  if (to_edges) return nearest_edge(t, ps, pe, {true, true, true}, false, r2);
  const Vec3& p = start_inside.value_or(false) ? ps : pe;
  // The chosen end is dropped onto the plane by setting y to 0, and the value 0 marks a point
  // inside the triangle.
  return std::optional<Candidate>(Candidate{{p[0], 0.0F, p[2]}, 0.0F});
}

// Expects what query_static_triangles has already ensured: the start is not behind the plane and
// the end is no higher than the start. Either the sweep stays above the plane and band_decision
// settles it, or it reaches the plane and the crossing point is tested against the triangle.
Examined sphere_triangle(const CollisionTriangle& t, const Vec3& ps, const Vec3& pe, float r) {
  detail::Exact x;
  const float r2 = x.mul(r, r);
  if (x.failed) return std::unexpected(kNumericDomain);
  const float ys = ps[1];
  const float ye = pe[1];
  if (ye > 0.0F) {
    // With a radius of 2, heights 5 and 3 stay clear of the plane, while 5 and 1 bring the sphere
    // into contact with it.
    if (ys > r && ye > r) return std::optional<Candidate>();
    return band_decision(t, ps, pe, r2);
  }
  const float du = x.sub(pe[0], ps[0]);
  const float dw = x.sub(pe[2], ps[2]);
  const float length = x.hypot(du, dw);
  if (x.failed) return std::unexpected(kNumericDomain);
  float uc = ps[0];
  float wc = ps[2];
  // For a shorter sideways move the start's own position serves as the crossing point.
  if (length > kSphereCrossing) {
    const float sum = x.add(detail::abs(ys), detail::abs(ye));
    if (x.failed) return std::unexpected(kNumericDomain);
    // Both heights are 0, so the sweep lies in the plane: it has no single crossing, and the
    // division below would be by 0.
    if (sum == 0.0F) return band_decision(t, ps, pe, r2);
    // The share of the move made before the plane is reached: heights 3 and -1 give 3 / 4, so with
    // du = 8 the crossing is 6 from the start.
    const float k = x.div(detail::abs(ys), sum);
    uc = x.add(x.mul(du, k), ps[0]);
    wc = x.add(x.mul(dw, k), ps[2]);
  }
  std::array<bool, 3> outside{};
  for (std::size_t e = 0; e < kEdgeCount; ++e) {
    outside[e] = detail::edge_value(x, t.corners, uc, wc, e) > 0.0F;
  }
  if (x.failed) return std::unexpected(kNumericDomain);
  if (!outside[0] && !outside[1] && !outside[2]) {
    return std::optional<Candidate>(Candidate{{uc, 0.0F, wc}, 0.0F});
  }
  // Only the edges that the crossing point lies outside of are measured.
  return nearest_edge(t, ps, pe, outside, true, r2);
}

// The crossing point of a segment that reaches the plane, when it lies in the
// triangle.
Outcome<std::optional<Vec3>> segment_crossing(const CollisionTriangle& t, const Vec3& ps,
                                              const Vec3& pe) {
  detail::Exact x;
  const float du = x.sub(pe[0], ps[0]);
  const float dw = x.sub(pe[2], ps[2]);
  const float length = x.hypot(du, dw);
  float uc = ps[0];
  float wc = ps[2];
  if (length > kSegmentCrossing) {
    const float a = detail::abs(ps[1]);
    const float sum = x.add(detail::abs(pe[1]), a);
    // A sum of 0 means both ends lie in the plane; the share is then 0, which keeps the start
    // point.
    const float k = sum != 0.0F ? x.div(a, sum) : 0.0F;
    uc = x.add(ps[0], x.mul(k, du));
    wc = x.add(ps[2], x.mul(k, dw));
  }
  if (x.failed) return std::unexpected(kNumericDomain);
  for (std::size_t e = 0; e < kEdgeCount; ++e) {
    // A point exactly on an edge has the value 0 and counts as inside.
    const bool out = detail::edge_value(x, t.corners, uc, wc, e) > 0.0F;
    if (x.failed) return std::unexpected(kNumericDomain);
    if (out) return std::optional<Vec3>();
  }
  return std::optional<Vec3>(Vec3{uc, 0.0F, wc});
}

}  // namespace

// Returns the triangle with the lowest score for a sphere sweep, or the first one crossed for a
// segment. Coordinates must be in the frame of the triangles, and lo and hi in the units of their
// y_min and y_max. The triangle stamps in the world are changed as it runs.
Outcome<StaticQueryHit> query_static_triangles(CollisionWorld& world, const SweepState& state,
                                               std::int32_t first_triangle,
                                               std::span<const std::uint16_t> offsets,
                                               std::int32_t lo, std::int32_t hi, bool unfiltered) {
  StaticQueryHit result;
  if (offsets.empty()) return result;
  const SweepQuery& q = state.query;
  const bool segment = (q.surface_mask & surface_mask::kSegment) != 0;
  const std::vector<CollisionTriangle>& triangles = *world.triangles;
  std::vector<std::uint8_t>& stamps = world.triangle_stamps;
  float best = detail::kFarDistance;

  for (const std::uint16_t k : offsets) {
    // A negative sum turns into a very large unsigned index, so the one bounds check below catches
    // both ends.
    const auto i = static_cast<std::uint32_t>(wrapping_add(first_triangle, k));
    if (i >= stamps.size()) return std::unexpected("triangle index");
    if (stamps[i] == state.stamp) continue;
    // Stamped before the filters, so a triangle they reject is not looked at again in the same
    // sweep either.
    stamps[i] = state.stamp;
    ZEF_ASSERT(i < triangles.size(), "triangle stamps beyond the triangles");
    const CollisionTriangle& t = triangles[i];
    const Vec3& n = t.normal;
    if (!unfiltered) {
      if (q.normal_y_min > n[1] || n[1] > q.normal_y_max) continue;
      if (lo > t.y_max || hi < t.y_min) continue;
    }

    detail::Exact x;
    const Vec3 ps =
        detail::to_plane_frame(x, detail::vec_sub(x, q.start, t.origin), t.normal_scale, n);
    if (x.failed) return std::unexpected(kNumericDomain);
    // Triangles are one-sided: a start behind the plane cannot hit. The end point is converted
    // only after this test.
    if (ps[1] < 0.0F) continue;
    const Vec3 pe =
        detail::to_plane_frame(x, detail::vec_sub(x, q.end, t.origin), t.normal_scale, n);
    if (x.failed) return std::unexpected(kNumericDomain);
    // The sweep moves away from the plane, so it cannot run into it.
    if (pe[1] > ps[1]) continue;

    if (segment) {
      if (ps[1] > 0.0F && pe[1] > 0.0F) continue;
      Outcome<std::optional<Vec3>> crossing = segment_crossing(t, ps, pe);
      if (!crossing) return std::unexpected(crossing.error());
      if (!*crossing) continue;
      const Vec3 contact = detail::plane_point_to_world(x, t, **crossing);
      if (x.failed) return std::unexpected(kNumericDomain);
      // Ends the search at once: for a segment the order of offsets decides which triangle is
      // reported, not the distance.
      return StaticQueryHit{0.0F, true, i, contact};
    }

    Examined found = sphere_triangle(t, ps, pe, q.radius);
    if (!found) return std::unexpected(found.error());
    if (!*found) continue;
    const Candidate& cand = **found;
    const Vec3 c = detail::plane_point_to_world(x, t, cand.point);
    float score;
    // With this flag a contact on an edge is scored by its distance from that edge. Otherwise the
    // score is the squared distance from the sweep's start: an offset of (3, 0, 4) scores 25.
    if ((q.surface_mask & surface_mask::kScoreEdges) != 0 && cand.value != 0.0F) {
      score = x.mul(cand.value, kEdgeScore);
    } else {
      const Vec3 d = {x.sub(c[0], q.start[0]), x.sub(c[1], q.start[1]), x.sub(c[2], q.start[2])};
      score = x.add(x.add(x.mul(d[0], d[0]), x.mul(d[1], d[1])), x.mul(d[2], d[2]));
    }
    const Vec3& dir = state.dir;
    const float g = x.add(x.add(x.mul(n[0], dir[0]), x.mul(n[1], dir[1])), x.mul(n[2], dir[2]));
    if (x.failed) return std::unexpected(kNumericDomain);
    // A triangle nearly parallel to the sweep gets a 5 percent lower score, so 100 becomes about
    // 95 and beats a 96.
    if (detail::abs(g) < kGlancing) score = x.mul(score, kGlancingFactor);
    if (x.failed) return std::unexpected(kNumericDomain);
    // The strict comparison keeps the earlier triangle on a tie.
    if (score < best) {
      best = score;
      result = StaticQueryHit{score, true, i, c};
    }
  }
  return result;
}

}  // namespace zef::core::collision
