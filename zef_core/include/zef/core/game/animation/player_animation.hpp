// The length of a player's animation clip.
#pragma once

#include <cstdint>
#include <expected>

#include "zef/core/errors.hpp"

namespace zef::core {

namespace player_animation {

// Seconds of a clip: rate x (frames x 1/30) x speed for frames of 1 or more,
// rate x speed otherwise, console-exact. Fails when rate or speed is not
// above 0 or a step fails.
std::expected<float, UnsupportedNumericDomain> clip_duration(std::int16_t frames, float rate,
                                                             float speed);

}  // namespace player_animation
}  // namespace zef::core
