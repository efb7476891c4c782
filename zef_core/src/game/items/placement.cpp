/*
 * Puts items on the floor and ties them to the world nodes that carry them. bind_to_world_anim
 * gives an emitter its nearest animated node, and add_item_collision then drops the item to the
 * floor and records either a parent node or an anchor. The second step reads the node table that
 * the first one fills, so binding has to come first. sync_collision copies the item side's object
 * flags, flag bytes and moved heights into the collision world, which the floor step then reads to
 * tell whether a node moves.
 */
#include "zef/core/game/items/placement.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/game/animation/world_anim.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::items {

namespace {

// The floor probe: a sphere of radius 1 from 4 above the item to 10 below,
// against class-1 floors.
constexpr float kProbeRadius = 1.0F;
constexpr float kProbeTop = 4.0F;
constexpr float kProbeBottom = -10.0F;
constexpr std::uint8_t kProbeClass = 1;
// How far above the floor an item stands.
constexpr float kAboveFloor = 0.1F;
// Emitters bind to an animated node strictly nearer than this.
constexpr float kBindDistance = 10.0F;

constexpr std::uint8_t kNoPlacement = 0x01;
constexpr std::uint32_t kMovingNode = 0x1000;
constexpr std::uint16_t kTriggerOnOwnObject = 0x400;
constexpr std::uint16_t kTriggerStanding = 0x100;
constexpr std::size_t kTriggerFlags = 244;   // u16
constexpr std::size_t kTriggerObject = 240;  // i32, object + 1

// Per-slot side tables are only as long as the highest slot written so far. With 3 entries, a
// write to slot 5 makes 6, and slots 3 and 4 get default values. The resize can move the table, so
// references into it do not outlast this call.
template <class T>
T& grown(std::vector<T>& table, std::size_t slot) {
  if (table.size() <= slot) table.resize(slot + 1);
  return table[slot];
}

}  // namespace

// Free slots and definitions with the kNoPlacement bit give a default result, not an error. An
// error at the parent step comes after the new height was stored, so the item is left moved but
// without a parent.
std::expected<PlaceResult, std::string> add_item_collision(ItemState& state, std::size_t slot,
                                                           CollisionWorld& world) {
  ZEF_ASSERT(slot < state.instances.size(), "item slot " + std::to_string(slot));
  ItemInstance& it = state.instances[slot];
  if (!instance_is_live(it)) return PlaceResult{};
  const ItemDef& def = instance_def(state, slot);
  if ((def.u8_at(def_field::kPlacement) & kNoPlacement) != 0) return PlaceResult{};

  const Vec3 position = instance_position(it);
  const collision::Outcome<SweepResult> probe = collision::probe_vertical(
      world, kProbeRadius, kProbeTop, kProbeBottom, position, kProbeClass, 0);
  if (!probe) {
    return std::unexpected("collision: unsupported collision path: " + std::string(probe.error()));
  }
  const SweepHit& hit = probe->hits[0];
  const bool found = hit.kind != SweepHit::kNoHit;
  // A floor contact at height 2.0 puts the item at 2.1. Without a floor the item's own height is
  // used, so each further call that finds none lifts it by another 0.1.
  const ps2fpu::Result y = ps2fpu::add(found ? hit.contact[1] : position[1], kAboveFloor);
  if (!y) return std::unexpected("numeric domain: " + UnsupportedNumericDomain{}.debug());
  // The second float of the position is the height; the other two coordinates stay as placed.
  it.set_f32(item_field::kPosition + 4, *y);

  const std::size_t node = static_cast<std::size_t>(hit.node);
  // A moving floor wins over an animated node. The matrix is read after the height was written, so
  // what is stored relative to the node belongs to the settled item.
  if (found && node < world.node_flags.size() && (world.node_flags[node] & kMovingNode) != 0) {
    const collision::Outcome<Mat4> local =
        collision::to_object_local(world, instance_matrix(it), node);
    if (!local) {
      return std::unexpected("PlaceItem parent: " +
                             UnsupportedCollision{std::string(local.error())}.debug());
    }
    grown(state.parents, slot) = {
        .present = true, .node = static_cast<std::uint32_t>(node), .matrix = *local};
  } else if (slot < state.anim_nodes.size() && state.anim_nodes[slot]) {
    // Only a slot that already has a bound node gets its anchor renewed, now with the settled
    // matrix.
    grown(state.anchors, slot) = {.set = 1, .matrix = instance_matrix(it)};
  }

  if (found && def_kind(def) == item_kind::kTrigger) {
    const std::uint16_t flags = it.u16_at(kTriggerFlags);
    const std::int32_t object = it.i32_at(kTriggerObject);
    if ((flags & kTriggerOnOwnObject) != 0 && object != 0) {
      // The field holds the object number plus 1, so 5 means node 4, and 0 was ruled out above.
      const std::uint64_t own = static_cast<std::uint32_t>(object - 1);
      // Only the direct parent is looked up; a floor two levels below the trigger's object does
      // not count.
      const bool child = node < state.node_parents.size() && state.node_parents[node] &&
                         *state.node_parents[node] == own;
      if (hit.node == own || child) instance_or_u16(it, kTriggerFlags, kTriggerStanding);
    }
  }
  // The node number is passed on even when nothing was hit, so callers must look at hit first.
  return PlaceResult{.hit = found, .node = hit.node};
}

// Other kinds and free slots leave both tables untouched. For an emitter the old binding is always
// overwritten: with no node in range the slot's entry becomes empty and the anchor is stored with
// set = 0.
StepError bind_to_world_anim(ItemState& state, std::size_t slot, const CollisionWorld& world,
                             std::span<const std::uint64_t> nodes) {
  ZEF_ASSERT(slot < state.instances.size(), "item slot " + std::to_string(slot));
  const ItemInstance& it = state.instances[slot];
  if (!instance_is_live(it) || def_kind(instance_def(state, slot)) != item_kind::kEmitter) {
    return std::nullopt;
  }
  std::expected<std::optional<std::uint64_t>, std::string> near =
      collision::find_world_anim_node(world, nodes, kBindDistance, instance_position(it));
  if (!near) return std::move(near.error());
  grown(state.anim_nodes, slot) = *near;
  grown(state.anchors, slot) = {.set = near->has_value() ? 1 : 0, .matrix = instance_matrix(it)};
  return std::nullopt;
}

// The list of animated nodes is built anew on each call, so it follows the current world
// animations.
StepError attach_anim_node(Game& game, std::size_t slot) {
  const std::vector<std::uint64_t> nodes = world_anim::animated_nodes(game.collision.world_anims);
  return bind_to_world_anim(game.items, slot, game.collision.world, nodes);
}

void sync_collision(const ItemState& items, CollisionWorld& world) {
  // Level setup makes every table as long as the node count; a game made
  // without a level has none.
  const std::size_t n =
      std::min({world.nodes->size(), items.object_words.size(), items.node_flags.size(),
                world.node_flags.size(), world.node_flag_bytes.size()});
  for (std::size_t i = 0; i < n; ++i) {
    // The cast keeps the low 32 bits of the word, which are the flags; the upper half holds the
    // object's value.
    world.node_flags[i] = static_cast<std::uint32_t>(items.object_words[i]);
    world.node_flag_bytes[i] = items.node_flags[i];
  }
  // Heights are copied only for nodes with a motion entry; the others keep what the collision
  // world already has.
  for (const WorldObjectMotion& m : items.object_motions) {
    ZEF_ASSERT(m.node < items.node_heights.size(), "moved node " + std::to_string(m.node));
    if (world.node_heights.size() <= m.node) world.node_heights.resize(m.node + 1);
    world.node_heights[m.node] = items.node_heights[m.node];
  }
}

void sync_collision(Game& game, CollisionWorld& world) {
  sync_collision(game.items, world);
}

}  // namespace zef::core::items

namespace zef::core::item_runtime {

StepError load_item_instance(ItemState& items, std::size_t index, CollisionWorld& world,
                             std::span<const std::uint64_t> anim_ids) {
  return items::bind_to_world_anim(items, index, world, anim_ids);
}

}  // namespace zef::core::item_runtime
