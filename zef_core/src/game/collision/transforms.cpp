/*
 * Builds and undoes the transforms that place world nodes. Matrices are row-major with the
 * translation in elements 12 to 14, and a point is a row vector, so a node's own matrix applies
 * before its parent's. node_matrix gives a node's local matrix from the world's override tables,
 * object_world_matrix climbs the parents with it, and to_object_local goes back down from the root
 * with inverses. The rotation functions change the stored orientations that node_matrix reads.
 * Arithmetic failures come back as errors.
 */
#include "zef/core/game/collision/transforms.hpp"

#include <string>
#include <vector>

#include "exact.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::collision {
namespace {

constexpr std::size_t kChainLimit = 128;  // ancestors a chain may have
constexpr float kSmallestTurn = 1.0e-4F;
constexpr std::string_view kChainPolicy = "object parent chain policy exceeded";

const CollisionNode& node_record(const CollisionWorld& world, std::size_t node) {
  // The height table is checked as well, so callers may index node_heights with the same node
  // afterwards.
  ZEF_ASSERT(node < world.nodes->size() && node < world.node_heights.size(),
             "world node " + std::to_string(node) + " of " + std::to_string(world.nodes->size()));
  return (*world.nodes)[node];
}

// Element (r, c) of a row-major 4 x 4 or 3 x 3 matrix.
constexpr std::size_t at4(std::size_t r, std::size_t c) {
  return 4 * r + c;
}
constexpr std::size_t at3(std::size_t r, std::size_t c) {
  return 3 * r + c;
}

// One turned element pair from the old rows' elements: row a, then row b.
struct Turned {
  float a;
  float b;
};

// Writes the turned rows element by element, in the order given; a failing
// step leaves the elements written before it.
Outcome<void> turn(Mat3& m, float angle, std::size_t a, std::size_t b, bool b_first) {
  // Angles below the threshold leave the matrix untouched and count as success.
  if (detail::abs(angle) < kSmallestTurn) return {};
  const ps2fpu::Result s = libm::sinf(angle);
  if (!s) return std::unexpected("sinf domain");
  const ps2fpu::Result c = libm::cosf(angle);
  if (!c) return std::unexpected("cosf domain");
  // Both new rows need the old values; without the copy the second would be computed from the
  // already turned first.
  const Mat3 old = m;
  for (std::size_t i = 0; i < 3; ++i) {
    const float ai = old[at3(a, i)];
    const float bi = old[at3(b, i)];
    for (int pass = 0; pass < 2; ++pass) {
      const bool row_b = (pass == 0) == b_first;
      detail::Exact x;
      // Row b becomes a · sin + b · cos and row a becomes a · cos - b · sin, so a quarter turn
      // moves row a into b and the negated row b into a.
      const float v =
          row_b ? x.add(x.mul(ai, *s), x.mul(bi, *c)) : x.add(-x.mul(bi, *s), x.mul(ai, *c));
      if (x.failed) return std::unexpected(kNumericDomain);
      m[at3(row_b ? b : a, i)] = v;
    }
  }
  return {};
}

}  // namespace

Mat4 node_matrix(const CollisionWorld& world, std::size_t node) {
  const CollisionNode& record = node_record(world, node);
  // A full matrix override wins outright: orientation, height and position are then ignored.
  if (const std::optional<Mat4>& m = world.node_matrices.get(node)) return *m;
  const std::optional<Mat3>& o = world.node_orientations.get(node);
  const Mat3& orientation = o ? *o : kIdentity3;
  Mat4 out{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) out[at4(r, c)] = orientation[at3(r, c)];
  }
  out[12] = record.position[0];
  // A height override replaces only y, while x and z still come from the record.
  out[13] = world.node_heights[node].value_or(record.position[1]);
  out[14] = record.position[2];
  out[15] = 1.0F;
  return out;
}

std::optional<Mat4> matrix_product(Mat4 outer, Mat4 inner) {
  // The arguments are copies, so forcing the corner to 1 doesn't touch the caller's matrices.
  outer[15] = 1.0F;
  inner[15] = 1.0F;
  detail::Exact x;
  Mat4 out{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      // This is inner times outer, so inner acts first. With plain translations of 5 (inner) and
      // 10 (outer) along x, element 12 is 5 · 1 + 0 + 0 + 1 · 10 = 15. The sum runs strictly left
      // to right, since another order could round differently.
      const float p0 = x.mul(inner[at4(i, 0)], outer[at4(0, j)]);
      const float p1 = x.mul(inner[at4(i, 1)], outer[at4(1, j)]);
      const float p2 = x.mul(inner[at4(i, 2)], outer[at4(2, j)]);
      const float p3 = x.mul(inner[at4(i, 3)], outer[at4(3, j)]);
      out[at4(i, j)] = x.uadd(x.uadd(x.uadd(p0, p1), p2), p3);
    }
  }
  if (x.failed) return std::nullopt;
  return out;
}

Outcome<Mat4> multiply_matrices(const Mat4& outer, const Mat4& inner) {
  std::optional<Mat4> m = matrix_product(outer, inner);
  if (!m) return std::unexpected(kNumericDomain);
  return *m;
}

Outcome<Mat4> object_world_matrix(const CollisionWorld& world, const Mat4& local,
                                  std::optional<std::size_t> parent) {
  Mat4 acc = local;
  // The budget runs out on the 129th parent, so 128 ancestors pass. This also ends a parent cycle.
  // to_object_local keeps the same limit.
  std::size_t steps = kChainLimit + 1;
  while (parent) {
    Outcome<Mat4> m = multiply_matrices(node_matrix(world, *parent), acc);
    if (!m) return std::unexpected(m.error());
    acc = *m;
    parent = node_record(world, *parent).parent;
    if (--steps == 0) return std::unexpected(kChainPolicy);
  }
  // The result passes through one product even without a parent, so its corner is always 1 and its
  // arithmetic is checked.
  Outcome<Mat4> m = multiply_matrices(kIdentity4, acc);
  if (!m) return std::unexpected(m.error());
  acc = *m;
  detail::Exact x;
  for (std::size_t k = 12; k < 15; ++k) acc[k] = x.uadd(0.0F, acc[k]);
  if (x.failed) return std::unexpected(kNumericDomain);
  return acc;
}

Outcome<Mat4> node_world_matrix(const CollisionWorld& world, std::size_t node) {
  return object_world_matrix(world, node_matrix(world, node), node_record(world, node).parent);
}

Outcome<Vec3> row_products(const Vec3& v, const Mat4& m, std::size_t r) {
  ZEF_ASSERT(r < 3, "orientation row " + std::to_string(r));
  detail::Exact x;
  // The three products are returned unsummed so that the caller decides the order of addition.
  const Vec3 q = {x.mul(v[0], m[at4(r, 0)]), x.mul(v[1], m[at4(r, 1)]), x.mul(v[2], m[at4(r, 2)])};
  if (x.failed) return std::unexpected(kNumericDomain);
  return q;
}

Outcome<Mat4> invert_rigid_matrix(const Mat4& m) {
  detail::Exact x;
  // The inverse of a rotation is its transpose, and the translation becomes the negated one times
  // that transpose. This holds only for matrices without scale or shear. With no rotation, (3, 0,
  // 0) becomes (-3, 0, 0).
  const Vec3 n = {x.usub(0.0F, m[12]), x.usub(0.0F, m[13]), x.usub(0.0F, m[14])};
  if (x.failed) return std::unexpected(kNumericDomain);
  Mat4 out{};
  for (std::size_t r = 0; r < 3; ++r) {
    Outcome<Vec3> q = row_products(n, m, r);
    if (!q) return std::unexpected(q.error());
    const auto [q0, q1, q2] = *q;
    // The z row adds its third product first. Float addition is not associative, so the order is
    // part of the result.
    out[12 + r] = r < 2 ? x.uadd(x.uadd(q0, q1), q2) : x.uadd(x.uadd(q2, q0), q1);
  }
  if (x.failed) return std::unexpected(kNumericDomain);
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) out[at4(r, c)] = m[at4(c, r)];
  }
  out[15] = m[15];
  return out;
}

Outcome<Mat4> to_object_local(const CollisionWorld& world, const Mat4& world_matrix,
                              std::optional<std::size_t> parent) {
  std::vector<std::size_t> chain;
  for (; parent; parent = node_record(world, *parent).parent) {
    // Parents are collected nearest first, because links only lead upwards; the loop below reads
    // them backwards.
    chain.push_back(*parent);
    if (chain.size() == kChainLimit + 1) return std::unexpected(kChainPolicy);
  }
  Mat4 acc = world_matrix;
  for (std::size_t k = 12; k < 15; ++k) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(acc[k]);
    // An exponent of all ones (infinity or NaN) is refused. An exponent of zero is flushed to zero
    // with its sign kept, so -1e-40 becomes -0.
    if ((bits & 0x7F80'0000U) == 0x7F80'0000U) return std::unexpected(kNumericDomain);
    if ((bits & 0x7F80'0000U) == 0) bits &= 0x8000'0000U;
    acc[k] = std::bit_cast<float>(bits);
  }
  Outcome<Mat4> identity_inverse = invert_rigid_matrix(kIdentity4);
  if (!identity_inverse) return std::unexpected(identity_inverse.error());
  Outcome<Mat4> m = multiply_matrices(*identity_inverse, acc);
  if (!m) return std::unexpected(m.error());
  acc = *m;
  // Root first: the root's matrix was applied last on the way to world space, so its inverse has
  // to come first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Outcome<Mat4> inverse = invert_rigid_matrix(node_matrix(world, *it));
    if (!inverse) return std::unexpected(inverse.error());
    m = multiply_matrices(*inverse, acc);
    if (!m) return std::unexpected(m.error());
    acc = *m;
  }
  return acc;
}

Outcome<void> rotate_rows(Mat3& m, float angle, std::size_t a, std::size_t b) {
  ZEF_ASSERT(a < 3 && b < 3 && a != b,
             "rotation rows " + std::to_string(a) + ", " + std::to_string(b));
  return turn(m, angle, a, b, false);
}

Outcome<void> rotate_about_x(Mat3& m, float angle) {
  return turn(m, angle, 1, 2, false);
}
Outcome<void> rotate_about_y(Mat3& m, float angle) {
  // Row 2 is written before row 0 here. It matters only when a step fails, as it decides which
  // elements are already turned.
  return turn(m, angle, 0, 2, true);
}
Outcome<void> rotate_about_z(Mat3& m, float angle) {
  return turn(m, angle, 0, 1, false);
}

Outcome<void> rotate_node_y(CollisionWorld& world, std::size_t node, float angle) {
  std::optional<Mat3>& slot = world.node_orientations.slot_mut(node);
  // The first turn starts from identity and later ones add up. The slot is filled even for an
  // angle too small to turn, and from then on node_is_dynamic returns true for the node.
  if (!slot) slot = kIdentity3;
  return rotate_about_y(*slot, angle);
}

bool node_is_dynamic(const CollisionWorld& world, std::size_t node) {
  // Called for its range check only, which guards the height lookup below.
  node_record(world, node);
  if (world.node_heights[node]) return true;
  if (world.node_orientations.get(node)) return true;
  return world.node_matrices.get(node).has_value();
}

Outcome<Mat4> node_rest_matrix(const CollisionWorld& world, std::size_t node) {
  // Root first; a chain longer than the node table can only be a parent cycle.
  std::vector<std::size_t> chain{node};
  for (std::optional<std::uint32_t> p = node_record(world, node).parent; p;
       p = node_record(world, *p).parent) {
    if (chain.size() > world.nodes->size()) return std::unexpected(kChainPolicy);
    chain.push_back(*p);
  }
  // The sum starts at the root and uses only recorded positions, so overrides of height,
  // orientation or matrix have no effect. A root at (10, 0, 0) with a child at (2, 1, 0) gives
  // (12, 1, 0).
  Vec3 t = (*world.nodes)[chain.back()].position;
  detail::Exact x;
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    const Vec3& p = (*world.nodes)[*it].position;
    t = {x.uadd(t[0], p[0]), x.uadd(t[1], p[1]), x.uadd(t[2], p[2])};
    if (x.failed) return std::unexpected(kNumericDomain);
  }
  Mat4 out = kIdentity4;
  out[12] = t[0];
  out[13] = t[1];
  out[14] = t[2];
  return out;
}

}  // namespace zef::core::collision
