/*
 * Checks how the node entities below an animated tree's owner are posed, shown and tinted, by
 * update_effect_trees for effects and by pose_slot_models for slot entities. Each test builds a
 * Trees world, hangs node entities below an owner, runs the function under test once and reads
 * back translations, visibilities or look overrides. The children start at the identity transform,
 * so a translation of (0, 0, 0) afterwards means that the child was not posed.
 */
#include "zef/client/present/model_trees.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scene/scene_fixture.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

// Package "PKG" with tree "FX": node A at (1, 0, 0), node B at (0, 2, 0)
// below it; row 0 of `frames` frames, played backwards when `backwards`.
struct Trees {
  engine::World world;
  PackageMap packages;
  PackageAssetMap assets;
  TexmodCache cache;
  LookOverrides looks;

  // The patch at byte 40 of the sequence is what turns the playing direction round; the other
  // fields stay as tree_of made them.
  explicit Trees(std::int16_t frames = 1, bool backwards = false) {
    testkit::AnimTreeFields tree = tree_of("FX", {"A", "B"});
    tree.nodes[0].translation = {1, 0, 0};
    tree.nodes[1].translation = {0, 2, 0};
    tree.nodes[1].parent = 0;
    tree.sequences[0].frame_count = frames;
    if (backwards) tree.sequences[0].patches.push_back(testkit::BytePatch::u8(40, 1));
    // Row 1 is a copy of row 0, taken after the frame count and the patch are set, so both rows
    // have the same length and direction and differ only in their index.
    tree.sequences.push_back(tree.sequences[0]);
    packages["PKG"] = loaded_package({"A"}, anim_of({tree}));
  }
  // The node index is not checked against the tree, which lets a test ask for a node the tree
  // lacks. Without a frame the entity gets no OFrame and is a part that is only posed; with one,
  // its visibility also depends on the row and frame shown.
  engine::Entity child(engine::Entity parent, std::uint64_t node,
                       std::optional<OFrame> frame = std::nullopt) {
    const engine::Entity e =
        world.spawn(engine::Transform{}, TreeNodeIdx{node}, engine::Visibility::kInherited);
    if (frame) world.insert(e, *frame);
    engine::hierarchy::set_parent(world, e, parent);
    return e;
  }
  void effects(float clock, std::span<const EffectLook> fx = {}, bool zmod_off = false) {
    update_effect_trees(world, {packages, assets}, clock, fx, zmod_off, cache, looks);
  }
  // The entity must carry a Visibility, since the pointer is dereferenced unchecked; child() gives
  // it one.
  engine::Visibility shown(engine::Entity e) { return *world.get<engine::Visibility>(e); }
  engine::Vec3 at(engine::Entity e) { return world.get<engine::Transform>(e)->translation; }
};

// With a pose the row and time come from it directly. With std::nullopt the time is worked out
// from the clock, start and rate instead, as the 900 frames a second test needs.
EffectTree effect(std::optional<TreePose> pose, std::uint64_t slot = kNoSlot, float start = 0.0F,
                  std::int16_t rate = 1) {
  return EffectTree{pose, "PKG", 0, slot, 0, start, rate, 0};
}

// Node B sits at A's offset plus its own, (1, 0, 0) + (0, 2, 0) = (1, 2, 0), although its entity
// hangs directly below the owner: the child gets the node's place in the whole tree, not the
// offset from its parent node.
TEST(UpdateEffectTrees, PosesTheChildrenOfShownTrees) {
  Trees w;
  const engine::Entity owner = w.world.spawn(engine::Transform{}, effect(TreePose{0, 0.0F}));
  const engine::Entity hidden =
      w.world.spawn(engine::Transform{}, effect(TreePose{0, 0.0F}), engine::Visibility::kHidden);
  EffectTree gone = effect(TreePose{0, 0.0F});
  gone.package = "GONE";
  const engine::Entity lost = w.world.spawn(engine::Transform{}, gone);
  const engine::Entity b = w.child(owner, 1);
  // The tree has nodes 0 and 1 only, so index 2 is one past the end and must be skipped without
  // harm to its sibling.
  const engine::Entity outside = w.child(owner, 2);
  const engine::Entity of_hidden = w.child(hidden, 1);
  const engine::Entity of_lost = w.child(lost, 0);
  w.effects(0.0F);
  EXPECT_EQ(w.at(b), engine::Vec3(1, 2, 0));
  EXPECT_EQ(w.at(outside), engine::Vec3(0, 0, 0));
  EXPECT_EQ(w.at(of_hidden), engine::Vec3(0, 0, 0));
  EXPECT_EQ(w.at(of_lost), engine::Vec3(0, 0, 0));
}

// The expected frames fit a mirrored time taken to the nearest frame: 9 - 0.6 = 8.4 shows frame 8,
// and 9 - 8.4 = 0.6 shows frame 1.
TEST(UpdateEffectTrees, FramePartsOfABackwardsRow) {
  // Row 0 of 10 frames played backwards: frame 9 at time 0, 8 at time 0.6.
  const struct {
    float time;
    std::uint16_t shown;
  } cases[] = {{0.0F, 9}, {0.6F, 8}, {8.4F, 1}};
  for (const auto& c : cases) {
    Trees w(10, true);
    const engine::Entity owner = w.world.spawn(engine::Transform{}, effect(TreePose{0, c.time}));
    const engine::Entity nine = w.child(owner, 0, OFrame{0, 0, 9, false});
    const engine::Entity eight = w.child(owner, 0, OFrame{0, 0, 8, false});
    const engine::Entity one = w.child(owner, 0, OFrame{0, 0, 1, false});
    // The last field set to true makes the part show at whatever frame the row has reached. It
    // does not lift the row condition: the next part has it too but belongs to row 1, so it stays
    // hidden while row 0 plays.
    const engine::Entity any = w.child(owner, 0, OFrame{0, 0, 3, true});
    const engine::Entity other_row = w.child(owner, 0, OFrame{1, 0, 3, true});
    w.effects(0.0F);
    const auto want = [&](std::uint16_t frame) {
      return frame == c.shown ? engine::Visibility::kInherited : engine::Visibility::kHidden;
    };
    EXPECT_EQ(w.shown(nine), want(9)) << c.time;
    EXPECT_EQ(w.shown(eight), want(8)) << c.time;
    EXPECT_EQ(w.shown(one), want(1)) << c.time;
    EXPECT_EQ(w.shown(any), engine::Visibility::kInherited) << c.time;
    EXPECT_EQ(w.shown(other_row), engine::Visibility::kHidden) << c.time;
  }
}

TEST(UpdateEffectTrees, ClockRunsAt900FramesASecond) {
  // 0.01 s after the start: frame 9 at timing 0 or 1, 4.5 (shown as 5) at 2.
  const struct {
    std::int16_t rate;
    std::uint16_t shown;
  } cases[] = {{0, 9}, {1, 9}, {2, 5}};
  for (const auto& c : cases) {
    // 100 frames keep frame 9 well inside the row, so neither its end nor a repeat affects the
    // result.
    Trees w(100);
    const engine::Entity owner =
        w.world.spawn(engine::Transform{}, effect(std::nullopt, kNoSlot, 0.0F, c.rate));
    std::vector<engine::Entity> parts;
    for (std::uint16_t f = 0; f < 12; ++f) parts.push_back(w.child(owner, 0, OFrame{0, 0, f}));
    w.effects(0.01F);
    for (std::uint16_t f = 0; f < 12; ++f) {
      // Comparing the two conditions checks both directions at once: the expected frame is shown
      // and the other eleven are hidden.
      EXPECT_EQ(w.shown(parts[f]) == engine::Visibility::kInherited, f == c.shown)
          << "timing " << c.rate << " frame " << f;
    }
  }
}

// The tint bytes come out in reverse order and divided by 255: {51, 102, 255} gives {1.0, 0.4,
// 0.2}. The brightness is scaled the same way, 51 / 255 = 0.2, but lands in colour_add.
TEST(UpdateEffectTrees, SideEntryLookOfThePosedParts) {
  EffectLook fx;
  fx.free = false;
  fx.fade_flag = 1;
  fx.fade = 128;
  fx.tint_flag = 1;
  fx.tint = {51, 102, 255, 0};
  fx.bright_flag = 1;
  fx.brightness = 51;
  fx.zmod = -32;
  const struct {
    std::string name;
    EffectLook look;
    bool zmod_off;
    std::uint64_t slot;
    bool touched;
  } cases[] = {{"look", fx, false, 0, true},
               {"ZEF_NO_ZMOD", fx, true, 0, true},
               {"free entry", EffectLook{}, false, 0, false},
               {"no entry", fx, false, 5, false}};
  for (const auto& c : cases) {
    Trees w;
    const engine::Entity owner =
        w.world.spawn(engine::Transform{}, effect(TreePose{0, 0.0F}, c.slot));
    const engine::Entity part = w.child(owner, 1);
    // A fade other than 1 is set beforehand, so the test can tell multiplying from overwriting,
    // and an entry left alone still reads 0.5.
    w.looks.entries[part].fade = 0.5F;
    // The table has the single entry 0, so the case with slot 5 points past its end and must leave
    // the look as it was.
    const std::vector<EffectLook> looks{c.look};
    w.effects(0.0F, looks, c.zmod_off);
    const LookOverride& look = w.looks.entries.at(part);
    if (!c.touched) {
      EXPECT_EQ(look.fade, 0.5F) << c.name;
      EXPECT_FALSE(look.colour) << c.name;
      continue;
    }
    // The entry's fade is multiplied into the 0.5 already there: 0.5 * 63 / 128 is about 0.246.
    EXPECT_EQ(look.fade, 0.5F * 63.0F / 128.0F) << c.name;
    EXPECT_EQ(look.colour, (std::array<float, 3>{1.0F, 0.4F, 0.2F})) << c.name;
    EXPECT_EQ(look.colour_add, 0.2F) << c.name;
    EXPECT_EQ(look.zmod, c.zmod_off ? 0 : -32) << c.name;
  }
}

// The package is stored as PKG, yet the name that resolves is TPKG:FX, so the part before the
// colon is matched without its leading T. A name without a colon, or with a tree the package
// lacks, leaves the children where they were.
TEST(PoseSlotModels, NamedModelsArePosedAndOthersAreNot) {
  const struct {
    std::string name;
    bool posed;
  } cases[] = {{"TPKG:FX", true}, {"TREE", false}, {"TPKG:MISSING", false}, {"FX", false}};
  for (const auto& c : cases) {
    Trees w;
    core::Game game;
    game.enemy_anims.resize(1);
    game.enemy_anims[0] = core::EnemyAnim{};
    PackageStore store;
    const engine::Entity slot = w.world.spawn(Slot{c.name, 0, SlotKind::Enemy}, engine::Transform{},
                                              engine::Visibility::kInherited);
    const engine::Entity b = w.child(slot, 1);
    pose_slot_models(w.world, {w.packages, w.assets}, game, store, w.cache, w.looks);
    EXPECT_EQ(w.at(b), c.posed ? engine::Vec3(1, 2, 0) : engine::Vec3(0, 0, 0)) << c.name;
  }
}

}  // namespace
}  // namespace zef::play
