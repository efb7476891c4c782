// Item animation, reset and removal: the animation entry an item gets when
// it is made (the sequence list of its object name and a channel), the
// per-frame play request, the reset at creation, and `remove_item`, the one
// way an item instance is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/items/items.hpp"

namespace zef::core::item_runtime {

// Plays sequence `sequence` of item `index` with play mode `mode`: the
// channel's event bits (bit 0 the sequence became current, bit 1 ended), 0
// when the item has no entry or a sequence is out of range.
std::expected<std::uint32_t, std::string> play_item_anim(Game& game, std::size_t index,
                                                         std::uint32_t sequence, std::int32_t mode);

// Sets the item's display flag (the i16 at 184) and, when the item has an
// animation entry, its channel's copy that play_item_anim writes back there.
void set_item_display(Game& game, std::size_t index, std::int16_t value);

// Builds the item's animation entry from its object name.
StepError init_item_anim(Game& game, std::size_t index);

// Frees item `index`; with `with_child` a chest's or pickup's linked item first.
void remove_item(Game& game, std::size_t index, bool with_child);

}  // namespace zef::core::item_runtime
