// Damage to item instances and the looks of damaged items: one hit on an
// item (armour, rounding, level scaling, then the response of its kind),
// the named item effects the HUD shows, and the staged models of breakable
// items with their hit and break effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "zef/core/game/effects/effects.hpp"

namespace zef::core::effects {

// Damage flags of a hit.
namespace damage_flag {
inline constexpr std::uint32_t kTypeMask = 0xF;
inline constexpr std::uint32_t kMagic = 0x200;
inline constexpr std::uint32_t kStrong = 0x400;
inline constexpr std::uint32_t kTouch = 0x800;  // a touch that deals no damage
}  // namespace damage_flag

// Answers of `damage_item` beside the hit points left.
namespace item_hit {
inline constexpr std::int32_t kUnhurt = -1;  // unbreakable, or a light touch
inline constexpr std::int32_t kHeavy = -2;   // a heavy touch, or a barrel that went off
inline constexpr std::int32_t kMarked = 1;   // a trigger chain was marked
}  // namespace item_hit

// value + 0.5 (value >= 0) or value - 0.5, truncated toward zero with
// saturation; a non-finite value is a numeric-domain error.
std::expected<std::int32_t, std::string> round_damage(float value);

// One hit of `amount` on item `item` by `attacker` (a player row 0-3, or
// negative for none): the hit points left (0 broken) or an `item_hit` code.
std::expected<std::int32_t, std::string> damage_item(Game& game, float amount, std::size_t item,
                                                     std::uint32_t flags, std::int32_t attacker);

// Player `player`'s hit on item `item`: a shattered potion's blast, and the
// experience and kill counters of a generator.
StepError reward_item_hit(Game& game, std::size_t player, std::size_t item, bool destroyed);

// Player `player`'s hit of kind `hit_kind` (1 or 6 pay) on enemy `enemy`:
// the kill streak and its help, and the experience.
StepError reward_enemy_hit(Game& game, std::size_t player, std::size_t enemy, std::int32_t hit_kind,
                           std::int32_t killed, bool by_attack);

// Appends {name, the item's transform} to the named item effects.
void queue_named_effect(Game& game, std::size_t item, std::string name);

// Switches a breakable item's model to the one of its damage stage.
StepError update_item_damage_look(Game& game, std::size_t item);

// Starts item `item`'s hit or break effect of effect class `effect_class`.
StepError start_item_effect(Game& game, std::size_t item, std::int32_t effect_class, bool broken);

// Whether the level has an object called `name` (first 15 characters); an
// error before the level's object names are known.
std::expected<bool, std::string> object_name_loaded(const Game& game, std::string_view name);

}  // namespace zef::core::effects
