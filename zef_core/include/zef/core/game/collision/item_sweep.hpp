// The sweep of a sphere against the triangles an item object owns.
//
// An item instance may carry a range of the world's triangle table, given in
// the item's own frame: a world point q lies at (q - P)·R^T in it, a local
// point k at k·R + P (orientation R, position P). `collision::sweep_item_object`
// takes the segment into that frame, runs the static grid query on the
// item's triangles and answers the best contact with its triangle's normal,
// both in world coordinates. It takes a new sweep stamp even when the item
// has no triangles. Failures are static texts: "numeric domain", "hit
// without triangle", "WorldVector domain" (turning the normal failed) and
// the grid query's own.
#pragma once

#include <cstdint>
#include <optional>

#include "zef/core/game/collision/world.hpp"

namespace zef::core {

struct ItemObjectHit {
  Vec3 contact{};
  Vec3 normal{};
  bool operator==(const ItemObjectHit&) const = default;
};

namespace collision {

Outcome<std::optional<ItemObjectHit>> sweep_item_object(CollisionWorld& world, float radius,
                                                        std::int32_t first_triangle,
                                                        std::int16_t triangle_count,
                                                        const Vec3& start, const Vec3& end,
                                                        const Mat3& orientation,
                                                        const Vec3& position);

// The world point q in the item's frame.
Outcome<Vec3> item_local_point(const Vec3& position, const Mat3& orientation, const Vec3& q);
// The height y above the item in the grid query's 1/64 steps, scaled by the
// orientation's (1, 1) element and cut to 16 bits.
Outcome<std::int16_t> item_local_height(float position_y, float r11, float y);
// The item-frame point k in the world.
Outcome<Vec3> item_world_point(const Mat3& orientation, const Vec3& k, const Vec3& position);
Outcome<float> item_world_component(const Mat3& orientation, const Vec3& k, const Vec3& position,
                                    bool add_position, std::size_t i);

}  // namespace collision

namespace player_collision {

// Component i of the row vector v times M.
collision::Outcome<float> dot_matrix_column(const Vec3& v, const Mat3& m, std::size_t i);
// The row vector v times M.
collision::Outcome<Vec3> rotate_vector(const Vec3& v, const Mat3& m);

}  // namespace player_collision
}  // namespace zef::core
