/*
 * Checks how level node entities are hidden: node_chain_hidden decides from flags,
 * apply_node_flags writes that decision to the entities when the revision count changes, and
 * apply_node_hide_bits hides nodes by a bit in their object word and gives the visibility back
 * once when it clears. The system tests share NodeWorld, which registers the systems once so that
 * their memory lasts from run to run. The order of runs and of calls to changed() is therefore
 * part of each test.
 */
#include "zef/client/present/node_visibility.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/core/game/items/init.hpp"

namespace zef::play {
namespace {

using engine::Visibility;

// Each link is a node index with its static flags. The entity's own node comes first and its
// ancestors follow up to the root, which matters because bit 0 counts only on the first link.
NodeChain chain(std::vector<std::pair<std::uint64_t, std::uint32_t>> links) {
  return NodeChain{std::move(links)};
}

// The cases fit one formula per link: (static | on) & ~off, where a node past the end of a table
// reads as 0. The chain is hidden when the own node keeps bit 0 or any link keeps bit 1. For
// instance static 2 with on 2 and off 2 gives 2 & ~2 = 0, so the chain shows: off wins over on.
TEST(NodeChainRule, BitsTablesAndLinkPositions) {
  struct Case {
    std::string name;
    NodeChain chain;
    std::vector<std::uint32_t> on;
    std::vector<std::uint32_t> off;
    bool hidden;
  };
  const std::vector<Case> cases{
      {"empty chain shows", chain({}), {}, {}, false},
      {"static bit 0 on the own node hides", chain({{0, 1}, {1, 0}}), {}, {}, true},
      {"static bit 0 on an ancestor does not", chain({{0, 0}, {1, 1}}), {}, {}, false},
      {"static bit 1 on an ancestor hides", chain({{0, 0}, {1, 2}}), {}, {}, true},
      {"forced-on bit 0 on the own node hides", chain({{0, 0}, {1, 0}}), {1, 0}, {}, true},
      {"forced-on bit 0 on an ancestor does not", chain({{0, 0}, {1, 0}}), {0, 1}, {}, false},
      {"forced-on bit 1 on an ancestor hides", chain({{0, 0}, {1, 0}}), {0, 2}, {}, true},
      {"forced-off bit 1 cancels a static bit 1", chain({{0, 0}, {1, 2}}), {}, {0, 2}, false},
      {"forced-off bit 1 cancels a forced-on one", chain({{0, 2}}), {2}, {2}, false},
      {"another node of the chain still hides", chain({{0, 0}, {1, 2}, {2, 2}}), {}, {0, 2}, true},
      {"off of another bit leaves bit 1", chain({{0, 2}}), {}, {1}, true},
      {"beyond both tables only the static flags count", chain({{9, 2}}), {0}, {2}, true},
      {"beyond both tables without flags shows", chain({{9, 0}}), {2}, {0}, false},
      {"other bits do not hide", chain({{0, 0xFFFF'FFFC}}), {0xFFFF'FFFC}, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_chain_hidden(c.chain, c.on, c.off), c.hidden) << c.name;
  }
}

// A level of three nodes in a line, 0 the root: an entity per node.
struct NodeWorld {
  engine::World world;
  std::vector<engine::Entity> nodes;
  engine::SystemId<void> flags;
  engine::SystemId<void> hide;
  engine::SystemId<std::vector<engine::Entity>> reader;
  // Points into the memory of the hide system. It is null until that system has run once, so a
  // test must run it before reading the map.
  const NodeHideMap* map = nullptr;

  NodeWorld() {
    // The tables get one word for each of the three nodes, all clear, so at first nothing is
    // hidden.
    PlayState play;
    play.game.collision.nodes.words_a.assign(3, 0);
    play.game.collision.nodes.words_b.assign(3, 0);
    play.game.items.object_words.assign(3, 0);
    world.insert_resource(std::move(play));
    nodes.push_back(spawn(chain({{0, 0}})));
    nodes.push_back(spawn(chain({{1, 0}, {0, 0}})));
    nodes.push_back(spawn(chain({{2, 0}, {1, 0}, {0, 0}})));
    flags = engine::systems::register_system(world, apply_node_flags);
    // Reports the entities whose visibility was written since this reader last ran. Its first run
    // also reports the freshly spawned ones, so tests call changed() once to empty it before the
    // step they measure.
    reader = engine::systems::register_system(
        world, [](engine::Query<engine::Entity, engine::Changed<Visibility>> q) {
          std::vector<engine::Entity> out;
          for (auto [e] : q) out.push_back(e);
          return out;
        });
    // Wraps the real system only to expose its local map. The lambda holds this, so a NodeWorld
    // must stay where it was built while the system is in use.
    hide = engine::systems::register_system(
        world,
        [this](engine::Opt<engine::Res<PlayState>> play, NodeEntities q,
               engine::RemovedComponents<WorldNode> removed, engine::Local<NodeHideMap> local) {
          apply_node_hide_bits(play, q, removed, local);
          map = &*local;
        });
  }
  // The chain must have at least one link, because the node index is taken from its front.
  engine::Entity spawn(NodeChain c) {
    return world.spawn(WorldNode{c.links.front().first, {}}, std::move(c), Visibility::kInherited);
  }
  core::Game& game() { return world.resource_mut<PlayState>().game; }
  // Replaces the node's whole word rather than adding bits, so passing 0 clears it. Raising the
  // count is what makes apply_node_flags look at the tables again.
  void force_on(std::size_t node, std::uint32_t bits) {
    game().collision.nodes.words_a[node] = bits;
    ++game().collision.nodes.changes;
  }
  // Overwrites the whole object word and raises no revision: the hide system reads these words on
  // each run.
  void hide_bit(std::size_t node, bool set) {
    game().items.object_words[node] = set ? kNodeHideBit : 0;
  }
  std::vector<Visibility> visibilities() {
    std::vector<Visibility> out;
    for (engine::Entity e : nodes) out.push_back(*world.get<Visibility>(e));
    return out;
  }
  // The entities whose visibility changed since the previous call.
  std::vector<engine::Entity> changed() { return engine::systems::run(world, reader); }
};

constexpr auto H = Visibility::kHidden;
constexpr auto I = Visibility::kInherited;
constexpr auto V = Visibility::kVisible;

TEST(ApplyNodeFlags, BitZeroHidesTheOwnEntityBitOneTheChain) {
  NodeWorld w;
  w.force_on(1, kNodeHiddenSelf);
  engine::systems::run(w.world, w.flags);
  EXPECT_EQ(w.visibilities(), (std::vector{I, H, I}));
  // Only bit 1 is set now, yet node 1 stays hidden along with node 2, since bit 1 hides the node
  // that has it as well as those below.
  w.force_on(1, kNodeHiddenSubtree);
  engine::systems::run(w.world, w.flags);
  EXPECT_EQ(w.visibilities(), (std::vector{I, H, H}));
  // A forced-off bit 1 cancels the static bit of the node.
  w.world.get_mut<NodeChain>(w.nodes[2])->links[1].second = kNodeHiddenSubtree;
  // Every chain holds its own copy of the static flags, so the flag of node 1 is set both here, as
  // the own link, and in node 2's chain, as the second link.
  w.world.get_mut<NodeChain>(w.nodes[1])->links[0].second = kNodeHiddenSubtree;
  // This clears the forced-on word and raises the revision; the forced-off word set next is still
  // in time, because the system has not run yet.
  w.force_on(1, 0);
  w.game().collision.nodes.words_b[1] = kNodeHiddenSubtree;
  engine::systems::run(w.world, w.flags);
  EXPECT_EQ(w.visibilities(), (std::vector{I, I, I}));
}

TEST(ApplyNodeFlags, RunsOnlyWhenTheRevisionChangesAndWritesOnlyChanges) {
  NodeWorld w;
  engine::systems::run(w.world, w.flags);
  w.changed();
  // Another system hides an entity; the same revision leaves it alone.
  *w.world.get_mut<Visibility>(w.nodes[0]) = H;
  // Swallows the test's own write, so that anything reported later was written by the system.
  w.changed();
  w.game().collision.nodes.words_a[2] = kNodeHiddenSelf;  // the revision is not raised
  engine::systems::run(w.world, w.flags);
  EXPECT_EQ(w.visibilities(), (std::vector{H, I, I}));
  EXPECT_TRUE(w.changed().empty());
  // A new revision re-evaluates all, writing only the real changes.
  ++w.game().collision.nodes.changes;
  engine::systems::run(w.world, w.flags);
  EXPECT_EQ(w.visibilities(), (std::vector{I, I, H}));
  // Node 1 was evaluated too, but its value did not change and it is not reported.
  EXPECT_EQ(w.changed(), (std::vector{w.nodes[0], w.nodes[2]}));
}

// A node that the rule shows is only written if it was hidden, so an explicit kVisible on node 1
// is not lowered to kInherited.
TEST(ApplyNodeFlags, ExplicitlyVisibleStaysVisibleWhenShown) {
  NodeWorld w;
  *w.world.get_mut<Visibility>(w.nodes[1]) = V;
  *w.world.get_mut<Visibility>(w.nodes[2]) = V;
  w.force_on(2, kNodeHiddenSelf);
  engine::systems::run(w.world, w.flags);
  EXPECT_EQ(w.visibilities(), (std::vector{I, V, H}));
}

TEST(ApplyNodeHideBits, HidesWhileTheBitIsSetAndRestoresOnce) {
  NodeWorld w;
  w.force_on(0, kNodeHiddenSelf);  // node 0's entity is hidden by its flags
  engine::systems::run(w.world, w.flags);
  w.changed();
  w.hide_bit(0, true);
  w.hide_bit(2, true);
  engine::systems::run(w.world, w.hide);
  EXPECT_EQ(w.visibilities(), (std::vector{H, I, H}));
  EXPECT_EQ(w.changed(), std::vector{w.nodes[2]}) << "node 0 was hidden already";
  engine::systems::run(w.world, w.hide);
  EXPECT_TRUE(w.changed().empty()) << "hidden already: no write";

  w.hide_bit(0, false);
  w.hide_bit(2, false);
  engine::systems::run(w.world, w.hide);
  // Node 0 comes back hidden: what is restored is the result of the chain rule, and its forced-on
  // bit 0 is still set. Node 2 has no flags and becomes inherited.
  EXPECT_EQ(w.visibilities(), (std::vector{H, I, I})) << "the chain rule, once";
  EXPECT_EQ(w.changed(), (std::vector{w.nodes[0], w.nodes[2]}))
      << "the restoring write marks even an unchanged value";

  // Later frames leave them to the node-flag system and to others.
  *w.world.get_mut<Visibility>(w.nodes[0]) = V;
  *w.world.get_mut<Visibility>(w.nodes[2]) = H;
  w.changed();
  // Both nodes were dropped from the map when they were restored, so the values written by others
  // survive this run.
  engine::systems::run(w.world, w.hide);
  EXPECT_EQ(w.visibilities(), (std::vector{V, I, H}));
  EXPECT_TRUE(w.changed().empty());
}

TEST(ApplyNodeHideBits, NodeOutsideTheStateTableIsNotHidden) {
  NodeWorld w;
  // One word is left, so node 1 and the node renumbered to 7 both lie past the end of the table
  // and count as not hidden.
  w.game().items.object_words.resize(1);
  w.game().items.object_words[0] = 0;
  *w.world.get_mut<WorldNode>(w.nodes[2]) = WorldNode{7, {}};
  w.hide_bit(0, true);
  engine::systems::run(w.world, w.hide);
  EXPECT_EQ(w.visibilities(), (std::vector{H, I, I}));
  // Only the low word of an object word is the state word.
  w.game().items.object_words[0] = std::uint64_t{kNodeHideBit} << 32;
  // The same bit pattern in the upper half does not count, so node 0 is restored.
  engine::systems::run(w.world, w.hide);
  EXPECT_EQ(w.visibilities(), (std::vector{I, I, I}));
}

TEST(ApplyNodeHideBits, ForgetsEntitiesThatLeave) {
  NodeWorld w;
  w.hide_bit(1, true);
  w.hide_bit(2, true);
  engine::systems::run(w.world, w.hide);
  // Two entries must be there first, or the check for an empty map after the removal would prove
  // nothing.
  ASSERT_EQ(w.map->hidden_by_bit.size(), 2U);
  w.world.despawn(w.nodes[1]);
  w.world.remove<WorldNode>(w.nodes[2]);
  engine::systems::run(w.world, w.hide);
  EXPECT_TRUE(w.map->hidden_by_bit.empty());
  // The despawned entity's index comes back for a new node: no restore.
  w.hide_bit(1, false);
  // If an old record were matched to this entity, the cleared bit would trigger a restore and turn
  // the hidden value set below into kInherited.
  const engine::Entity again = w.spawn(chain({{1, 0}}));
  *w.world.get_mut<Visibility>(again) = H;
  w.changed();
  engine::systems::run(w.world, w.hide);
  EXPECT_EQ(*w.world.get<Visibility>(again), H);
  EXPECT_TRUE(w.changed().empty());
}

}  // namespace
}  // namespace zef::play
