// The pickups' small services on player records: timed power-ups, keys and
// gold, the rune and level bit words, the crystal and garg item counters,
// the removal timer of an instance and the help hint of a power-up pickup.
// (`pickups::add_health` is declared in players/heal.hpp and
// `pickups::player_level_bits` in items.hpp.) A row above 3 is a program
// fault in all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;
struct ClassData;

namespace pickups {

// Gives power-up `subtype` with `flags`: an equal one is extended (half the
// duration) or made permanent, else a free or the least-time slot is taken.
StepError give_power_up(Game& game, float level, float duration, std::size_t row,
                        std::int32_t subtype, std::int32_t flags, const ClassData& class_data);

// Whether the rune bits of player `row` (all players when negative) hold bit
// `a` (a < 14) or every bit of the mask `a`.
bool players_have_flag(const Game& game, std::int32_t row, std::uint32_t a);

void clear_level_bit(Game& game, std::size_t row, std::uint32_t bit);

// Takes a key; without one, whether locks open without keys.
bool use_key(Game& game, std::size_t row);
void add_gold(Game& game, std::size_t row, std::int32_t amount);

// Removes the instance once its timer `value` runs out.
void schedule_removal(Game& game, std::size_t instance, std::int32_t value);

// The help message of a power-up pickup of `subtype` with `flags`.
std::optional<std::int32_t> wants_help_hint(std::int32_t subtype, std::uint32_t flags);

// The two-second hold of a tower trigger: the first call arms it and
// answers false; a call at least two seconds later answers true and disarms it.
bool tower_hold_timer(Game& game, std::size_t player);

// Starts the gem effect of `value` (256 garg item, 1024 rune, else a crystal
// number) at `position`; a level without the effect's header shows nothing.
StepError start_gem_effect(Game& game, const Vec3& position, std::int32_t value);

// Counts crystal (list 0) or garg item (list 1) `n` for the players in play.
StepError count_crystal_or_garg_item(Game& game, std::int32_t list, std::int32_t n);

}  // namespace pickups

}  // namespace zef::core
