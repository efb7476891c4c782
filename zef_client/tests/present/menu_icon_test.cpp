/*
 * Checks how the menu icon's state is turned into visibility and transforms. menu_icon_root
 * computes the root's placement from screen position, distance, size and angle, and
 * place_menu_icon applies it to the world and poses the tree nodes through an evaluator passed in
 * by the caller. The fixture supplies a fake evaluator that records the times it is asked for, so
 * a test can tell whether and when a pose was computed.
 */
#include "zef/client/present/menu_icon.hpp"

#include <gtest/gtest.h>

#include "zef/client/app/resources.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/saver_scene.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

// A recognisable starting transform, so that a later match means nothing was written.
const engine::Transform kOld = engine::Transform::from_translation(engine::Vec3(7.0f));

struct Icon {
  engine::World world;
  engine::Entity quad;
  engine::Entity root;
  engine::Entity node;       // tree node 1
  engine::Entity past_end;   // tree node 9, past the posed nodes
  std::vector<float> times;  // the pose evaluation's times
  bool pose_fails = false;

  Icon() {
    world.insert_resource(MenuIcon{});
    world.insert_resource(MenuIconTree{4, 30});
    FrontEnd front;
    // The package without animations comes first, so the search has to step over it to reach the
    // one that has the tree.
    front.front_packages.emplace_back();  // no ANIM file
    front.front_packages.emplace_back().anim.emplace().trees.emplace_back().name = "ICON_ARROW";
    world.insert_resource(std::move(front));
    quad = world.spawn(MenuIconQuad{}, engine::Visibility::kHidden);
    root = world.spawn(MenuIconNode{}, kOld, engine::Visibility::kHidden);
    node = world.spawn(TreeNodeIdx{1}, kOld);
    past_end = world.spawn(TreeNodeIdx{9}, kOld);
    engine::hierarchy::set_parent(world, node, root);
    engine::hierarchy::set_parent(world, past_end, root);
  }
  MenuIcon& icon() { return world.resource_mut<MenuIcon>(); }
  void run() {
    place_menu_icon(
        world,
        [this](const formats::AnimFile&, std::uint64_t tree, std::span<const std::uint8_t>,
               std::uint32_t anim, float time,
               bool allow_static) -> std::expected<std::vector<engine::Mat4>, std::string> {
          EXPECT_EQ(tree, 4u);
          EXPECT_EQ(anim, 0u);
          EXPECT_TRUE(allow_static);
          times.push_back(time);
          if (pose_fails) return std::unexpected(std::string("tree index"));
          engine::Transform posed = engine::Transform::from_translation(engine::Vec3(1, 2, 3));
          // The negative x scale checks that a mirrored node keeps its mirroring on x when the
          // matrix is split back into a transform.
          posed.scale = engine::Vec3(-2.0f, 3.0f, 4.0f);
          // Two matrices, for tree nodes 0 and 1. Index 9 lies past their end and must leave its
          // node alone.
          return std::vector<engine::Mat4>{engine::Mat4(1.0f), posed.to_matrix()};
        });
  }
  engine::Visibility visibility(engine::Entity e) { return *world.get<engine::Visibility>(e); }
  const engine::Transform& transform(engine::Entity e) { return *world.get<engine::Transform>(e); }
};

TEST(MenuIconRoot, CentreOfTheConsoleScreenIsStraightAhead) {
  MenuIcon icon;
  icon.x = 256;
  icon.y = 192;
  icon.distance = 10.0f;
  icon.size = 2.0f;
  icon.angle = 3.14159265f;
  const engine::Transform t = menu_icon_root(icon);
  EXPECT_NEAR(t.translation.x, 0.0f, 1e-5f);
  EXPECT_NEAR(t.translation.y, 0.0f, 1e-5f);
  EXPECT_EQ(t.translation.z, -10.0f);
  EXPECT_EQ(t.scale, engine::Vec3(2.0f, 2.0f, -2.0f));
  // An angle of pi gives the quaternion (1, 0, 0, 0) in x, y, z, w order, a half turn about the x
  // axis.
  EXPECT_NEAR(t.rotation.x, 1.0f, 1e-6f);
  EXPECT_NEAR(t.rotation.w, 0.0f, 1e-6f);

  icon.x = 0;
  icon.y = 0;
  const engine::Transform corner = menu_icon_root(icon);
  // From the centre (256, 192), the 256 units to the left edge scale to 320 and the 192 units to
  // the top to 224. Dividing by 554.256, which is 320 * sqrt(3), and multiplying by distance 10
  // gives about (-5.77, 4.04); y changes sign because screen y grows downwards.
  EXPECT_FLOAT_EQ(corner.translation.x, 10.0f * -320.0f / 554.2562866f);
  EXPECT_FLOAT_EQ(corner.translation.y, 10.0f * 224.0f / 554.2562866f);
}

TEST(PoseMenuIcon, HiddenHidesQuadAndRootAndWritesNoTransform) {
  Icon f;
  // Both start visible here, so finding them hidden afterwards proves that the call wrote it.
  f.world.insert(f.quad, engine::Visibility::kInherited);
  f.world.insert(f.root, engine::Visibility::kInherited);
  f.run();
  EXPECT_EQ(f.visibility(f.quad), engine::Visibility::kHidden);
  EXPECT_EQ(f.visibility(f.root), engine::Visibility::kHidden);
  EXPECT_EQ(f.transform(f.root), kOld);
  EXPECT_EQ(f.transform(f.node), kOld);
  EXPECT_TRUE(f.times.empty());
}

TEST(PoseMenuIcon, ShownPlacesTheRootAndPosesNodesInsideThePose) {
  Icon f;
  f.icon() = MenuIcon{256, 192, 0.0f, 1.0f, 10.0f, 2.0f, true};
  f.run();
  EXPECT_EQ(f.visibility(f.quad), engine::Visibility::kInherited);
  EXPECT_EQ(f.visibility(f.root), engine::Visibility::kInherited);
  EXPECT_EQ(f.transform(f.root).translation.z, -10.0f);
  const engine::Transform& posed = f.transform(f.node);
  EXPECT_NEAR(posed.translation.y, 2.0f, 1e-6f);
  EXPECT_NEAR(posed.scale.x, -2.0f, 1e-5f);
  EXPECT_NEAR(posed.scale.z, 4.0f, 1e-5f);
  EXPECT_EQ(f.transform(f.past_end), kOld);
  ASSERT_EQ(f.times.size(), 1u);
  // Time is phase * 900 / frames, here 2 * 900 / 30 = 60.
  EXPECT_FLOAT_EQ(f.times[0], 2.0f * 900.0f / 30.0f);
}

// Zero would divide by zero and a negative count would run time backwards, so both act as 1: 0.5 *
// 900 / 1 = 450.
TEST(PoseMenuIcon, FrameCountsBelowOneDivideByOne) {
  for (const std::int16_t frames : {0, 1, -5}) {
    Icon f;
    f.world.insert_resource(MenuIconTree{4, frames});
    f.icon().shown = true;
    f.icon().phase = 0.5f;
    f.run();
    ASSERT_EQ(f.times.size(), 1u);
    EXPECT_EQ(f.times[0], 450.0f) << frames;
  }
}

TEST(PoseMenuIcon, PoseErrorPlacesTheRootOnly) {
  Icon f;
  f.pose_fails = true;
  f.icon().shown = true;
  f.run();
  // The root does not depend on the pose, so it is placed even when the evaluator fails, while the
  // nodes keep their last transforms.
  EXPECT_NE(f.transform(f.root), kOld);
  EXPECT_EQ(f.transform(f.node), kOld);
}

TEST(PoseMenuIcon, WithoutTheTreeOnlyTheQuadFollows) {
  Icon f;
  // The tree resource is optional: without it the quad still follows the shown flag, and the root
  // stays hidden and unplaced.
  f.world.remove_resource<MenuIconTree>();
  f.icon().shown = true;
  f.run();
  EXPECT_EQ(f.visibility(f.quad), engine::Visibility::kInherited);
  EXPECT_EQ(f.visibility(f.root), engine::Visibility::kHidden);
  EXPECT_EQ(f.transform(f.root), kOld);
}

}  // namespace
}  // namespace zef::play
