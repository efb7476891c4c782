/*
 * Keeps two views of an item's animation in step: the optional entry in ItemState::anims, which
 * owns the playing channel, and the fields of the item record that mirror it. init_item_anim
 * builds the entry from the tree data and starts the first sequence, play_item_anim asks the
 * channel for another one, and reset_item_state runs both in that order. An empty entry means the
 * item does not animate, which playing treats as success with no events. The anims list may be
 * shorter than the instance list, so lookups check its size first.
 */
#include "zef/core/game/items/item_anim.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core::item_runtime {

namespace {

// The item record's animation block (anim_record layout) starts here; the
// channel lies in bytes 146-187.
constexpr std::size_t kAnimBlock = 132;
// Bit 0 is clear, so the mask in init_item_anim turns this into a loop value of 0, the same as for
// an entry without a skeleton.
constexpr std::uint8_t kNoLoopInfo = 2;
constexpr std::int32_t kCreationPlayMode = 2;

// Growing the list can move its entries, so a reference to another entry must not be held across
// this call.
std::optional<ItemAnimEntry>& entry_of(ItemState& items, std::size_t index) {
  if (items.anims.size() <= index) items.anims.resize(index + 1);
  return items.anims[index];
}

// The name an item animates by.
std::string anim_name(const Game& game, std::size_t index) {
  const ItemState& items = game.items;
  if (index < items.object_names.size() && items.object_names[index]) {
    return *items.object_names[index];
  }
  // The generator's own name counts only if the tree has words for it; otherwise init_item_anim
  // would find none and give up, even where the definition's name has some.
  if (items::def_kind(items::instance_def(items, index)) == item_kind::kGenerator) {
    std::string generator = effects::item_object_name(game, index);
    if (game.tree_words.contains(generator)) return generator;
  }
  return items::def_name(items::instance_def(items, index));
}

}  // namespace

std::expected<std::uint32_t, std::string> play_item_anim(Game& game, std::size_t index,
                                                         std::uint32_t sequence,
                                                         std::int32_t mode) {
  ItemState& items = game.items;
  if (index >= items.anims.size() || !items.anims[index]) return 0U;
  ItemAnimEntry& e = *items.anims[index];
  const std::vector<SequenceWord>& words = *e.sequences;
  const std::size_t count = words.size();
  // Both numbers index words below. An empty sequence list also ends here, since no number is
  // below a count of 0.
  if (e.current >= count || sequence >= count) return 0U;
  const AnimPlay request{.mode = mode,
                         .lead_in = 0.0F,
                         .base_frame_time = 1.0F,
                         .clock = game.globals.atime,
                         .speed = game.globals.anim_time_scale,
                         .sequence = static_cast<std::int16_t>(sequence)};
  std::optional<AnimPlayResult> r =
      setup::play_anim(e.channel, words[e.current], words[sequence], request);
  if (!r) return std::unexpected("numeric domain: " + UnsupportedNumericDomain{}.debug());
  e.channel = r->channel;
  // The current sequence changes only when the channel reports a start; until then the record goes
  // on describing the old one.
  if ((r->events & anim_event::kStarted) != 0) e.current = static_cast<std::uint16_t>(sequence);
  if (e.loop != 0 && (r->events & anim_event::kEnded) != 0) e.finish = 2;
  ItemInstance& it = items.instances[index];
  // Mirrored after e.current is settled, so the sequence number and frame count belong together.
  it.set_i16(item_field::kDisplay, e.channel.looping);
  it.set_i16(item_field::kSequenceCount, static_cast<std::int16_t>(count));
  it.set_i16(item_field::kSequence, static_cast<std::int16_t>(e.current));
  it.set_i16(item_field::kFrameCount, words[e.current].frame_count);
  return r->events;
}

void set_item_display(Game& game, std::size_t index, std::int16_t value) {
  ItemState& items = game.items;
  items.instances.at(index).set_i16(item_field::kDisplay, value);
  // The channel needs the value too, because play_item_anim copies channel.looping back over the
  // record's display field.
  if (index < items.anims.size() && items.anims[index]) items.anims[index]->channel.looping = value;
}

StepError init_item_anim(Game& game, std::size_t index) {
  ItemState& items = game.items;
  // Checked before entry_of can grow anims: play_item_anim tests an index against anims alone and
  // then uses it on instances.
  ZEF_ASSERT(index < items.instances.size(), "item slot " + std::to_string(index));
  std::optional<ItemAnimEntry>& slot = entry_of(items, index);
  // Cleared before the early returns, so an item that does not animate cannot keep the entry of
  // the slot's previous user.
  slot.reset();
  if (index >= items.animate_flags.size() || items.animate_flags[index] == 0) return std::nullopt;

  const std::string name = anim_name(game, index);
  // The tree's entry: its node count, skeletal flag and NULL1 node.
  const auto entry = game.tree_entries.find(name);
  const bool known = entry != game.tree_entries.end();
  const std::int32_t value = known ? entry->second.node_count : 0;
  const std::uint8_t loop = known ? (entry->second.has_skeletal ? 1 : 0) : kNoLoopInfo;
  const std::int32_t selector = known ? entry->second.null1_node : 0;
  const auto words = game.tree_words.find(name);
  if (words == game.tree_words.end()) return std::nullopt;

  ItemAnimEntry e;
  e.sequences = SharedConst<std::vector<SequenceWord>>(words->second);
  e.loop = loop & 1U;
  ItemInstance& it = items.instances[index];
  // The fallback selector of 0 would pass the >= 0 test, so a name without a tree entry has to be
  // ruled out by known.
  if (known && selector >= 0 &&
      items::def_kind(items::instance_def(items, index)) == item_kind::kContainer) {
    it.set_i32(248, 1);
  }
  if (!e.sequences->empty()) {
    std::expected<AnimChannel, std::string> ch = setup::start_first_sequence(
        e.sequences->front(), game.globals.atime, game.globals.anim_time_scale);
    if (!ch) {
      // The entry is stored even on failure, with its words but without a started channel.
      slot = std::move(e);
      return std::move(ch.error());
    }
    e.channel = *ch;
    it.set_f32(item_field::kOne, 1.0F);
    it.set_i32(item_field::kNameValue, value);
    it.set_i16(item_field::kDisplay, e.channel.looping);
  }
  slot = std::move(e);
  return std::nullopt;
}

StepError reset_item_state(Game& game, std::size_t index) {
  ItemState& items = game.items;
  items.blink_set.erase(index);
  if (StepError e = init_item_anim(game, index)) return e;
  // Indexing is in range here because init_item_anim has grown the list to cover this slot.
  if (!items.anims[index]) return std::nullopt;
  ItemInstance& it = items.instances[index];
  it.set_u8(item_field::kStateNow, 0);
  // A successful play replaces this with the channel's looping value; the 1 stays if
  // play_item_anim returns early.
  it.set_i16(item_field::kDisplay, 1);
  const std::uint16_t status = it.u16_at(item_field::kStatus);
  // Without the armed bit the target already in the record is kept. The target then serves as the
  // sequence number to play.
  if ((status & item_status::kArmed) != 0) {
    it.set_u8(item_field::kStateTarget, (status & item_status::kTargetOff) != 0 ? 0 : 1);
  }
  std::expected<std::uint32_t, std::string> played =
      play_item_anim(game, index, it.u8_at(item_field::kStateTarget), kCreationPlayMode);
  if (!played) return std::move(played.error());
  return std::nullopt;
}

void remove_item(Game& game, std::size_t index, bool with_child) {
  ItemState& items = game.items;
  ZEF_ASSERT(index < items.instances.size(), "item slot " + std::to_string(index));
  if (with_child) {
    const std::int32_t kind = items::def_kind(items::instance_def(items, index));
    const std::int32_t child = items.instances[index].i32_at(item_field::kChildLink);
    const bool carries = kind == item_kind::kPickup || kind == item_kind::kContainer;
    // The link is one-based: 5 means slot 4, and 0 or less means no child.
    if (carries && child > 0 && static_cast<std::size_t>(child) <= items.instances.size()) {
      // Passing false limits the removal to one level, so links that form a ring cannot recurse
      // forever.
      remove_item(game, static_cast<std::size_t>(child - 1), false);
    }
  }
  ItemInstance& it = items.instances[index];
  it.set_u16(item_field::kStatus, item_field::kFree);
  if (index < items.parents.size()) items.parents[index].present = false;
  if (index < items.anim_nodes.size()) items.anim_nodes[index].reset();
  if (index < items.anchors.size()) items.anchors[index].set = 0;
  if (index < items.instance_lists.size()) items.instance_lists[index] = {};
  items.fade_map.erase(index);
  // The hint only moves down: with a hint of 7, removing slot 3 makes it 3, and removing slot 9
  // leaves it.
  items.free_hint = std::min(items.free_hint, index);
  if (index < items.anims.size() && items.anims[index]) {
    // Copied out first because the reset destroys the entry, while the record still has to receive
    // the channel's last state.
    const AnimChannel channel = items.anims[index]->channel;
    items.anims[index].reset();
    setup::write_anim_state(it, kAnimBlock, channel, it.i16_at(item_field::kSequenceCount),
                            it.u32_at(item_field::kNameValue));
  }
}

}  // namespace zef::core::item_runtime
