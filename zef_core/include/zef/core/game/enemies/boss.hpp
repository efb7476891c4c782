// The boss fight's end: the good wizard's sequence after the boss's death
// (`boss::update_good_wizard`, phases 1-11 in the Globals word
// `good_wizard`), the quest item's stages (`boss::update_quest_item`,
// `quest_item_state`), the loot the boss throws and its flight
// (`boss::drop_boss_loot`, `boss::move_loot`) and the player camera's trial
// on boss levels (`boss::trial_camera`). The good wizard's record is
// `PlayersState::good_wizard`; the flights and the quest timer are in
// `EnemyState::boss`; the quest item's effect is the legend finale's slot.
//
// Waits run in game seconds (`time`), the speech and the exit countdown in
// vertical blanks (`vb_elapsed`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace boss {

// Byte offsets of the party's progress words A and B (plus 180 x class).
inline constexpr std::size_t kProgressA = 3312;
inline constexpr std::size_t kProgressB = 3314;

// At most this many loot items are thrown in a level.
inline constexpr std::size_t kMaxLootFlights = 32;

// The progress word at `offset` ORed over the players in play.
std::uint16_t party_progress(const Game& game, std::size_t offset);

// Whether a coin (kind 1, subtype 1) lies on the ground.
bool coins_on_ground(const Game& game);

// Kills the boss critter outright: the damage's answer, -1 without a boss.
std::expected<std::int32_t, std::string> kill_boss(Game& game);

// Throws one item of kind 1 and `subtype` named `name` from `position`.
// Nothing once 32 were thrown or without such a definition.
StepError spawn_loot_item(Game& game, std::int32_t e, std::int32_t subtype, std::string_view name,
                          std::int32_t v, std::int32_t w, const Vec3& position,
                          const Vec3& velocity);

// The thrown items' flight: gravity, a bounce on the floor, damping.
StepError move_loot(Game& game);

// Forward to `update_good_wizard` and `update_quest_item`.
StepError update(Game& game);
StepError update_quest(Game& game);

}  // namespace boss

namespace goodwiz {

// One tick of the speech `message` (none: the boss kind has none); the
// speech ends `tail` seconds after its last line.
StepError show_speech(Game& game, std::optional<std::int32_t> message, float tail);

// Advances the good wizard's animation, then turns him to his player.
StepError animate(Game& game);

// Phase 5: the arrival speech, then the answer's start.
StepError speech_phase(Game& game, std::int32_t standing);

}  // namespace goodwiz

}  // namespace zef::core
