/*
 * Follows fade amounts from the game's tables for critters, enemies, items and collision nodes to
 * the fade factor stored per entity in LookOverrides. Most tests build a small entity tree, set up
 * one table and call fade_entities directly; one goes through apply_fades, which takes the game
 * from the PlayState resource. Factors are multiplied into entries that already exist, so each
 * case starts from a fresh world.
 */
#include "zef/client/present/fades.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/client/scene/level_scene.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"

namespace zef::play {
namespace {

TEST(Fades, FactorOfAnAmount) {
  // The amounts from 1 to 255 here fit (255 - amount) / 2, rounded down, over 128: amount 1 gives
  // 127/128, amount 128 gives 63/128 = 0.4921875. Amounts of 0 or less mean no fade and give
  // exactly 1, and those above 255 stay at 0.
  const std::pair<std::int32_t, float> cases[] = {
      {0, 1.0f}, {-5, 1.0f}, {1, 127.0f / 128.0f}, {128, 0.4921875f}, {255, 0.0f}, {300, 0.0f}};
  for (const auto& [amount, factor] : cases) EXPECT_EQ(fade_factor(amount), factor) << amount;
}

// A root with a child that has a child of its own, and a childless root.
struct Tree {
  engine::Entity root;
  engine::Entity child;
  engine::Entity grandchild;
};

struct FadeWorld {
  engine::World world;
  core::Game game;

  FadeWorld() { world.insert_resource(LookOverrides{}); }

  template <class C>
  Tree tree(C marker) {
    // Only the root carries the marker, so a factor found further down must have come through the
    // hierarchy.
    Tree t{world.spawn(marker), world.spawn(), world.spawn()};
    engine::hierarchy::set_parent(world, t.child, t.root);
    engine::hierarchy::set_parent(world, t.grandchild, t.child);
    return t;
  }
  void run(std::span<const NodeFade> nodes = {}) { fade_entities(world, game, nodes); }
  const std::unordered_map<engine::Entity, LookOverride>& looks() {
    return world.resource<LookOverrides>().entries;
  }
  // Gives nullopt both for an entity without an entry and for an entry whose fade is unset; tests
  // that need to tell them apart look in looks() itself.
  std::optional<float> fade(engine::Entity e) {
    const auto found = looks().find(e);
    return found == looks().end() ? std::nullopt : found->second.fade;
  }
};

core::CritterInstance critter(std::uint32_t translucent, std::int32_t translucency) {
  core::CritterInstance c;
  c.fade_flag = translucent;
  c.fade_alpha = translucency;
  return c;
}

TEST(Fades, CrittersFadeEveryDescendantButTheRoot) {
  struct Case {
    std::string name;
    std::optional<core::CritterInstance> slot;
    std::optional<float> factor;
  };
  const std::vector<Case> cases = {
      {"invisible", critter(1, 255), 0.0f},
      {"half", critter(1, 128), 0.4921875f},
      {"not translucent", critter(0, 128), std::nullopt},
      {"empty slot", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FadeWorld f;
    // The case's critter sits at index 1 of a table of two, so CritterSlot{7} below points past
    // the end and must be ignored.
    f.game.critters.table = {std::nullopt, c.slot};
    const Tree t = f.tree(CritterSlot{1});
    f.tree(CritterSlot{7});  // outside the table
    // Has the same fading critter but no children, so there is nothing below it to receive a
    // factor.
    const engine::Entity lonely = f.world.spawn(CritterSlot{1});
    f.run();
    EXPECT_EQ(f.fade(t.child), c.factor);
    EXPECT_EQ(f.fade(t.grandchild), c.factor);
    EXPECT_FALSE(f.looks().contains(t.root));
    EXPECT_FALSE(f.looks().contains(lonely));
    // Two entries are the child and grandchild of the first tree; the tree with slot 7 adds none.
    EXPECT_EQ(f.looks().size(), c.factor ? 2u : 0u);
  }
}

TEST(Fades, EnemyAndItemSlots) {
  struct Case {
    std::string name;
    Slot slot;
    std::optional<float> factor;
  };
  const std::vector<Case> cases = {
      {"fading enemy", {std::nullopt, 0, SlotKind::Enemy}, 0.4921875f},
      {"enemy with active 2", {std::nullopt, 1, SlotKind::Enemy}, std::nullopt},
      {"enemy outside the table", {std::nullopt, 5, SlotKind::Enemy}, std::nullopt},
      {"hidden item", {std::nullopt, 3, SlotKind::Item}, 0.0f},
      {"item amount 0", {std::nullopt, 4, SlotKind::Item}, std::nullopt},
      {"item without a fade", {std::nullopt, 6, SlotKind::Item}, std::nullopt},
      {"effect slot", {std::nullopt, 0, SlotKind::Effect}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FadeWorld f;
    f.game.enemies.fade.resize(2);
    // In a fade record the value at byte 0 is the active state and the one at byte 4 the amount.
    // Only state 1 fades an enemy, so record 1 is ignored despite its amount of 255.
    f.game.enemies.fade[0].set_i32(0, 1);
    f.game.enemies.fade[0].set_i32(4, 128);
    f.game.enemies.fade[1].set_i32(0, 2);
    f.game.enemies.fade[1].set_i32(4, 255);
    // Item 3 fades out fully. Item 4 has amount 0 and must get no entry at all, not an entry with
    // factor 1. Item 6 is absent from the map.
    f.game.items.fade_map = {{3, 255}, {4, 0}};
    const Tree t = f.tree(c.slot);
    f.run();
    EXPECT_EQ(f.fade(t.grandchild), c.factor);
    EXPECT_FALSE(f.looks().contains(t.root));
  }
}

TEST(Fades, WorldNodesUseTheFirstActiveChainEntry) {
  FadeWorld f;
  // Node 2 has active byte 2, which is enough here because nodes 1 and 3 hold the exact 1 that
  // turns node fades on.
  const engine::Entity own = f.world.spawn(WorldNode{2}, NodeChain{{{2, 0}, {0, 0}}});
  // Node 5 is inactive and node 9 lies outside the six entries, so the search goes on to node 1,
  // whose amount 255 gives 0.
  const engine::Entity inherited = f.world.spawn(WorldNode{5}, NodeChain{{{5, 0}, {9, 0}, {1, 0}}});
  // Node 3 is active with amount 0 and ends the search there; node 2 behind it would have given
  // 63/128.
  const engine::Entity zero = f.world.spawn(WorldNode{3}, NodeChain{{{3, 0}, {2, 0}}});
  // A chain alone is not enough: without a WorldNode the entity is passed over.
  const engine::Entity no_node = f.world.spawn(NodeChain{{{2, 0}}});
  std::vector<NodeFade> nodes(6);
  nodes[1] = {1, 255};
  nodes[2] = {2, 128};
  nodes[3] = {1, 0};

  f.run(nodes);
  EXPECT_EQ(f.fade(own), 0.4921875f);
  EXPECT_EQ(f.fade(inherited), 0.0f);
  EXPECT_FALSE(f.looks().contains(zero));
  EXPECT_FALSE(f.looks().contains(no_node));

  // Without an entry whose active byte is exactly 1, no node fades.
  FadeWorld g;
  g.world.spawn(WorldNode{2}, NodeChain{{{2, 0}}});
  std::vector<NodeFade> inactive(3);
  inactive[2] = {2, 128};
  g.run(inactive);
  EXPECT_TRUE(g.looks().empty());
}

TEST(Fades, TheSystemReadsTheGamesNodeFadePairs) {
  FadeWorld f;
  PlayState play;
  // The index in this list is the node number, so only node 2 is active, with amount 128.
  play.game.collision.nodes.pairs = {{0, 0}, {0, 0}, {1, 128}};
  f.world.insert_resource(std::move(play));
  const engine::Entity faded = f.world.spawn(WorldNode{2}, NodeChain{{{2, 0}}});
  const engine::Entity plain = f.world.spawn(WorldNode{1}, NodeChain{{{1, 0}}});

  apply_fades(f.world);
  EXPECT_EQ(f.fade(faded), 0.4921875f);
  EXPECT_FALSE(f.looks().contains(plain));
}

TEST(Fades, FactorsMultiply) {
  FadeWorld f;
  f.game.critters.table = {critter(1, 128)};
  const Tree t = f.tree(CritterSlot{0});
  // The grandchild is now both a descendant of a fading critter and a fading node, so it collects
  // a factor from each.
  f.world.insert(t.grandchild, WorldNode{0}, NodeChain{{{0, 0}}});
  // A fade already present must be multiplied, not replaced. All these factors are exact in
  // binary, so the products can be compared with EXPECT_EQ.
  f.world.resource_mut<LookOverrides>().entries[t.child].fade = 0.5f;
  const std::vector<NodeFade> nodes = {{1, 128}};
  f.run(nodes);
  EXPECT_EQ(f.fade(t.child), 0.5f * 0.4921875f);
  EXPECT_EQ(f.fade(t.grandchild), 0.4921875f * 0.4921875f);
}

}  // namespace
}  // namespace zef::play
