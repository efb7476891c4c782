/*
 * Builds a complete player rig from a small synthetic package and executable, then inspects the
 * entities it spawned. A rig tree supplies the nodes and a clip tree supplies the numbering,
 * matched by name, while the hand tables in the executable say which nodes are the hands. The
 * table kRig lists nodes with the result expected for each, and RigBuild turns it into a package,
 * two trees and a world. The first tests cover the hand names and mesh keys on which that matching
 * depends.
 */
#include "zef/client/scene/player_rig.hpp"

#include <gtest/gtest.h>

#include <map>

#include "scene_fixture.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::play {
namespace {

using client::render::AlphaModeKind;
using client::render::GsMaterial;

constexpr std::uint32_t kNames = 0x0050'0000;

std::vector<std::uint8_t> name_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// player_rhand and player_lhand: class 0 and 7 have both hands; the left
// table stops after class 7.
std::vector<std::uint8_t> executable() {
  // The table lengths set the valid class numbers: 0 to 15 on the right, 0 to 7 on the left. Class
  // 8 therefore has a right hand but no left one.
  std::vector<std::uint32_t> right(16, kNames);
  std::vector<std::uint32_t> left(8, kNames + 0x20);
  right[1] = kNames + 0x40;  // 16 bytes without a zero byte
  right[2] = 0x10;           // unreadable
  // The explicit lengths keep the closing zero byte in the two short names. The long name is
  // followed by an X that must not be read, since a name ends after 16 bytes even without a zero.
  return testkit::ElfBuilder()
      .data(kNames, name_bytes(std::string_view("HAND_R\0", 7)))
      .data(kNames + 0x20, name_bytes(std::string_view("HAND_L\0", 7)))
      .data(kNames + 0x40,
            {'L', 'O', 'N', 'G', 'N', 'A', 'M', 'E', 'N', 'A', 'M', 'E', 'N', 'A', 'M', 0xE9, 'X'})
      .object_words("player_rhand", right)
      .object_words("player_lhand", left)
      .build()
      .bytes;
}

TEST(PlayerRig, HandNames) {
  const std::vector<std::uint8_t> exe = executable();
  const struct {
    std::string_view symbol;
    std::uint32_t class_number;
    // No name is expected for an unreadable address, an index past the table's end and an unknown
    // symbol. Byte 0xE9 comes out as the character U+00E9, so the long name has 16 characters but
    // 17 bytes in UTF-8.
    std::optional<std::string> name;
  } cases[] = {
      {"player_rhand", 0, "HAND_R"},
      {"player_lhand", 7, "HAND_L"},
      {"player_rhand", 1, "LONGNAMENAMENAM\u00e9"},
      {"player_rhand", 2, std::nullopt},
      {"player_lhand", 8, std::nullopt},
      {"player_chest", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hand_name(exe, c.symbol, c.class_number), c.name) << c.symbol << c.class_number;
  }
  EXPECT_EQ(hand_name(name_bytes("no executable"), "player_rhand", 0), std::nullopt);
}

TEST(PlayerRig, MeshKeysKeepSixteenCharacters) {
  EXPECT_EQ(rig_mesh_key("WAR_", "HEAD"), "WAR_HEAD");
  EXPECT_EQ(rig_mesh_key("ABCDEFGHIJ", "KLMNOPQRS"), "ABCDEFGHIJKLMNOP");
  // The limit counts characters, not bytes: the accented letter takes two bytes but one place, so
  // the cut still falls after P.
  EXPECT_EQ(rig_mesh_key("\u00e9BCDEFGHIJ", "KLMNOPQRS"), "\u00e9BCDEFGHIJKLMNOP");
}

// Flags and options are stored in the node's extra and aux fields; the casts keep their bits.
formats::AnimNode node(std::string name, std::uint32_t index, std::int32_t parent,
                       std::int16_t kind = 0, std::uint32_t flags = 0, std::uint16_t options = 0) {
  formats::AnimNode n;
  n.name = std::move(name);
  n.index = index;
  n.parent = parent;
  n.kind = kind;
  n.extra = static_cast<std::int32_t>(flags);
  n.aux = static_cast<std::int16_t>(options);
  return n;
}

struct RigCase {
  formats::AnimNode node;
  std::size_t parts;    // mesh entities of the node (each object has two parts)
  std::string markers;  // H head mesh, L left hand, P limb
  std::string points;   // 0/1/2 hand slots, h/w power-up kinds, d hold point
};

// A node's index must equal its position here, as parents refer to it. Flag 0x1 leaves a node
// undrawn, and 0x2 hides it and also its child UNDER. EARLY is drawn although its parent LATE
// carries 0x2, because the parent comes after it in the list. Option 0x1 suppresses a node of kind
// 0 but not one of kind 2. NOCLIP is not drawn because the clip tree lacks its name.
const std::vector<RigCase> kRig = {
    {node("ROOT", 0, -1), 2, "", ""},
    {node("HIPS", 1, 0), 2, "", ""},
    {node("CHEST", 2, 1), 2, "", "w"},
    {node("HEAD", 3, 2), 2, "HH", "1h"},
    {node("ARM_L", 4, 2), 2, "PP", ""},
    {node("HAND_L", 5, 4), 2, "LL", "0"},
    {node("HAND_R", 6, 2), 2, "", "2d"},
    {node("DUMMY", 7, 2, 2), 2, "", ""},
    {node("DUMMY", 8, 2, 1), 0, "", ""},
    {node("NOTDRAWN", 9, 2, 0, 0x1), 0, "", ""},
    {node("HIDER", 10, 2, 0, 0x2), 0, "", ""},
    {node("UNDER", 11, 10), 0, "", ""},
    {node("OPTION", 12, 2, 0, 0, 0x1), 0, "", ""},
    {node("OPTION2", 13, 2, 2, 0, 0x1), 2, "", ""},
    {node("EARLY", 14, 15), 2, "", ""},
    {node("LATE", 15, 2, 0, 0x2), 0, "", ""},
    {node("NOCLIP", 16, 2), 0, "", ""},
};

struct RigBuild {
  scene_test::SceneWorld scene;
  scene_test::Stores stores;
  engine::Entity parent;
  CharacterModel character;

  RigBuild(std::uint64_t player, std::uint32_t class_number) {
    std::vector<std::string> objects = {"WEAP_HOLD", "WEAP_HOLD", "SHADOWL1"};
    formats::AnimTree rig;
    rig.caption = "WAR_";
    formats::AnimTree clip;
    for (const RigCase& c : kRig) {
      rig.nodes.push_back(c.node);
      // Both DUMMY nodes share one mesh object, so it is added once; a second would double the
      // parts found under that name. "WEAP_HOLD" is listed twice on purpose.
      if (std::ranges::find(objects, "WAR_" + c.node.name) == objects.end()) {
        objects.push_back("WAR_" + c.node.name);
      }
    }
    // The clip tree lists ROOT, then the other names in reverse, without NOCLIP.
    clip.nodes.push_back(kRig.front().node);
    // Stops before the reversed end because ROOT is already in place. The reversal makes the two
    // numberings differ: HEAD is 3 in the rig tree but 13 in the clip tree, so a rig index used by
    // mistake would show up in the checks.
    for (auto it = kRig.rbegin(); it + 1 != kRig.rend(); ++it) {
      if (it->node.name != "NOCLIP") clip.nodes.push_back(it->node);
    }
    character.package = scene_test::loaded_package(objects, {}, 2);
    character.rig.trees = {rig};
    character.clips.trees = {clip};
    character.effects_package = "PLAYERS/jes/SFXYEL";
    character.appearance.class_number = class_number;
    parent = scene.world.spawn();
    AssetStores view = stores.view();
    build_player_rig(scene.commands, parent, player, character, executable(), view);
    // The build only queues its work on the commands; the entities can be queried after this call.
    scene.apply();
  }
  // Returns a default entity if the build made no root.
  engine::Entity root() {
    for (auto [e] : scene.world.query<engine::Entity, engine::With<CharacterRoot>>()) return e;
    return {};
  }
  template <class T>
  std::vector<engine::Entity> with() {
    std::vector<engine::Entity> found;
    for (auto [e] : scene.world.query<engine::Entity, engine::With<T>>()) found.push_back(e);
    return found;
  }
  engine::Entity parent_of(engine::Entity e) { return scene.world.get<engine::Parent>(e)->get(); }
};

// Checks the full rig of player 0 with class 0, which has both hands. Entities are grouped by
// RigNode::node, the position in the clip tree, and compared with kRig.
TEST(PlayerRig, Hierarchy) {
  RigBuild b(0, 0);
  auto& world = b.scene.world;
  const engine::Entity root = b.root();
  EXPECT_EQ(b.parent_of(root), b.parent);
  EXPECT_EQ(*world.get<engine::Visibility>(root), engine::Visibility::kInherited);

  // Per clip-tree node: the mesh entities, their markers and the points.
  std::map<std::uint64_t, std::size_t> parts;
  std::map<std::uint64_t, std::string> markers, points;
  for (auto [e, rig] : world.query<engine::Entity, const RigNode&>()) {
    // The rig is flat: node entities hang directly under the root, whatever parent the tree gives
    // them.
    EXPECT_EQ(b.parent_of(e), root);
    EXPECT_EQ(rig.player, 0u);
    const bool mesh = world.has<engine::Mesh3d>(e);
    // Held weapon meshes carry the right hand's node number too. Counting them here would raise
    // HAND_R from 2 parts to 6, so they are checked separately below.
    if (mesh && !world.has<HeldWeapon>(e)) {
      ++parts[rig.node];
      if (world.has<HeadMesh>(e)) markers[rig.node] += "H";
      // The limb is the parent of the left hand node: ARM_L is marked through HAND_L, whose parent
      // index is 4.
      if (const auto* hand = world.get<LeftHandMesh>(e))
        markers[rig.node] += hand->of_parent ? "P" : "L";
    }
    if (const auto* hand = world.get<HandObject>(e)) {
      points[rig.node] += static_cast<char>('0' + static_cast<int>(hand->slot));
      EXPECT_EQ(*world.get<engine::Visibility>(e), engine::Visibility::kHidden);
    }
    if (const auto* p = world.get<PowerupTree>(e)) {
      points[rig.node] += p->kind == PowerupKind::Head ? "h" : "w";
    }
    if (world.has<HoldFx>(e)) points[rig.node] += "d";
  }
  // Finds the first clip node of that name, as a position in the clip tree. NOCLIP would yield the
  // tree's size, which is no valid position.
  const auto clip_index = [&](const formats::AnimNode& n) -> std::uint64_t {
    if (n.index == 0) return 0;
    const auto& clip = b.character.clips.trees[0].nodes;
    return static_cast<std::uint64_t>(
        std::ranges::find_if(clip, [&](const auto& c) { return c.name == n.name; }) - clip.begin());
  };
  for (const RigCase& c : kRig) {
    if (c.node.name == "DUMMY" || c.node.name == "NOCLIP") continue;  // checked below
    const std::uint64_t at = clip_index(c.node);
    EXPECT_EQ(parts[at], c.parts) << c.node.name;
    EXPECT_EQ(markers[at], c.markers) << c.node.name;
    EXPECT_EQ(points[at], c.points) << c.node.name;
  }
  // Both DUMMY nodes map to the first namesake in the clip tree; only kind 2 is drawn.
  EXPECT_EQ(parts[clip_index(kRig[7].node)], 2u);
  // The ten are ROOT, HIPS, CHEST, HEAD, ARM_L, HAND_L, HAND_R, one DUMMY, OPTION2 and EARLY. Zero
  // counts must be filtered out, because the lookups in the loop above add an entry for undrawn
  // nodes. A drawn NOCLIP would make it eleven.
  EXPECT_EQ(std::ranges::count_if(parts, [](const auto& p) { return p.second > 0; }), 10);

  // The right hand: two WEAP_HOLD objects of two parts, no special texture for class 0.
  const auto held = b.with<HeldWeapon>();
  EXPECT_EQ(held.size(), 4u);
  for (engine::Entity e : held) {
    EXPECT_EQ(world.get<RigNode>(e)->node, clip_index(kRig[6].node));
    EXPECT_FALSE(world.has<SpecialTexmod>(e));
  }
  for (engine::Entity e : b.with<Familiar>()) EXPECT_EQ(b.parent_of(e), root);
  EXPECT_EQ(b.with<Familiar>().size(), 1u);
  EXPECT_EQ(b.with<ItSign>().size(), 1u);
  std::size_t whole_body = 0;
  for (auto [e, p] : world.query<engine::Entity, const PowerupTree&>()) {
    // The whole-body power-up belongs to no single node, hence no RigNode, unlike the head and
    // chest ones.
    if (p.kind == PowerupKind::Node) {
      ++whole_body;
      EXPECT_FALSE(world.has<RigNode>(e));
    }
  }
  EXPECT_EQ(whole_body, 1u);

  // Weapon trail and shadow hang under the parent.
  const auto trails = b.with<WeaponTrail>();
  ASSERT_EQ(trails.size(), 1u);
  EXPECT_EQ(b.parent_of(trails[0]), b.parent);
  const auto copies = b.with<TrailCopyNode>();
  EXPECT_EQ(copies.size(), 8u);
  std::map<std::uint64_t, std::size_t> per_copy;
  // A trail part's slot must match that of the copy it hangs under. Each of the 8 copies repeats
  // the whole weapon, two objects of two parts, which makes 4 parts a slot.
  for (auto [e, part] : world.query<engine::Entity, const TrailPart&>()) {
    ++per_copy[part.slot];
    EXPECT_EQ(world.get<TrailCopyNode>(b.parent_of(e))->slot, part.slot);
    const GsMaterial* material =
        b.stores.materials.get(world.get<engine::MeshMaterial3d<GsMaterial>>(e)->material);
    EXPECT_EQ(material->alpha_mode.kind, AlphaModeKind::Blend);
  }
  EXPECT_EQ(per_copy.size(), 8u);
  for (const auto& [slot, n] : per_copy) EXPECT_EQ(n, 4u) << slot;
  const auto shadows = b.with<PlayerShadow>();
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(b.parent_of(shadows[0]), b.parent);
  EXPECT_EQ(*world.get<engine::Visibility>(shadows[0]), engine::Visibility::kHidden);
  // The two children are the two parts of "SHADOWL1".
  EXPECT_EQ(world.get<engine::Children>(shadows[0])->size(), 2u);
}

// Varies player and class together. The root starts visible for player 0 in the test above and
// hidden for players 1 to 3. Classes 7 and 15 get the special weapon texture, 0 and 8 do not. A
// left hand needs an entry in the 8-word left table, so class 7 still has one and class 8 does
// not.
TEST(PlayerRig, PlayerAndClassDifferences) {
  const struct {
    std::uint64_t player;
    std::uint32_t class_number;
    engine::Visibility root;
    bool special;
    bool left_hand;
  } cases[] = {
      {1, 7, engine::Visibility::kHidden, true, true},
      {3, 15, engine::Visibility::kHidden, true, false},
      {2, 8, engine::Visibility::kHidden, false, false},
  };
  for (const auto& c : cases) {
    RigBuild b(c.player, c.class_number);
    auto& world = b.scene.world;
    EXPECT_EQ(*world.get<engine::Visibility>(b.root()), c.root);
    for (engine::Entity e : b.with<HeldWeapon>()) {
      const SpecialTexmod* special = world.get<SpecialTexmod>(e);
      ASSERT_EQ(special != nullptr, c.special) << c.class_number;
      if (special) {
        // The texture's package is the character's effects package, not the one holding its
        // meshes.
        EXPECT_EQ(special->package, "PLAYERS/jes/SFXYEL");
        EXPECT_EQ(special->texture, "BOMB00");
        EXPECT_EQ(special->frame_count, 5u);
        EXPECT_EQ(special->period, 1u);
      }
    }
    bool left_slot = false;
    for (auto [hand] : world.query<const HandObject&>()) {
      left_slot = left_slot || hand.slot == HandSlot::Left;
    }
    // Without a left hand name both results of it are absent: the attachment slot and the marks on
    // the hand and limb meshes.
    EXPECT_EQ(left_slot, c.left_hand) << c.class_number;
    EXPECT_EQ(!b.with<LeftHandMesh>().empty(), c.left_hand) << c.class_number;
    const auto trails = b.with<WeaponTrail>();
    ASSERT_EQ(trails.size(), 1u);
    // The trail hangs beside the root, not under it, so it keeps its own visibility while the root
    // is hidden.
    EXPECT_EQ(*world.get<engine::Visibility>(trails[0]), engine::Visibility::kInherited);
  }
}

}  // namespace
}  // namespace zef::play
