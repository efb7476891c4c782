/*
 * Tests the per-frame systems that work on spawned trees: pose_item_trees, which moves and shows
 * the children of item slots, and rebuild_select_rigs, which builds the characters of the select
 * screen. ItemScene and RigScene own what each system borrows, including the cache and the failure
 * list that must live on from one call to the next. Item slots are matched to a tree by name and
 * to an animation entry by index. Character rigs are loaded from an archive made in memory, and
 * replace the old root and shadow of the same player.
 */
#include "zef/client/scene/tree_systems.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene_fixture.hpp"
#include "zef/client/app/systems.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

// One sequence of ten frames, played backwards when byte 40 of its raw data is 1.
formats::AnimTree sequences_tree(bool reversed) {
  formats::AnimTree tree;
  tree.sequences.resize(1);
  tree.sequences[0].frame_count = 10;
  tree.sequences[0].raw[40] = reversed ? 1 : 0;
  return tree;
}

TEST(TreeSystems, ItemFrame) {
  const formats::AnimTree forward = sequences_tree(false);
  const formats::AnimTree reversed = sequences_tree(true);
  const struct {
    const formats::AnimTree& tree;
    std::uint32_t sequence;
    // The position is rounded, with 2.5 going up to 3, and a reversed sequence counts from the
    // end: 10 - 1 - 2 = 7. Sequence 1 does not exist, so nothing is reversed. NaN gives 0, and
    // 3e9, too large for 32 bits, stops at the maximum.
    float t;
    std::int32_t frame;
  } cases[] = {
      {reversed, 0, 2.4F, 7}, {forward, 0, 2.4F, 2},
      {forward, 0, 2.5F, 3},  {reversed, 1, 2.4F, 2},  // no such sequence entry
      {forward, 0, NAN, 0},   {forward, 0, 3e9F, std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(item_frame(c.tree, c.sequence, c.t), c.frame) << c.t;
}

struct ItemScene {
  scene_test::SceneWorld w;
  scene_test::Stores stores;
  PackageMap packages;
  PackageAssetMap assets;
  std::vector<std::optional<core::ItemAnimEntry>> anims;
  ItemTreeCache cache;
  ItemAttachments attachments;

  // The index selects the entry of anims that drives the slot, and it is also the key of the
  // slot's matrix in attachments.
  engine::Entity slot(std::string name, std::uint64_t index,
                      engine::Visibility visibility = engine::Visibility::kInherited) {
    const engine::Entity e = w.world.spawn(Slot{std::move(name), index, SlotKind::Item}, visibility,
                                           engine::Transform{});
    return e;
  }
  // Starts hidden and at the origin, so a visible or moved child proves that the pose reached it.
  engine::Entity child(engine::Entity parent, std::uint64_t node,
                       std::optional<OFrame> frame = std::nullopt) {
    const engine::Entity e =
        w.world.spawn(TreeNodeIdx{node}, engine::Transform{}, engine::Visibility::kHidden);
    if (frame) w.world.insert(e, *frame);
    engine::hierarchy::set_parent(w.world, e, parent);
    return e;
  }
  LookOverrides looks;
  // cache and attachments are members and not locals: what one call stored is there for the next,
  // which the cache test depends on.
  void pose() {
    const std::vector<std::string> level = {"LEVEL"};
    pose_item_trees(w.world, {anims, level, packages, assets, stores.materials, looks}, cache,
                    attachments);
  }
};

// LID sits at x = 1 and NULL1 three above it as its child. Only LID has a mesh, and the second
// sequence is there for the frame tests.
client::LoadedPackage chest_package() {
  testkit::AnimTreeFields chest = tree_of("CHEST", {"LID", "NULL1"});
  chest.nodes[0].translation = {1, 0, 0};
  chest.nodes[1].translation = {0, 3, 0};
  chest.nodes[1].parent = 0;
  chest.sequences.resize(2);
  return loaded_package({"LID"}, anim_of({chest}));
}

TEST(TreeSystems, PosesItemSlotsByTheModelNameBeforeTheHash) {
  ItemScene s;
  s.packages["LEVEL"] = chest_package();
  s.anims.resize(3);
  s.anims[0] = core::ItemAnimEntry{};
  // A negative frame position counts as frame 0, which is why frame0 below is the visible one.
  s.anims[0]->channel.frame = -3.0F;
  s.anims[0]->current = 1;
  s.anims[1] = core::ItemAnimEntry{};
  s.anims[2] = core::ItemAnimEntry{};
  const engine::Entity shown = s.slot("CHEST#1", 0);
  const engine::Entity lid = s.child(shown, 0);
  const engine::Entity null1 = s.child(shown, 1);
  // The tree has two nodes, so index 9 has no matrix and its child must keep the transform it had.
  const engine::Entity outside = s.child(shown, 9);
  // A single frame of the running sequence: shown although its frame number 5 is not the current
  // frame.
  const engine::Entity set1 = s.child(shown, 0, OFrame{1, 0, 5, true});
  const engine::Entity set0 = s.child(shown, 0, OFrame{0, 0, 0, true});
  const engine::Entity frame0 = s.child(shown, 0, OFrame{1, 0, 0, false});
  const engine::Entity frame1 = s.child(shown, 0, OFrame{1, 0, 1, false});
  const engine::Entity hidden = s.slot("CHEST", 1, engine::Visibility::kHidden);
  s.child(hidden, 0);
  const engine::Entity unknown = s.slot("BARREL#0", 2);
  s.child(unknown, 0);
  s.pose();

  EXPECT_EQ(s.w.world.get<engine::Transform>(lid)->translation, engine::Vec3(1, 0, 0));
  EXPECT_EQ(s.w.world.get<engine::Transform>(null1)->translation, engine::Vec3(1, 3, 0));
  EXPECT_EQ(s.w.world.get<engine::Transform>(outside)->translation, engine::Vec3(0, 0, 0));
  // The matrix kept for a slot is that of NULL1, as the next check shows; the unknown model adds
  // none.
  ASSERT_EQ(s.attachments.matrices.size(), 1U);  // not the hidden slot's
  EXPECT_EQ(engine::Vec3(s.attachments.matrices.at(0)[3]), engine::Vec3(1, 3, 0));
  // Sequence 1 at frame position -3 (frame 0): single frames of sequence 1
  // show whatever their frame, others only on their frame.
  const auto visibility = [&](engine::Entity e) { return *s.w.world.get<engine::Visibility>(e); };
  EXPECT_EQ(visibility(set1), engine::Visibility::kInherited);
  EXPECT_EQ(visibility(set0), engine::Visibility::kHidden);
  EXPECT_EQ(visibility(frame0), engine::Visibility::kInherited);
  EXPECT_EQ(visibility(frame1), engine::Visibility::kHidden);
  // A failed search is cached too, as an empty value under the name cut at the hash, so it need
  // not be repeated each frame.
  EXPECT_TRUE(s.cache.trees.contains("BARREL"));
  EXPECT_FALSE(s.cache.trees.at("BARREL").has_value());
}

// The item pose searches the level's own packages after POWERUPS, as the
// slot model that spawned the item does: the level's CHEST, not STATIC's.
TEST(TreeSystems, TheItemPoseSearchesTheLevelsOwnPackages) {
  scene_test::SceneWorld w;
  PlayState play;
  play.game.items.anims.assign(1, core::ItemAnimEntry{});
  w.world.insert_resource(std::move(play));
  LevelSession session;
  LevelEntry entry;
  // The names of the level's own packages reach the system through the session's current level,
  // not as an argument.
  entry.items = {"LEVEL"};
  session.levels = {entry};
  session.level = 0;
  w.world.insert_resource(std::move(session));
  PackageStore store;
  testkit::AnimTreeFields other = tree_of("CHEST", {"LID"});
  // Both packages have a CHEST with a LID, so the x of the lid tells which was used: 5 for STATIC,
  // 1 for LEVEL.
  other.nodes[0].translation = {5, 0, 0};
  store.packages["STATIC"] = loaded_package({"LID"}, anim_of({other}));
  store.packages["LEVEL"] = chest_package();
  w.world.insert_resource(std::move(store));
  w.world.insert_resource(client::render::MaterialStore{});
  const engine::Entity slot = w.world.spawn(Slot{"CHEST#0", 0, SlotKind::Item},
                                            engine::Visibility::kInherited, engine::Transform{});
  const engine::Entity lid =
      w.world.spawn(TreeNodeIdx{0}, engine::Transform{}, engine::Visibility::kHidden);
  engine::hierarchy::set_parent(w.world, lid, slot);
  pose_item_trees(w.world);
  EXPECT_EQ(w.world.get<engine::Transform>(lid)->translation, engine::Vec3(1, 0, 0));
}

// A package loaded after a model was missed is searched again.
TEST(TreeSystems, ItemTreeCacheFollowsThePackageMap) {
  ItemScene s;
  // One default entry is enough for the slot to be posed; without a tree the lid still stays at
  // the origin.
  s.anims.assign(1, core::ItemAnimEntry{});
  const engine::Entity slot = s.slot("CHEST#0", 0);
  const engine::Entity lid = s.child(slot, 0);
  s.pose();
  EXPECT_EQ(s.w.world.get<engine::Transform>(lid)->translation, engine::Vec3(0, 0, 0));
  // LATER is not in the level's list, so it is found as one of the other loaded packages. The miss
  // cached by the first pose must not stand once the map has changed.
  s.packages["LATER"] = chest_package();
  s.pose();
  EXPECT_EQ(s.w.world.get<engine::Transform>(lid)->translation, engine::Vec3(1, 0, 0));
  // A hit is stored as the package name and the index of the tree in it.
  EXPECT_EQ(s.cache.trees.at("CHEST"), (std::pair<std::string, std::size_t>{"LATER", 0}));
}

// Takes a view with its length, so zero bytes inside the text are copied as well.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

struct RigScene {
  scene_test::Archive archive;
  LevelData level;
  scene_test::Stores stores;
  // Members are initialised in the order they are declared, so stores has to stand above view.
  AssetStores view = stores.view();
  PlayerCharacters characters;
  PackageStore store;
  PackageAssetMap assets;
  scene_test::SceneWorld w;
  core::Game game;
  std::string message;
  SelectRigFailures failures;

  RigScene() {
    const std::vector<std::string> nodes = {"ROOT", "HIPS"};
    // The rig and the clips are given the same node names; the effects package has a tree of its
    // own.
    archive.add_package("PLAYERS/war/YEL00", {"WEAP_HOLD"}, anim_of({tree_of("rig", nodes)}));
    archive.add_package("PLAYERS/war/SFXYEL", {"WAR_THROW1"}, anim_of({tree_of("fx", {"A"})}));
    archive.add("PLAYERS/war/ANIM/ANIM.PS2", anim_of({tree_of("clips", nodes)}));
    // Every class gets the same 14 bytes: WAR, a zero and ten ones. The literal is split after the
    // zero because "\011" would be read as one octal escape, and the length is given because the
    // text would otherwise end at the zero.
    level.missile_descs.assign(kLastClass + 1, bytes_of(std::string_view("WAR\0"
                                                                         "1111111111",
                                                                         14)));
    // Asked for last, when the archive has its packages and the clips file.
    level.catalog = archive.catalog();
  }
  void run(bool open) {
    rebuild_select_rigs(w.world, game, open, message, {level, characters, store, assets, view},
                        failures);
  }
};

TEST(TreeSystems, RebuildSelectRigsReplacesTheCharacter) {
  RigScene r;
  // The new character is attached under this entity, so the last check counts roots by their
  // parent as well as by player.
  const engine::Entity mirror = r.w.world.spawn(engine::Transform{}, MirrorRoot{});
  const engine::Entity old_root = r.w.world.spawn(CharacterRoot{0});
  const engine::Entity old_shadow = r.w.world.spawn(PlayerShadow{0});
  const engine::Entity other = r.w.world.spawn(CharacterRoot{1});
  // With the screen closed the call leaves the world alone: no character is built and the old root
  // stays.
  r.run(false);
  EXPECT_FALSE(r.characters.slots[0]);
  EXPECT_TRUE(r.w.world.contains(old_root));

  r.run(true);
  ASSERT_TRUE(r.characters.slots[0]);
  EXPECT_EQ(r.message, "");
  EXPECT_FALSE(r.w.world.contains(old_root));
  EXPECT_FALSE(r.w.world.contains(old_shadow));
  // Player 1's root must survive, since entities are removed by player and not by type alone.
  EXPECT_TRUE(r.w.world.contains(other));
  const core::PlayersState& ps = r.game.player_state;
  EXPECT_EQ(ps.anims[0].clips.size(), 1U);
  EXPECT_EQ(ps.class_trees[0].size(), 1U);
  ASSERT_TRUE(ps.rigs[0]);
  // One parent entry for each of the rig's nodes, ROOT and HIPS.
  EXPECT_EQ(ps.rigs[0]->parents.size(), 2U);
  std::size_t roots = 0;
  for (auto [e, root, parent] :
       r.w.world.query<engine::Entity, const CharacterRoot&, const engine::Parent&>()) {
    if (root.player == 0 && parent.get() == mirror) ++roots;
  }
  EXPECT_EQ(roots, 1U);
}

TEST(TreeSystems, RebuildSelectRigsReportsAFailureOnce) {
  RigScene r;
  // Holds the same value as player 2 but has no play state, so the single failure expected below
  // also proves that it was passed over.
  r.game.players[1].set_u32(12, 5);  // not in play: never tried
  r.game.players[2].set_u32(core::player_field::kPlayState, 1);
  r.game.players[2].set_u32(12, 5);
  r.run(true);
  EXPECT_TRUE(r.message.starts_with("player 2 model: ")) << r.message;
  // Player 0 is built in the same call, and its success leaves no entry here.
  ASSERT_EQ(r.failures.failed.size(), 1U);
  EXPECT_EQ(r.failures.failed[0].first, 2U);

  r.message.clear();
  // Nothing about the player has changed, so the failed load is neither tried nor reported again,
  // and the cleared message stays empty.
  r.run(true);
  EXPECT_EQ(r.message, "");
  // Another value makes it a new request. The failure is reported afresh and listed beside the
  // first one, which is not removed.
  r.game.players[2].set_u32(12, 6);
  r.run(true);
  EXPECT_TRUE(r.message.starts_with("player 2 model: ")) << r.message;
  EXPECT_EQ(r.failures.failed.size(), 2U);
}

}  // namespace
}  // namespace zef::play
