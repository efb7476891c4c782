// The static grid sweep: footprint, clip, cell walk and group tests.

#include "zef/core/game/collision/sweep.hpp"

#include "kernels_exact.hpp"
#include "zef/core/game/collision/kernels.hpp"

namespace zef::core::collision {
namespace {

constexpr std::uint32_t kWalkLimit = 65536;  // cells one walk may visit
constexpr std::uint32_t kLastStamp = 255;
constexpr float kHeightUnits = 64.0F;
constexpr float kClipMargin = 0.01F;
constexpr unsigned kGroupCountShift = 22;
// A cell word holds the byte offset of its first group in the low 22 bits and the number of groups
// in the 10 bits above. The word 0x00800010 means 2 groups starting at byte 16.
constexpr std::uint32_t kGroupOffsetMask = 0x3F'FFFF;

std::int16_t list_i16(std::span<const std::uint8_t> lists, std::size_t at) {
  ZEF_ASSERT(at + 2 <= lists.size(), "grid list read beyond the lists");
  // Little-endian: the bytes 0x34, 0x12 give 0x1234, and 0xFF, 0xFF give -1.
  return static_cast<std::int16_t>(lists[at] | lists[at + 1] << 8);
}

// Column or row of coordinate v: sat((v - origin) · K) clamped to 0..count - 1.
std::uint32_t start_cell(detail::Exact& x, float v, float origin, float inv, std::uint32_t count) {
  // With origin -64 and inv 1/32, v = 32 gives 96 / 32 = cell 3. A coordinate before the origin
  // lands in cell 0. The count must be at least 1, since count - 1 would wrap at 0;
  // sweep_static_grid checks this before it starts the walk.
  const std::int32_t c = detail::sat(x.mul(x.sub(v, origin), inv));
  if (c < 0) return 0;
  return std::min(static_cast<std::uint32_t>(c), count - 1);
}

// The group's triangle offsets into `out`, whose storage the walk reuses.
void read_entry_triangles(std::span<const std::uint8_t> lists, std::size_t offset,
                          std::vector<std::uint16_t>& out) {
  // A group is a 16-bit node index, a 16-bit count and then count 16-bit offsets, so the offsets
  // start 4 bytes in.
  const auto count = static_cast<std::uint16_t>(list_i16(lists, offset + 2));
  out.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = static_cast<std::uint16_t>(list_i16(lists, offset + 4 + 2 * k));
  }
}

bool segment_stop(const SweepQuery& q, const std::array<SweepHit, 2>& slots) {
  // At distance 0 slot 0 is final, because keep_better_hit replaces a hit only with a strictly
  // nearer one and test_grid_entry drops negative distances.
  return (q.surface_mask & surface_mask::kSegment) != 0 && slots[0].kind != SweepHit::kNoHit &&
         slots[0].distance == 0.0F;
}

// The static walk; true when the sweep ends early.
Outcome<bool> static_walk(CollisionWorld& world, const SweepState& state, const SweepLine& line,
                          std::array<SweepHit, 2>& slots) {
  const StaticGrid& grid = *world.grid;
  const WalkGrid walk{grid.cell_size, world.inv_cell_size, world.origin_x,
                      world.origin_z, grid.columns,        grid.row_count};
  const WalkBounds bounds{state.x_lo, state.z_lo, state.x_hi, state.z_hi};
  detail::Exact x;
  // The walk starts at the low-x end of the footprint, because next_grid_cell only ever moves to
  // higher columns.
  std::uint32_t column =
      start_cell(x, state.x_lo, world.origin_x, world.inv_cell_size, grid.columns);
  std::uint32_t row =
      start_cell(x, state.z_lo, world.origin_z, world.inv_cell_size, grid.row_count);
  if (x.failed) return std::unexpected(kNumericDomain);

  std::vector<std::uint16_t> offsets;
  for (std::uint32_t visited = 0;; ++visited) {
    // Exactly kWalkLimit cells may be visited; needing one more is an error, not a partial result.
    if (visited == kWalkLimit) return std::unexpected("grid walk policy exceeded");
    ZEF_ASSERT(row < grid.rows.size(), "grid row " + std::to_string(row));
    const StaticGridRow& r = grid.rows[row];
    // A row stores cells only for columns x_first to x_last. Outside that range there is nothing
    // to test, but the walk goes on. With first_cell 40 and x_first 5, column 7 is cell 42.
    if (r.x_first <= column && column <= r.x_last) {
      const std::size_t cell = std::size_t{r.first_cell} + column - r.x_first;
      ZEF_ASSERT(cell < grid.cells.size(), "grid cell " + std::to_string(cell));
      const std::uint32_t word = grid.cells[cell];
      std::size_t at = word & kGroupOffsetMask;
      for (std::uint32_t g = 0; g < (word >> kGroupCountShift); ++g) {
        const std::int16_t node = list_i16(grid.lists, at);
        const std::int16_t count = list_i16(grid.lists, at + 2);
        // A group with count 0 ends the cell's list, even if the cell word announces more groups.
        if (count == 0) break;
        read_entry_triangles(grid.lists, at, offsets);
        // A negative node index counts as too large.
        const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(node));
        Outcome<void> tested = test_grid_entry(world, state, index, offsets, slots);
        if (!tested) return std::unexpected(tested.error());
        // The count is taken as unsigned here as in read_entry_triangles, so the step always
        // matches the offsets just read: a group with 3 offsets takes 4 + 6 = 10 bytes.
        at += 4 + 2 * static_cast<std::size_t>(static_cast<std::uint16_t>(count));
        if (segment_stop(state.query, slots)) return true;
      }
    }
    Outcome<bool> more = next_grid_cell(walk, bounds, line, state.query.radius, column, row);
    if (!more) return std::unexpected(more.error());
    if (!*more) return false;
  }
}

}  // namespace

Outcome<void> test_grid_entry(CollisionWorld& world, const SweepState& state, std::size_t node,
                              std::span<const std::uint16_t> offsets,
                              std::array<SweepHit, 2>& slots) {
  const std::vector<CollisionNode>& nodes = *world.nodes;
  if (node >= nodes.size()) return std::unexpected("grid object index");
  const CollisionNode& n = nodes[node];
  const SweepQuery& q = state.query;
  std::uint8_t fb = n.flag_byte;
  // The direct parent's bits count too, so excluding a parent by its flag byte also excludes its
  // children. Grandparents are not looked at.
  if (n.parent) fb |= nodes[*n.parent].flag_byte;
  // The world's own flag table wins over the flags in the shared node record, so flags changed
  // there take effect in the sweep. The kMoving test below still reads the record.
  const std::uint32_t flags = node < world.node_flags.size() ? world.node_flags[node] : n.flags;
  if ((flags & q.node_mask) == 0 || n.first_triangle < 0) return {};
  // Sign extension spreads bit 7 over the upper 24 bits: 0x80 becomes 0xFFFFFF80, so such a node
  // also matches exclude bits above the low byte.
  const auto signed_fb =
      static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(fb)));
  if ((signed_fb & q.node_exclude) != 0 || (n.flags & node_flag::kMoving) != 0) return {};

  // The cheap bounding sphere test comes first and spares the triangle query for nodes the sweep
  // can't reach.
  Outcome<bool> near = sphere_meets_sweep(state, n.centre, n.radius);
  if (!near) return std::unexpected(near.error());
  if (!*near) return {};

  detail::Exact x;
  // The triangle query takes its height range as integers in 64ths: a y_min of 1.5 becomes 96.
  const float lo = x.mul(state.y_min, kHeightUnits);
  const float hi = x.mul(state.y_max, kHeightUnits);
  if (x.failed) return std::unexpected(kNumericDomain);
  Outcome<StaticQueryHit> hit =
      query_static_triangles(world, state, n.first_triangle, offsets, detail::sat(lo),
                             detail::sat(hi), (flags & node_flag::kUnfiltered) != 0);
  if (!hit) return std::unexpected(hit.error());
  // A negative distance means no hit. The negated form also turns away a NaN, which a plain < 0
  // test would let through.
  if (!(hit->distance >= 0.0F)) return {};
  if (!hit->has_triangle) return std::unexpected("hit without triangle");
  keep_better_hit(slots, flags,
                  SweepHit{.node = node,
                           .triangle = hit->triangle,
                           .kind = SweepHit::kStatic,
                           .distance = hit->distance,
                           .contact = hit->contact});
  return {};
}

void keep_better_hit(std::array<SweepHit, 2>& slots, std::uint32_t flags, const SweepHit& hit) {
  SweepHit& slot = slots[(flags & node_flag::kSecondSlot) != 0 ? 1 : 0];
  // An empty slot competes with kFarDistance, so a hit at that distance or beyond is not stored.
  // On equal distances the earlier hit stays, which makes the result depend on the order of the
  // tests.
  const float best = slot.kind == SweepHit::kNoHit ? detail::kFarDistance : slot.distance;
  if (hit.distance < best) slot = hit;
}

Outcome<bool> sphere_meets_sweep(const SweepState& state, const Vec3& c, float radius) {
  detail::Exact x;
  const SweepQuery& q = state.query;
  const Vec3& s = q.start;
  const Vec3& dir = state.dir;
  // The sweep is treated as a line with the two radii added together. With start (0, 0, 0), dir
  // (0, -1, 0), length 14, radii 0.5 and 3 and a centre at (3, -5, 0), reach is 3.5, proj is 5 and
  // the squared gap 9 is below 12.25, so the node is tested further. The dir must have unit
  // length, or proj would not compare with length.
  const float reach = x.add(q.radius, radius);
  const Vec3 d = {x.sub(c[0], s[0]), x.sub(c[1], s[1]), x.sub(c[2], s[2])};
  const float proj = x.add(x.add(x.mul(d[0], dir[0]), x.mul(d[1], dir[1])), x.mul(d[2], dir[2]));
  const float far = x.add(reach, state.length);
  if (x.failed) return std::unexpected(kNumericDomain);
  if (proj > far || proj < -reach) return false;
  const Vec3 p = {x.add(x.mul(proj, dir[0]), s[0]), x.add(x.mul(proj, dir[1]), s[1]),
                  x.add(x.mul(proj, dir[2]), s[2])};
  const Vec3 g = {x.sub(c[0], p[0]), x.sub(c[1], p[1]), x.sub(c[2], p[2])};
  const float gap = x.add(x.add(x.mul(g[0], g[0]), x.mul(g[1], g[1])), x.mul(g[2], g[2]));
  const float reach2 = x.mul(reach, reach);
  if (x.failed) return std::unexpected(kNumericDomain);
  // Squares are compared to avoid a root; spheres that merely touch do not count.
  return gap < reach2;
}

std::uint8_t take_query_stamp(CollisionWorld& world) {
  // Stamps run 1 to 255 and never 0, the mark of a triangle no sweep tested.
  world.query_stamp = world.query_stamp >= kLastStamp ? 1 : world.query_stamp + 1;
  return static_cast<std::uint8_t>(world.query_stamp);
}

Outcome<bool> next_grid_cell(const WalkGrid& grid, const WalkBounds& bounds, const SweepLine& line,
                             float radius, std::uint32_t& column, std::uint32_t& row) {
  detail::Exact x;
  // A line without x extent has its slope set to 0, so the sign of dz gives the row direction
  // instead.
  const float sv = line.span == 0.0F ? line.dz : line.slope;
  const bool up = sv >= 0.0F;
  const float rs = up ? radius : -radius;
  // xe is the right edge of the current column: origin -64, cell size 32 and column 2 give 32.
  const float xe = x.add(grid.origin_x, x.mul(grid.cell_size, static_cast<float>(column + 1)));
  const float zo = line.span == 0.0F ? line.dz : x.mul(line.slope, x.sub(xe, bounds.x_lo));
  if (x.failed) return std::unexpected(kNumericDomain);

  const std::int64_t next_row = std::int64_t{row} + (up ? 1 : -1);
  if (next_row >= 0 && next_row < std::int64_t{grid.rows}) {
    const float ze = x.add(zo, bounds.z_lo);
    // z_lo already lies one radius behind the line, so two radii reach the leading side of the
    // footprint. With origin 0, cell size 16, x_lo and z_lo 0, slope 1, radius 1 and a far z_far,
    // column 0 gives ze = 16, z2 = 18 and 18 / 16 = 1.125, so row 1 is the last row of that
    // column.
    const float z2 = x.add(ze, rs * 2.0F);
    const float m = up ? std::min(bounds.z_far, z2) : std::max(bounds.z_far, z2);
    const std::int32_t last = detail::sat(x.mul(x.sub(m, grid.origin_z), grid.inv_cell_size));
    if (x.failed) return std::unexpected(kNumericDomain);
    // All rows of a column are visited before the next column begins. The out parameters change
    // only when true is returned.
    if (up ? last >= next_row : next_row >= last) {
      row = static_cast<std::uint32_t>(next_row);
      return true;
    }
  }

  if (xe > bounds.x_hi || column + 1 >= grid.columns) return false;
  float zs = bounds.z_lo;
  const float twice_r = x.add(radius, radius);
  if (line.span != 0.0F && x.sub(xe, bounds.x_lo) >= twice_r) {
    const float dd = x.add(x.add(xe, grid.cell_size), -x.add(twice_r, bounds.x_lo));
    if (dd > 0.0F) zs = x.add(x.mul(dd, line.slope), bounds.z_lo);
  }
  // The start row of the new column must not lie past the far end of the footprint, in either
  // direction.
  if (up && zs > bounds.z_far) zs = bounds.z_far;
  if (!up && bounds.z_far > zs) zs = bounds.z_far;
  const std::int32_t next = detail::sat(x.mul(x.sub(zs, grid.origin_z), grid.inv_cell_size));
  if (x.failed) return std::unexpected(kNumericDomain);
  if (next < 0 || static_cast<std::uint32_t>(next) >= grid.rows) return false;
  column += 1;
  row = static_cast<std::uint32_t>(next);
  return true;
}

Outcome<SweepResult> sweep_static_grid(CollisionWorld& world, const SweepQuery& q) {
  const float r = q.radius;
  const Vec3& s = q.start;
  const Vec3& e = q.end;
  SweepResult result;
  detail::Exact x;

  Vec3 dir = {x.sub(e[0], s[0]), x.sub(e[1], s[1]), x.sub(e[2], s[2])};
  if (x.failed) return std::unexpected(kNumericDomain);
  const Outcome<float> length = normalize_vector(dir);
  if (!length) return std::unexpected(length.error());

  // The ends are ordered by x, so span is never negative. The z values go along with their own x
  // end and are not sorted.
  const bool reversed = e[0] < s[0];
  const float xa = reversed ? e[0] : s[0];
  const float za = reversed ? e[2] : s[2];
  const float zb = reversed ? s[2] : e[2];
  const float xb = s[0] > e[0] ? s[0] : e[0];

  SweepState st{.query = q, .dir = dir, .length = *length};
  if (e[1] > s[1]) {
    st.y_min = x.sub(s[1], r);
    st.y_max = x.add(r, e[1]);
  } else {
    // For start y 7, end y -7 and radius 0.5 the height range is -7.5 to 7.5.
    st.y_min = x.sub(e[1], r);
    st.y_max = x.add(r, s[1]);
  }
  SweepLine line;
  line.span = x.sub(xb, xa);
  line.dz = x.sub(zb, za);
  if (x.failed) return std::unexpected(kNumericDomain);
  // A vertical sweep has no span; slope 0 avoids the division, and next_grid_cell checks span
  // before it relies on slope.
  line.slope = line.span != 0.0F ? x.div(line.dz, line.span) : 0.0F;
  st.x_lo = x.sub(xa, r);
  st.x_hi = x.add(r, xb);
  if (line.dz >= 0.0F) {
    st.z_lo = x.sub(za, r);
    st.z_hi = x.add(r, zb);
  } else {
    // z_lo belongs to the low-x end and is the larger value when the line falls in z: za = 20, zb
    // = 5 and radius 1 give z_lo = 21 and z_hi = 4.
    st.z_lo = x.add(r, za);
    st.z_hi = x.sub(zb, r);
  }
  if (x.failed) return std::unexpected(kNumericDomain);

  const float ox = world.origin_x;
  const float oz = world.origin_z;
  bool outside = ox > st.x_hi;
  if (ox > st.x_lo) {
    if (line.span != 0.0F) {
      // Moving x_lo to the grid edge must move z_lo along the line too. With ox = 0, x_lo = -4,
      // span 16 and dz 8, a quarter of the span is cut, so z_lo grows by 2.
      st.z_lo = x.add(x.mul(detail::abs(x.div(x.sub(ox, st.x_lo), line.span)), line.dz), st.z_lo);
    }
    st.x_lo = ox;
  }
  if (oz > st.z_hi) {
    if (line.dz != 0.0F) {
      st.x_hi = x.sub(st.x_hi, x.mul(detail::abs(x.div(x.sub(oz, st.z_hi), line.dz)), line.span));
      // The margin puts the clipped end just inside the first row instead of on the grid's edge.
      st.z_hi = x.add(oz, kClipMargin);
    } else {
      outside = true;
    }
  }
  if (oz > st.z_lo) {
    if (line.dz != 0.0F) {
      st.x_lo = x.add(x.mul(detail::abs(x.div(x.sub(oz, st.z_lo), line.dz)), line.span), st.x_lo);
    }
    st.z_lo = oz;
  }
  if (x.failed) return std::unexpected(kNumericDomain);

  // One stamp serves the static and the dynamic part of this sweep, so it has to be taken before
  // either begins.
  st.stamp = take_query_stamp(world);
  result.hits[0].kind = SweepHit::kNoHit;
  result.hits[1].kind = SweepHit::kNoHit;

  bool ended = false;
  // A world that was never built (a default Game's) has no grid to walk.
  const bool has_grid = world.grid->columns > 0 && world.grid->row_count > 0;
  if (!outside && has_grid) {
    Outcome<bool> walked = static_walk(world, st, line, result.hits);
    if (!walked) return std::unexpected(walked.error());
    ended = *walked;
  }
  if (!ended) {
    // Dynamic objects are tested even when the footprint misses the static grid; only a segment
    // stop skips them. They compete for the same two slots, so static hits must already be there.
    Outcome<void> dynamic = sweep_dyn_objects(world, st, line, result.hits);
    if (!dynamic) return std::unexpected(dynamic.error());
  }
  result.dir = st.dir;
  result.length = st.length;
  result.y_min = st.y_min;
  result.y_max = st.y_max;
  result.stamp = st.stamp;
  return result;
}

}  // namespace zef::core::collision
