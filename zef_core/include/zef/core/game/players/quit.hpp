// Leaving play: quitting the level, the end of dying, removal from the game,
// dropping a player who is no longer joined, the keys left behind and the
// health refill between levels.
//
// Each routine sets the play state, clears the per-level words, dismisses
// the player's pick-up notices and drops or clears its keys; removal and
// dropping also release the player's controller port. `quit_level` is
// declared in players.hpp, `finish_dying` and `remove_player` in
// services.hpp (the per-player update calls them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace players {

// Leaves the player's keys in the level as a "KEY" (one key) or "KEYRING"
// item carrying the count; without a boss and with such a definition only,
// else the keys are simply cleared. A creation error is returned before
// the count is cleared.
StepError drop_keys(Game& game, std::size_t row);

// A dying player comes back into play; health becomes the special
// character's min(9999, 500 + 100 (level - 1)) or the character's base health.
void reset_health(PlayerRecord& record);

// Clears the timed power-up slots, the word after them and the player flags.
void clear_powers(PlayerRecord& record);

}  // namespace players

}  // namespace zef::core
