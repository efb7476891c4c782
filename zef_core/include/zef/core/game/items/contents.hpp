// Container contents: what a chest, barrel or other breakable holds, made
// when it is opened with a key or broken. Random definitions resolve through
// the random-item counter; gold goes into the container itself, keys of two
// or more become a key ring, and a pickup kept inside stays linked to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace pickups {

// Creates the content of container `container`; `opened_by_player` with the
// opening player's number `player`.
StepError spawn_chest_contents(Game& game, std::size_t container, bool opened_by_player,
                               std::int32_t player);

}  // namespace pickups

}  // namespace zef::core
