// Item instance initialisation: one freshly allocated slot filled from its
// definition, the optional world item record that placed it, a rotation and
// a position, with the start values of its kind (gold and keys, containers,
// generators scaled for the player count and the level, statue forms,
// triggers wired into the world objects, hazard timers, exit-gate codes,
// rotators and sound emitters).
//
// The record is stored only at the end: on an error the slot keeps its
// zeroed record while side tables written before stay changed. Definitions
// are changed (generators in worlds 5 and 6, hazards, emitters) only through
// the table's copy-on-write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/core/game/items/items.hpp"

namespace zef::core::items {

// The bytes of the world item record that placed an item (none at run time).
using WorldItemRecord = std::optional<std::span<const std::uint8_t>>;

// Fills slot `slot` (already zeroed by alloc_instance).
StepError init_instance(ItemState& state, std::size_t slot, WorldItemRecord record,
                        std::uint32_t def_index, const Mat3& rotation, const Vec3& position);

// Recomputes the collision centre (bytes 80-88 and 96-104) from the
// position, the centre offset and the centre mode.
StepError update_collision_center(ItemInstance& item);

// The collision centre of `item` placed by the world matrix `m` (its
// translation and rotation in place of the item's own), and its write.
std::expected<Vec3, std::string> collision_center(const ItemInstance& item, const Mat4& m);
void set_collision_center(ItemInstance& item, const Vec3& c);

// The enemy type named `name` (any case): "BOSSGEN" stands for the boss
// generator's type (-1 when that is switched off); -1 for an unknown name.
std::int32_t enemy_type_for_name(const ItemState& state, std::string_view name);

// The low byte of enemy_logic_num[code], or an error outside the table.
std::expected<std::uint8_t, std::string> enemy_logic_byte(const ItemState& state,
                                                          std::int32_t code);

// The enemy type that stands for type code `code` (3, 4 and 5 are level
// placeholders; `form` is instance byte 242).
std::int32_t replace_enemy_type(const ItemSetupContext& context, std::int32_t code,
                                std::uint8_t form);

// The first sound whose name, capped at 15 bytes, is `name`.
const std::pair<std::string, std::int32_t>* find_level_sound(
    const std::vector<std::pair<std::string, std::int32_t>>& sounds, std::string_view name);

// Registers world object `object` as moved by a trigger of type code
// `type`: the new entry's index, -1 when an entry was updated, or
// "too many item wobjs (FatalErrorC)" past 149 entries.
std::expected<std::int32_t, std::string> register_world_object_motion(
    ItemState& state, std::size_t object, std::int32_t type, std::int16_t c, std::int16_t d,
    std::uint8_t count);

// Object words (ItemState::object_words): flags in bits 0-31, a type word
// in bits 32-47 and a further word in bits 48-63.
std::uint32_t object_flags(std::uint64_t word);
std::uint64_t with_object_flags(std::uint64_t word, std::uint32_t flags);
std::int16_t object_type_word(std::uint64_t word);
std::uint64_t with_object_type_word(std::uint64_t word, std::int16_t value);
std::uint64_t with_object_high_word(std::uint64_t word, std::int16_t value);

// The integer of a float: truncated toward zero, NaN 0, 2147483520.0 and
// above 2147483647.
std::int32_t float_to_int(float v);

}  // namespace zef::core::items
