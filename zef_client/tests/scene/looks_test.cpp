/*
 * Checks how skin codes turn into textures and how file_looks spreads the resulting looks over the
 * entity tree. file_looks reads the game state and the package map, finds the entities that stand
 * for players, enemies, items and critters, and writes entries keyed by the entities below them
 * into the LookOverrides resource. The tests insert that resource and finish the parent links
 * before calling it, then read the entries back. The smaller helpers it builds on, for texture
 * frames and node ancestry, are tested directly with tables of cases.
 */
#include "zef/client/scene/looks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/engine/ecs.hpp"

namespace zef::play {
namespace {

// The handles differ in their first number, so an expectation fails if a texture comes from the
// wrong name or package. kWhite and kLevelWhite share the name AAAWHITE in two packages.
constexpr engine::ImageHandle kWhite{1, 0};
constexpr engine::ImageHandle kLevelWhite{2, 0};
constexpr engine::ImageHandle kSilver{3, 0};
constexpr engine::ImageHandle kGold{4, 0};
constexpr engine::ImageHandle kLight{5, 0};
constexpr engine::ImageHandle kElec3{6, 0};
constexpr engine::ImageHandle kAlt{7, 0};

// POWERUPS with its white, WEAPONS with the chromes and two groups, a
// level package with DEATHALT, and "#LEVEL" with its own white.
PackageAssetMap packages(bool with_powerups) {
  PackageAssetMap map;
  if (with_powerups) map.packages["POWERUPS"].images_by_name["AAAWHITE"] = kWhite;
  PackageAssets& weapons = map.packages["WEAPONS"];
  weapons.images_by_name["CHROMESILVER"] = kSilver;
  weapons.images_by_name["CHROMEGOLD"] = kGold;
  weapons.texture_groups["DEATHLIGHT"] = 40;
  weapons.texture_groups["DEATHELEC"] = 20;
  weapons.images_by_number[40] = kLight;
  weapons.images_by_number[23] = kElec3;
  map.packages["LEVELPACK"].texture_groups["DEATHALT"] = 7;
  map.packages["LEVELPACK"].images_by_number[9] = kAlt;
  map.packages[kLevelAssets].images_by_name["AAAWHITE"] = kLevelWhite;
  return map;
}

// Shortens the case tables. The last argument decides how the look applies: in the cases below -3
// turns chrome on and -1 makes the look inactive.
core::SkinDrawEntry look(std::int32_t code, std::int32_t frame, std::int32_t strength,
                         std::int16_t mode) {
  return {code, frame, strength, mode};
}

struct Rig {
  engine::Entity root;
  engine::Entity body;
  engine::Entity mesh;
};

// Puts the mesh two levels below the root, so a look that reached direct children alone would miss
// it.
Rig rig(engine::World& world, std::uint64_t player) {
  const engine::Entity root = world.spawn(CharacterRoot{player});
  const engine::Entity body = world.spawn();
  const engine::Entity mesh = world.spawn();
  engine::hierarchy::set_parent(world, body, root);
  engine::hierarchy::set_parent(world, mesh, body);
  return {root, body, mesh};
}

TEST(Looks, SkinCodesPickTheirTextures) {
  const PackageAssetMap map = packages(true);
  // MISSING is not in the package map, so finding DEATHALT for code 20 requires the search to go
  // on to the next name.
  const std::vector<std::string> level = {"MISSING", "LEVELPACK"};
  const LookSources sources{map, level};
  struct Case {
    std::int32_t code;
    std::int32_t frame;
    std::optional<engine::ImageHandle> texture;
  };
  // Code 12 with frame 3 reads image 20 + 3 = 23, while frame 2 asks for 22, which does not exist.
  // Code 20 with frame 2 reads 7 + 2 = 9. A frame of -5 with code 4 still yields image 40, not 35.
  const std::vector<Case> cases = {
      {1, 0, kWhite},        {2, 0, kSilver},       {3, 0, kGold},         {4, 0, kLight},
      {13, 0, kLight},       {12, 3, kElec3},       {12, 2, std::nullopt}, {4, -5, kLight},
      {20, 2, kAlt},         {21, 0, std::nullopt}, {7, 0, std::nullopt},  {0, 0, std::nullopt},
      {22, 0, std::nullopt}, {10, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(look_texture(sources, c.code, c.frame), c.texture)
        << "code " << c.code << " frame " << c.frame;
  }
  // look_kind returns a code unchanged or 0. A kind does not imply a texture: code 10 keeps its
  // kind but has no texture in the table above.
  for (std::int32_t k : {5, 9, 15, 19, 22, 0, -1}) EXPECT_EQ(look_kind(k), 0U) << k;
  for (std::int32_t k : {1, 4, 10, 14, 20, 21}) EXPECT_EQ(look_kind(k), std::uint32_t(k)) << k;
}

TEST(Looks, TextureGroupIndexPastTheLastNumberGivesNothing) {
  PackageAssets package;
  package.texture_groups["G"] = 0xFFFE;
  package.images_by_number[0xFFFF] = kWhite;
  // 0xFFFE + 1 is 0xFFFF, the last 16-bit number, and is still found. Adding 2 gives 0x10000,
  // which yields nothing, as does an unknown group.
  EXPECT_EQ(package_texture_frame("G", 1, package), kWhite);
  EXPECT_EQ(package_texture_frame("G", 2, package), std::nullopt);
  EXPECT_EQ(package_texture_frame("H", 0, package), std::nullopt);
}

TEST(Looks, PlayerLooksReachEveryMeshOfTheRig) {
  const PackageAssetMap map = packages(true);
  struct Case {
    std::string name;
    core::SkinDrawEntry look;
    std::optional<engine::ImageHandle> overlay;
    std::optional<engine::ImageHandle> replacement;
    float strength;
    bool chrome;
    bool filed;
  };
  // Strength is the entry's value divided by 255, so 51 becomes 0.2. An active look is filed if it
  // has a texture or a strength above zero: gold with strength 0 is filed for its texture, code 7
  // with 128 for its strength, and code 7 with 0 not at all. Codes 2 and 3 lay their texture over
  // the mesh, while code 12 replaces the mesh's own.
  const std::vector<Case> cases = {
      {"chrome silver", look(2, 0, 255, -3), kSilver, std::nullopt, 1.0f, true, true},
      {"gold overlay without chrome mode", look(3, 0, 0, -5), kGold, std::nullopt, 0.0f, false,
       true},
      {"death elec frame 3 replaces", look(12, 3, 51, -4), std::nullopt, kElec3, 0.2f, false, true},
      {"kind 0 adds strength only", look(7, 0, 128, -4), std::nullopt, std::nullopt,
       128.0f / 255.0f, false, true},
      {"inactive", look(2, 0, 255, -1), std::nullopt, std::nullopt, 0.0f, false, false},
      {"no texture and no strength", look(7, 0, 0, -4), std::nullopt, std::nullopt, 0.0f, false,
       false},
  };
  for (const Case& c : cases) {
    engine::World world;
    world.insert_resource(LookOverrides{});
    core::Game game;
    // The index matches the number given to the first rig's CharacterRoot. The second rig belongs
    // to player 1 and must stay untouched.
    game.player_state.skin.players[2] = c.look;
    const Rig r = rig(world, 2);
    const Rig other = rig(world, 1);
    file_looks(world, game, {map, {}});
    const auto& entries = world.resource<LookOverrides>().entries;
    // The root identifies the player but gets no entry itself; only the entities below it do.
    EXPECT_FALSE(entries.contains(r.root)) << c.name;
    EXPECT_FALSE(entries.contains(other.mesh)) << c.name;
    for (const engine::Entity e : {r.body, r.mesh}) {
      // Stops the test on a mismatch in either direction, so the at call below cannot throw for a
      // missing entry.
      ASSERT_EQ(entries.contains(e), c.filed) << c.name;
      if (!c.filed) continue;
      const LookOverride& got = entries.at(e);
      EXPECT_EQ(got.overlay_texture, c.overlay) << c.name;
      EXPECT_EQ(got.replacement_texture, c.replacement) << c.name;
      EXPECT_FLOAT_EQ(got.strength, c.strength) << c.name;
      EXPECT_EQ(got.chrome, c.chrome) << c.name;
      EXPECT_FALSE(got.item_flash) << c.name;
      EXPECT_EQ(got.fade, std::nullopt) << c.name;
    }
  }
}

TEST(Looks, EnemySlotsAndFlashingItems) {
  for (const bool with_powerups : {true, false}) {
    const PackageAssetMap map = packages(with_powerups);
    engine::World world;
    world.insert_resource(LookOverrides{});
    core::Game game;
    // Two skins exist, so enemy slot 9 lies past the end and must be passed over without an entry.
    game.enemies.skins.resize(2);
    game.enemies.skins[1] = look(10, 0, 255, -4);
    game.items.blink_set = {4};
    const engine::Entity enemy = world.spawn(Slot{std::nullopt, 1, SlotKind::Enemy});
    const engine::Entity far_enemy = world.spawn(Slot{std::nullopt, 9, SlotKind::Enemy});
    const engine::Entity item = world.spawn(Slot{std::nullopt, 4, SlotKind::Item});
    const engine::Entity still = world.spawn(Slot{std::nullopt, 5, SlotKind::Item});
    std::vector<engine::Entity> meshes;
    // This order fixes the indices used below: 0 enemy, 1 far enemy, 2 blinking item, 3 still
    // item.
    for (const engine::Entity slot : {enemy, far_enemy, item, still}) {
      meshes.push_back(world.spawn());
      engine::hierarchy::set_parent(world, meshes.back(), slot);
    }
    // An entry that exists before the call is added to, not replaced: the flash sets its overlay
    // and flag, and the 0.5 survives.
    world.resource_mut<LookOverrides>().entries[meshes[2]].strength = 0.5f;
    file_looks(world, game, {map, {}});
    const auto& entries = world.resource<LookOverrides>().entries;
    ASSERT_TRUE(entries.contains(meshes[0]));
    EXPECT_FLOAT_EQ(entries.at(meshes[0]).strength, 1.0f);
    EXPECT_FALSE(entries.contains(meshes[1]));
    ASSERT_TRUE(entries.contains(meshes[2]));
    const LookOverride& flash = entries.at(meshes[2]);
    // The white from POWERUPS comes first, and the level's own white serves when that package is
    // absent.
    EXPECT_EQ(flash.overlay_texture, with_powerups ? kWhite : kLevelWhite);
    EXPECT_TRUE(flash.item_flash);
    EXPECT_FLOAT_EQ(flash.strength, 0.5f);
    EXPECT_FALSE(entries.contains(meshes[3]));
  }
}

TEST(Looks, NodeWalksStopOnCyclesAndBadIndices) {
  // Each element is the parent of the node at that index, with -1 at the top. In the second table
  // 0 and 1 point at each other, as do 2 and 3.
  const std::vector<std::int32_t> chain = {-1, 0, 1, 2};
  const std::vector<std::int32_t> cycle = {1, 0, 3, 2};
  struct Case {
    const std::vector<std::int32_t>* parents;
    std::int64_t from;
    std::uint64_t target;
    bool reaches;
  };
  // The walk goes upward, so 3 reaches 0 but 1 does not reach 2. The start is compared before it
  // is used as an index, which is why 9 reaches itself although the table has four elements. From
  // 0 in the cycle the walk repeats 0 and 1, never meets 3, and still has to end.
  const std::vector<Case> cases = {
      {&chain, 3, 0, true}, {&chain, 3, 3, true},  {&chain, 1, 2, false}, {&chain, -1, 0, false},
      {&chain, 9, 9, true}, {&chain, 9, 0, false}, {&cycle, 0, 3, false}, {&cycle, 2, 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_reaches(*c.parents, c.from, c.target), c.reaches)
        << c.from << " to " << c.target;
  }
}

// A root critter in slot 0 with nodes 0 <- 1 <- 2 and 1 <- 3, a child
// critter in slot 1 hanging from node 3, and one part entity per node.
TEST(Looks, CritterPartsFlashWhereHitAndChildCrittersKeepTheirLook) {
  const PackageAssetMap map = packages(true);
  engine::World world;
  world.insert_resource(LookOverrides{});
  core::Game game;
  game.critters.table.resize(3);
  core::CritterInstance root;
  // Nodes 2 and 3 both have node 1 as parent, so a hit on node 1 covers both unless something else
  // claims one of them.
  root.parent_nodes = {-1, 0, 1, 1};
  root.node_list = {{1, 1, 0, 0}, {0, 0, 0, 0}};
  game.critters.table[0] = root;
  core::CritterInstance child;
  child.parent = 0;
  child.attach_node = 3;
  game.critters.table[1] = child;
  // Two hit flags are set, but the second node_list entry, all zeros, marks nothing: node 0 keeps
  // its look below.
  game.critters.skins[0] = {{1, 1}, look(2, 0, 0, -3)};
  game.critters.skins[1] = {{}, look(11, 0, 255, -4)};

  const engine::Entity slot = world.spawn(CritterSlot{0});
  std::vector<engine::Entity> meshes;
  for (std::uint64_t node = 0; node < 4; ++node) {
    // The node index sits on the part, and the mesh below it has none, so the look for a mesh is
    // decided by the part above it.
    const engine::Entity part = world.spawn(TreeNodeIdx{node});
    engine::hierarchy::set_parent(world, part, slot);
    meshes.push_back(world.spawn());
    engine::hierarchy::set_parent(world, meshes.back(), part);
  }
  const engine::Entity child_slot = world.spawn(CritterSlot{1});
  const engine::Entity child_part = world.spawn(TreeNodeIdx{0});
  const engine::Entity child_mesh = world.spawn();
  engine::hierarchy::set_parent(world, child_part, child_slot);
  engine::hierarchy::set_parent(world, child_mesh, child_part);

  file_looks(world, game, {map, {}});
  const auto& entries = world.resource<LookOverrides>().entries;
  // Node 0 is not under the hit node 1: the root's own chrome look.
  ASSERT_TRUE(entries.contains(meshes[0]));
  // The root's look has strength 0 and is filed for its silver texture.
  EXPECT_EQ(entries.at(meshes[0]).overlay_texture, kSilver);
  EXPECT_TRUE(entries.at(meshes[0]).chrome);
  // Nodes 1 and 2 descend from the hit node: a full white flash.
  for (const std::size_t i : {1U, 2U}) {
    ASSERT_TRUE(entries.contains(meshes[i]));
    EXPECT_EQ(entries.at(meshes[i]).replacement_texture, kWhite);
    // The flash overrides the root's look, whose own strength is 0.
    EXPECT_FLOAT_EQ(entries.at(meshes[i]).strength, 1.0f);
  }
  // Node 3 is the child critter's: its own look, no hit flags.
  ASSERT_TRUE(entries.contains(meshes[3]));
  // Node 3 lies under the hit node too, so this shows that the attached child's look takes
  // precedence over the flash. Its strength of 255 gives 1.0, and code 11 brings no overlay here.
  EXPECT_EQ(entries.at(meshes[3]).overlay_texture, std::nullopt);
  EXPECT_FLOAT_EQ(entries.at(meshes[3]).strength, 1.0f);
  // A child critter's own slot is not a root: nothing there.
  EXPECT_FALSE(entries.contains(child_mesh));
}

}  // namespace
}  // namespace zef::play
