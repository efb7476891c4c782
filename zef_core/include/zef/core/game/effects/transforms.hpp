// The vector and matrix operations of the player special effects: turns by
// an angle, a row vector times a 3x3 matrix (with or without an offset) and
// a dot product, with the console's float results bit for bit. A 3x3 matrix
// holds the object's axes in its rows, so v times m turns v from the
// object's axes into world axes. `matrix_row_dot` and the two operations on
// it sum with `ps2fpu::add_exact`; the others with `ps2fpu::add`.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core::psfx {

using VecResult = std::expected<Vec3, std::string>;
using FloatResult = std::expected<float, std::string>;

// (a.x b.x + a.y b.y) + a.z b.z
FloatResult dot3(const Vec3& a, const Vec3& b);
// (m[k] v.x + m[3 + k] v.y) + m[6 + k] v.z, and its three components.
FloatResult transform_vector_part(const Vec3& v, const Mat3& m, std::size_t k);
VecResult transform_vector(const Vec3& v, const Mat3& m);
// The same sums with the exact-sum addition.
FloatResult matrix_row_dot(const Mat3& m, const Vec3& v, std::size_t k);
VecResult rotate_by_matrix(const Vec3& v, const Mat3& m);
// matrix_row_dot(m, v, k) plus t[k], exact-sum.
VecResult transform_point(const Vec3& v, const Mat3& m, const Vec3& t);
// Turns v about the vertical axis by `a` radians.
VecResult rotate_vector_b(float a, const Vec3& v);
// Tilts v within its vertical plane by `a` (positive: a horizontal v goes down).
VecResult rotate_vector(float a, const Vec3& v);
// Turns rows 1 and 2 of m about its x axis; nothing below 0.0001 radians.
// Columns before a failing one stay changed.
std::expected<void, std::string> rotate_rows(Mat3& m, float a);

}  // namespace zef::core::psfx
