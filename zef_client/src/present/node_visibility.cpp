/*
 * Hides and shows world node entities from two sources: flag words in the node tables and a bit in
 * the object state words. apply_node_flags recomputes entities when the table revision moves,
 * while apply_node_hide_bits tests the bit on each run with a play state and remembers which
 * entities it hid. Both judge the flags through node_chain_hidden, so a lifted bit gives back what
 * the tables ask for.
 */
#include "zef/client/present/node_visibility.hpp"

#include "zef/core/game/items/init.hpp"

namespace zef::play {
namespace {

// Sets hidden, or inherited in place of hidden; an entity another system made
// visible stays visible.
void show_or_hide(engine::Mut<engine::Visibility>& visibility, bool hidden) {
  if (hidden) {
    visibility.set_if_neq(engine::Visibility::kHidden);
  } else if (visibility.read() == engine::Visibility::kHidden) {
    *visibility = engine::Visibility::kInherited;
  }
}

}  // namespace

// The first link answers to both hide flags, later links to the subtree flag alone. An empty chain
// is not hidden.
bool node_chain_hidden(const NodeChain& chain, std::span<const std::uint32_t> on,
                       std::span<const std::uint32_t> off) {
  bool first = true;
  for (const auto& [node, flags] : chain.links) {
    // A node past the end of a table has no forced bits there.
    const std::uint32_t forced_on = node < on.size() ? on[node] : 0;
    const std::uint32_t forced_off = node < off.size() ? off[node] : 0;
    // Off beats on: a bit set in flags, on and off alike still ends up clear.
    const std::uint32_t effective = (forced_on | flags) & ~forced_off;
    if ((effective & kNodeHiddenSubtree) != 0) return true;
    if (first && (effective & kNodeHiddenSelf) != 0) return true;
    first = false;
  }
  return false;
}

void apply_node_flags(engine::Opt<engine::Res<PlayState>> play, NodeEntities nodes,
                      engine::Local<AppliedNodeRevision> applied) {
  if (!play) return;
  const core::WorldNodeLists& tables = play->game.collision.nodes;
  if (applied->revision == tables.changes) return;
  applied->revision = tables.changes;
  for (auto [entity, node, chain, visibility] : nodes) {
    show_or_hide(visibility, node_chain_hidden(chain, tables.words_a, tables.words_b));
  }
}

void apply_node_hide_bits(engine::Opt<engine::Res<PlayState>> play, NodeEntities nodes,
                          engine::RemovedComponents<WorldNode> removed,
                          engine::Local<NodeHideMap> map) {
  // Runs before the early return, so entities that lost their WorldNode leave the map even without
  // a play state.
  for (const engine::Entity gone : removed.read()) map->hidden_by_bit.erase(gone);
  if (!play) return;
  const core::Game& game = play->game;
  const std::vector<std::uint64_t>& states = game.items.object_words;
  const core::WorldNodeLists& tables = game.collision.nodes;
  for (auto [entity, node, chain, visibility] : nodes) {
    const bool bit = node.node < states.size() &&
                     (core::items::object_flags(states[node.node]) & kNodeHideBit) != 0;
    if (bit) {
      visibility.set_if_neq(engine::Visibility::kHidden);
      // Remembered so that the branch below restores just the entities this system hid.
      map->hidden_by_bit.insert(entity);
    } else if (map->hidden_by_bit.erase(entity) != 0) {
      // The one restoring write, marked changed even when the value stays.
      *visibility = node_chain_hidden(chain, tables.words_a, tables.words_b)
                        ? engine::Visibility::kHidden
                        : engine::Visibility::kInherited;
    }
  }
}

}  // namespace zef::play
