/*
 * Tests evaluate_tree_pose, which turns one tree of an animation file into a model matrix per
 * node, listed in node order. Trees come from two sources: build encodes nodes with the test kit
 * and parses the bytes again, while memory_file fills the parsed structures directly for input
 * such as cycles and non-finite values. The tests compare the matrices with hand-worked origins,
 * with the same tree in another order and with a double precision product, then check the error
 * texts. The last argument says whether nodes without a skeletal track are accepted.
 */
#include "zef/client/scene/tree_pose.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zef/core/game/animation/skeletal.hpp"
#include "zef/testkit/anim_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::client {
namespace {

using testkit::AnimNodeFields;
using testkit::AnimTrackFields;
using testkit::KeyTrackData;

// A constant track: rotation and translation channels, frame 0 only.
AnimTrackFields still_track(std::array<float, 3> angles, std::array<float, 3> offset) {
  // initial lists the three angles first and the three offsets after them; the flags select both
  // groups.
  KeyTrackData track{.flags = 0x4077,
                     .frame_count = 1,
                     .initial = {angles[0], angles[1], angles[2], offset[0], offset[1], offset[2]}};
  return AnimTrackFields::from(track);
}

AnimNodeFields skeletal(std::string name, std::int32_t parent, std::array<float, 3> rest,
                        std::array<float, 3> angles, std::array<float, 3> offset) {
  // Kind 1 marks a skeletal node. parent is an index into the same node list, and -1 stands for a
  // root.
  return {.name = std::move(name),
          .translation = rest,
          .kind = 1,
          .parent = parent,
          .tracks = {still_track(angles, offset)}};
}

// A skeletal node with a translation-only track.
AnimNodeFields moved(std::string name, std::int32_t parent, std::array<float, 3> rest,
                     std::array<float, 3> offset) {
  // The 0x4070 flags leave the rotation channels out, so the three zeros only fill the angle
  // places ahead of the offsets.
  KeyTrackData track{
      .flags = 0x4070, .frame_count = 1, .initial = {0, 0, 0, offset[0], offset[1], offset[2]}};
  return {.name = std::move(name),
          .translation = rest,
          .kind = 1,
          .parent = parent,
          .tracks = {AnimTrackFields::from(track)}};
}

// Kind 0 with no track: the node has just its rest translation and moves only through its parent.
AnimNodeFields still(std::string name, std::int32_t parent, std::array<float, 3> rest) {
  return {.name = std::move(name), .translation = rest, .kind = 0, .parent = parent};
}

// Keeps the encoded bytes beside the parsed file, because evaluation takes both: the nodes from
// the file and the animation bytes as a span.
struct Built {
  std::vector<std::uint8_t> bytes;
  formats::AnimFile file;
};

Built build(std::vector<AnimNodeFields> nodes) {
  Built b;
  b.bytes = testkit::AnimBuilder()
                .tree({.name = "T", .sequences = {{.name = "idle"}}, .nodes = std::move(nodes)})
                .build();
  auto parsed = formats::animation::parse(b.bytes);
  // A function that returns a value cannot use ASSERT, so a failed parse is recorded here and the
  // file stays empty for the caller to trip over.
  EXPECT_TRUE(parsed.has_value());
  if (parsed) b.file = std::move(*parsed);
  return b;
}

// Matrices are indexed by column first, so m[3] is the translation column.
engine::Vec3 origin_of(const engine::Mat4& m) {
  return engine::Vec3(m[3]);
}

TEST(TreePose, StaticNodeFollowsItsSkeletalParent) {
  // Rest and track offset add up: the root is at 10 + 1, 2, 3, and the tip, five up from it, at
  // 11, 7, 3.
  const Built b = build({moved("root", -1, {10, 0, 0}, {1, 2, 3}), still("tip", 0, {0, 5, 0})});
  const auto pose = evaluate_tree_pose(b.file, 0, b.bytes, 0, 0.0F, true);
  ASSERT_TRUE(pose.has_value()) << pose.error();
  ASSERT_EQ(pose->size(), 2U);
  // The console's cosine of 0 is a little off 1, so the child's offset is too.
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(origin_of((*pose)[0])[a], engine::Vec3(11, 2, 3)[a]);
    EXPECT_NEAR(origin_of((*pose)[1])[a], engine::Vec3(11, 7, 3)[a], 1e-4);
  }
}

TEST(TreePose, ChildListedBeforeItsParentGetsTheSameMatrix) {
  const Built after = build({skeletal("root", -1, {0, 0, 0}, {0.5F, 0.25F, 0}, {4, 0, 0}),
                             skeletal("arm", 0, {0, 3, 0}, {0, 0, 0.75F}, {0, 1, 0})});
  // The same two nodes with their places swapped, so the arm's parent index becomes 1 and points
  // forward in the list. Evaluation therefore cannot rely on parents coming first.
  const Built before = build({skeletal("arm", 1, {0, 3, 0}, {0, 0, 0.75F}, {0, 1, 0}),
                              skeletal("root", -1, {0, 0, 0}, {0.5F, 0.25F, 0}, {4, 0, 0})});
  const auto a = evaluate_tree_pose(after.file, 0, after.bytes, 0, 0.0F, false);
  const auto b = evaluate_tree_pose(before.file, 0, before.bytes, 0, 0.0F, false);
  ASSERT_TRUE(a && b);
  // Compared exactly, not within a tolerance: list order must not change even the rounding.
  EXPECT_EQ((*a)[1], (*b)[0]);
  EXPECT_EQ((*a)[0], (*b)[1]);
}

// The composed matrices against the same products in double precision.
TEST(TreePose, AgreesWithADoublePrecisionRecomputation) {
  // A chain of three (root, a, b) plus a second child of the root, all with rotations, so a wrong
  // multiplication order or a wrong parent shows in the numbers.
  const Built b = build({skeletal("root", -1, {1, 2, 3}, {0.3F, -0.2F, 0.1F}, {0.5F, 0, 0}),
                         skeletal("a", 0, {0, 4, 0}, {1.1F, 0.4F, -0.7F}, {0, 0.25F, 0}),
                         skeletal("b", 1, {2, 0, 1}, {-0.9F, 0.6F, 0.2F}, {0, 0, 1}),
                         skeletal("c", 0, {-3, 1, 0}, {0.05F, 2.0F, 0.3F}, {1, 1, 1})});
  const auto pose = evaluate_tree_pose(b.file, 0, b.bytes, 0, 0.0F, false);
  ASSERT_TRUE(pose.has_value()) << pose.error();
  // Gives the local matrices, 16 values each in column order, which the loop below composes on its
  // own.
  const auto locals = core::animation::pose_tree_all(b.file, b.bytes, 0, 0, 0.0F);
  ASSERT_TRUE(locals.has_value());
  std::vector<std::array<double, 16>> model;
  for (std::size_t n = 0; n < locals->size(); ++n) {
    std::array<double, 16> m{};
    // The loop reads model[parent], so it works only when parents are listed before their
    // children, as in this tree.
    const std::int32_t parent = b.file.trees[0].nodes[n].parent;
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        double v = 0;
        for (int k = 0; k < 4; ++k) {
          // A root multiplies by the identity. Element 4 * k + r is column k, row r, which makes
          // the sum parent times local.
          const double p = parent < 0 ? (r == k ? 1.0 : 0.0)
                                      : model[static_cast<std::size_t>(parent)][4 * k + r];
          v += p * (*locals)[n][static_cast<std::size_t>(4 * c + k)];
        }
        m[static_cast<std::size_t>(4 * c + r)] = v;
      }
    }
    model.push_back(m);
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        const double want = m[static_cast<std::size_t>(4 * c + r)];
        // The tolerance is 1e-5 absolute for values up to 1 and relative above that, because float
        // error grows with the size of the value.
        EXPECT_NEAR((*pose)[n][c][r], want, 1e-5 * std::max(1.0, std::abs(want)))
            << "node " << n << " column " << c << " row " << r;
      }
    }
  }
}

// Sets no track and no animation data, so the cases built from it can pass an empty byte span.
formats::AnimNode memory_node(std::uint32_t index, std::int32_t parent, std::array<float, 3> rest) {
  formats::AnimNode node;
  node.index = index;
  node.parent = parent;
  node.translation = rest;
  return node;
}

// Adds exactly one tree, even for an empty node list.
formats::AnimFile memory_file(std::vector<formats::AnimNode> nodes) {
  formats::AnimFile file;
  file.trees.emplace_back();
  file.trees[0].nodes = std::move(nodes);
  return file;
}

TEST(TreePose, Errors) {
  const Built mixed =
      build({skeletal("root", -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}), still("tip", 0, {0, 1, 0})});
  // Each 3e38 fits in a float, but the child's sum of 6e38 exceeds the maximum of about 3.4e38 and
  // becomes infinite.
  const formats::AnimFile overflow =
      memory_file({memory_node(0, -1, {3e38F, 0, 0}), memory_node(1, 0, {3e38F, 0, 0})});
  const formats::AnimFile nan_rest = memory_file({memory_node(0, -1, {0, NAN, 0})});
  // Node 0 is a valid root; nodes 1, 2 and 3 name each other as parents in a ring, so none of the
  // three can be resolved.
  const formats::AnimFile cycle = memory_file({memory_node(0, -1, {}), memory_node(1, 2, {}),
                                               memory_node(2, 3, {}), memory_node(3, 1, {})});
  const struct {
    const char* name;
    // A reference, so the files have to be declared ahead of the table and outlive the loop.
    const formats::AnimFile& file;
    std::span<const std::uint8_t> bytes;
    std::size_t tree;
    bool static_nodes;
    std::string error;
  } cases[] = {
      {"tree index", mixed.file, mixed.bytes, 1, true, "tree index"},
      {"static after skeletal", mixed.file, mixed.bytes, 0, false,
       "pose evaluation supports skeletal nodes only"},
      {"overflow", overflow, {}, 0, true, "non-finite presentation transform"},
      {"not a number", nan_rest, {}, 0, true, "non-finite presentation transform"},
      {"cycle", cycle, {}, 0, true, "pose evaluation: parent cycle"},
  };
  for (const auto& c : cases) {
    const auto pose = evaluate_tree_pose(c.file, c.tree, c.bytes, 0, 0.0F, c.static_nodes);
    ASSERT_FALSE(pose.has_value()) << c.name;
    EXPECT_EQ(pose.error(), c.error) << c.name;
  }
  // This entry point takes no flag for static nodes and refuses them with the same text as a false
  // flag.
  const auto first = evaluate_first_pose(mixed.file, mixed.bytes, 0, 0.0F);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), "pose evaluation supports skeletal nodes only");
  // A tree without nodes is a success with an empty pose, unlike a tree index out of range.
  const auto empty = evaluate_tree_pose(memory_file({}), 0, {}, 0, 0.0F, false);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace zef::client
