/*
 * Tests how a named tree in the loaded packages becomes records, and how the records become child
 * entities. Packages fills the two maps the lookup needs, the raw packages and the assets built
 * from them, under the same name. Lookup picks a package, walks the tree's nodes and yields
 * records with mesh parts, a position, flags and a content kind (mesh, frame or emitter).
 * spawn_tree_nodes then queues commands that replace a parent's children, sharing material
 * variants and listing emitters that still need their effect. Bit 0 of a record's flags means that
 * the node is not drawn.
 */
#include "zef/client/scene/tree_records.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "scene_fixture.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/formats/animation.hpp"
#include "zef/testkit/sample_game_data.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using client::render::GsMaterial;
using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

// Records carry mesh parts but no mesh name, so the name is found again by comparing parts with
// each mesh of the package. "?" means that none matched; if several are equal, the last one in map
// order wins.
std::vector<std::string> names_of(const std::vector<TreeNodeRecord>& records,
                                  const PackageAssets& assets) {
  std::vector<std::string> names;
  for (const TreeNodeRecord& r : records) {
    std::string name = "?";
    for (const auto& [mesh, parts] : assets.meshes) {
      if (parts == r.parts) name = mesh;
    }
    names.push_back(name);
  }
  return names;
}

struct Packages {
  scene_test::Stores stores;
  PackageMap packages;
  PackageAssetMap assets;
  // The assets are built from the package before it is moved into the map; the other way round
  // they would be built from a moved-from object.
  void add(const std::string& name, client::LoadedPackage package) {
    AssetStores view = stores.view();
    assets.packages[name] = build_package_assets(package, view);
    packages[name] = std::move(package);
  }
};

TEST(TreeRecords, PackageSearchOrder) {
  const auto map_of = [](std::vector<std::string> names) {
    PackageMap map;
    for (auto& n : names) map[n] = {};
    return map;
  };
  // POWERUPS comes first even when it is not loaded. The given names follow as they stand,
  // duplicates and unloaded ones included, and the remaining loaded packages close the list in
  // name order without repeating a name already there.
  const struct {
    std::vector<std::string> loaded;
    std::vector<std::string> given;
    std::vector<std::string> order;
  } cases[] = {
      {{"WEAPONS", "LEVEL1", "BOSS"}, {"LEVEL1"}, {"POWERUPS", "LEVEL1", "BOSS", "WEAPONS"}},
      {{"POWERUPS", "B", "A"}, {}, {"POWERUPS", "A", "B"}},
      {{"AB", "A"}, {"X", "X"}, {"POWERUPS", "X", "X", "A", "AB"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package_search_order(map_of(c.loaded), c.given), c.order);
  }
}

TEST(TreeRecords, MeshKeysAreCutToFifteenCharacters) {
  // The 8 characters of the prefix and the 9 of the node name make 17; the cut to 15 leaves only
  // NODENAM of the name.
  EXPECT_EQ(node_mesh_key("PREFIX08", "NODENAME9"), "PREFIX08NODENAM");
  Packages p;
  testkit::AnimTreeFields tree = tree_of("MODEL", {"NODENAME9", "DUMMY"}, "PREFIX08");
  p.add("PKG", loaded_package({"PREFIX08NODENAM", "PREFIX08DUMMY"}, anim_of({tree})));
  const auto records = tree_node_records(p.packages, p.assets, "PKG", "MODEL");
  ASSERT_EQ(records.size(), 2U);
  // DUMMY does find its mesh, so it is the flag checked below that keeps it from being drawn, not
  // a lack of parts.
  EXPECT_EQ(names_of(records, p.assets.packages["PKG"]),
            (std::vector<std::string>{"PREFIX08NODENAM", "PREFIX08DUMMY"}));
  EXPECT_EQ(records[0].flags & 1U, 0U);
  EXPECT_EQ(records[1].flags & 1U, 1U);  // DUMMY is never drawn
  // An unknown tree and an unknown package both give an empty list, not an error.
  EXPECT_TRUE(tree_node_records(p.packages, p.assets, "PKG", "OTHER").empty());
  EXPECT_TRUE(tree_node_records(p.packages, p.assets, "NONE", "MODEL").empty());
}

TEST(TreeRecords, FrameSetsWithMissingNumbers) {
  Packages p;
  testkit::AnimTreeFields tree = tree_of("FLIP", {});
  tree.sequences.resize(3);
  testkit::AnimNodeFields frames{.name = "F", .kind = 2};
  // One entry per sequence, with the frame count as the first number. The lower-case "fr" must
  // still find the mesh FR.
  frames.entries = {{"fr", {3, 5}}, {"ONE", {1, 2}}, {"ZERO", {0, -1}}};
  tree.nodes.push_back(frames);
  p.add("PKG", loaded_package({"FR", "FR1", "FR2", "ONE", "ZERO"}, anim_of({tree})));
  // Has to follow add, which is what builds frame_meshes.
  p.assets.packages["PKG"].frame_meshes.erase(1);  // frame FR + 1 has no mesh
  const auto records = tree_node_records(p.packages, p.assets, "PKG", "FLIP");
  std::vector<FrameContent> frames_seen;
  for (const auto& r : records) frames_seen.push_back(std::get<FrameContent>(r.content));
  // Three frames less the erased one leave 0 and 2, and the gap does not renumber the later frame.
  // Counts of 1 and 0 both give a single record whose last field is true. The first field is the
  // entry's index, the second the other number of the entry.
  EXPECT_EQ(frames_seen,
            (std::vector<FrameContent>{
                {0, 5, 0, false}, {0, 5, 2, false}, {1, 2, 0, true}, {2, -1, 0, true}}));
}

// A tree of one particle node whose record lies `before_end` bytes before
// the end of the ANIM bytes; the record starts with `version`.
std::pair<formats::AnimFile, std::vector<std::uint8_t>> emitter_tree(std::int32_t before_end,
                                                                     std::uint32_t version = 0) {
  // All bytes but the table offset and the version stay zero, so the remaining fields of the
  // particle record read as zero.
  std::vector<std::uint8_t> bytes(1024, 0);
  std::memcpy(bytes.data() + bytes.size() - static_cast<std::size_t>(before_end), &version, 4);
  const std::uint32_t table = 16;
  std::memcpy(bytes.data(), &table, 4);  // tree block at 0
  formats::AnimFile file;
  file.trees.emplace_back();
  formats::AnimTree& tree = file.trees[0];
  tree.name = "FX";
  formats::AnimNode node;
  node.kind = 4;
  node.index = 0;
  // The offset counts from the table at 16, not from the start of the bytes: with before_end 312
  // the record starts at 712 and info_offset is 696.
  node.info_offset = static_cast<std::int32_t>(bytes.size()) - before_end - 16;
  const float origin[3] = {1.5F, -2.0F, 4.0F};
  // The emitter's origin comes from the node's own raw bytes, 20 bytes in, and not from the
  // particle record.
  std::memcpy(node.raw.data() + 20, origin, sizeof origin);
  tree.nodes.push_back(node);
  return {std::move(file), std::move(bytes)};
}

TEST(TreeRecords, EmitterRecordMustFitTheAnimBytes) {
  // A record takes 312 bytes. With 311 left it would run one byte past the end, and the node gives
  // no record at all.
  for (const auto& [before_end, found] : {std::pair{311, false}, std::pair{312, true}}) {
    const auto [file, bytes] = emitter_tree(before_end);
    std::vector<TreeNodeRecord> out;
    push_node_records(bytes, PackageAssets{}, file.trees[0], file.trees[0].nodes[0], {1, 2, 3},
                      out);
    ASSERT_EQ(out.size(), found ? 1U : 0U) << before_end;
    if (found) {
      const auto& emitter = std::get<EmitterContent>(out[0].content);
      EXPECT_EQ(emitter.origin, (std::array<float, 3>{1.5F, -2.0F, 4.0F}));
      // The record's position is the one the caller passes in, separate from the emitter's origin.
      EXPECT_EQ(out[0].position, (std::array<float, 3>{1, 2, 3}));
    }
  }
}

TEST(TreeRecords, FindTreeRecordsFallsBackToMeshNamesAndTheLevel) {
  Packages p;
  testkit::AnimTreeFields arm = tree_of("ARM", {"UPPER", "NULL1"});
  arm.nodes[0].translation = {1, 0, 0};
  arm.nodes[1].translation = {0, 2, 0};
  arm.nodes[1].parent = 0;
  // BOSS is not in the preferred list. The tree ARM is found there all the same, but the mesh LONE
  // is not, since the fallback to mesh names looks only in the preferred packages and the level's
  // assets.
  p.add("BOSS", loaded_package({"UPPER", "NULL1", "LONE"}, anim_of({arm})));
  p.add("PREF", loaded_package({"SHIELDL1", "EMPTY"}, anim_of({tree_of("EMPTY", {"NOMESH"})})));
  p.add(kLevelAssets, loaded_package({"ROCKL1ROOT"}));
  const std::vector<std::string> preferred = {"PREF"};
  std::vector<TreeNodeRecord> out;

  find_tree_records(out, p.packages, p.assets, preferred, "ARM", false);
  ASSERT_EQ(out.size(), 2U);
  // The rest translations (1, 0, 0) and (0, 2, 0) add up; no animation is evaluated.
  EXPECT_EQ(out[1].position, (std::array<float, 3>{1, 2, 0}));  // summed along the parent
  EXPECT_EQ(out[1].flags & 1U, 0U);
  // With the last argument true NULL1 is marked as not drawn although it has a mesh. The size
  // stays two because each call replaces what out held.
  find_tree_records(out, p.packages, p.assets, preferred, "ARM", true);
  EXPECT_EQ(out[1].flags & 1U, 1U);

  const struct {
    std::string name;
    std::string package;  // of the single plain record; "" for none
    std::string mesh;
  } cases[] = {
      {"SHIELD", "PREF", "SHIELDL1"},  // preferred package, "L1" name
      {"EMPTY", "PREF", "EMPTY"},      // a tree without meshes falls back to the mesh name
      {"LONE", "", ""},                // only in a package past the preferred ones
      {"ROCK", kLevelAssets, "ROCKL1ROOT"},
  };
  for (const auto& c : cases) {
    find_tree_records(out, p.packages, p.assets, preferred, c.name, false);
    if (c.package.empty()) {
      EXPECT_TRUE(out.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(out.size(), 1U) << c.name;
    // A record found by mesh name stands for the whole model, so it belongs to no tree node.
    EXPECT_FALSE(out[0].node_index.has_value());
    EXPECT_EQ(out[0].parts, p.assets.packages[c.package].meshes.at(c.mesh)) << c.name;
  }
}

TEST(TreeRecords, SpawnSharesMaterialVariantsAndMarksFrames) {
  Packages p;
  p.add("PKG", loaded_package({"A"}));
  const std::vector<MeshPart> parts = p.assets.packages["PKG"].meshes.at("A");
  scene_test::SceneWorld w;
  const engine::Entity parent = w.world.spawn(engine::Transform{});
  const engine::Entity stale = w.world.spawn(engine::Transform{});
  // Two children to tell apart: stale was there before the spawn and must go, while the nodes of
  // the last spawn must stay.
  engine::hierarchy::set_parent(w.world, stale, parent);
  MaterialVariants variants;
  PendingEmitters pending;
  const std::size_t before = p.stores.materials.size();
  std::vector<TreeNodeRecord> records = {
      {3, parts, {1, 0, 0}, 0x4080, MeshContent{}},
      {4, parts, {0, 1, 0}, 0x4081, MeshContent{}},  // same variant key, but not drawn
      {5, parts, {0, 0, 1}, 0x0200'0000, FrameContent{1, -2, 3, true}},
      {std::nullopt, parts, {}, 0, MeshContent{}},
  };
  // Spawned twice on purpose: the second pass replaces the children of the first and has to reuse
  // its material variant from the map.
  spawn_tree_nodes(w.commands, parent, records, p.stores.materials, variants, pending);
  spawn_tree_nodes(w.commands, parent, records, p.stores.materials, variants, pending);
  // The spawns are only queued until here, so nothing can be looked up in the world before this
  // call.
  w.apply();

  EXPECT_FALSE(w.world.contains(stale));
  // Eight records in two passes add one material, the copy for flags 0x4080. The frame and the
  // plain record need none.
  EXPECT_EQ(p.stores.materials.size(), before + 1);
  EXPECT_EQ(variants.materials.size(), 1U);
  const auto* children = w.world.get<engine::Children>(parent);
  ASSERT_NE(children, nullptr);
  // Four records make three children, as the one with bit 0 set is left out.
  ASSERT_EQ(children->size(), 3U);
  const engine::Entity variant = (*children)[0];
  const engine::Entity frame = (*children)[1];
  const engine::Entity plain = (*children)[2];
  EXPECT_EQ(w.world.get<TreeNodeIdx>(variant)->index, 3U);
  EXPECT_NE(w.world.get<engine::MeshMaterial3d<GsMaterial>>(variant)->material, parts[0].material);
  EXPECT_EQ(*w.world.get<engine::Visibility>(variant), engine::Visibility::kInherited);
  EXPECT_EQ(*w.world.get<OFrame>(frame), (OFrame{1, -2, 3, true}));
  // Frames start hidden; the pose step later shows the one that is due.
  EXPECT_EQ(*w.world.get<engine::Visibility>(frame), engine::Visibility::kHidden);
  // The camera-facing bits of the flags move into a component and do not lead to a material
  // variant.
  EXPECT_EQ(w.world.get<CameraFaceLocal>(frame)->mode, 0x0200'0000U);
  EXPECT_EQ(w.world.get<engine::Transform>(frame)->translation, engine::Vec3(0, 0, 1));
  EXPECT_EQ(w.world.get<engine::MeshMaterial3d<GsMaterial>>(plain)->material, parts[0].material);
  EXPECT_FALSE(w.world.has<TreeNodeIdx>(plain));
}

TEST(TreeRecords, SpawnedEmitterAnchorsWaitForTheirEffect) {
  // A record the particle reader accepts, and one it rejects (version 0).
  for (const std::uint32_t version : {0x100U, 0U}) {
    const auto [file, bytes] = emitter_tree(312, version);
    std::vector<TreeNodeRecord> records;
    push_node_records(bytes, PackageAssets{}, file.trees[0], file.trees[0].nodes[0], {1, 2, 3},
                      records);
    ASSERT_EQ(records.size(), 1U);
    // Bit 0 is set here and would suppress a mesh record, yet the emitter's anchor must still be
    // spawned.
    records[0].flags = 0x3;  // not looked at for emitters
    scene_test::SceneWorld w;
    scene_test::Stores stores;
    const engine::Entity parent = w.world.spawn(engine::Transform{});
    MaterialVariants variants;
    PendingEmitters pending;
    spawn_tree_nodes(w.commands, parent, records, stores.materials, variants, pending);
    w.apply();
    const auto* children = w.world.get<engine::Children>(parent);
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->size(), 1U);
    const engine::Entity anchor = (*children)[0];
    EXPECT_EQ(w.world.get<TreeNodeIdx>(anchor)->index, 0U);
    EXPECT_EQ(w.world.get<engine::Transform>(anchor)->translation, engine::Vec3(1, 2, 3));
    // The anchor exists in both cases; only an effect that could be read is queued for it.
    ASSERT_EQ(pending.emitters.size(), version != 0 ? 1U : 0U);
    if (version != 0) {
      EXPECT_EQ(pending.emitters[0].first, anchor);
      // The record is zero after its version, so these two bits are added on the way here and not
      // read from the data.
      EXPECT_EQ(pending.emitters[0].second.emitter_flags & 0xC0U, 0xC0U);
    }
  }
}

// The boss level's item package as the sample disc ships it: each of the
// boss key's trees (the key, then its glow) draws a mesh of its own.
TEST(TreeRecords, TheSampleBossKeysTreesDrawMeshes) {
  const std::string folder = "ITEMS/LEVELAB/";
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const testkit::SampleWadEntry& e : testkit::sample_game_entries()) {
    if (!e.names.empty() && e.names[0].starts_with(folder)) {
      // Stored without the folder, so that the lookups below can use bare file names.
      files[e.names[0].substr(folder.size())] = e.content;
    }
  }
  // operator[] on an absent name would insert an empty vector, which the parsers would then be
  // given, so the test stops here first.
  ASSERT_TRUE(files.contains("OBJECTS.PS2") && files.contains("TEXDEF.PS2") &&
              files.contains("ANIM.PS2"));
  client::LoadedPackage package;
  package.objects = *formats::objects::parse(files["OBJECTS.PS2"]);
  package.texdefs = *formats::texdef::parse(files["TEXDEF.PS2"]);
  package.textures = files["TEXTURES.PS2"];
  package.anim_bytes = files["ANIM.PS2"];
  package.anim = *formats::animation::parse(package.anim_bytes);
  Packages p;
  p.add("LEVELAB", std::move(package));
  for (const char* tree : {"BOSSKEY", "BOSSKEY2"}) {
    const auto records = tree_node_records(p.packages, p.assets, "LEVELAB", tree);
    ASSERT_EQ(records.size(), 1U) << tree;
    EXPECT_FALSE(records[0].parts.empty()) << tree;
    EXPECT_EQ(records[0].flags & 1U, 0U) << tree;  // drawn
  }
}

}  // namespace
}  // namespace zef::play
