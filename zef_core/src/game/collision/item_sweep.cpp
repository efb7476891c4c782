// The item-object sweep and the item frame.

#include "zef/core/game/collision/item_sweep.hpp"

#include <string>
#include <vector>

#include "frames_exact.hpp"
#include "kernels_exact.hpp"
#include "zef/core/game/collision/sweep.hpp"

namespace zef::core {
namespace collision {
namespace {

constexpr float kHeightUnits = 64.0F;
// No unit normal has a y above 1, so 2.0 leaves the upper end open.
constexpr float kItemNormalYMin = -0.5F;
constexpr float kItemNormalYMax = 2.0F;

}  // namespace

// The item position is taken off first, then the offset is turned into the item's frame. x
// remembers a failed step across the whole run, so one test at the end covers both.
Outcome<Vec3> item_local_point(const Vec3& position, const Mat3& orientation, const Vec3& q) {
  detail::Exact x;
  const Vec3 local =
      detail::into_frame(x, detail::vec_sub_masked(x, q, position), orientation.data(), 3);
  if (x.failed) return std::unexpected(kNumericDomain);
  return local;
}

// Gives a height relative to the item in steps of 1/64, using a single orientation term. With
// position_y = 10, r11 = 1 and y = 12 the offset is 2 and the result 128.
Outcome<std::int16_t> item_local_height(float position_y, float r11, float y) {
  detail::Exact x;
  const float v = x.mul(x.mul(r11, x.sub(y, position_y)), kHeightUnits);
  if (x.failed) return std::unexpected(kNumericDomain);
  // The low 16 bits: heights over 512 units from the item wrap around.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(detail::sat(v)));
}

Outcome<float> item_world_component(const Mat3& orientation, const Vec3& k, const Vec3& position,
                                    bool add_position, std::size_t i) {
  ZEF_ASSERT(i < 3, "axis " + std::to_string(i));
  detail::Exact x;
  const float v =
      detail::from_frame_component(x, k, orientation.data(), 3, position[i], add_position, i);
  if (x.failed) return std::unexpected(kNumericDomain);
  return v;
}

Outcome<Vec3> item_world_point(const Mat3& orientation, const Vec3& k, const Vec3& position) {
  Vec3 out{};
  for (std::size_t i = 0; i < 3; ++i) {
    Outcome<float> c = item_world_component(orientation, k, position, true, i);
    if (!c) return std::unexpected(c.error());
    out[i] = *c;
  }
  return out;
}

// Sweeps a sphere of radius r from a to b by taking the path into the item's frame, so the
// triangles stay untransformed, and turning only the contact and normal back to world space. A
// miss is a success with an empty optional, distinct from an error.
Outcome<std::optional<ItemObjectHit>> sweep_item_object(CollisionWorld& world, float r,
                                                        std::int32_t first_triangle,
                                                        std::int16_t triangle_count,
                                                        const Vec3& a, const Vec3& b,
                                                        const Mat3& orientation,
                                                        const Vec3& position) {
  detail::Exact x;
  const bool rising = b[1] > a[1];
  // The range covers both ends of the path plus the radius. With a at height 10, b at 4 and r = 1,
  // rising is false and the range is 3 to 11.
  const float y0 = rising ? x.sub(a[1], r) : x.sub(b[1], r);
  const float y1 = rising ? x.add(b[1], r) : x.add(a[1], r);
  if (x.failed) return std::unexpected(kNumericDomain);
  const std::uint8_t stamp = take_query_stamp(world);

  Outcome<Vec3> la = item_local_point(position, orientation, a);
  if (!la) return std::unexpected(la.error());
  Outcome<Vec3> lb = item_local_point(position, orientation, b);
  if (!lb) return std::unexpected(lb.error());
  Outcome<std::int16_t> h0 = item_local_height(position[1], orientation[4], y0);
  if (!h0) return std::unexpected(h0.error());
  Outcome<std::int16_t> h1 = item_local_height(position[1], orientation[4], y1);
  if (!h1) return std::unexpected(h1.error());

  Vec3 local_dir = detail::vec_sub_masked(x, *lb, *la);
  Vec3 dir = detail::vec_sub_masked(x, b, a);
  if (x.failed) return std::unexpected(kNumericDomain);
  // normalize_vector works in place and returns the old length. Of the local vector only the
  // length is used later, of the world vector only the direction.
  Outcome<float> local_length = normalize_vector(local_dir);
  if (!local_length) return std::unexpected(local_length.error());
  Outcome<float> length = normalize_vector(dir);
  if (!length) return std::unexpected(length.error());

  // The state mixes two frames: start, end and length are item-local, while dir, y_min and y_max
  // are world values. The item-local height range travels separately as h0 and h1.
  SweepState state{.query = SweepQuery{.radius = r,
                                       .start = *la,
                                       .end = *lb,
                                       .surface_mask = 0,
                                       .normal_y_min = kItemNormalYMin,
                                       .normal_y_max = kItemNormalYMax,
                                       .node_mask = 0,
                                       .node_exclude = 0},
                   .dir = dir,
                   .length = *local_length,
                   .y_min = y0,
                   .y_max = y1,
                   .stamp = stamp};
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
  // The offsets are simply 0 to count - 1, so a count of 3 gives 0, 1, 2.
  std::vector<std::uint16_t> offsets(static_cast<std::size_t>(std::max<std::int16_t>(triangle_count, 0)));
  for (std::size_t k = 0; k < offsets.size(); ++k) offsets[k] = static_cast<std::uint16_t>(k);
  Outcome<StaticQueryHit> hit =
      query_static_triangles(world, state, first_triangle, offsets, *h0, *h1, false);
  if (!hit) return std::unexpected(hit.error());
  if (hit->distance < 0.0F) return std::optional<ItemObjectHit>();
  if (!hit->has_triangle) return std::unexpected("hit without triangle");

  const std::vector<CollisionTriangle>& triangles = *world.triangles;
  ZEF_ASSERT(hit->triangle < triangles.size(), "triangle " + std::to_string(hit->triangle));
  // The normal is a direction, so it is rotated without the item position; the contact below is a
  // point and gets the position added.
  Outcome<Vec3> normal =
      player_collision::rotate_vector(triangles[hit->triangle].normal, orientation);
  if (!normal) return std::unexpected("WorldVector domain");
  Outcome<Vec3> contact = item_world_point(orientation, hit->contact, position);
  if (!contact) return std::unexpected(contact.error());
  return std::optional<ItemObjectHit>(ItemObjectHit{*contact, *normal});
}

}  // namespace collision

namespace player_collision {

collision::Outcome<float> dot_matrix_column(const Vec3& v, const Mat3& m, std::size_t i) {
  ZEF_ASSERT(i < 3, "column " + std::to_string(i));
  collision::detail::Exact x;
  const float c = collision::detail::dot_column(x, v, m, i);
  if (x.failed) return std::unexpected(collision::kNumericDomain);
  return c;
}

// Component i equals dot_matrix_column(v, m, i); a failure in one component rejects the whole
// vector.
collision::Outcome<Vec3> rotate_vector(const Vec3& v, const Mat3& m) {
  collision::detail::Exact x;
  const Vec3 out{collision::detail::dot_column(x, v, m, 0),
                 collision::detail::dot_column(x, v, m, 1),
                 collision::detail::dot_column(x, v, m, 2)};
  if (x.failed) return std::unexpected(collision::kNumericDomain);
  return out;
}

}  // namespace player_collision
}  // namespace zef::core
