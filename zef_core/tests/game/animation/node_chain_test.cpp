/*
 * Checks how a node's matrix is composed from its own matrix, those of its parents and the
 * placements. parent_chain collects the ancestors, compose_chain multiplies a start entry by a
 * list, and node_chain_matrix and node_chain_matrix_with go from the tables to the result. The
 * matrices are unit shifts and quarter turns, so results are exact and can be compared with ==.
 * The later tests cover the length limits, bad indices and entries that only translate.
 */
#include "zef/core/game/animation/node_chain.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace zef::core {
namespace {

// Elements 12 to 14 hold the translation, so points are row vectors and a product applies its left
// factor first.
Mat4 translation(float x, float y, float z) {
  Mat4 m = kIdentity4;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// A quarter turn about y (x -> -z) at a translation.
Mat4 turned(float x, float y, float z) {
  Mat4 m = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1};
  return m;
}

// A line of `count` nodes, each the parent of the next, every matrix a unit step in x.
struct Line {
  std::vector<std::int32_t> parents;
  std::vector<Mat4> matrices;
};

Line line(std::size_t count) {
  Line l;
  for (std::size_t i = 0; i < count; ++i) {
    // Node 0 gets parent -1, which marks a root.
    l.parents.push_back(static_cast<std::int32_t>(i) - 1);
    l.matrices.push_back(translation(1.0F, 0.0F, 0.0F));
  }
  return l;
}

TEST(NodeChain, RootWithPlacementAndOffset) {
  const std::vector<std::int32_t> parents = {-1};
  // The turn takes (x, y, z) to (z, y, -x), so (1, 2, 3) becomes (3, 2, -1), and the placement's
  // 10 makes x 13. With the offset, x is 2 before the turn, so z ends at -2.
  const std::vector<Mat4> matrices = {translation(1.0F, 2.0F, 3.0F)};
  // own · placement: the placement turns the node's translation.
  EXPECT_EQ(
      animation::node_chain_matrix(parents, matrices, turned(10.0F, 0.0F, 0.0F), 0, std::nullopt),
      turned(13.0F, 2.0F, -1.0F));
  // The offset moves the node before its placement turns it.
  EXPECT_EQ(animation::node_chain_matrix(parents, matrices, turned(10.0F, 0.0F, 0.0F), 0,
                                         Vec3{1.0F, 0.0F, 0.0F}),
            turned(13.0F, 2.0F, -2.0F));
}

TEST(NodeChain, ParentsApplyNearestFirst) {
  // Node 1 under a turned node 0.
  const std::vector<std::int32_t> parents = {-1, 0};
  // Node 1's step (1, 0, 0) is turned by node 0 into (0, 0, -1), and the placement then adds 5 to
  // y. Applying the placement before the parent would be a different product.
  const std::vector<Mat4> matrices = {turned(0.0F, 0.0F, 0.0F), translation(1.0F, 0.0F, 0.0F)};
  EXPECT_EQ(animation::node_chain_matrix(parents, matrices, translation(0.0F, 5.0F, 0.0F), 1,
                                         std::nullopt),
            turned(0.0F, 5.0F, -1.0F));
}

TEST(NodeChain, TranslationOnlyEntriesKeepTheOrientation) {
  const ChainEntry start{turned(1.0F, 0.0F, 0.0F), 0};
  // The shift carries a turn as well, so the test can tell that only its translation is used: (1,
  // 0, 0) plus (0, 4, 0) is (1, 4, 0), with the start's orientation kept.
  const ChainEntry shift{turned(0.0F, 4.0F, 0.0F), animation::kTranslationOnly};
  const auto only = animation::compose_chain(start, std::vector<ChainEntry>{shift}, std::nullopt);
  ASSERT_TRUE(only.has_value());
  EXPECT_EQ(only->matrix, turned(1.0F, 4.0F, 0.0F));
  // The result is marked as translation only when the start and all the entries are. Here the
  // start is not marked; further down, one unmarked identity entry is enough to clear the mark.
  EXPECT_FALSE(only->translation_only);

  const ChainEntry marked{translation(1.0F, 0.0F, 0.0F), animation::kTranslationOnly};
  EXPECT_TRUE(animation::compose_chain(marked, std::vector<ChainEntry>{shift}, std::nullopt)
                  ->translation_only);
  const auto full = animation::compose_chain(
      marked, std::vector<ChainEntry>{shift, ChainEntry{kIdentity4, 0}}, std::nullopt);
  ASSERT_TRUE(full.has_value());
  EXPECT_FALSE(full->translation_only);
}

TEST(NodeChain, DenormalStartElementFails) {
  Mat4 m = kIdentity4;
  m[3] = 1e-40F;  // column 3 is never read by the product, and still fails
  const std::vector<std::int32_t> parents = {-1};
  EXPECT_EQ(
      animation::node_chain_matrix(parents, std::vector<Mat4>{m}, kIdentity4, 0, std::nullopt),
      std::unexpected(std::string("numeric domain")));
  // Negative zero is not a subnormal and passes, so the check must not reject a value just for
  // having its sign bit set.
  m[3] = -0.0F;
  EXPECT_TRUE(
      animation::node_chain_matrix(parents, std::vector<Mat4>{m}, kIdentity4, 0, std::nullopt));
}

// Two limits apply. parent_chain accepts up to 129 ancestors, while the composition takes at most
// 128 entries with the placement among them, so 128 and 129 ancestors pass the first and fail the
// second.
TEST(NodeChain, ChainLimits) {
  struct Case {
    std::size_t ancestors;
    std::optional<std::string> error;  // of node_chain_matrix with one placement
  };
  const Case cases[] = {
      {127, std::nullopt},      // 128 entries with the placement
      {128, "numeric domain"},  // 129 entries
      {129, "numeric domain"},  // the longest parent chain
      {130, "parent chain"},
  };
  for (const Case& c : cases) {
    // The line has one node more than the ancestors, so the index c.ancestors is its last node.
    const Line l = line(c.ancestors + 1);
    const auto chain = animation::parent_chain(l.parents, l.matrices, c.ancestors);
    EXPECT_EQ(chain.has_value(), c.ancestors <= 129) << c.ancestors;
    const auto m =
        animation::node_chain_matrix(l.parents, l.matrices, kIdentity4, c.ancestors, std::nullopt);
    if (c.error) {
      EXPECT_EQ(m, std::unexpected(*c.error)) << c.ancestors;
    } else {
      ASSERT_TRUE(m.has_value()) << c.ancestors;
      // Each node adds one unit in x, the node itself included: 127 ancestors give 128.
      EXPECT_EQ((*m)[12], static_cast<float>(c.ancestors + 1));
    }
  }
  // A parent cycle ends at the limit too.
  const std::vector<std::int32_t> cycle = {1, 0};
  const std::vector<Mat4> matrices(2, kIdentity4);
  // Nodes 0 and 1 are each other's parent, so no root is reached and only the limit stops the
  // walk.
  EXPECT_EQ(animation::parent_chain(cycle, matrices, 0).error(), "parent chain");
}

TEST(NodeChain, NodesOutsideTheTables) {
  const std::vector<std::int32_t> parents = {-1, 5, 0};
  const std::vector<Mat4> matrices(2, kIdentity4);  // shorter than the parents
  // Node 2 has a parent entry but no matrix. The error still counts the nodes by the parent table.
  EXPECT_EQ(animation::parent_chain(parents, matrices, 2).error(), "node 2 of 3");
  // Node 1 is valid, but its parent 5 is not, so the error names the parent and not the node asked
  // for.
  EXPECT_EQ(animation::parent_chain(parents, matrices, 1).error(), "node 5 of 3");
  EXPECT_EQ(animation::node_chain_matrix(parents, matrices, kIdentity4, 9, std::nullopt),
            std::unexpected(std::string("node 9 of 3")));
}

TEST(NodeChain, PlacementListKeepsItsFlags) {
  const std::vector<std::int32_t> parents = {-1};
  const std::vector<Mat4> matrices = {turned(1.0F, 0.0F, 0.0F)};
  // The first placement lifts y to 3. The second adds 2 to z without its turn, giving (1, 3, 2)
  // with the node's own orientation.
  const std::vector<ChainEntry> placements = {
      {translation(0.0F, 3.0F, 0.0F), 0}, {turned(0.0F, 0.0F, 2.0F), animation::kTranslationOnly}};
  EXPECT_EQ(animation::node_chain_matrix_with(parents, matrices, placements, 0, std::nullopt),
            turned(1.0F, 3.0F, 2.0F));
}

}  // namespace
}  // namespace zef::core
