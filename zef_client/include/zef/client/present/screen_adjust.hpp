// Screen adjust: the Screen page's picture offsets into the display pass.
#pragma once

#include <array>
#include <cstdint>

#include "zef/engine/world.hpp"

namespace zef::play {

// Quarter pixels of 640 and pairs of lines of 448 as fractions of the frame.
std::array<float, 2> screen_offsets(std::int32_t horizontal, std::int32_t vertical);

// The system (after the menu icon); writes only offsets that differ.
void apply_screen_adjust(engine::World& world);

}  // namespace zef::play
