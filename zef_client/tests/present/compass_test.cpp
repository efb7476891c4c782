/*
 * Checks where the compass stands before the camera, when it is shown, and how its entity is made
 * and kept up to date. sync_compass spawns it under the single MirrorRoot, hidden for its first
 * frame, and later calls reuse that entity, switching its visibility and adding fade entries for
 * its mesh children. Most tests pass the inputs directly through CompassWorld; the last one goes
 * through the overload that reads them from the world's resources.
 */
#include "zef/client/present/compass.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "zef/client/app/resources.hpp"
#include "zef/client/app/systems.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;

// Holds the inputs of sync_compass next to the world it changes. world must be declared before
// root, since members are initialised in order and root is spawned into it.
struct CompassWorld {
  engine::World world;
  engine::Entity root = world.spawn(MirrorRoot{}, engine::Transform{});
  core::Game game;
  PackageAssetMap assets;
  LookOverrides looks;
  client::render::MaterialHandle material{3, 1};
  bool shown = true;

  CompassWorld() {
    // Two mesh parts share one material, so a correct compass has two children that carry the same
    // handle.
    assets.packages["POWERUPS"].meshes["COMPASS"] = {MeshPart{engine::MeshHandle{1, 1}, material},
                                                     MeshPart{engine::MeshHandle{2, 1}, material}};
    core::CameraState camera;
    camera.view.eye = {1.0F, 0.0F, 3.0F};
    camera.view.right = {1.0F, 0.0F, 0.0F};
    camera.view.up = {0.0F, 1.0F, 0.0F};
    camera.view.forward = {0.0F, 0.0F, 1.0F};
    game.camera.state = camera;
  }
  void run() {
    // Clearing first means that the entries found after a run were written by that run, not left
    // over from an earlier one.
    looks.entries.clear();
    sync_compass(world, {game, shown, std::numbers::pi_v<float> / 2.0F, assets}, looks);
  }
  std::vector<engine::Entity> compasses() {
    std::vector<engine::Entity> out;
    for (auto [e] : world.query<engine::Entity, engine::With<CompassObj>>()) out.push_back(e);
    return out;
  }
};

TEST(Compass, PlaceAtNinetyDegrees) {
  // eye + 10 forward + (0.6 x 3.333333) up - 8 side, in 32-bit floats.
  const engine::Vec3 p = compass_position(std::numbers::pi_v<float> / 2.0F, {1, 0, 3}, {1, 0, 0},
                                          {0, 1, 0}, {0, 0, 1});
  // With the side axis on x and forward on z, x is 1 - 8 = -7 and z is 3 + 10 = 13. The comparison
  // is exact, so the 1.9999999 pins the rounding of the float arithmetic too.
  EXPECT_EQ(p, engine::Vec3(-7.0F, 1.9999999F, 13.0F));
  const engine::Vec3 turned = compass_position(std::numbers::pi_v<float> / 2.0F, {0, 0, 0},
                                               {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  // The side axis is now (0, 0, -1), so taking 8 of it away adds 8 to z, and forward puts 10 on x.
  EXPECT_EQ(turned, engine::Vec3(10.0F, 1.9999999F, 8.0F));
}

TEST(Compass, ShownRule) {
  std::vector<std::uint8_t> show(32, 0);
  // Word 6 covers bytes 24 to 27, lowest byte first, so byte 26 adds 1 << 16. The row shows that a
  // word other than 1 also turns the compass on.
  show[26] = 1;  // option word 6 = 0x10000
  const std::vector<std::uint8_t> hide(32, 0);
  // Word 6 needs 28 bytes. With 27 the compass stays hidden, although the bytes that are there are
  // set.
  const std::vector<std::uint8_t> short_block(27, 1);
  const struct {
    std::string name;
    const std::vector<std::uint8_t>* options;
    bool extras_hidden, shop, map, shown;
  } cases[] = {
      {"show", &show, false, false, false, true},
      {"option hide", &hide, false, false, false, false},
      {"extras hidden", &show, true, false, false, false},
      {"shop open", &show, false, true, false, false},
      {"map open", &show, false, false, true, false},
      {"block too short", &short_block, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compass_shown(*c.options, c.extras_hidden, c.shop, c.map), c.shown) << c.name;
  }
}

TEST(Compass, HiddenAtScaleOneOnItsFirstFrameThenShownHalfTransparent) {
  CompassWorld w;
  // The first run spawns the compass hidden, at its place but with scale 1 and no fade entry.
  w.run();
  ASSERT_EQ(w.compasses().size(), 1U);
  const engine::Entity c = w.compasses()[0];
  EXPECT_EQ(w.world.get<engine::Parent>(c)->get(), w.root);
  EXPECT_EQ(*w.world.get<engine::Visibility>(c), engine::Visibility::kHidden);
  EXPECT_EQ(*w.world.get<engine::Transform>(c),
            engine::Transform::from_translation(engine::Vec3(-7.0F, 1.9999999F, 13.0F)));
  const auto* children = w.world.get<engine::Children>(c);
  ASSERT_TRUE(children != nullptr);
  ASSERT_EQ(children->size(), 2U);
  for (engine::Entity child : *children) {
    EXPECT_EQ(w.world.get<engine::MeshMaterial3d<GsMaterial>>(child)->material, w.material);
  }
  EXPECT_TRUE(w.looks.entries.empty());

  // The second run finds the entity, sets the scale to 1.5, lets it inherit visibility and writes
  // a fade of 63/128 for each mesh child, not for the compass itself.
  w.run();
  const engine::Transform& t = *w.world.get<engine::Transform>(c);
  EXPECT_EQ(t.scale, engine::Vec3(1.5F));
  EXPECT_EQ(t.rotation, engine::kIdentityQuat);
  EXPECT_EQ(*w.world.get<engine::Visibility>(c), engine::Visibility::kInherited);
  for (engine::Entity child : *w.world.get<engine::Children>(c)) {
    EXPECT_EQ(w.looks.entries.at(child).fade, 63.0F / 128.0F);
  }
}

TEST(Compass, HiddenRuleShowsAgainWithoutRespawning) {
  CompassWorld w;
  // Two runs take the compass past its hidden first frame, so the loop sees the effect of the
  // shown flag alone.
  w.run();
  w.run();
  const engine::Entity c = w.compasses().at(0);
  for (const bool shown : {false, true, false}) {
    w.shown = shown;
    w.run();
    EXPECT_EQ(*w.world.get<engine::Visibility>(c),
              shown ? engine::Visibility::kInherited : engine::Visibility::kHidden);
    EXPECT_EQ(w.compasses(), std::vector<engine::Entity>{c});
  }
}

// Each case breaks one precondition before the first run. A second MirrorRoot counts as no anchor,
// because the parent would be ambiguous.
TEST(Compass, WaitsForTheCameraTheModelAndTheAnchor) {
  const struct {
    std::string name;
    void (*change)(CompassWorld&);
  } cases[] = {
      {"no camera", [](CompassWorld& w) { w.game.camera.state.reset(); }},
      {"no model", [](CompassWorld& w) { w.assets.packages["POWERUPS"].meshes.clear(); }},
      {"no package", [](CompassWorld& w) { w.assets.packages.clear(); }},
      {"no anchor", [](CompassWorld& w) { w.world.despawn(w.root); }},
      {"two anchors", [](CompassWorld& w) { w.world.spawn(MirrorRoot{}); }},
  };
  for (const auto& c : cases) {
    CompassWorld w;
    c.change(w);
    w.run();
    EXPECT_TRUE(w.compasses().empty()) << c.name;
  }
}

// The program's system: the compass option shows it, the pause menu over
// the level hides it and its closing shows it again.
TEST(Compass, ThePauseMenuHidesTheCompass) {
  CompassWorld w;
  PlayState play;
  play.game = w.game;
  w.world.insert_resource(std::move(play));
  LevelSession session;
  session.options.assign(32, 0);
  // Byte 24 is the lowest byte of word 6, so the option word is 1 here.
  session.options[24] = 1;  // compass: Show
  w.world.insert_resource(std::move(session));
  w.world.insert_resource(Presentation{});
  // The assets are moved out of w, so from here the test calls the overload that reads resources
  // instead of w.run().
  w.world.insert_resource(std::move(w.assets));
  w.world.insert_resource(LookOverrides{});
  w.world.insert_resource(MenuFlags{});
  // One call to spawn it hidden and one to show it, before the pause flag is tried.
  sync_compass(w.world);
  sync_compass(w.world);
  ASSERT_EQ(w.compasses().size(), 1U);
  const engine::Entity c = w.compasses()[0];
  for (const bool paused : {false, true, false}) {
    w.world.resource_mut<MenuFlags>().paused = paused;
    sync_compass(w.world);
    EXPECT_EQ(*w.world.get<engine::Visibility>(c),
              paused ? engine::Visibility::kHidden : engine::Visibility::kInherited)
        << paused;
  }
}

}  // namespace
}  // namespace zef::play
