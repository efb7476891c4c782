/*
 * Spawns small hand-built levels and checks the entities, components and materials that come out.
 * level_of turns a list of node fields into world bytes, a world parsed back from them and a
 * package of objects with the same names. Built runs spawn_level_world over that level, and the
 * tests then query the resulting world. A node is known by its position in the list: first_child
 * and next_sibling use it, and WorldNode carries it to the parts, so inserting a node means
 * renumbering both links and expectations.
 */
#include "zef/client/scene/level_scene.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "scene_fixture.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/model_package.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using client::render::AlphaModeKind;
using client::render::GsMaterial;
using testkit::WorldNodeFields;

// Bit 31 alone, held as a signed value and therefore negative. Tests set it on nodes that should
// be drawn without relying on word40.
constexpr std::int32_t kDrawn = static_cast<std::int32_t>(0x8000'0000U);

using testkit::psys_record;

// Keeps the raw bytes beside the parsed world because spawning reads the particle records from the
// bytes, as BadPsysTableSkipsEmitters shows. The parse result is dereferenced unchecked, so the
// nodes must form a world that parses; links that run in a circle still do.
LevelData level_of(const std::vector<WorldNodeFields>& nodes,
                   const std::vector<std::vector<std::uint8_t>>& records = {}) {
  testkit::WorldBuilder b;
  std::vector<std::string> names;
  for (const WorldNodeFields& node : nodes) {
    b.node(node);
    names.push_back(node.name);
  }
  // The level's single collision record. The torch in the Emitters test refers to it through
  // collision_count = 1.
  b.collision({.first_vector = {0, 1, 0}});
  for (const auto& r : records) b.particle_system(r);
  LevelData level;
  level.world_bytes = b.build();
  level.world = *formats::world::parse(level.world_bytes);
  // "NOOBJ" has no object; every other node has its namesake.
  std::erase(names, std::string("NOOBJ"));
  level.package = scene_test::loaded_package(names);
  return level;
}

// Holds one spawned level together with the stores its material handles are looked up in.
// References from material_of and component pointers from the world are good only while this
// object lives.
struct Built {
  scene_test::SceneWorld scene;
  scene_test::Stores stores;
  engine::Entity root;
  PackageAssets assets;
  std::size_t base_materials = 0;

  // items sets the number of item slots. hidden lists node names that get no part entity at all,
  // which is different from a part that exists with Visibility kHidden.
  explicit Built(const LevelData& level, std::uint64_t items = 0,
                 std::vector<std::string> hidden = {}) {
    root = scene.world.spawn();
    AssetStores view = stores.view();
    assets = spawn_level_world(scene.commands, root, level, items, view, hidden);
    // The spawn is queued in the command buffer, so its entities can be queried after this call
    // and not before.
    scene.apply();
  }
  // Node index to its world parts.
  std::map<std::uint64_t, std::vector<engine::Entity>> parts() {
    std::map<std::uint64_t, std::vector<engine::Entity>> found;
    // A node without parts gets no key, so tests look for absence with find and otherwise let at
    // throw.
    for (auto [e, node] : scene.world.query<engine::Entity, const WorldNode&>()) {
      found[node.node].push_back(e);
    }
    return found;
  }
  template <class T>
  std::size_t count() {
    std::size_t n = 0;
    // The With filter matches on presence and hands out no component, so the binding holds just
    // the entity.
    for (auto [e] : scene.world.query<engine::Entity, engine::With<T>>()) {
      (void)e;
      ++n;
    }
    return n;
  }
  // Follows the entity's material handle into the store. Neither lookup is checked, so the entity
  // must carry a material component.
  const GsMaterial& material_of(engine::Entity e) {
    return *stores.materials.get(scene.world.get<engine::MeshMaterial3d<GsMaterial>>(e)->material);
  }
};

TEST(LevelScene, EffectiveWord) {
  // Bit 0 of flags adds 0x4 unless bit 12 is set too, and bit 15 adds 0x1. So 0x8001 gives 0x5,
  // while all bits set gives 0x1 because bit 12 cancels the 0x4. The draw word passes through: 0x2
  // with bit 15 becomes 0x3.
  const struct {
    std::uint32_t flags, draw, word;
  } cases[] = {
      {0, 0x10, 0x10},    {0x1, 0, 0x4},    {0x1001, 0, 0},        {0x1000, 0, 0},
      {0x8000, 0x2, 0x3}, {0x8001, 0, 0x5}, {0xFFFF'FFFF, 0, 0x1},
  };
  for (const auto& c : cases) EXPECT_EQ(effective_word(c.flags, c.draw), c.word) << c.flags;
}

TEST(LevelScene, TorchEffectNames) {
  // Matching is case-sensitive: the upper-case P_TORCH counts as a torch in the Emitters test, the
  // lower-case spelling here does not.
  EXPECT_TRUE(is_torch_effect("BLUEPOOLFIRE"));
  EXPECT_FALSE(is_torch_effect("p_torch"));
}

TEST(LevelScene, DrawableAndHiddenNodes) {
  // None means that no part entity exists for the node, Hidden that one exists but starts out
  // invisible.
  enum Outcome { None, Shown, Hidden };
  // Bit 0 of flags2 hides a node but not its child (SELF, UNDERSELF), while bit 1 hides the whole
  // subtree: TREE at 3 takes 4 with it and, through 4, also 8. Bit 11 of flags suppresses the part
  // even when kDrawn and a word40 of 1 are both present. Without kDrawn, a word40 of 1 is enough
  // for a part and 2 is not. Bit 15 leaves FOLDED with a part, but a hidden one.
  const struct {
    WorldNodeFields node;
    Outcome outcome;
  } cases[] = {
      /*0*/ {{.name = "ROOT", .flags = kDrawn, .first_child = 1}, Shown},
      /*1*/
      {{.name = "SELF", .flags2 = 0x1, .word40 = 1, .next_sibling = 3, .first_child = 2}, Hidden},
      /*2*/ {{.name = "UNDERSELF", .flags = kDrawn}, Shown},
      /*3*/
      {{.name = "TREE", .flags = kDrawn, .flags2 = 0x2, .next_sibling = 5, .first_child = 4},
       Hidden},
      /*4*/ {{.name = "UNDERTREE", .flags = kDrawn, .first_child = 8}, Hidden},
      /*5*/ {{.name = "NOTDRAWN", .flags = kDrawn | 0x800, .word40 = 1, .next_sibling = 6}, None},
      /*6*/ {{.name = "KINDTWO", .word40 = 2, .next_sibling = 7}, None},
      /*7*/ {{.name = "FOLDED", .flags = 0x8000, .word40 = 1, .next_sibling = 9}, Hidden},
      /*8*/ {{.name = "DEEP", .flags = kDrawn}, Hidden},
      /*9*/ {{.name = "NOOBJ", .flags = kDrawn, .next_sibling = 10}, None},
      /*10*/ {{.name = "", .flags = kDrawn, .next_sibling = 11}, None},
      /*11*/ {{.name = "SKIPPED", .flags = kDrawn}, None},
  };
  std::vector<WorldNodeFields> nodes;
  for (const auto& c : cases) nodes.push_back(c.node);
  Built built(level_of(nodes), 0, {"SKIPPED", ""});
  auto parts = built.parts();
  for (std::uint64_t i = 0; i < std::size(cases); ++i) {
    const auto found = parts.find(i);
    if (cases[i].outcome == None) {
      EXPECT_EQ(found, parts.end()) << cases[i].node.name;
      continue;
    }
    ASSERT_NE(found, parts.end()) << cases[i].node.name;
    ASSERT_EQ(found->second.size(), 1u);
    const engine::Entity e = found->second[0];
    EXPECT_EQ(*built.scene.world.get<engine::Visibility>(e), cases[i].outcome == Hidden
                                                                 ? engine::Visibility::kHidden
                                                                 : engine::Visibility::kInherited)
        << cases[i].node.name;
    // Parts hang directly from the level root and not from their parent node's part. A hidden
    // subtree therefore cannot lean on inherited visibility, and nodes 4 and 8 must carry kHidden
    // themselves.
    EXPECT_EQ(built.scene.world.get<engine::Parent>(e)->get(), built.root);
    EXPECT_TRUE(built.scene.world.has<LevelEntity>(e));
  }
  // The chain runs from the node up to the root.
  const NodeChain* chain = built.scene.world.get<NodeChain>(parts.at(8)[0]);
  std::vector<std::uint64_t> chain_nodes;
  for (const auto& link : chain->links) chain_nodes.push_back(link.first);
  // Node 3 is linked as the next sibling of node 1, yet the chain goes from 3 straight to 0:
  // siblings share a parent and do not appear in it.
  EXPECT_EQ(chain_nodes, (std::vector<std::uint64_t>{8, 4, 3, 0}));
}

TEST(LevelScene, CameraFacingFadeAndSharedVariants) {
  // FACING sets no flags2 of its own, so a CameraFace on it has to come from its parent PIVOT.
  // PLAIN sets nothing extra and is the baseline for the material comparisons.
  const std::vector<WorldNodeFields> nodes = {
      {.name = "PIVOT",
       .flags = kDrawn,
       .flags2 = 0x0400'0000,
       .position = {1, 2, 3},
       .next_sibling = 2,
       .first_child = 1},
      {.name = "FACING", .flags = kDrawn, .position = {10, 0, 0}},
      {.name = "PLAIN", .flags = kDrawn, .next_sibling = 3},
      {.name = "FAR",
       .flags = kDrawn,
       .flags2 = 0x10'0000,
       .position = {0, 7, 0},
       .next_sibling = 4},
      {.name = "ZMOD", .flags = kDrawn | 0x400, .next_sibling = 5},
      {.name = "NEAR", .flags = kDrawn, .flags2 = 0x400},
  };
  Built built(level_of(nodes));
  auto parts = built.parts();
  auto& world = built.scene.world;
  const auto part = [&](std::uint64_t node) { return parts.at(node).at(0); };
  const CameraFace* face = world.get<CameraFace>(part(1));
  ASSERT_NE(face, nullptr);
  // The child takes mode and pivot from node 0, and its own position becomes the offset from that
  // pivot.
  EXPECT_EQ(face->mode, 0x0400'0000u);
  EXPECT_EQ(face->pivot, (Float3{1, 2, 3}));
  EXPECT_EQ(face->offset, (Float3{10, 0, 0}));
  ASSERT_NE(world.get<CameraFace>(part(0)), nullptr);  // its own pivot
  EXPECT_EQ(world.get<CameraFace>(part(0))->offset, (Float3{0, 0, 0}));
  EXPECT_EQ(world.get<CameraFace>(part(2)), nullptr);

  const DistanceFade* far = world.get<DistanceFade>(part(3));
  ASSERT_NE(far, nullptr);
  // Bit 20 of flags2 gives a fade distance of 200, bit 10 gives 100, and the centre is the node's
  // position.
  EXPECT_EQ(far->distance, 200.0f);
  EXPECT_EQ(far->center, (Float3{0, 7, 0}));
  EXPECT_EQ(world.get<DistanceFade>(part(4)), nullptr);  // flag bit 10 only sets zmod
  const DistanceFade* near = world.get<DistanceFade>(part(5));
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->distance, 100.0f);

  // Returns the handle, so the comparisons below ask whether two parts share one material, not
  // whether two materials have equal contents.
  const auto material = [&](std::uint64_t node) {
    return world.get<engine::MeshMaterial3d<GsMaterial>>(part(node))->material;
  };
  // The fade's material replaces the variant: a blended copy of its own.
  EXPECT_EQ(built.material_of(part(3)).alpha_mode.kind, AlphaModeKind::Blend);
  EXPECT_NE(material(3), material(5));
  EXPECT_NE(material(3), material(2));
  // Words equal under the variant mask share one material; zmod makes another.
  EXPECT_EQ(material(0), material(2));
  EXPECT_EQ(material(1), material(2));
  EXPECT_NE(material(4), material(2));
  // Compares contents instead of handles: the variant is the shared material with a zmod of -2 and
  // no other difference.
  EXPECT_EQ(built.material_of(part(4)), client::render::with_zmod(built.material_of(part(2)), -2));
  // Beyond the package's own materials: two variants and two fade copies.
  scene_test::Stores package_only;
  AssetStores view = package_only.view();
  // Loads the same package into separate stores without spawning, which gives the count to
  // subtract. The four extra are one variant for nodes 0 to 2, one for ZMOD, and one copy each for
  // FAR and NEAR.
  build_package_assets(level_of(nodes).package, view);
  EXPECT_EQ(built.stores.materials.size(), package_only.materials.size() + 4);
}

// Objects named as given, each one part with texture 0 (undecodable, so a
// blended placeholder) and lightmap 1, with lightmap coordinates.
client::LoadedPackage lightmapped_package(const std::vector<std::string>& names) {
  const std::vector<std::array<std::int32_t, 3>> positions = {
      {0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {0, 0, 0}};
  // Packs three 5-bit fields, 15, 30 and 15, into 0x3FCF.
  const std::vector<std::uint16_t> normals(3, 15 | (30 << 5) | (15 << 10));
  const std::vector<std::array<std::uint16_t, 4>> uvs(3, {0, 0, 0, 0});
  testkit::VifPacketBuilder packet;
  packet.header(1.0f).positions(positions).normals(normals).uvs_v4_16(uvs);
  testkit::ObjectsFileBuilder b;
  // The order matters: the 0 and 1 in each part below are positions in this list, first the
  // texture and then the lightmap.
  b.bitmap({.format = 2, .size_a = 1, .size_b = 1})
      .bitmap({.format = 146, .size_a = 2, .size_b = 2});
  for (std::size_t i = 0; i < names.size(); ++i) {
    b.object({.parts = {{packet.build(), 0, 1}}})
        .definition(names[i], static_cast<std::int16_t>(i));
  }
  client::LoadedPackage package = scene_test::loaded_package({});
  package.objects = *formats::objects::parse(b.build().bytes);
  return package;
}

TEST(LevelScene, LightmapPasses) {
  LevelData level = level_of({{.name = "GLASS", .flags = kDrawn, .next_sibling = 1},
                              {.name = "PANE", .flags = kDrawn, .next_sibling = 2},
                              {.name = "UNLIT", .flags = kDrawn, .flags2 = 0x4000}});
  // Swaps the objects before spawning. Their names must equal the node names, since that is how a
  // node finds its object.
  level.package = lightmapped_package({"GLASS", "PANE", "UNLIT"});
  Built built(level);
  auto parts = built.parts();
  auto& world = built.scene.world;
  std::vector<client::render::MaterialHandle> passes;
  for (std::uint64_t node : {0u, 1u}) {
    const engine::Entity part = parts.at(node).at(0);
    ASSERT_TRUE(built.material_of(part).lightmap_texture.has_value());
    const engine::Children* children = world.get<engine::Children>(part);
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->size(), 1u);
    const engine::Entity pass = (*children)[0];
    // The pass draws the same mesh again with a second material. As a child with inherited
    // visibility it disappears whenever its part does.
    EXPECT_EQ(world.get<engine::Mesh3d>(pass)->mesh, world.get<engine::Mesh3d>(part)->mesh);
    EXPECT_EQ(*world.get<engine::Visibility>(pass), engine::Visibility::kInherited);
    const auto material = world.get<engine::MeshMaterial3d<GsMaterial>>(pass)->material;
    EXPECT_EQ(*built.stores.materials.get(material),
              *client::render::lightmap_pass_variant(built.material_of(part)));
    passes.push_back(material);
  }
  EXPECT_EQ(passes[0], passes[1]);  // one pass material per shared variant
  EXPECT_EQ(world.get<engine::Children>(parts.at(2).at(0)), nullptr);  // word bit 14
}

TEST(LevelScene, Slots) {
  for (const std::uint64_t items : {0u, 3u}) {
    Built built(level_of({{.name = "FLOOR", .flags = kDrawn}}), items);
    std::vector<std::uint64_t> critters;
    // CritterSlot is a separate component type, so these sixteen entities do not turn up in the
    // Slot query below.
    for (auto [slot, visibility] :
         built.scene.world.query<const CritterSlot&, const engine::Visibility&>()) {
      critters.push_back(slot.index);
      EXPECT_EQ(visibility, engine::Visibility::kHidden);
    }
    EXPECT_EQ(critters.size(), 16u);
    std::map<SlotKind, std::vector<std::uint64_t>> slots;
    for (auto [slot] : built.scene.world.query<const Slot&>()) {
      slots[slot.kind].push_back(slot.index);
      EXPECT_FALSE(slot.name);
    }
    EXPECT_EQ(slots[SlotKind::Enemy].size(), 25u);
    // Indexing the map creates an empty list for a missing kind, so the run without items compares
    // 0 with 0.
    EXPECT_EQ(slots[SlotKind::Item].size(), items);
    EXPECT_EQ(slots[SlotKind::Effect].size(), 64u);
    // Relies on the query visiting the effect slots in index order.
    EXPECT_EQ(slots[SlotKind::Effect].back(), 63u);
    // One floor part, then critter, enemy, item and effect slots: 106 without items and 109 with
    // three. The level root is not among them.
    EXPECT_EQ(built.count<LevelEntity>(), 1 + 16 + 25 + items + 64);
  }
}

TEST(LevelScene, FailedGraphCheckKeepsSlotsAndAssets) {
  // Two nodes naming each other: no root.
  LevelData level = level_of({{.name = "A", .flags = kDrawn | 0x800, .first_child = 1},
                              {.name = "BPSYSA", .flags = 0x800, .first_child = 0}},
                             {psys_record('A', "SPARK")});
  Built built(level);
  EXPECT_TRUE(built.parts().empty());
  // BPSYSA and the 'A' record would otherwise pair up as in the Emitters test, so the zero comes
  // from the failed check.
  EXPECT_EQ(built.count<Emitter>(), 0u);
  EXPECT_EQ(built.count<Slot>(), 25u + 64u);
  // Meshes are registered by object name from the package, independently of whether a node could
  // be spawned.
  EXPECT_EQ(built.assets.meshes.count("A"), 1u);
}

TEST(LevelScene, Emitters) {
  // The letter after PSYS selects the record. ENDPSYS has no letter, NONEPSYSZ has no matching
  // record and OFFPSYSA has bit 28 set, so three of the six nodes become emitters. Bit 12 asks for
  // light, which is granted to torch effects alone: TORCH is lit, DARK lacks the bit, and SPARK
  // has the bit but the wrong effect.
  const std::vector<WorldNodeFields> nodes = {
      {.name = "TORCHPSYSA",
       .flags = 0x800 | 0x1000,
       .position = {1, 1, 1},
       .next_sibling = 1,
       .collision_count = 1},
      {.name = "DARKPSYSA", .flags = 0x800, .next_sibling = 2},
      {.name = "SPARKPSYSB", .flags = 0x800 | 0x1000, .next_sibling = 3},
      {.name = "ENDPSYS", .flags = 0x800, .next_sibling = 4},
      {.name = "OFFPSYSA", .flags = 0x1000'0800, .next_sibling = 5},
      {.name = "NONEPSYSZ", .flags = 0x800},
  };
  Built built(level_of(
      nodes, {psys_record('B', "SPARK"), psys_record('A', "P_TORCH"), psys_record('A', "SPARK")}));
  std::map<std::string, const Emitter*> emitters;
  std::vector<std::string> names;
  for (auto [e, emitter, visibility] :
       built.scene.world.query<engine::Entity, const Emitter&, const engine::Visibility&>()) {
    EXPECT_EQ(visibility, engine::Visibility::kHidden);
    EXPECT_NE(built.scene.world.get<engine::Mesh3d>(e), nullptr);
    EXPECT_TRUE(built.scene.world.has<engine::VisibilityClass>(e));
    names.push_back(*emitter.effect.texture);
    // Two emitters use P_TORCH, so the suffix keeps their keys apart. The pointers refer to
    // components in the world, which must not change while they are in use.
    emitters[*emitter.effect.texture + (emitter.emits_light ? " lit" : "")] = &emitter;
  }
  // TORCH and DARK take the first 'A' record; SPARK the 'B' one.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"P_TORCH", "P_TORCH", "SPARK"}));
  ASSERT_TRUE(emitters.contains("P_TORCH lit"));
  ASSERT_TRUE(emitters.contains("P_TORCH"));
  EXPECT_FALSE(emitters.contains("SPARK lit"));  // not a torch name
  EXPECT_EQ(emitters.at("P_TORCH lit")->position, (Float3{1, 1, 1}));
  // This is the collision record's vector {0, 1, 0} negated.
  EXPECT_EQ(emitters.at("P_TORCH lit")->effect.direction, (core::Vec3{-0.0f, -1.0f, -0.0f}));
  EXPECT_FALSE(emitters.at("P_TORCH lit")->texture);
}

TEST(LevelScene, BadPsysTableSkipsEmitters) {
  LevelData level = level_of({{.name = "TORCHPSYSA", .flags = 0x800}}, {psys_record('A', "X")});
  // Each case overwrites one 32-bit word of the raw bytes. The parsed world stays as it was, so
  // the emitters can vanish only because the bytes are read again while spawning.
  const struct {
    std::size_t offset;
    std::uint32_t value;
  } cases[] = {{96, 0xF00B'AB00}, {96, 0x1234'5602}, {112, 1000}, {116, 0xFFFF'FF00}};
  for (const auto& c : cases) {
    LevelData broken = level;
    // Writes the value low byte first: 0x12345602 becomes 02 56 34 12 at bytes 96 to 99.
    for (int i = 0; i < 4; ++i)
      broken.world_bytes[c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    Built built(broken);
    EXPECT_EQ(built.count<Emitter>(), 0u) << c.offset;
  }
  // Cuts inside the word at 96, which needs bytes 96 to 99 and so a length of at least 100.
  level.world_bytes.resize(99);
  Built built(level);
  EXPECT_EQ(built.count<Emitter>(), 0u);
}

}  // namespace
}  // namespace zef::play
