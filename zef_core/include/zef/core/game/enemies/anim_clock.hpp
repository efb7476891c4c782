// The enemy's side of its animation clock: finds the slot's animation entry,
// checks the clip numbers, asks the clock to play a clip, and writes the
// clock and the started clip back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace zef::core {
struct Game;
}

namespace zef::core::enemy_ai {

// Plays clip `clip` on slot `slot`'s clock with switch mode `mode` (2: switch
// unless the same clip still runs, 1: when the running clip has ended, 0:
// when it has ended and differs) and advances the clock one tick. Answers
// whether a clip started. Fails with "enemy animation clock not initialised",
// "current clip", "requested clip" or the numeric-domain text, and then
// changes nothing.
std::expected<bool, std::string> play_enemy_clip(Game& game, std::size_t slot, std::uint16_t clip,
                                                 std::int32_t mode);

}  // namespace zef::core::enemy_ai
