// The tower's world-node operations: node flags and fades by name, effects
// placed at nodes, and the special triggers that open the hub's doors.

#include <algorithm>

#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/dynamic_headers.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/setup/setup_routines.hpp"
#include "zef/core/game/tick/stage.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::tower {

namespace {

// Resolves world nodes by name and changes their flag words, fade bytes, effects and open state.
// Flag and fade writes go through compare-then-write steps that advance the shared change counter
// only when a stored value really differs. Effects start in start_node_effect, and
// place_node_effect then moves their start time back. fire_special_trigger walks linked item
// records and hands each linked node to open_node, which rewrites the node's object word and then
// syncs its collision.
constexpr std::size_t kTriggerId = 246;     // u8
constexpr std::size_t kNodeLink = 240;      // i32, node + 1
constexpr std::size_t kNextLink = 248;      // i32, next trigger + 1
constexpr std::uint16_t kSkipped = 0x8100;  // status bits that keep a trigger from firing
constexpr std::uint16_t kFired = 0x0400;
constexpr std::uint8_t kOn = 2;
constexpr std::uint8_t kOpen = 47;
constexpr std::uint32_t kTwoState = 0x2000000;
constexpr std::uint32_t kSettled = 0x800000;
constexpr std::uint32_t kOpened = 0x200000;
constexpr std::uint32_t kNodeEffectFlags = 0x80000;
constexpr float kFrameTime = 0.0333333F;  // 0x3D088889

// Both lists must cover the node, because mark writes one word in each.
bool has_masks(const WorldNodeLists& nodes, std::size_t i) {
  return i < nodes.words_a.size() && i < nodes.words_b.size();
}

// Sets `bits` in `on` and clears them in `off` unless that changes nothing.
void mark(WorldNodeLists& nodes, std::uint32_t& on, std::uint32_t& off, std::uint32_t bits) {
  // Repeated calls with the same bits leave the change counter alone. With bits 0x2, on 0x6 and
  // off 0x1 return here, while on 0x6 and off 0x2 still go on to clear the bit in off.
  if ((on & bits) == bits && (off & bits) == 0) return;
  on |= bits;
  off &= ~bits;
  ++nodes.changes;
}

// Opens world node `n` for a fired trigger.
StepError open_node(Game& game, std::size_t n, bool instant) {
  ItemState& items = game.items;
  const CollisionWorld& world = game.collision.world;
  // A node outside one of these lists is skipped as success, so a trigger chain goes on past it.
  if (n >= items.object_words.size() || n >= items.node_flags.size() ||
      n >= world.node_flags.size() || n >= world.node_flag_bytes.size()) {
    return std::nullopt;
  }
  // The new word is built in a local copy and stored only after the height sum below has
  // succeeded.
  std::uint64_t w = object_word::with_state(items.object_words[n], kOpen);
  const std::uint32_t flags = object_word::flags(w);
  // A two-state node gets the open state as its previous state too, and gains kSettled only when
  // opened instantly. Its motion record is not touched.
  if ((flags & kTwoState) != 0) {
    w = object_word::with_previous(w, kOpen);
    w = object_word::with_flags(w, flags | (instant ? kSettled | kOpened : kOpened));
  } else if (instant) {
    // An instant opening puts the node straight at the end of its travel: base_height 10 and third
    // 4 give height 14. Only the first motion record of the node is used. Without instant, a node
    // that is not two-state gets just its new state here.
    for (WorldObjectMotion& m : items.object_motions) {
      if (m.node != n) continue;
      const ps2fpu::Result h = ps2fpu::add(m.base_height, m.third);
      if (!h) return errors::numeric_domain();
      m.travel_a = m.third;
      // The height list grows on demand, and the nodes filled in between get height 0.
      if (items.node_heights.size() <= n) items.node_heights.resize(n + 1, 0.0F);
      items.node_heights[n] = *h;
      break;
    }
  }
  items.object_words[n] = w;
  const bool animated = std::ranges::any_of(game.collision.world_anims.entries,
                                            [n](const WorldAnim& a) { return a.node == n; });
  // An animated node that lacks a height entry in either list skips the collision sync, though its
  // object word is already stored by then.
  if (animated && (n >= items.node_heights.size() || n >= world.node_heights.size())) {
    return std::nullopt;
  }
  setup::sync_node_collision(game, n);
  return std::nullopt;
}

}  // namespace

// Names are compared exactly and in list order, so the first of several equal names wins.
std::optional<std::size_t> find_node(const Game& game, std::string_view name) {
  const std::vector<std::string>& names = game.collision.nodes.names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

// words_a holds the set bits and words_b the cleared ones. clear_node_flag_at passes the same two
// words in swapped order, so a bit handled by either call ends up in just one of them.
void set_node_flag_at(Game& game, std::size_t node, std::uint32_t bits) {
  WorldNodeLists& nodes = game.collision.nodes;
  if (has_masks(nodes, node)) mark(nodes, nodes.words_a[node], nodes.words_b[node], bits);
}

void clear_node_flag_at(Game& game, std::size_t node, std::uint32_t bits) {
  WorldNodeLists& nodes = game.collision.nodes;
  if (has_masks(nodes, node)) mark(nodes, nodes.words_b[node], nodes.words_a[node], bits);
}

// An unknown name is ignored without an error.
void set_node_flag(Game& game, std::string_view name, std::uint32_t bits) {
  if (std::optional<std::size_t> n = find_node(game, name)) set_node_flag_at(game, *n, bits);
}

void set_node_fade(Game& game, bool on, std::size_t node, std::int32_t value) {
  WorldNodeLists& nodes = game.collision.nodes;
  // Passing false for on does nothing; it does not take an earlier fade away.
  if (!on || node >= nodes.pairs.size()) return;
  // The value is clamped before narrowing, so 300 is stored as 255 and -5 as 0 rather than
  // wrapping.
  const std::array<std::uint8_t, 2> entry{1, static_cast<std::uint8_t>(std::clamp(value, 0, 255))};
  if (nodes.pairs[node] == entry) return;
  nodes.pairs[node] = entry;
  ++nodes.changes;
}

// There are three results to tell apart: an error, no value when there was nothing to start, and a
// slot number that may be negative when alloc_effect gave none. Callers must test both the
// optional and the sign before using the slot as an index.
std::expected<std::optional<std::int32_t>, std::string> start_node_effect(Game& game,
                                                                          std::string_view name,
                                                                          std::size_t node) {
  const CollisionWorld& world = game.collision.world;
  if (node >= world.nodes->size()) return std::nullopt;
  // The matrix comes before the name check, so its failure is reported even for an empty name.
  const collision::Outcome<Mat4> m = collision::node_world_matrix(world, node);
  if (!m) return std::unexpected(std::string(m.error()));
  if (name.empty()) return std::nullopt;
  const std::optional<EffectHeader> tree = effects::find_tree(game.effects.tables, name);
  if (!tree) return std::nullopt;
  const std::int32_t s = effects::alloc_dynamic_header(game.effects, *tree);
  if (s < 0) return std::nullopt;
  const auto& headers = game.effects.tables.headers;
  const auto h = static_cast<std::size_t>(s);
  if (h >= headers.size() || !headers[h]) return std::nullopt;
  const EffectHeader header = *headers[h];
  const Vec3 at{(*m)[12], (*m)[13], (*m)[14]};
  const std::expected<std::int32_t, std::string> slot = effects::alloc_effect(
      game, 0.0F, effect_source::Header{.header = h}, static_cast<std::int16_t>(header.frames),
      static_cast<std::int16_t>(header.timing), at, kNodeEffectFlags);
  if (!slot) return std::unexpected(slot.error());
  if (*slot < 0) return std::optional<std::int32_t>(*slot);
  // The record keeps the header index, which place_node_effect reads back to find the effect's
  // length.
  game.effects.records.at(static_cast<std::size_t>(*slot)).set_i32(effect_field::kHeader, s);
  return std::optional<std::int32_t>(*slot);
}

StepError place_node_effect(Game& game, std::string_view name, std::size_t node) {
  const std::expected<std::optional<std::int32_t>, std::string> started =
      start_node_effect(game, name, node);
  if (!started) return started.error();
  if (!*started || **started < 0) return std::nullopt;
  const auto slot = static_cast<std::size_t>(**started);
  EffectState& fx = game.effects;
  // Slots of kind 2 keep the start time they already have.
  if (slot >= fx.nodes.size() || fx.nodes[slot].kind == 2) return std::nullopt;
  const std::int32_t h = fx.records.at(slot).i32_at(effect_field::kHeader);
  const auto& headers = fx.tables.headers;
  const bool present = h >= 0 && static_cast<std::size_t>(h) < headers.size() &&
                       headers[static_cast<std::size_t>(h)].has_value();
  const auto frames = static_cast<float>(
      present ? static_cast<std::int16_t>(headers[static_cast<std::size_t>(h)]->frames) : 0);
  // The start is set back by the effect's whole length, so a 30-frame effect starts about one
  // second before atime. A missing header counts as 0 frames and starts at atime itself.
  const ps2fpu::Result back = ps2fpu::mul(frames, kFrameTime);
  // A failed product is passed along unchanged, so the single check below covers both operations.
  const ps2fpu::Result start = back ? ps2fpu::add(game.globals.atime, -*back) : back;
  if (!start) return errors::numeric_domain();
  fx.nodes[slot].start_time = *start;
  return std::nullopt;
}

// Fires each matching trigger, not just the first, and succeeds when none matches.
StepError fire_special_trigger(Game& game, std::uint8_t id, bool instant) {
  std::vector<ItemInstance>& items = game.items.instances;
  const std::span<const ItemDef> defs = *game.items.defs;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ItemInstance& it = items[i];
    // Either of the two bits is enough to skip an item. The test applies to the head of a chain
    // only; linked members fire whatever their status.
    if ((it.u16_at(item_field::kStatus) & kSkipped) != 0) continue;
    if (stage::item_kind(it, defs) != item_kind::kTrigger || it.u8_at(kTriggerId) != id) continue;
    std::size_t at = i;
    for (std::size_t member = 1;; ++member) {
      // A chain cannot have more distinct members than there are items. Two items linked to each
      // other fire once each, and the third step reports the cycle.
      if (member > items.size()) return std::string("special trigger chain cycle");
      ItemInstance& m = items[at];
      m.set_u16(item_field::kStatus, m.u16_at(item_field::kStatus) | kFired);
      m.set_u8(item_field::kStateNow, kOn);
      m.set_u8(item_field::kStateTarget, kOn);
      const std::int32_t node = m.i32_at(kNodeLink);
      // Links are stored one higher than the index, so 5 opens node 4 and 0 means no node.
      if (node > 0) {
        if (StepError e = open_node(game, static_cast<std::size_t>(node - 1), instant)) return e;
      }
      const std::int32_t next = items[at].i32_at(kNextLink);
      // A link past the end of the item list ends the chain quietly, as 0 does.
      if (next <= 0 || static_cast<std::size_t>(next) > items.size()) break;
      at = static_cast<std::size_t>(next - 1);
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::tower
