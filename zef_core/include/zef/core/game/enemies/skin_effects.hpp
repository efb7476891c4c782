// The enemies' and critters' skin effects: each tick's update of the effect
// block in their records into the draw entries the scene builder reads.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core {
struct Game;
}

namespace zef::core::skin {

// Enemy `enemy`'s block at byte 504 by this tick's vertical blanks; the
// produced entry is kept when the enemy has a draw entry. Answers whether
// an entry was produced.
std::expected<bool, std::string> update_enemy_effect(Game& game, std::size_t enemy);

// Critter `slot`'s block at byte 236, then its node-block flash counters, its
// flash, blink and fade words, into its skin entry. On an error the entry is
// left out until the next update.
StepError update_critter_skin(Game& game, std::size_t slot);

}  // namespace zef::core::skin
