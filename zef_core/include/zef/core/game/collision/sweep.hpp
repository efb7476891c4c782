// The sphere sweep through the collision world and the static grid query
// under it.
//
// `collision::sweep_static_grid` moves a sphere from `start` to `end`. Its
// static pass walks the static grid's cells under the segment's x-z
// footprint (widened by the radius) and asks the grid query for the best
// contact among each listed node's triangles; its dynamic pass tests the
// moving objects. The nearest contact goes to slot 0, or to slot 1 for nodes
// with flag 0x200. Surface mask bit 0x20 makes the sweep a segment that stops
// at the first triangle it crosses; bit 0x10 scores edge contacts by their
// distance times 10000.
//
// Each sweep takes a new stamp (1 to 255, then 1 again) and marks every
// triangle it examines with it, so a triangle listed in several cells is
// examined once. Failures are static texts: "numeric domain", "grid walk
// policy exceeded" (more than 65536 cells), "grid object index",
// "triangle index", "hit without triangle", "LineLineDist output unset".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zef/core/game/collision/world.hpp"

namespace zef::core {

// Surface mask bits of a sweep query.
namespace surface_mask {
inline constexpr std::uint32_t kScoreEdges = 0x10;
inline constexpr std::uint32_t kSegment = 0x20;
}  // namespace surface_mask

struct SweepQuery {
  float radius = 0.0F;
  Vec3 start{};
  Vec3 end{};
  std::uint32_t surface_mask = 0;
  float normal_y_min = 0.0F;  // accepted range of the triangle normal's y
  float normal_y_max = 0.0F;
  std::uint32_t node_mask = 0;     // a node takes part when its flags share a bit
  std::uint32_t node_exclude = 0;  // skipped when its flag byte (or its parent's) shares one
  bool operator==(const SweepQuery&) const = default;
};

// One result slot.
struct SweepHit {
  static constexpr std::uint32_t kStatic = 0;
  static constexpr std::uint32_t kObject = 1;
  static constexpr std::uint32_t kNoHit = 2;

  std::uint64_t node = 0;
  std::uint64_t triangle = 0;
  std::uint32_t kind = kNoHit;
  Mat4 matrix{};          // kind 1: the object's world matrix
  float distance = 0.0F;  // the contact's score; lower is nearer
  Vec3 contact{};
  bool operator==(const SweepHit&) const = default;
};

struct SweepResult {
  std::array<SweepHit, 2> hits{};  // slot 1: nodes with flag 0x200
  Vec3 dir{};
  float length = 0.0F;
  float y_min = 0.0F;
  float y_max = 0.0F;
  std::uint8_t stamp = 0;
  bool operator==(const SweepResult&) const = default;
};

// A sweep under way: its query, direction, height range, clipped footprint
// and stamp.
struct SweepState {
  SweepQuery query;
  Vec3 dir{};
  float length = 0.0F;
  float y_min = 0.0F;
  float y_max = 0.0F;
  float x_lo = 0.0F;
  float z_lo = 0.0F;  // z at the low-x end
  float x_hi = 0.0F;
  float z_hi = 0.0F;  // z at the high-x end
  std::uint8_t stamp = 0;
};

// The best contact of one node's triangles.
struct StaticQueryHit {
  float distance = -1.0F;  // the score; -1 without a contact
  bool has_triangle = false;
  std::uint64_t triangle = 0;
  Vec3 contact{};
  bool operator==(const StaticQueryHit&) const = default;
};

// The footprint's x span, z change and slope, which the cell walk follows.
struct SweepLine {
  float span = 0.0F;
  float dz = 0.0F;
  float slope = 0.0F;
};

// A grid the cell walk steps through.
struct WalkGrid {
  float cell_size = 0.0F;
  float inv_cell_size = 0.0F;
  float origin_x = 0.0F;
  float origin_z = 0.0F;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
};

// The footprint bounds the walk keeps to: low x with its z, high x, far z.
struct WalkBounds {
  float x_lo = 0.0F;
  float z_lo = 0.0F;
  float x_hi = 0.0F;
  float z_far = 0.0F;
};

namespace collision {

// Sweeps q through the world.
Outcome<SweepResult> sweep_static_grid(CollisionWorld& world, const SweepQuery& q);

// Tests node `node`'s triangles at `offsets` (one cell group) and records a
// better contact in its slot.
Outcome<void> test_grid_entry(CollisionWorld& world, const SweepState& state, std::size_t node,
                              std::span<const std::uint16_t> offsets,
                              std::array<SweepHit, 2>& slots);

// Whether the sphere of `radius` around `centre` can meet the swept sphere:
// its projection on the sweep lies within reach and its distance from the
// sweep's line is below the sum of the radii.
Outcome<bool> sphere_meets_sweep(const SweepState& state, const Vec3& centre, float radius);

// Puts `hit` in the slot of a node with `flags` (slot 1 for flag 0x200) when
// it scores below the slot's contact, or below 1e21 in an empty slot.
void keep_better_hit(std::array<SweepHit, 2>& slots, std::uint32_t flags, const SweepHit& hit);

// Advances the world's sweep stamp (1 to 255, then 1 again) and returns it.
std::uint8_t take_query_stamp(CollisionWorld& world);

// Moves (column, row) to the next cell of the walk; false when the walk ends.
Outcome<bool> next_grid_cell(const WalkGrid& grid, const WalkBounds& bounds, const SweepLine& line,
                             float radius, std::uint32_t& column, std::uint32_t& row);

// The best contact among the triangles first_triangle + offsets. Marks every
// triangle it examines with the sweep's stamp; (lo, hi) is the sweep's
// height band in 1/64 units; `unfiltered` skips the normal and height filters.
Outcome<StaticQueryHit> query_static_triangles(CollisionWorld& world, const SweepState& state,
                                               std::int32_t first_triangle,
                                               std::span<const std::uint16_t> offsets,
                                               std::int32_t lo, std::int32_t hi, bool unfiltered);

// The sweep's dynamic pass: walks the dynamic grid's cells under the
// footprint and tests each moving object once (object marks of `dyn_stamp`,
// 1 to 64000), against its bounding sphere, then its triangles in its own
// frame. Hits are kind 1 with the object's world matrix. Fails with
// "dyngrid walk policy exceeded" beyond 65536 cells, "hit without triangle",
// "numeric domain" or the grid query's and the node matrix's texts.
Outcome<void> sweep_dyn_objects(CollisionWorld& world, const SweepState& state,
                                const SweepLine& line, std::array<SweepHit, 2>& slots);

}  // namespace collision
}  // namespace zef::core
