// Node transforms and the console-exact matrix operations.
//
// Matrices are row-major with row vectors: rows 0-2 are a frame's axes in its
// parent frame, row 3 its translation, and a point maps as (p, 1) times the
// matrix, so applying A then B is A·B. Every product and sum is one ps2fpu
// step in a fixed grouping; nothing is cached, and parent chains are limited
// to 128 ancestors ("object parent chain policy exceeded").
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "zef/core/game/collision/world.hpp"

namespace zef::core::collision {

inline constexpr Mat3 kIdentity3 = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};

// The node's current local matrix: its override in `node_matrices`, else its
// position (y from `node_heights` when present) under its orientation
// override or the identity. A bad index is a program fault.
Mat4 node_matrix(const CollisionWorld& world, std::size_t node);

// The local matrix composed up the parent chain, with +0 for zero translations.
Outcome<Mat4> object_world_matrix(const CollisionWorld& world, const Mat4& local,
                                  std::optional<std::size_t> parent);

// The node's world matrix.
Outcome<Mat4> node_world_matrix(const CollisionWorld& world, std::size_t node);

// A world-space matrix taken into the frame of an object below `parent`.
Outcome<Mat4> to_object_local(const CollisionWorld& world, const Mat4& world_matrix,
                              std::optional<std::size_t> parent);

// The inverse of a matrix with an orthonormal orientation.
Outcome<Mat4> invert_rigid_matrix(const Mat4& m);

// inner·outer: `inner` applied first. Element (3, 3) of both reads as 1.
Outcome<Mat4> multiply_matrices(const Mat4& outer, const Mat4& inner);

// The product kernel: the matrix, or nothing when a step failed.
std::optional<Mat4> matrix_product(Mat4 outer, Mat4 inner);

// (x·m[r][0], y·m[r][1], z·m[r][2]) for r < 3.
Outcome<Vec3> row_products(const Vec3& v, const Mat4& m, std::size_t r);

// Turns rows a and b of m by the angle (radians): a' = c·a - s·b, b' = s·a + c·b.
// Angles below 1e-4 in magnitude change nothing. Fails with "sinf domain",
// "cosf domain" or "numeric domain", keeping the elements already written.
Outcome<void> rotate_rows(Mat3& m, float angle, std::size_t a, std::size_t b);
Outcome<void> rotate_about_x(Mat3& m, float angle);
Outcome<void> rotate_about_y(Mat3& m, float angle);
Outcome<void> rotate_about_z(Mat3& m, float angle);

// Turns the node's orientation override (the identity when it had none) about y.
Outcome<void> rotate_node_y(CollisionWorld& world, std::size_t node, float angle);

// Whether the node has a height, orientation or matrix override.
bool node_is_dynamic(const CollisionWorld& world, std::size_t node);

// The node's rest pose: its positions summed from the root, no rotation.
Outcome<Mat4> node_rest_matrix(const CollisionWorld& world, std::size_t node);

}  // namespace zef::core::collision
