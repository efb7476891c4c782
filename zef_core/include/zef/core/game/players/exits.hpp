// Level exits: the exit under a player, waiting on it (play state 4), the
// destination every waiting player agrees on, and the exit itself: the
// player rises while spinning, then leaves (play state 5) and raises the
// level-exit request (`PlayersState::flow`). A destination code is
// (world << 8) | level. `common_exit_code` and `do_exit` are declared in
// services.hpp (the per-player update calls them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::core {

struct Game;

namespace players {

// The destination code of the current world and level: (world << 8) | (level AND 0xFF).
std::int32_t current_destination(const Game& game);

// The destination code of the exit item under the player; else -1 while
// `skip_wave` is set, 0 otherwise.
std::int32_t exit_code(const Game& game, std::size_t row);

// Called every tick for a player in play: standing still on an exit for 6
// vertical blanks makes it wait (state 4); stepping off ends the wait; a
// moved stick holds the count.
void wait_at_exit(Game& game, std::size_t row, float stick);

}  // namespace players

}  // namespace zef::core
