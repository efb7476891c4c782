/*
 * Checks how wizard figures are spawned from a level's packages and then updated on later runs.
 * WizardScene holds the packages, the sources and a mirror anchor, and its run hands them to
 * place_wizard_figures; a test edits sources, runs again and reads roots, parts and meshes back
 * from the world. The hierarchy is anchor, root, part, mesh. Tests that change an existing figure
 * run once first, so that the next run meets a spawned root.
 */
#include "zef/client/present/wizard_figures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scene/scene_fixture.hpp"
#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/byte_patch.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using engine::Visibility;

// The level's packages: "ENEMIES" without wizards, then "LEVEL" with the
// "WIZARD" tree (model "WIZ": a body and a frame node whose row 1, 30
// frames played backwards, shows "FR" .. "FR4" at frames 25 to 29). No
// package has the good wizard's "GWIZ".
struct WizardScene {
  scene_test::Stores stores;
  PackageMap packages;
  PackageAssetMap assets;
  MaterialVariants variants;
  std::vector<std::string> level = {"ENEMIES", "LEVEL"};
  std::array<WizardSource, kWizardKinds> sources{};
  engine::World world;
  engine::Entity anchor;

  WizardScene() {
    testkit::AnimTreeFields tree = scene_test::tree_of("WIZARD", {"BODY"}, "WIZ");
    testkit::AnimSequenceFields backwards{.name = "back", .frame_count = 30};
    backwards.patches = {testkit::BytePatch::u8(40, 1)};
    tree.sequences.push_back(backwards);
    testkit::AnimNodeFields frames{.name = "F", .kind = 2};
    // Each entry gives a frame count and a first frame for its row: x has 1 frame from 0 in row 0,
    // fr has 5 from 25 in row 1.
    frames.entries = {{"x", {1, 0}}, {"fr", {5, 25}}};
    tree.nodes.push_back(frames);
    add("LEVEL", scene_test::loaded_package({"WIZBODY", "X", "FR", "FR1", "FR2", "FR3", "FR4"},
                                            scene_test::anim_of({tree})));
    add("ENEMIES", scene_test::loaded_package(
                       {"ORC"}, scene_test::anim_of({scene_test::tree_of("ORC", {"A"})})));
    anchor = world.spawn(MirrorRoot{}, engine::Transform{}, Visibility::kInherited);
    world.insert_resource(LookOverrides{});
    for (std::size_t k = 0; k < kWizardKinds; ++k) sources[k].present = true;
  }

  // The assets are built before the package is moved into the map, because its contents cannot be
  // relied on after the move.
  void add(const std::string& name, client::LoadedPackage package) {
    AssetStores view = stores.view();
    assets.packages[name] = build_package_assets(package, view);
    packages[name] = std::move(package);
  }

  // Builds a new system each time, so what lasts from run to run is held by the world and this
  // struct, not by the system. apply_deferred carries out what the run queued, so the readers
  // below see the finished world.
  void run() {
    auto system = engine::make_system([this](engine::World& w) {
      place_wizard_figures(w, {sources, level, packages, assets, stores.materials, variants});
    });
    system->run(world);
    system->apply_deferred(world);
  }

  std::vector<std::pair<engine::Entity, std::uint8_t>> roots() {
    std::vector<std::pair<engine::Entity, std::uint8_t>> out;
    for (auto [e, root] : world.query<engine::Entity, const DuruziRoot&>()) {
      out.emplace_back(e, root.kind);
    }
    return out;
  }

  // ADD_FAILURE does not end the test, and the ASSERT macros cannot be used in a function that
  // returns a value, so a missing kind yields a default entity.
  engine::Entity root(std::uint8_t kind) {
    for (const auto& [e, k] : roots()) {
      if (k == kind) return e;
    }
    ADD_FAILURE() << "no root of kind " << int(kind);
    return engine::Entity{};
  }

  std::vector<engine::Entity> parts(engine::Entity root) {
    const auto* children = world.get<engine::Children>(root);
    return children == nullptr ? std::vector<engine::Entity>{}
                               : std::vector<engine::Entity>(children->begin(), children->end());
  }

  std::vector<engine::Entity> meshes(engine::Entity root) {
    std::vector<engine::Entity> out;
    for (const engine::Entity part : parts(root)) {
      for (const engine::Entity mesh : *world.get<engine::Children>(part)) out.push_back(mesh);
    }
    return out;
  }
};

// All kinds are present, but kind 0 has no model in these packages and gets no root, without
// holding up kinds 1 and 2. Element 12 of the matrix is the x translation.
TEST(WizardFigures, WithoutAGoodWizardPackageTheOtherKindsStillSpawn) {
  WizardScene s;
  s.sources[1].matrix[12] = 5.0f;
  s.run();
  const auto roots = s.roots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].second, 1);
  EXPECT_EQ(roots[1].second, 2);
  const engine::Entity first = s.root(1);
  EXPECT_EQ(s.world.get<engine::Parent>(first)->get(), s.anchor);
  EXPECT_TRUE(s.world.has<LevelEntity>(first));
  EXPECT_EQ(s.world.get<engine::Transform>(first)->translation, engine::Vec3(5.0f, 0.0f, 0.0f));
  // BODY, X and the five frames of FR.
  EXPECT_EQ(s.parts(first).size(), 7u);
  // The kinds' render options make their own material copies.
  const auto material_of = [&](engine::Entity mesh) {
    return s.world.get<engine::MeshMaterial3d<client::render::GsMaterial>>(mesh)->material;
  };
  // The material that came with the package. Kinds 1 and 2 share the model, so neither may change
  // this one or use the other's copy.
  const client::render::MaterialHandle base =
      s.assets.packages["LEVEL"].meshes["WIZBODY"].front().material;
  EXPECT_NE(material_of(s.meshes(first).front()), base);
  EXPECT_NE(material_of(s.meshes(s.root(2)).front()), base);
  EXPECT_NE(material_of(s.meshes(first).front()), material_of(s.meshes(s.root(2)).front()));
}

// Hiding keeps the entities: root and parts have the same ids after the return, and the matrix set
// meanwhile is applied to the old root.
TEST(WizardFigures, HiddenAndShownAgainWithoutRespawn) {
  WizardScene s;
  s.run();
  const engine::Entity root = s.root(2);
  const std::vector<engine::Entity> parts = s.parts(root);
  s.sources[2].present = false;
  s.run();
  EXPECT_EQ(*s.world.get<Visibility>(root), Visibility::kHidden);
  EXPECT_EQ(*s.world.get<Visibility>(s.root(1)), Visibility::kInherited);
  s.sources[2].present = true;
  s.sources[2].matrix[13] = 3.0f;
  s.run();
  EXPECT_EQ(s.roots().size(), 2u);
  EXPECT_EQ(s.root(2), root);
  EXPECT_EQ(s.parts(root), parts);
  EXPECT_EQ(*s.world.get<Visibility>(root), Visibility::kInherited);
  EXPECT_EQ(s.world.get<engine::Transform>(root)->translation, engine::Vec3(0.0f, 3.0f, 0.0f));
}

// Fade 128 leaves 255 - 128 = 127, and 127 / 255 x 128 = 63.75 truncates to 63 of 128. Values
// outside 0 to 255 are held at the ends, so 300 acts as 255 and -20 as 0.
TEST(WizardFigures, TheSecondAppearanceFades) {
  struct Case {
    std::int32_t fade;
    float factor;
  };
  for (const Case& c : {Case{0, 1.0f}, Case{255, 0.0f}, Case{128, 63.0f / 128.0f}, Case{300, 0.0f},
                        Case{-20, 1.0f}}) {
    WizardScene s;
    s.run();
    s.sources[1].fade = c.fade;  // kind 1 does not fade
    s.sources[2].fade = c.fade;
    s.run();
    const auto& looks = s.world.resource<LookOverrides>().entries;
    for (const engine::Entity mesh : s.meshes(s.root(2))) {
      ASSERT_TRUE(looks.contains(mesh)) << c.fade;
      EXPECT_EQ(looks.at(mesh).fade, c.factor) << c.fade;
    }
    for (const engine::Entity mesh : s.meshes(s.root(1))) EXPECT_FALSE(looks.contains(mesh));
  }
}

// Row 1 counts down from frame 29 with the time rounded to the nearest frame: 2.6 becomes 3 and 29
// - 3 = 26, which is FR1; 4.4 becomes 4 and gives 25, FR. A negative time is held at the start,
// frame 29.
TEST(WizardFigures, BackwardsRowCountsFramesFromItsEnd) {
  struct Case {
    float time;
    std::size_t shown;  // which of FR .. FR4
  };
  for (const Case& c : {Case{4.4f, 0}, Case{-2.0f, 4}, Case{0.0f, 4}, Case{2.6f, 1}}) {
    WizardScene s;
    s.run();
    s.sources[2].row = 1;
    s.sources[2].time = c.time;
    s.run();
    const std::vector<engine::Entity> parts = s.parts(s.root(2));
    // Fatal, since the indexes below go up to 6: part 0 is the body, 1 is X and 2 to 6 are FR to
    // FR4.
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(*s.world.get<Visibility>(parts[1]), Visibility::kHidden) << c.time;  // X: row 0
    for (std::size_t k = 0; k < 5; ++k) {
      EXPECT_EQ(*s.world.get<Visibility>(parts[2 + k]) != Visibility::kHidden, k == c.shown)
          << "time " << c.time << " frame part " << k;
    }
  }
}

// Either missing piece leaves no roots: s has the model but no anchor, t has the anchor but a
// level without the WIZARD tree.
TEST(WizardFigures, NoAnchorNoSpawnAndNoModelNoChange) {
  WizardScene s;
  s.world.despawn(s.anchor);
  s.run();
  EXPECT_TRUE(s.roots().empty());
  WizardScene t;
  t.level = {"ENEMIES"};
  t.run();
  EXPECT_TRUE(t.roots().empty());
}

}  // namespace
}  // namespace zef::play
