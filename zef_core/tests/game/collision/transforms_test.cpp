/*
 * Checks the transforms of collision nodes and objects: a node's own matrix with its overrides,
 * products up the parent chain, the inverse, row rotations and the rest matrix. The tests build a
 * small world where one is needed, write overrides straight into its node tables and compare the
 * result, in places bit for bit. Matrices hold their rows one after another, so elements 12 to 14
 * are the position and row 0 is where the local x axis points.
 */
#include "zef/core/game/collision/transforms.hpp"

#include <gtest/gtest.h>

#include "collision_test_helpers.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using collision::kIdentity3;

using test::translation;

// A chain of `ancestors` nodes above node `ancestors` (node 0 the root), each
// one unit above its parent.
CollisionWorld chain(std::size_t ancestors) {
  // The loop is inclusive, so ancestors + 1 nodes are made and node k lies at y = k + 1. The first
  // pass leaves parent empty, which makes node 0 the root; each later pass hangs its node under
  // the index returned before.
  testkit::CollisionWorldBuilder b;
  std::optional<std::size_t> parent;
  for (std::size_t i = 0; i <= ancestors; ++i) {
    parent = b.node({.parent = parent, .position = {0, 1, 0}});
  }
  return b.world();
}

TEST(NodeMatrix, OverridesInTheirOrder) {
  testkit::CollisionWorldBuilder b;
  b.node({.position = {1, 2, 3}});
  CollisionWorld w = b.world();
  EXPECT_EQ(collision::node_matrix(w, 0), translation(1, 2, 3));
  EXPECT_FALSE(collision::node_is_dynamic(w, 0));

  w.node_heights[0] = 7.5F;
  EXPECT_EQ(collision::node_matrix(w, 0), translation(1, 7.5F, 3));
  EXPECT_TRUE(collision::node_is_dynamic(w, 0));

  const Mat3 turned = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  w.node_orientations.slot_mut(0) = turned;
  // The orientation fills the upper 3x3 part while the last row keeps the position, with the
  // height 7.5 still in place of 2.
  const Mat4 oriented = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 7.5F, 3, 1};
  EXPECT_EQ(collision::node_matrix(w, 0), oriented);

  const Mat4 local = translation(-4, -5, -6);
  w.node_matrices.slot_mut(0) = local;
  EXPECT_EQ(collision::node_matrix(w, 0), local);

  w.node_heights[0] = std::nullopt;
  w.node_orientations.slot_mut(0) = std::nullopt;  // a present slot without a matrix
  EXPECT_TRUE(collision::node_is_dynamic(w, 0));
  // With the matrix emptied too, nothing overrides the node. Being dynamic therefore depends on a
  // value being held, not on a slot having been created.
  w.node_matrices.slot_mut(0) = std::nullopt;
  EXPECT_FALSE(collision::node_is_dynamic(w, 0));
}

TEST(ObjectWorldMatrix, ComposesUpTheChainAndMakesZerosPositive) {
  testkit::CollisionWorldBuilder b;
  const auto root = b.node({.position = {10, 0, 0}});
  const auto arm = b.node({.parent = root, .position = {0, 2, 0}});
  CollisionWorld w = b.world();
  // The root turns by 90 degrees about y: its x axis becomes -z.
  w.node_orientations.slot_mut(root) = Mat3{0, 0, -1, 0, 1, 0, 1, 0, 0};

  auto m = collision::node_world_matrix(w, arm);
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ((*m)[12], 10.0F);
  EXPECT_EQ((*m)[13], 2.0F);
  EXPECT_EQ((*m)[14], 0.0F);

  // One unit along local x becomes (0, 0, -1) through the root's row 0, so x stays 10 and z falls
  // to -1.
  auto local = collision::object_world_matrix(w, translation(1, 0, 0), arm);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ((*local)[12], 10.0F);
  EXPECT_EQ((*local)[14], -1.0F);

  // No parent: still a product with the identity, and -0 and denormals become +0.
  const float denormal = bits_float(0x0000'0001U);
  auto root_object =
      collision::object_world_matrix(w, translation(-0.0F, denormal, 5), std::nullopt);
  ASSERT_TRUE(root_object.has_value());
  // Bits are compared because -0.0F == 0.0F is true and would hide a surviving sign.
  EXPECT_EQ(float_bits((*root_object)[12]), 0U);
  EXPECT_EQ(float_bits((*root_object)[13]), 0U);
  EXPECT_EQ((*root_object)[14], 5.0F);
}

TEST(ObjectWorldMatrix, ChainsOfMoreThan128AncestorsFail) {
  const CollisionWorld ok = chain(128);
  // Node 128 has exactly 128 ancestors, the longest chain accepted, and its 129 unit steps add up
  // to y = 129.
  auto m = collision::node_world_matrix(ok, 128);
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ((*m)[13], 129.0F);
  // The index here is the object's parent, so nodes 127 down to 0 already make 128 ancestors.
  EXPECT_TRUE(collision::to_object_local(ok, kIdentity4, 127).has_value());

  const CollisionWorld deep = chain(129);
  EXPECT_EQ(collision::node_world_matrix(deep, 129).error(), "object parent chain policy exceeded");
  EXPECT_EQ(collision::to_object_local(deep, kIdentity4, 129).error(),
            "object parent chain policy exceeded");
}

TEST(ObjectWorldMatrix, ToObjectLocalUndoesTheChain) {
  testkit::CollisionWorldBuilder b;
  const auto root = b.node({.position = {8, 0, 4}});
  const auto child = b.node({.parent = root, .position = {0, 2, 0}});
  CollisionWorld w = b.world();
  w.node_orientations.slot_mut(root) = Mat3{0, 0, -1, 0, 1, 0, 1, 0, 0};
  // These values are small binary fractions and the turn holds just 0, 1 and -1, so nothing rounds
  // and the round trip can be compared exactly.
  const Mat4 local = translation(1, 0.5F, -2);
  auto world_m = collision::object_world_matrix(w, local, child);
  ASSERT_TRUE(world_m.has_value());
  auto back = collision::to_object_local(w, *world_m, child);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, local);

  Mat4 bad = kIdentity4;
  bad[13] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(collision::to_object_local(w, bad, std::nullopt).error(), "numeric domain");
}

TEST(MatrixProduct, IgnoresElement33AndAppliesInnerFirst) {
  Mat4 outer = translation(1, 2, 3);
  // Both corner elements are zero. A full 4x4 product would then lose the outer translation and
  // leave 0 in element 15; the expected result has the summed position and a 1 there.
  outer[15] = 0.0F;
  Mat4 inner = translation(10, 20, 30);
  inner[15] = 0.0F;
  auto m = collision::multiply_matrices(outer, inner);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, translation(11, 22, 33));

  // inner scales x by 2, outer moves by 5 along x: a point at x = 1 ends at 7.
  Mat4 scale = kIdentity4;
  scale[0] = 2.0F;
  auto applied = collision::multiply_matrices(translation(5, 0, 0), scale);
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ((*applied)[0], 2.0F);
  EXPECT_EQ((*applied)[12], 5.0F);

  Mat4 huge = kIdentity4;
  huge[0] = 3.0e38F;
  EXPECT_EQ(collision::multiply_matrices(huge, huge).error(), "numeric domain");
  EXPECT_FALSE(collision::matrix_product(huge, huge).has_value());
}

TEST(InvertRigidMatrix, SignedZerosAndRowTwoGrouping) {
  auto z = collision::invert_rigid_matrix(translation(0.0F, -0.0F, 0.0F));
  ASSERT_TRUE(z.has_value());
  EXPECT_EQ(float_bits((*z)[12]), 0U);
  EXPECT_EQ(float_bits((*z)[13]), 0U);
  EXPECT_EQ(float_bits((*z)[14]), 0U);

  // Row 2's products are (1, 2^-24, -1) after the negation: grouped as
  // (q2 + q0) + q1 they give 2^-24; the order (q0 + q1) + q2 would give 0.
  Mat4 m = kIdentity4;
  m[8] = 1.0F;   // m20
  m[9] = 1.0F;   // m21
  m[10] = 1.0F;  // m22
  m[12] = -1.0F;
  // Half the spacing of floats just above 1, so 1 + 2^-24 is a tie that rounds to even, back to 1.
  // That is how the other grouping loses it.
  m[13] = -bits_float(0x3380'0000U);  // 2^-24
  m[14] = 1.0F;
  auto inv = collision::invert_rigid_matrix(m);
  // Row 2 is (1, 1, 1), which is no rotation, yet a value comes back: the caller has to make sure
  // that the matrix is rigid.
  ASSERT_TRUE(inv.has_value());
  EXPECT_EQ(float_bits((*inv)[14]), 0x3380'0000U);
  EXPECT_EQ((*inv)[2], 1.0F);  // the orientation transposed
  EXPECT_EQ((*inv)[8], 0.0F);

  Mat4 rotated = translation(3, 4, 5);
  rotated[0] = 0;
  rotated[2] = -1;
  rotated[8] = 1;
  rotated[10] = 0;
  auto back = collision::invert_rigid_matrix(rotated);
  ASSERT_TRUE(back.has_value());
  auto identity = collision::multiply_matrices(*back, rotated);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(*identity, kIdentity4);
}

TEST(RotateRows, SmallAnglesNaNAndTheNodeOverride) {
  Mat3 m = kIdentity3;
  // A positive angle under 0.0001 leaves the matrix untouched, while 0.0001F itself already turns
  // it. NaN is not taken for a small angle: it reaches the sine, whose error comes back.
  ASSERT_TRUE(collision::rotate_about_y(m, 0.00009F).has_value());
  EXPECT_EQ(m, kIdentity3);
  ASSERT_TRUE(collision::rotate_about_y(m, 0.0001F).has_value());
  EXPECT_NE(m, kIdentity3);
  EXPECT_EQ(collision::rotate_about_y(m, std::numeric_limits<float>::quiet_NaN()).error(),
            "sinf domain");

  testkit::CollisionWorldBuilder b;
  b.node();
  CollisionWorld w = b.world();
  const float angle = 0.5F;
  ASSERT_TRUE(collision::rotate_node_y(w, 0, angle).has_value());
  const float s = *libm::sinf(angle);
  const float c = *libm::cosf(angle);
  EXPECT_EQ(w.node_orientations.get(0), (Mat3{c, 0, -s, 0, 1, 0, s, 0, c}));
  EXPECT_TRUE(collision::node_is_dynamic(w, 0));
}

TEST(RotateRows, TurnsTheNamedRows) {
  // About z by pi/2 (as far as sinf and cosf go): row 0 takes row 1's place.
  Mat3 m = kIdentity3;
  const float quarter = 1.57079637F;
  ASSERT_TRUE(collision::rotate_about_z(m, quarter).has_value());
  EXPECT_NEAR(m[1], -1.0F, 1e-6F);  // row 0 = c·x - s·y
  EXPECT_NEAR(m[3], 1.0F, 1e-6F);   // row 1 = s·x + c·y
  EXPECT_EQ(m[8], 1.0F);
  Mat3 x = kIdentity3;
  ASSERT_TRUE(collision::rotate_about_x(x, quarter).has_value());
  EXPECT_EQ(x[0], 1.0F);
  EXPECT_NEAR(x[5], -1.0F, 1e-6F);
  Mat3 r = kIdentity3;
  ASSERT_TRUE(collision::rotate_rows(r, quarter, 1, 2).has_value());
  EXPECT_EQ(r, x);

  // A failing step keeps what was written before it: column 0 turns, column
  // 1 overflows.
  Mat3 big = {1, 3.0e38F, 0, 0, 1, 0, 0, 3.0e38F, 1};
  auto failed = collision::rotate_about_y(big, 0.5F);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "numeric domain");
  const float s = *libm::sinf(0.5F);
  const float c = *libm::cosf(0.5F);
  EXPECT_EQ(big, (Mat3{c, 3.0e38F, 0, 0, 1, 0, s, 3.0e38F, 1}));
}

TEST(NodeRestMatrix, SumsPositionsFromTheRoot) {
  testkit::CollisionWorldBuilder b;
  const float denormal = bits_float(0x0000'0003U);
  const auto root = b.node({.position = {denormal, 1, 2}});
  const auto child = b.node({.parent = root, .position = {0.5F, 0.5F, 0.5F}});
  CollisionWorld w = b.world();
  w.node_heights[child] = 100.0F;  // overrides play no part
  auto r = collision::node_rest_matrix(w, root);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(float_bits((*r)[12]), 3U);  // copied unchanged
  auto c = collision::node_rest_matrix(w, child);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(*c, translation(0.5F, 1.5F, 2.5F));
}

// Without the file's graph check two nodes can name each other as parents;
// a moving node then stops the centre sum from noticing.
TEST(NodeRestMatrix, ParentCycleFailsInsteadOfRecursingForever) {
  testkit::WorldBuilder b;
  b.node({.flags = 0x1000, .first_child = 1});
  b.node({.first_child = 0});
  // The build succeeds because node 0 moves and takes its own position as its centre, so the sum
  // for node 1 ends there. The matrix walks have no such stop and run into the ancestor limit.
  auto w = collision::build_world(testkit::parse_world(b));
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(collision::node_rest_matrix(*w, 1).error(), "object parent chain policy exceeded");
  EXPECT_EQ(collision::node_world_matrix(*w, 1).error(), "object parent chain policy exceeded");
}

TEST(NodeMatrixDeathTest, IndexOutsideTheNodesIsAFault) {
  // One node makes index 1 the first bad one. It ends the process with a message instead of
  // returning an error, so callers must check the index first.
  const CollisionWorld w = chain(0);
  EXPECT_DEATH((void)collision::node_matrix(w, 1), "world node 1 of 1");
}

}  // namespace
}  // namespace zef::core
