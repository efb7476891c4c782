/*
 * Drives the two systems that mirror enemy and critter shadows into the world as entities with one
 * mesh child each, and the function that turns critter state into the views the second system
 * reads. A shared base holds the world, its anchor entity, the material and asset stores and
 * helpers for reading results. The enemy and critter fixtures add their own inputs and a run
 * method that performs one sync. Tests change the inputs between runs, and the number of runs
 * matters, because the run that spawns a shadow does not yet apply everything to it.
 */
#include "zef/client/present/shadows.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zef/client/scene/level_entity.hpp"
#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/critters/linking.hpp"
#include "zef/core/game/critters/spawning.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/testkit/critter_set_builder.hpp"
#include "zef/testkit/game_factory.hpp"

// The critter set builder's field structs are filled in part.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using client::render::GsMaterial;
using client::render::MaterialHandle;

// The handles are made by hand with no mesh behind them. The slot number alone tells the tests
// which model was picked.
engine::MeshHandle mesh(std::uint32_t slot) {
  return engine::MeshHandle{slot, 1};
}

// A level's anchor, the stores and the shadow objects of a few packages.
struct ShadowWorld {
  engine::World world;
  engine::Entity root = world.spawn(MirrorRoot{}, engine::Transform{});
  client::render::MaterialStore materials;
  MaterialVariants variants;
  LookOverrides looks;
  PackageStore store;
  PackageAssetMap assets;
  // This must stay below materials: members are initialised in the order of their declaration, and
  // add needs the store to exist.
  MaterialHandle base = materials.add(GsMaterial{});

  void object(const std::string& package, const std::string& name, std::uint32_t mesh_slot) {
    // Replaces the whole part list with a single part, which is why child() can insist on exactly
    // one child.
    assets.packages[package].meshes[name] = {MeshPart{mesh(mesh_slot), base}};
  }
  template <class C>
  std::vector<std::pair<engine::Entity, C>> all() {
    // The components are copied out, so a result can still be compared after a later run has
    // despawned its entity.
    std::vector<std::pair<engine::Entity, C>> out;
    for (auto [e, c] : world.query<engine::Entity, const C&>()) out.emplace_back(e, c);
    return out;
  }
  engine::Visibility visibility(engine::Entity e) { return *world.get<engine::Visibility>(e); }
  const engine::Transform& transform(engine::Entity e) { return *world.get<engine::Transform>(e); }
  // The one mesh child of a shadow.
  engine::Entity child(engine::Entity shadow) {
    const auto* children = world.get<engine::Children>(shadow);
    EXPECT_TRUE(children != nullptr && children->size() == 1);
    return (*children)[0];
  }
  // Gives nullopt both when the entity has no entry and when its entry sets no fade, so a test for
  // "not shaded" accepts either.
  std::optional<float> fade(engine::Entity e) {
    const auto found = looks.entries.find(e);
    return found == looks.entries.end() ? std::nullopt : found->second.fade;
  }
};

// ---- Enemy shadows ----

struct EnemyShadows : ShadowWorld {
  core::Game game;
  bool shadow_maps = false;
  bool switched_off = false;

  EnemyShadows() {
    game.enemies.records.resize(2);
    game.enemies.shadows.resize(2);
    // State 2 marks a free entry. Slot 1 keeps it throughout, so slot 0 is the one source of enemy
    // shadows.
    for (auto& s : game.enemies.shadows) s.set_i32(0, 2);
    store.monster_types[7] = {"GOB", "GOB"};
    store.monster_types[8] = {"ORC", "ORC"};
    // Both packages hold an object of the same name but with different meshes, so the mesh shows
    // which enemy type's package was used. The 2 in the name matches the size that the tests pass
    // in.
    object("GOB", "SHADOW2L1", 1);
    object("ORC", "SHADOW2L1", 2);
    enemy(0, 7, 1, 0, 2);
  }
  // Enemy slot i of `type` at (10, 0, 20) with a shadow entry.
  void enemy(std::size_t i, std::int32_t type, std::int32_t state, std::int32_t darkness,
             std::uint8_t size) {
    core::EnemyRecord& r = game.enemies.records[i];
    r.set_i32(0, type);
    r.set_f32(64, 10.0F);
    r.set_f32(72, 20.0F);
    // A zero in this word hides the shadow, so the default enemy needs a non-zero one.
    r.set_u32(200, 1);
    core::EnemyShadowRecord& s = game.enemies.shadows[i];
    s.set_i32(0, state);
    s.set_i32(4, darkness);
    s.set_u8(8, 0);
    // The three ones land at bytes 12, 28 and 44, the diagonal of a 3x3 float matrix that ends
    // just before the size byte at 48.
    for (std::size_t k = 0; k < 3; ++k) s.set_f32(12 + 16 * k, 1.0F);  // identity rows
    s.set_u8(48, size);
  }
  void run() {
    // Old entries are cleared first, so a fade found after a run was filed by that very run.
    looks.entries.clear();
    sync_enemy_shadows(world, {game, store, assets, shadow_maps, switched_off}, materials, variants,
                       looks);
  }
};

TEST(EnemyShadows, SpawnsHiddenThenPlacesAndShows) {
  EnemyShadows w;
  w.run();
  auto shadows = w.all<EnemyShadowNode>();
  ASSERT_EQ(shadows.size(), 1U);
  const auto [e, node] = shadows[0];
  EXPECT_EQ(node.slot, 0U);
  EXPECT_EQ(node.type, 7);
  EXPECT_EQ(node.size, 2U);
  // The spawning run leaves the shadow hidden, since it has not been moved to its enemy yet. The
  // next run places it and shows it.
  EXPECT_EQ(w.visibility(e), engine::Visibility::kHidden);
  EXPECT_EQ(w.world.get<engine::Parent>(e)->get(), w.root);
  const engine::Entity part = w.child(e);
  const MaterialHandle shadow_material =
      w.world.get<engine::MeshMaterial3d<GsMaterial>>(part)->material;
  EXPECT_NE(shadow_material, w.base);
  // The variant is filed under the base material together with the shadow options and parameter,
  // so the child must use that stored material and not the base one.
  EXPECT_EQ(shadow_material, w.variants.materials.at({w.base, kShadowOptions, kShadowParam}));
  EXPECT_TRUE(w.materials.get(shadow_material)->key.no_depth_write);

  w.run();
  EXPECT_EQ(w.visibility(e), engine::Visibility::kInherited);
  EXPECT_EQ(w.transform(e).translation, engine::Vec3(10, 0, 20));
  ASSERT_EQ(w.all<EnemyShadowNode>().size(), 1U);
}

TEST(EnemyShadows, DarknessShadesTheMeshes) {
  // trunc((255 - clamp(d, 0, 255)) x 0.5019608) / 128, the console's fade rule.
  const std::pair<std::int32_t, float> cases[] = {
      {0, 1.0F}, {1, 127.0F / 128.0F}, {128, 63.0F / 128.0F}, {255, 0.0F}, {300, 0.0F}, {-5, 1.0F}};
  // For darkness 128, 127 x 0.5019608 is about 63.7, which is cut to 63 and gives 63 / 128. The
  // values 300 and -5 are clamped to 255 and 0, giving 0 and 1.
  for (const auto& [darkness, factor] : cases) {
    EnemyShadows w;
    w.enemy(0, 7, 1, darkness, 2);
    w.run();
    // The first run only spawns the shadow, and the shading is looked for after the second.
    w.run();
    const engine::Entity e = w.all<EnemyShadowNode>().at(0).first;
    EXPECT_EQ(w.fade(w.child(e)), factor) << darkness;
  }
  EnemyShadows unshaded;
  // In state 0 the darkness of 128 is ignored and no fade is filed at all, which is not the same
  // as a fade of 1.
  unshaded.enemy(0, 7, 0, 128, 2);
  unshaded.run();
  unshaded.run();
  EXPECT_FALSE(unshaded.fade(unshaded.child(unshaded.all<EnemyShadowNode>().at(0).first)));
}

TEST(EnemyShadows, AnotherEnemyInTheSlotRespawnsInTheSameFrame) {
  EnemyShadows w;
  w.run();
  const engine::Entity first = w.all<EnemyShadowNode>().at(0).first;
  // The node remembers the type it was spawned for. Changing the slot from type 7 to 8 makes the
  // two disagree, so one run removes the old shadow and spawns another with the ORC mesh.
  w.enemy(0, 8, 1, 0, 2);
  w.run();
  const auto shadows = w.all<EnemyShadowNode>();
  ASSERT_EQ(shadows.size(), 1U);
  EXPECT_NE(shadows[0].first, first);
  EXPECT_FALSE(w.world.contains(first));
  EXPECT_EQ(shadows[0].second.type, 8);
  EXPECT_EQ(w.world.get<engine::Mesh3d>(w.child(shadows[0].first))->mesh, mesh(2));

  w.game.enemies.shadows[0].set_i32(0, 2);
  w.run();
  EXPECT_TRUE(w.all<EnemyShadowNode>().empty()) << "a freed entry loses its shadow";
}

TEST(EnemyShadows, HiddenWithoutBeingDespawned) {
  struct Case {
    std::string name;
    void (*change)(EnemyShadows&);
  };
  const Case cases[] = {
      {"shadow maps", [](EnemyShadows& w) { w.shadow_maps = true; }},
      {"switched off", [](EnemyShadows& w) { w.switched_off = true; }},
      {"no shadow word", [](EnemyShadows& w) { w.game.enemies.records[0].set_u32(200, 0); }},
      {"hidden flag", [](EnemyShadows& w) { w.game.enemies.shadows[0].set_u8(8, 1); }},
  };
  for (const Case& c : cases) {
    EnemyShadows w;
    w.run();
    // The second run makes the shadow visible before the change. Without it the shadow would still
    // be hidden from its spawn and each case would pass for the wrong reason.
    w.run();
    const engine::Entity e = w.all<EnemyShadowNode>().at(0).first;
    c.change(w);
    w.run();
    EXPECT_EQ(w.visibility(e), engine::Visibility::kHidden) << c.name;
    EXPECT_FALSE(w.fade(w.child(e))) << c.name << ": not shaded while hidden";
    EXPECT_EQ(w.all<EnemyShadowNode>().size(), 1U) << c.name;
  }
}

TEST(EnemyShadows, SlowMotionShrinksOnlyWithoutABoss) {
  const struct {
    std::int32_t boss;
    float scale;
  } cases[] = {{-1, 0.5F}, {3, 1.0F}};
  // A boss_type of -1 means no boss, so the shrink of 0.5 becomes the scale. With boss 3 the same
  // shrink is ignored and the scale stays 1.
  for (const auto& c : cases) {
    EnemyShadows w;
    w.game.globals.boss_type = c.boss;
    w.game.globals.enemy_shrink = 0.5F;
    w.run();
    w.run();
    const engine::Entity e = w.all<EnemyShadowNode>().at(0).first;
    EXPECT_EQ(w.transform(e).scale, engine::Vec3(c.scale)) << c.boss;
  }
}

TEST(EnemyShadows, HeldEntriesAreLeftAlone) {
  EnemyShadows w;
  w.run();
  const engine::Entity e = w.all<EnemyShadowNode>().at(0).first;
  // State 3 neither frees nor updates the entry. The shadow has had only its spawning run, so it
  // stays hidden at the identity transform, where an active entry would have moved it to (10, 0,
  // 20).
  w.game.enemies.shadows[0].set_i32(0, 3);
  w.run();
  EXPECT_EQ(w.visibility(e), engine::Visibility::kHidden) << "not shown";
  EXPECT_EQ(w.transform(e), engine::Transform{}) << "not moved";
}

TEST(EnemyShadows, MissingModelTriedAgain) {
  EnemyShadows w;
  w.assets.packages.erase("GOB");
  w.run();
  // A failed lookup leaves no node behind, so the slot still counts as lacking a shadow and the
  // next run tries again.
  EXPECT_TRUE(w.all<EnemyShadowNode>().empty());
  w.object("GOB", "SHADOW2L1", 1);
  w.run();
  EXPECT_EQ(w.all<EnemyShadowNode>().size(), 1U);
}

// ---- Critter shadows ----

struct CritterShadows : ShadowWorld {
  std::vector<CritterShadowView> critters{4};
  std::vector<std::optional<std::string>> level_packages{3};
  bool shadow_maps = false;

  CritterShadows() {
    object("CRIT", "SHADOW0L1", 1);
    object("CRIT", "SHADOW3L1", 3);
    // Slot 1 is the one slot filled here. Its flag is 1, its size 0 selects SHADOW0L1, its scale
    // is 2, and the 2 before the package name is the index into level_packages.
    critters[1] = {false, 1, 0, {1, 2, 3}, 2.0F, 2, "CRIT"};
  }
  void run() {
    sync_critter_shadows(world, {critters, level_packages, assets, shadow_maps}, materials,
                         variants);
  }
  engine::Entity only() {
    const auto shadows = all<CritterShadow>();
    EXPECT_EQ(shadows.size(), 1U);
    return shadows.at(0).first;
  }
};

TEST(CritterShadows, SpawnsAtTheShadowPointThenScales) {
  CritterShadows w;
  w.run();
  const engine::Entity e = w.only();
  EXPECT_EQ(w.world.get<CritterShadow>(e)->slot, 1U);
  // The spawning run sets the position but leaves the scale at 1. The view's scale of 2 arrives
  // with the second run.
  EXPECT_EQ(w.transform(e), engine::Transform::from_translation(engine::Vec3(1, 2, 3)));
  EXPECT_EQ(w.visibility(e), engine::Visibility::kInherited);
  EXPECT_EQ(w.world.get<engine::Mesh3d>(w.child(e))->mesh, mesh(1));
  w.critters[1].position = {4, 5, 6};
  w.run();
  EXPECT_EQ(w.transform(e).translation, engine::Vec3(4, 5, 6));
  EXPECT_EQ(w.transform(e).scale, engine::Vec3(2));
}

TEST(CritterShadows, FreedSlotDespawnsAndRefillsInOneFrame) {
  CritterShadows w;
  w.run();
  const engine::Entity first = w.only();
  // Bit 0 clear: the old shadow goes; the flag byte still asks for a new one.
  w.critters[1].flag = 2;
  // The new size selects SHADOW3L1, so mesh 3 proves that the replacement was built from the
  // current view.
  w.critters[1].size = 3;
  w.run();
  const engine::Entity second = w.only();
  EXPECT_NE(second, first);
  EXPECT_FALSE(w.world.contains(first));
  EXPECT_EQ(w.world.get<engine::Mesh3d>(w.child(second))->mesh, mesh(3));

  // The flag is still 2 here, so this shows that an empty slot gets no shadow whatever its flag
  // says.
  w.critters[1].empty = true;
  w.run();
  EXPECT_TRUE(w.all<CritterShadow>().empty());
}

TEST(CritterShadows, MissingShadowObjectRetriedEveryFrame) {
  CritterShadows w;
  w.assets.packages["CRIT"].meshes.erase("SHADOW0L1");
  w.run();
  // Running twice without the object shows that a repeated miss neither spawns anything nor blocks
  // the later attempt.
  w.run();
  EXPECT_TRUE(w.all<CritterShadow>().empty());
  w.object("CRIT", "SHADOW0L1", 1);
  w.run();
  EXPECT_EQ(w.all<CritterShadow>().size(), 1U);
}

TEST(CritterShadows, PackageOfTheLevelOverridesTheModelTable) {
  const struct {
    std::optional<std::string> level;
    std::uint32_t mesh;
  } cases[] = {{std::nullopt, 1}, {"LVL", 7}};
  for (const auto& c : cases) {
    CritterShadows w;
    w.object("LVL", "SHADOW0L1", 7);
    // Index 2 is the one that the critter's view names. With nullopt there, the view's own package
    // CRIT supplies mesh 1; with LVL, mesh 7 wins.
    w.level_packages[2] = c.level;
    w.run();
    EXPECT_EQ(w.world.get<engine::Mesh3d>(w.child(w.only()))->mesh, mesh(c.mesh));
  }
}

// The views read the anchor as the shadow and the model tree's caption as
// the package; a TYPE record that links no tree gives none.
TEST(CritterShadowViews, TheModelTreesCaptionNamesThePackage) {
  core::Game game = testkit::make_game();
  core::CritterType set;
  set.tree_links = {core::CritterTreeLink{core::CritterTreeLink::kLinked, 0},
                    core::CritterTreeLink{}};
  auto anim = std::make_shared<core::CritterAnimSet>();
  anim->file.trees.resize(1);
  anim->file.trees[0].caption = "OGRE";
  set.anim = anim;
  game.critters.types = {set};
  // The middle slot stays empty, so the test also shows that views keep the slot numbers of the
  // table instead of closing the gap.
  game.critters.table.assign(3, std::nullopt);
  core::CritterInstance linked;
  linked.anchor = core::CritterInstance::Anchor{1, {1, 2, 3}};
  linked.shadow_size = 3;
  core::CritterInstance unlinked;
  // Type 1 has the default tree link, which points at no tree, so its view must come without a
  // package.
  unlinked.type_index = 1;
  unlinked.anchor = core::CritterInstance::Anchor{0, {4, 5, 6}};
  game.critters.table[0] = linked;
  game.critters.table[2] = unlinked;

  const std::vector<CritterShadowView> views = critter_shadow_views(game);
  ASSERT_EQ(views.size(), 3U);
  EXPECT_FALSE(views[0].empty);
  EXPECT_EQ(views[0].flag, 1);
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // commas inside the braces.
  EXPECT_EQ(views[0].position, (Float3{1, 2, 3}));
  EXPECT_EQ(views[0].package, std::optional<std::string>("OGRE"));
  EXPECT_EQ(views[0].size, 3U);
  EXPECT_TRUE(views[1].empty);
  EXPECT_EQ(views[2].flag, 0) << "an anchor that is no shadow point";
  EXPECT_EQ(views[2].package, std::nullopt);
}

// A critter's tick keeps its shadow at the enemy shrink.
TEST(CritterShadowViews, TheShadowScaleIsTheShrinkOfTheCrittersTick) {
  testkit::CritterSetBuilder set;
  set.name("CRAB")
      .tree({.name = "CRABBEAST",
             .caption = "",
             .sequences = {{.name = "IDLE", .frame_count = 10, .looping = 1}},
             .nodes = {{.name = "ROOT", .translation = {0, 1, 0}}},
             .delta_tables = {}})
      .desc({.name = "CRAB", .kind = 3, .patches = {}})
      .type({.name = "BEAST", .move_count = 1})
      .move({.kind = 32, .clip = 0, .mode = 90});
  core::Game game = testkit::make_game();
  game.level_record.set_f32(172, 1.0F);  // the level's health factor
  game.effects.tables.headers.resize(218);
  game.effects.tables.header_words.resize(218);
  game.critters.types.push_back(core::critters::make_critter_type(set.source()));
  ASSERT_EQ(core::critters::link_critter_types(game), std::nullopt);
  game.globals.time = 10.0F;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.anim_time_scale = 1.0F;
  game.globals.vb_elapsed = 2;
  const auto slot = core::critters::spawn_child_critter(game, 3, core::kIdentity4);
  ASSERT_TRUE(slot && *slot == 0U) << (slot ? "" : slot.error());
  game.players[0].set_i32(core::player_field::kPlayState, 1);
  core::record::write_vec3(game.players[0], core::player_field::kCentre, {0, 0, 5});
  // The scale is read once before the shrink is set, which fixes 1.0 as the starting value that
  // the later 0.5 replaces.
  ASSERT_EQ(critter_shadow_views(game).at(0).scale, 1.0F);

  game.globals.enemy_shrink = 0.5F;
  ASSERT_EQ(core::critter_ai::update_critters(game), std::nullopt);
  EXPECT_EQ(critter_shadow_views(game).at(0).scale, 0.5F);
}

TEST(CritterShadows, ShadowMapsHideWithoutDespawning) {
  CritterShadows w;
  w.run();
  const engine::Entity e = w.only();
  w.shadow_maps = true;
  w.run();
  EXPECT_EQ(w.visibility(e), engine::Visibility::kHidden);
  w.shadow_maps = false;
  w.run();
  EXPECT_EQ(w.visibility(e), engine::Visibility::kInherited);
  // Getting the same entity back shows that shadow maps only toggle visibility and cost no
  // respawn.
  EXPECT_EQ(w.only(), e);
}

TEST(CritterShadows, SpawnsOnlyUnderASingleAnchor) {
  CritterShadows w;
  // A second MirrorRoot leaves no single anchor to parent the shadow to, so the system spawns
  // nothing.
  w.world.spawn(MirrorRoot{});
  w.run();
  EXPECT_TRUE(w.all<CritterShadow>().empty());
}

}  // namespace
}  // namespace zef::play
