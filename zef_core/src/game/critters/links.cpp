// Breaking a critter's hit zone: its break action fires, its node joins the
// broken list, and the moves (and with NODE flag 0x4 the hidden subtree
// below it) lose the node.

#include "hits_common.hpp"
#include "zef/core/game/critters/hit_memory.hpp"

namespace zef::core::critter_hits {

using namespace detail;

namespace {

constexpr std::uint16_t kHideSubtree = 0x4;
constexpr std::uint64_t kNamesNode = 1;

}  // namespace

StepError break_link(Game& game, std::size_t slot, std::size_t zone, const ByteRecord& node,
                     const AttackOps& ops) {
  // A negative index means the zone has no break action, but its node is still removed below. The
  // position is read before the launch, while the zone's node is still linked.
  if (const std::int16_t k = node.i16_at(kBreakDamg); k >= 0) {
    const Vec3 at = zone_position(critters::live_record(game, slot), zone);
    const std::expected<std::int32_t, std::string> e =
        launch_damg_effect(game, slot, k, false, at, ops);
    if (!e) return e.error();
  }
  CritterInstance& c = critters::get_live_critter(game, slot);
  // Reached after the break action has started, so a zone without a node still fires its effect
  // and then ends without error.
  if (zone >= c.node_list.size() || c.node_list[zone].has_node != kNamesNode) return std::nullopt;
  const std::uint64_t d = c.node_list[zone].node;
  c.aux_list.push_back(d);
  unlink_moves_to_node(game, slot, static_cast<std::int16_t>(d));
  if ((node.u16_at(kNodeFlags) & kHideSubtree) == 0) return std::nullopt;

  const std::vector<std::int32_t> parents = critters::get_live_critter(game, slot).parent_nodes;
  const std::size_t n = parents.size();
  std::vector<std::size_t> stack = node_children(parents, static_cast<std::int32_t>(d), 0, n);
  // Depth-first walk over the nodes below the broken one. A tree of n nodes yields at most n pops,
  // so a stack that is still filled after n pops proves that the parent table loops, and the walk
  // ends with an error instead of running forever.
  for (std::size_t taken = 0; !stack.empty(); ++taken) {
    if (taken == n) return std::string("critter node tree cycle");
    const std::size_t l = stack.back();
    stack.pop_back();
    for (const std::size_t child : node_children(parents, static_cast<std::int32_t>(l), 0, n)) {
      stack.push_back(child);
    }
    CritterInstance& owner = critters::get_live_critter(game, slot);
    // An entry that already exists for this node keeps its value, because emplace does not
    // overwrite.
    owner.aux_map.emplace(l, 0);
    unlink_moves_to_node(game, slot, static_cast<std::int16_t>(l));
    for (CritterInstance::NodeEntry& link : critters::get_live_critter(game, slot).node_list) {
      if (link.has_node == kNamesNode && link.node == l) link.has_node = 0;
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::critter_hits
