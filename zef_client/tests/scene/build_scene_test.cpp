/*
 * Builds whole scenes from small made-up levels and checks the entity tree, the assets and the
 * frame set tables that come out. Helpers assemble level data and a player, SceneRun passes them
 * to build_scene together with the stores, and the queued commands are then applied to the world.
 * Several tests run build_scene twice on one SceneRun, because a second game start has to reuse
 * package assets and rebuild the level. A text dump of the tree lets two separate builds be
 * compared as strings.
 */
#include "zef/client/scene/build_scene.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "scene_fixture.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/sample_front_end_data.hpp"
#include "zef/testkit/synthetic_level.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using client::render::GsMaterial;
using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

testkit::AnimNodeFields frame_node(
    std::vector<std::pair<std::string, std::array<std::int16_t, 2>>> sets) {
  // Each entry holds a name and two words. In the table tests, the first word is the number of
  // objects to take and the second is a number passed through to the table.
  testkit::AnimNodeFields node;
  node.name = "FRAMES";
  node.kind = 2;
  for (auto& [name, words] : sets) node.entries.push_back({name, words});
  return node;
}

TEST(BuildScene, FrameSetTables) {
  // Objects 0..4; "GAP" (2) has no namesake object after it.
  const std::vector<std::string> objects = {"FIRE", "FIRE1", "FIRE2", "LAST", "FIRE"};
  testkit::AnimTreeFields first = tree_of("flame", {"ROOT"});
  // One sequence per frame set (a kind-2 node has one entry per sequence).
  first.sequences.resize(3);
  first.nodes.push_back(frame_node({{"FIRE", {3, 7}}, {"NONE", {2, -1}}, {"LAST", {4, 9}}}));
  first.nodes.push_back(frame_node({{"FIRE1", {1, 0}}, {"", {0, 0}}, {"", {0, 0}}}));
  testkit::AnimTreeFields plain = tree_of("plain", {"ROOT"});
  const client::LoadedPackage package = loaded_package(objects, anim_of({first, plain}));
  ASSERT_TRUE(package.anim);
  const FrameSetTables tables = index_frame_sets(package);
  ASSERT_EQ(tables.size(), 1u);
  // FIRE with 3 takes three objects in a row from the first one of that name, at index 0. NONE
  // matches no object, so its list is empty while its -1 is kept. LAST asks for 4 but starts at
  // index 3 of 5, so the list ends after two. The second node adds nothing to the table, and the
  // tree without such a node gets no entry at all.
  EXPECT_EQ(tables.at("flame"),
            (std::vector<FrameSetElement>{
                {7, {"FIRE", "FIRE1", "FIRE2"}}, {-1, {}}, {9, {"LAST", "FIRE"}}}));
  EXPECT_TRUE(index_frame_sets(loaded_package(objects)).empty());
}

LevelData small_level() {
  testkit::WorldBuilder b;
  // The value has only its highest bit set, which is too large for a positive signed 32-bit
  // number, so it is written as unsigned and cast.
  b.node({.name = "FLOOR", .flags = static_cast<std::int32_t>(0x8000'0000U)});
  LevelData level;
  level.world_bytes = b.build();
  level.world = *formats::world::parse(level.world_bytes);
  testkit::AnimBuilder anim;
  testkit::TexmodFields mod;
  mod.lead = -1;
  mod.values = {0, -2, 1, 0};  // a scroll of texture 0 when the package has one
  anim.texmod(mod).tree(tree_of("t", {"ROOT"}));
  level.package = loaded_package({"FLOOR"}, anim.build());
  level.package_names = {"LEVELPKG"};
  return level;
}

// Each entity under `root`, depth first: its components of interest.
std::string dump(engine::World& world, engine::Entity root, int depth = 0) {
  std::ostringstream out;
  // Two spaces for each level of depth make the parent of an entity part of the text, so moving an
  // entity to another parent changes the dump.
  out << std::string(depth * 2, ' ');
  if (const auto* t = world.get<engine::Transform>(root)) {
    out << "T(" << t->translation.x << "," << t->translation.y << "," << t->translation.z << " s"
        << t->scale.x << ")";
  }
  if (const auto* v = world.get<engine::Visibility>(root)) out << " V" << static_cast<int>(*v);
  if (world.has<MirrorRoot>(root)) out << " mirror";
  if (world.has<LevelEntity>(root)) out << " level";
  if (const auto* n = world.get<WorldNode>(root)) out << " node" << n->node;
  if (const auto* s = world.get<Slot>(root)) out << " slot" << int(s->kind) << ":" << s->index;
  if (const auto* c = world.get<CritterSlot>(root)) out << " critter" << c->index;
  if (const auto* r = world.get<CharacterRoot>(root)) out << " character" << r->player;
  if (const auto* r = world.get<RigNode>(root)) out << " rig" << r->node;
  if (const auto* m = world.get<engine::MeshMaterial3d<GsMaterial>>(root)) {
    // Slot numbers depend on the order in which assets were added, so two dumps agree only when
    // both builds filled new stores in the same order.
    out << " material" << m->material.slot;
  }
  if (const auto* m = world.get<engine::Mesh3d>(root)) out << " mesh" << m->mesh.slot;
  out << "\n";
  if (const auto* children = world.get<engine::Children>(root)) {
    // Children are printed in their stored order, so a different order of siblings also counts as
    // a difference.
    for (engine::Entity child : *children) out << dump(world, child, depth + 1);
  }
  return out.str();
}

struct SceneRun {
  scene_test::SceneWorld scene;
  scene_test::Stores stores;
  PackageStore store;
  PackageAssetMap assets;
  FrameSetTableMap frame_sets;
  PlayerCharacters characters;
  engine::Entity root;
  // Null unless a test sets it. Without owners, a second run leaves the assets of the earlier
  // level in the stores.
  SceneAssetOwners* owners = nullptr;

  // Can be called again on the same object: the stores, asset map and frame sets carry over, while
  // root is replaced by the new scene's root.
  void run(const LevelData& level, std::uint64_t items) {
    AssetStores view = stores.view();
    root = build_scene(scene.commands,
                       {items, level, characters, store, assets, frame_sets, view, owners});
    // build_scene only queues its commands. The entity it returns can't be inspected through the
    // world until they are applied.
    scene.apply();
  }
};

TEST(BuildScene, LevelOnly) {
  SceneRun run;
  run.run(small_level(), 0);
  auto& world = run.scene.world;
  const engine::Transform* t = world.get<engine::Transform>(run.root);
  ASSERT_NE(t, nullptr);
  // The negative x scale mirrors everything below the root.
  EXPECT_EQ(t->scale, engine::Vec3(-1, 1, 1));
  EXPECT_EQ(t->translation, engine::Vec3(0, 0, 0));
  EXPECT_TRUE(world.has<MirrorRoot>(run.root));
  EXPECT_FALSE(world.has<LevelEntity>(run.root));
  EXPECT_EQ(*world.get<engine::Visibility>(run.root), engine::Visibility::kInherited);
  EXPECT_EQ(run.assets.packages.size(), 1u);
  EXPECT_EQ(run.assets.packages.at("#LEVEL").meshes.count("FLOOR"), 1u);
  std::size_t slots = 0;
  for (auto [slot] : world.query<const Slot&>()) {
    EXPECT_NE(slot.kind, SlotKind::Item);
    ++slots;
  }
  EXPECT_EQ(slots, 25u + 64u);
  // The 25 and 64 of the slot count return here with 17 more, so the root has 106 children.
  EXPECT_EQ(world.get<engine::Children>(run.root)->size(), 1u + 16 + 25 + 64);
}

TEST(BuildScene, LoadedPackagesGetAssetsAndFrameSetsOnce) {
  SceneRun run;
  testkit::AnimTreeFields tree = tree_of("flame", {"ROOT"});
  tree.nodes.push_back(frame_node({{"FIRE", {1, 5}}}));
  run.store.packages.emplace("FX", loaded_package({"FIRE"}, anim_of({tree})));
  run.store.packages.emplace("PLAIN", loaded_package({"ROCK"}));
  // Both packages are listed for frame sets, though only one of them has any.
  run.store.frame_set_names = {"FX", "PLAIN"};
  const LevelData level = small_level();
  run.run(level, 2);
  // The two packages of the store plus the level's own entry, "#LEVEL".
  EXPECT_EQ(run.assets.packages.size(), 3u);
  EXPECT_EQ(run.assets.packages.at("FX").meshes.count("FIRE"), 1u);
  EXPECT_EQ(run.frame_sets.packages.at("FX").at("flame"),
            (std::vector<FrameSetElement>{{5, {"FIRE"}}}));
  // A package without frame sets still gets an entry with an empty table. If it were missing, at()
  // would throw.
  EXPECT_TRUE(run.frame_sets.packages.at("PLAIN").empty());

  // A second game start rebuilds only the level.
  const std::size_t meshes = run.stores.meshes.size();
  const std::size_t level_meshes = run.assets.packages.at("#LEVEL").meshes.at("FLOOR").size();
  run.run(level, 2);
  // No owners are set in this test, so the first level's meshes stay and the second start adds the
  // same number again. Any further growth would mean that a package had been built twice.
  EXPECT_EQ(run.stores.meshes.size(), meshes + level_meshes);
  // The new level replaces the entry under "#LEVEL", so the map does not grow.
  EXPECT_EQ(run.assets.packages.size(), 3u);
}

// Level A1 of the sample disc: the synthetic level's world and its package.
LevelData sample_level_a1() {
  LevelData level;
  level.world_bytes = testkit::SyntheticLevel().world.build();
  level.world = *formats::world::parse(level.world_bytes);
  const testkit::PackageSprite sprite{"LEVELA1", 1};
  std::map<std::string, std::vector<std::uint8_t>> members;
  for (auto& entry : testkit::sample_package("LEVELS/LEVELA1", std::span(&sprite, 1), true)) {
    // Keeps only the part after the last slash as the key. For a name without a slash, rfind gives
    // npos, and adding 1 wraps to 0, so the whole name is used.
    members[entry.names[0].substr(entry.names[0].rfind('/') + 1)] = std::move(entry.content);
  }
  level.package.objects = *formats::objects::parse(members.at("OBJECTS.PS2"));
  level.package.texdefs = *formats::texdef::parse(members.at("TEXDEF.PS2"));
  level.package.textures = members.at("TEXTURES.PS2");
  // The animation stays as raw bytes here, while the objects and texture definitions are parsed.
  level.package.anim_bytes = members.at("ANIM.PS2");
  level.package_names = {"LEVELS/LEVELA1"};
  return level;
}

// One player whose rig has a root and a body node with a mesh.
PlayerCharacters one_player() {
  PlayerCharacters characters;
  CharacterModel& character = characters.slots[0].emplace();
  character.package = loaded_package({"WAR_BODY"});
  character.model_package = "CHAR";
  formats::AnimTree rig;
  // The caption joined to the node name gives "WAR_BODY", the one object in the package, which is
  // how the body node comes to have a mesh. The root node has no such object.
  rig.caption = "WAR_";
  rig.nodes.resize(2);
  rig.nodes[0].name = "ROOT";
  rig.nodes[1].name = "BODY";
  rig.nodes[1].index = 1;
  rig.nodes[1].parent = 0;
  character.rig.trees = {rig};
  // The clips reuse the rig's tree, so the nodes of both match one to one.
  character.clips.trees = {rig};
  return characters;
}

// With the owners kept, a second game start frees the first one's level and
// rig assets once the new ones stand; package assets stay for reuse.
TEST(BuildScene, ASecondStartFreesTheFirstLevelAndRigs) {
  SceneRun run;
  SceneAssetOwners owners;
  run.owners = &owners;
  run.characters = one_player();
  run.store.packages.emplace("PLAIN", loaded_package({"ROCK"}));
  const LevelData level = small_level();
  run.run(level, 2);
  const std::array sizes = {run.stores.images.size(), run.stores.materials.size(),
                            run.stores.meshes.size()};
  // These are copies, because the second run replaces the owners' entries and the old handles are
  // needed afterwards to check that they are gone.
  const OwnedAssets first = owners.owners.at(kLevelAssets);
  const OwnedAssets first_rigs = owners.owners.at(kRigAssets);
  // The loops at the end would pass without checking anything if these lists were empty, so the
  // test stops here in that case.
  ASSERT_FALSE(first.meshes.empty());
  ASSERT_FALSE(first_rigs.meshes.empty());
  ASSERT_FALSE(owners.owners.at("PLAIN").meshes.empty());
  run.run(level, 2);
  // Equal counts after the second start show that as many assets left the stores as were added.
  EXPECT_EQ((std::array{run.stores.images.size(), run.stores.materials.size(),
                        run.stores.meshes.size()}),
            sizes);
  for (const auto mesh : first.meshes) EXPECT_FALSE(run.stores.meshes.contains(mesh));
  for (const auto mesh : first_rigs.meshes) EXPECT_FALSE(run.stores.meshes.contains(mesh));
  for (const auto mesh : owners.owners.at("PLAIN").meshes) {
    EXPECT_TRUE(run.stores.meshes.contains(mesh));
  }
}

TEST(BuildScene, EqualDataGiveEqualSceneTrees) {
  const struct {
    const char* what;
    LevelData level;
    std::uint64_t items;
    // Two dumps could be equal because both lack the same thing, so these parts must also appear.
    // A slot is printed as kind and index counted from 0, so three items lead up to "slot1:2".
    std::vector<std::string> shown;  // parts of the dump
  } cases[] = {
      {"small level", small_level(), 3, {"slot1:2", "node0", "character0", "rig1 material"}},
      {"sample level A1", sample_level_a1(), 1, {"slot1:0", "character0"}},
  };
  for (const auto& c : cases) {
    std::string dumps[2];
    for (std::string& text : dumps) {
      // A new SceneRun for each dump gives empty stores and a new world, so that nothing from the
      // first build can influence the second.
      SceneRun run;
      run.characters = one_player();
      run.run(c.level, c.items);
      text = dump(run.scene.world, run.root);
    }
    EXPECT_EQ(dumps[0], dumps[1]) << c.what;
    for (const std::string& part : c.shown) {
      EXPECT_NE(dumps[0].find(part), std::string::npos) << c.what << ": " << part;
    }
  }
}

TEST(BuildScene, ScenePackageNames) {
  LevelData level;
  level.package_names = {"A", "B", "A"};
  PlayerCharacters characters;
  characters.slots[1] = CharacterModel{};
  characters.slots[1]->model_package = "M";
  characters.slots[3] = CharacterModel{};
  characters.slots[3]->model_package = "B";
  // The level's names come first and the characters' follow in slot order, each kept where it
  // first appears. The second A and the B of slot 3 are dropped, and the empty slots add nothing.
  EXPECT_EQ(scene_package_names(level, characters), (std::vector<std::string>{"A", "B", "M"}));
}

}  // namespace
}  // namespace zef::play
