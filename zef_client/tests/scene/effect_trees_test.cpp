/*
 * Tests the animated trees that effects draw: turning a matrix into a transform, attaching a tree
 * from a package to an entity, and working out the sequence and frame to show at a given clock.
 * Attaching records the package, the tree's index, the start time and a rate, and effect_tree_pose
 * later reads those to find the frame. TreeClock is a separate path that keeps its own sequence
 * list and current sequence between calls.
 */
#include "zef/client/scene/effect_trees.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "scene_fixture.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/engine/hierarchy.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

TEST(EffectTrees, MatrixToTransform) {
  const engine::Transform turned =
      matrix_to_transform({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {1, 2, 3});
  EXPECT_EQ(turned.translation, engine::Vec3(1, 2, 3));
  EXPECT_NEAR(turned.scale.x, 1.0F, 1e-6);
  // Row 0 is where x goes.
  const engine::Vec3 x = turned.rotation * engine::Vec3(1, 0, 0);
  EXPECT_NEAR(x.y, 1.0F, 1e-6);
  // The row lengths are 2, 3 and 4, and the determinant is -24. A rotation cannot mirror, so the
  // sign has to go into the scale, here on x.
  const engine::Transform mirrored =
      matrix_to_transform({{{-2, 0, 0}, {0, 3, 0}, {0, 0, 4}}}, {0, 0, 0});
  EXPECT_EQ(mirrored.scale, engine::Vec3(-2, 3, 4));
}

// A rate of 0 becomes 1, a tree without sequences gets 30, and other rates are kept.
TEST(EffectTrees, AttachTakesTheFirstSequenceRate) {
  testkit::AnimTreeFields zero = tree_of("ZERO", {"N"});
  zero.sequences[0].ticks_per_frame = 0;
  testkit::AnimTreeFields one = tree_of("ONE", {"N"});
  testkit::AnimTreeFields none = tree_of("NONE", {"N"});
  none.sequences.clear();
  testkit::AnimTreeFields five = tree_of("FIVE", {"N"});
  five.sequences[0].ticks_per_frame = 5;
  PackageMap packages;
  packages["PKG"] = loaded_package({"N"}, anim_of({zero, one, none, five}));
  scene_test::SceneWorld w;
  const engine::Entity e = w.world.spawn(engine::Transform{});
  const struct {
    std::string tree;
    std::optional<std::pair<std::size_t, std::int16_t>> attached;
  } cases[] = {{"ZERO", {{0, 1}}},
               {"ONE", {{1, 1}}},
               {"NONE", {{2, 30}}},
               {"FIVE", {{3, 5}}},
               {"MISSING", std::nullopt}};
  // All cases share one entity and MISSING comes last, so its null result also shows that the tree
  // left by FIVE is taken off.
  for (const auto& c : cases) {
    // The attachment is queued as a command and does not reach the world before apply(). The start
    // is passed as float bits and read back as 2.5.
    attach_effect_tree(w.commands, e, 7, packages, "PKG", c.tree,
                       std::bit_cast<std::uint32_t>(2.5F));
    w.apply();
    const EffectTree* tree = w.world.get<EffectTree>(e);
    ASSERT_EQ(tree != nullptr, c.attached.has_value()) << c.tree;
    if (!tree) continue;
    EXPECT_EQ(
        (EffectTree{std::nullopt, "PKG", c.attached->first, 7, 0, 2.5F, c.attached->second, 0}),
        *tree)
        << c.tree;
  }
}

// The frame is (clock - start) * 900 / rate, so rate 90 reaches frame 20 after two seconds.
// Bounded effects then wrap or stop within the ten frames: 20 wraps to 0, rate 60 gives 15 after
// one second and wraps to 5, and a sequence played once holds frame 9. A clock before the start
// gives frame 0, and a missing sequence leaves the frame unbounded.
TEST(EffectTrees, PoseRule) {
  formats::AnimTree tree;
  tree.sequences.resize(2);
  tree.sequences[0].frame_count = 10;
  tree.sequences[0].looping = 1;
  tree.sequences[1].frame_count = 10;
  const auto effect = [](std::uint64_t sequence, float start, std::int16_t rate,
                         std::uint8_t bounded) {
    return EffectTree{std::nullopt, "P", 0, kNoSlot, sequence, start, rate, bounded};
  };
  // A fixed pose wins over the clock, the rate and the bounds.
  EffectTree fixed = effect(0, 0, 1, 1);
  fixed.pose = TreePose{1, 3.5F};
  const struct {
    const char* what;
    EffectTree effect;
    float clock;
    TreePose pose;
  } cases[] = {
      {"pose given", fixed, 100.0F, {1, 3.5F}},
      {"rate below 2 counts as 1", effect(1, 1.0F, 0, 0), 1.01F, {1, (1.01F - 1.0F) * 900.0F}},
      {"rate divides", effect(1, 0.0F, 30, 0), 1.0F, {1, 30.0F}},
      {"before the start", effect(1, 5.0F, 1, 1), 1.0F, {1, 0.0F}},
      {"unbounded runs past the end", effect(1, 0.0F, 90, 0), 2.0F, {1, 20.0F}},
      {"looping wraps", effect(0, 0.0F, 90, 1), 2.0F, {0, 0.0F}},
      {"looping wraps inside", effect(0, 0.0F, 60, 1), 1.0F, {0, 5.0F}},
      {"once holds the last frame", effect(1, 0.0F, 90, 1), 2.0F, {1, 9.0F}},
      {"no such sequence", effect(5, 0.0F, 90, 1), 2.0F, {5, 20.0F}},
  };
  for (const auto& c : cases) {
    const TreePose got = effect_tree_pose(c.effect, &tree, c.clock);
    EXPECT_EQ(got.first, c.pose.first) << c.what;
    EXPECT_FLOAT_EQ(got.second, c.pose.second) << c.what;
  }
}

std::uint64_t word(std::int16_t frames, std::int16_t ticks, std::int16_t looping) {
  return core::setup::pack_sequence_word({frames, ticks, looping, 0});
}

// A wanted number past the end is clamped to the last index, so 9 of two sequences plays 1.
TEST(EffectTrees, TreeClockPlaysTheLastSequenceForWantedBeyondIt) {
  TreeClock clock;
  clock.sequences = {word(10, 30, 1), word(4, 30, 0)};
  const auto pose = advance_tree_clock(clock, 9, 2, 0.0F, 1.0F);
  ASSERT_TRUE(pose.has_value());
  EXPECT_EQ(pose->first, 1U);
  EXPECT_EQ(clock.current, 1U);

  TreeClock single;
  single.sequences = {word(10, 30, 1)};
  // 70000 does not fit in 16 bits, so the clamp has to work on the full number.
  for (std::uint32_t wanted : {0U, 1U, 70000U}) {
    const auto p = advance_tree_clock(single, wanted, 2, 0.5F, 1.0F);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->first, 0U) << wanted;
  }

  // With no sequence there is no last one to clamp to, so no pose comes back.
  TreeClock empty;
  EXPECT_FALSE(advance_tree_clock(empty, 0, 2, 0.0F, 1.0F).has_value());
}

}  // namespace
}  // namespace zef::play
