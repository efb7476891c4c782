// World-node visibility: the game's node-flag tables and hide bits carried
// over to the visibility of the level's world-node entities.
//
// `apply_node_flags` re-evaluates every world-node entity whenever the game
// raises its node-flag revision; `apply_node_hide_bits` hides, every frame,
// the entities whose node carries the hide bit of the node state table and
// gives them back their flag-based visibility once, on the first frame after
// the bit clears. Both write a visibility only where it changes, but for that
// one restoring write.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>

#include "zef/client/scene/level_scene.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {

// Bits of a node's effective flag word.
inline constexpr std::uint32_t kNodeHiddenSelf = 0x1;     // hides the node's own entity
inline constexpr std::uint32_t kNodeHiddenSubtree = 0x2;  // hides its descendants' too
// The hide bit of a node's state word (the low word of its object word).
inline constexpr std::uint32_t kNodeHideBit = 0x1000'0000;

// The chain rule: for each link in order, (on OR static) AND NOT off; bit 1
// hides, bit 0 hides on the first link only. A node beyond `on` reads 0, one
// beyond `off` forces nothing off.
bool node_chain_hidden(const NodeChain& chain, std::span<const std::uint32_t> on,
                       std::span<const std::uint32_t> off);

// The revision the node-flag system last applied (none before its first run).
struct AppliedNodeRevision {
  std::optional<std::uint32_t> revision;
};

// The entities that the hide bit hid on the node-hide system's last run
// (an entity not in it was not hidden by the bit).
struct NodeHideMap {
  std::unordered_set<engine::Entity> hidden_by_bit;
};

using NodeEntities = engine::Query<engine::Entity, const WorldNode&, const NodeChain&,
                                   engine::Mut<engine::Visibility>>;

// The node-flag system (in-game group, before the level light); nothing
// without a play state.
void apply_node_flags(engine::Opt<engine::Res<PlayState>> play, NodeEntities nodes,
                      engine::Local<AppliedNodeRevision> applied);

// The node-hide system (in-game group, after the particles). Entities that
// lost their WorldNode, despawned ones among them, leave the map.
void apply_node_hide_bits(engine::Opt<engine::Res<PlayState>> play, NodeEntities nodes,
                          engine::RemovedComponents<WorldNode> removed,
                          engine::Local<NodeHideMap> map);

}  // namespace zef::play
