// The dynamic object grid's rebuild and the sweep's dynamic pass.

#include "zef/core/game/collision/dyn_grid.hpp"

#include <string>

#include "frames_exact.hpp"
#include "kernels_exact.hpp"
#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/collision/transforms.hpp"

namespace zef::core::collision {
namespace {

constexpr std::uint32_t kDynWalkLimit = 65536;  // cells one dynamic walk may visit
// The last mark before the counter returns to 1. Mark 0 is left out because the rebuild writes it
// to mean "not tested yet".
constexpr std::uint32_t kLastDynStamp = 64000;
constexpr std::uint32_t kNeverTested = 0x1000'0000;
// The comparison with 1 needs bit 0 set and bit 24 clear: 0x1 passes, while 0x1000001 and 0 do
// not.
constexpr std::uint32_t kTranslationOnlyMask = 0x100'0001;  // equal to 1: moves without turning
// Triangle heights are compared as integers in 1/64 units, so a height of 1.5 becomes 96.
constexpr float kHeightUnits = 64.0F;

Vec3 translation(const Mat4& m) {
  return {m[12], m[13], m[14]};
}

bool translation_only(std::uint32_t flags) {
  return (flags & kTranslationOnlyMask) == 1;
}

// The matrix of object N for the dynamic pass and whether it came from
// `node_world_matrices`.
struct ObjectMatrix {
  Mat4 matrix{};
  bool stored = false;
};

// Prefers the matrix saved by the grid rebuild, and computes it from the node chain when the flag
// is clear or the slot is empty. The caller needs to know which one it got, since a saved matrix
// is replaced before the hit is reported.
Outcome<ObjectMatrix> object_matrix(const CollisionWorld& world, std::size_t node,
                                    std::uint32_t flags) {
  if ((flags & node_flag::kWorldMatrix) != 0) {
    if (const std::optional<Mat4>& m = world.node_world_matrices.get(node)) {
      return ObjectMatrix{*m, true};
    }
  }
  Outcome<Mat4> m = node_world_matrix(world, node);
  if (!m) return std::unexpected(m.error());
  return ObjectMatrix{*m, false};
}

// Tests object `object` of `object_nodes` against the sweep.
Outcome<void> test_object(CollisionWorld& world, const SweepState& state, std::size_t object,
                          std::vector<std::uint16_t>& offsets, std::array<SweepHit, 2>& slots) {
  const std::size_t node = world.object_nodes[object];
  const std::vector<CollisionNode>& nodes = *world.nodes;
  ZEF_ASSERT(node < nodes.size() && node < world.node_flags.size() &&
                 node < world.node_flag_bytes.size(),
             "object node " + std::to_string(node) + " of " + std::to_string(nodes.size()));
  const CollisionNode& n = nodes[node];
  const SweepQuery& q = state.query;
  const std::uint32_t flags = world.node_flags[node];
  std::uint8_t fb = world.node_flag_bytes[node];
  // The parent's flag byte is merged in, so a bit that excludes the parent excludes this node as
  // well.
  if (n.parent) {
    ZEF_ASSERT(*n.parent < world.node_flag_bytes.size(), "parent node " + std::to_string(*n.parent));
    fb |= world.node_flag_bytes[*n.parent];
  }
  // Sign extension lets bit 7 stand for all the higher bits: 0x80 becomes 0xFFFFFF80, so an
  // exclude mask with only bit 12 set matches it too, while 0x41 stays 0x41.
  const auto signed_fb =
      static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(fb)));
  // The cheap rejections come first, before a matrix is computed. A negative first_triangle means
  // the node has no triangles of its own.
  if ((flags & q.node_mask) == 0 || (signed_fb & q.node_exclude) != 0 ||
      (flags & kNeverTested) != 0 || n.first_triangle < 0) {
    return {};
  }

  Outcome<ObjectMatrix> om = object_matrix(world, node, flags);
  if (!om) return std::unexpected(om.error());
  const Mat4& m = om->matrix;
  const Vec3 t = translation(m);
  // The sphere is placed at the matrix's translation, not at the node's centre field. It spares
  // distant objects the change of frame and the triangle loop.
  Outcome<bool> near = sphere_meets_sweep(state, t, n.radius);
  if (!near) return std::unexpected(near.error());
  if (!*near) return {};

  // Only start and end are replaced in the copy; stamp, radius and masks carry over. The caller's
  // state has to stay in world coordinates for the next object.
  SweepState local = state;
  detail::Exact x;
  float y0;
  float y1;
  if (translation_only(flags)) {
    local.query.start = detail::vec_sub_masked(x, q.start, t);
    local.query.end = detail::vec_sub_masked(x, q.end, t);
    y0 = x.sub(state.y_min, t[1]);
    y1 = x.sub(state.y_max, t[1]);
  } else {
    local.query.start = detail::to_object_frame(x, m, q.start);
    local.query.end = detail::to_object_frame(x, m, q.end);
    // The height range is moved by the object's y and scaled by m[5], the y part of its y row. For
    // a turn about the vertical axis m[5] is 1, so the range is only shifted.
    y0 = x.mul(x.sub(state.y_min, t[1]), m[5]);
    y1 = x.mul(x.sub(state.y_max, t[1]), m[5]);
  }
  // For example, y_min = 10 with the object at y = 8 gives 2, and 2 * 64 = 128.
  const float lo = x.mul(y0, kHeightUnits);
  const float hi = x.mul(y1, kHeightUnits);
  // Checked before the bounds are used, because a failed step yields 0, which would pass for a
  // real height.
  if (x.failed) return std::unexpected(kNumericDomain);

  // Lists the offsets 0 to count - 1 from first_triangle. The vector is the caller's and is reused
  // from object to object; a negative count becomes an empty list, for which the query returns its
  // default result.
  offsets.resize(static_cast<std::size_t>(std::max<std::int16_t>(n.triangle_count, 0)));
  for (std::size_t k = 0; k < offsets.size(); ++k) offsets[k] = static_cast<std::uint16_t>(k);
  Outcome<StaticQueryHit> hit =
      query_static_triangles(world, local, n.first_triangle, offsets, detail::sat(lo),
                             detail::sat(hi), (flags & node_flag::kUnfiltered) != 0);
  if (!hit) return std::unexpected(hit.error());
  // The negated comparison makes a NaN distance leave here along with the negative ones.
  if (!(hit->distance >= 0.0F)) return {};
  if (!hit->has_triangle) return std::unexpected("hit without triangle");

  // A stored matrix may be a tick old: the hit reports the chain's own.
  Mat4 h = m;
  if (om->stored) {
    Outcome<Mat4> fresh = node_world_matrix(world, node);
    if (!fresh) return std::unexpected(fresh.error());
    h = *fresh;
  }
  // The contact is still in the object's frame. It is brought out with h, the same matrix that the
  // hit reports, so the two agree.
  const Vec3& k = hit->contact;
  Vec3 contact;
  if (translation_only(flags)) {
    contact = {x.add(k[0], h[12]), x.add(k[1], h[13]), x.add(k[2], h[14])};
  } else {
    contact = detail::from_object_frame(x, h, k);
  }
  if (x.failed) return std::unexpected(kNumericDomain);

  keep_better_hit(slots, flags,
                  SweepHit{.node = node,
                           .triangle = hit->triangle,
                           .kind = SweepHit::kObject,
                           .matrix = h,
                           .distance = hit->distance,
                           .contact = contact});
  return {};
}

// query_static_triangles gives a segment hit the distance 0, so a 0 in slot 0 means that a segment
// has its answer and the search can end.
bool segment_stop(const SweepState& state, const std::array<SweepHit, 2>& slots) {
  return (state.query.surface_mask & surface_mask::kSegment) != 0 &&
         slots[0].kind != SweepHit::kNoHit && slots[0].distance == 0.0F;
}

}  // namespace

// Values outside the grid go to its border cells. With scale 0.5 and origin 1, v = 7 gives cell 3,
// or 2 when n is 3, and v = -5 gives -3 and so 0. The test for n == 0 keeps n - 1 from wrapping
// around.
Outcome<std::uint32_t> dyn_cell_index(float scale, float v, float origin, std::uint32_t n) {
  detail::Exact x;
  const std::int32_t c = detail::sat(x.mul(scale, x.sub(v, origin)));
  if (x.failed) return std::unexpected(kNumericDomain);
  if (c < 0 || n == 0) return 0U;
  return std::min(static_cast<std::uint32_t>(c), n - 1);
}

// Rebuilds the grid from nothing: it refreshes the saved matrices, clears the stamps and links
// each object into the cells that its bounding square touches. Links are indices into one array,
// and index 0 ends a chain.
StepError update_dyn_grid(CollisionWorld& world) {
  DynGrid& grid = world.dyn_grid;
  grid.cell_heads.clear();
  // Cuts the array back to the dummy at index 0, so that no real link can get the index that marks
  // the end of a chain.
  if (!grid.links.empty()) grid.links.resize(1);
  if (world.object_nodes.empty()) return std::nullopt;
  if (grid.links.empty()) grid.links.emplace_back();  // the reserved dummy
  ZEF_ASSERT(world.object_nodes.size() <= grid.object_stamps.size() &&
                 world.object_nodes.size() <= kDynLinkLimit,
             "object count " + std::to_string(world.object_nodes.size()));
  const auto fail = [](std::string_view text) { return StepError(std::string(text)); };

  for (std::size_t i = 0; i < world.object_nodes.size(); ++i) {
    const std::size_t node = world.object_nodes[i];
    ZEF_ASSERT(node < world.node_flags.size() && node < world.nodes->size(),
               "object node " + std::to_string(node));
    const std::uint32_t flags = world.node_flags[node];
    std::optional<Mat4>& stored = world.node_world_matrices.slot_mut(node);
    if ((flags & node_flag::kWorldMatrix) != 0) {
      Outcome<Mat4> m = node_world_matrix(world, node);
      if (!m) return fail(m.error());
      stored = *m;
    } else {
      // Without the flag the slot is emptied, so a matrix from an earlier rebuild does not linger.
      stored.reset();
    }
    // The sweep's marks run from 1 to 64000, so a stamp of 0 matches none of them and the object
    // counts as untested.
    grid.object_stamps[i] = 0;

    const CollisionNode& n = (*world.nodes)[node];
    // The position comes from the first source that applies: the world matrix just saved, then the
    // node's own matrix, then its centre.
    float px = n.centre[0];
    float pz = n.centre[2];
    if (stored) {
      px = (*stored)[12];
      pz = (*stored)[14];
    } else if ((flags & node_flag::kPlacedByMatrix) != 0) {
      const Mat4 local = node_matrix(world, node);
      px = local[12];
      pz = local[14];
    }

    detail::Exact x;
    const float r = n.radius;
    // The square spans the radius on both sides: a radius of 3 at x = 10 covers 7 to 13. Its
    // corners are clamped to the grid, so an object beyond the border is still linked into border
    // cells.
    const float x_lo = x.add(-r, px);
    const float x_hi = x.add(r, px);
    const float z_lo = x.add(-r, pz);
    const float z_hi = x.add(r, pz);
    if (x.failed) return fail(kNumericDomain);
    const Outcome<std::uint32_t> c0 =
        dyn_cell_index(kDynCellScale, x_lo, world.origin_x, grid.columns);
    const Outcome<std::uint32_t> c1 =
        dyn_cell_index(kDynCellScale, x_hi, world.origin_x, grid.columns);
    const Outcome<std::uint32_t> w0 = dyn_cell_index(kDynCellScale, z_lo, world.origin_z, grid.rows);
    const Outcome<std::uint32_t> w1 = dyn_cell_index(kDynCellScale, z_hi, world.origin_z, grid.rows);
    if (!c0 || !c1 || !w0 || !w1) return fail(kNumericDomain);

    for (std::uint32_t w = *w0; w <= *w1; ++w) {
      for (std::uint32_t c = *c0; c <= *c1; ++c) {
        // Checked before the push, since the index of the new link has to fit its 16-bit field.
        if (grid.links.size() == kDynLinkLimit) return fail("dyngrid link count");
        const std::size_t cell = std::size_t{c} + std::size_t{grid.columns} * w;
        // The new link goes in front and points to the old head. If object 4 gets link 1 and
        // object 7 link 2 in the same cell, the head is 2 and a walk meets 7, then 4, then 0.
        grid.links.push_back(DynLink{static_cast<std::uint16_t>(i), grid.cell_heads[cell]});
        grid.cell_heads.set(cell, static_cast<std::uint16_t>(grid.links.size() - 1));
      }
    }
  }
  return std::nullopt;
}

// Walks the cells along the sweep and tests the objects found there, improving the hits in slots.
// It relies on update_dyn_grid having linked the current objects.
Outcome<void> sweep_dyn_objects(CollisionWorld& world, const SweepState& state,
                                const SweepLine& line, std::array<SweepHit, 2>& slots) {
  DynGrid& grid = world.dyn_grid;
  // Advances the mark before the early return: 63999 becomes 64000, and 64000 becomes 1.
  grid.dyn_stamp = grid.dyn_stamp + 1 > kLastDynStamp ? 1 : grid.dyn_stamp + 1;
  // A world that was never built (a default Game's) has no cells to walk.
  if (grid.columns == 0 || grid.rows == 0) return {};
  const auto mark = static_cast<std::uint16_t>(grid.dyn_stamp);

  detail::Exact x;
  // Clamps as dyn_cell_index does, but records failures in the shared x, so one check covers both
  // axes. The early return above ensures that count - 1 does not wrap.
  const auto start = [&x](float v, float origin, std::uint32_t count) {
    const std::int32_t c = detail::sat(x.mul(x.sub(v, origin), kDynCellScale));
    return c < 0 ? 0U : std::min(static_cast<std::uint32_t>(c), count - 1);
  };
  std::uint32_t column = start(state.x_lo, world.origin_x, grid.columns);
  std::uint32_t row = start(state.z_lo, world.origin_z, grid.rows);
  if (x.failed) return std::unexpected(kNumericDomain);
  // Cuts toward zero: 12.7 becomes 12 and -12.7 becomes -12.
  const auto whole = [](float v) { return static_cast<float>(detail::sat(v)); };
  const WalkGrid walk{kDynCellSize,   kDynCellScale, world.origin_x,
                      world.origin_z, grid.columns,  grid.rows};
  // The far z bound stays as it is; the other three are cut to whole units.
  const WalkBounds bounds{whole(state.x_lo), whole(state.z_lo), whole(state.x_hi), state.z_hi};

  std::vector<std::uint16_t> offsets;
  // The loop normally ends when next_grid_cell finds no further cell; the limit turns a walk that
  // would go on too long into an error.
  for (std::uint32_t visited = 0;; ++visited) {
    if (visited == kDynWalkLimit) return std::unexpected("dyngrid walk policy exceeded");
    const std::size_t cell = std::size_t{column} + std::size_t{grid.columns} * row;
    for (std::uint16_t link = grid.cell_heads[cell]; link != 0;) {
      ZEF_ASSERT(link < grid.links.size(), "dyn link " + std::to_string(link));
      const DynLink l = grid.links[link];
      // Advances before the tests below, so the continue for an object already tested still moves
      // along the chain.
      link = l.next;
      ZEF_ASSERT(l.object < world.object_nodes.size() && l.object < grid.object_stamps.size(),
                 "dyn object " + std::to_string(l.object));
      // An object is linked into all the cells it touches, so the walk can meet it several times;
      // the mark limits it to one test per sweep.
      if (grid.object_stamps[l.object] == mark) continue;
      grid.object_stamps[l.object] = mark;
      Outcome<void> tested = test_object(world, state, l.object, offsets, slots);
      if (!tested) return std::unexpected(tested.error());
      if (segment_stop(state, slots)) return {};
    }
    // Repeated outside the chain loop because slots may arrive with a segment hit, and the cell's
    // chain may be empty.
    if (segment_stop(state, slots)) return {};
    // Moves column and row to the next cell in place; a false result means the walk has ended.
    Outcome<bool> more = next_grid_cell(walk, bounds, line, state.query.radius, column, row);
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
  }
}

}  // namespace zef::core::collision
