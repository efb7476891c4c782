// The glow effect of effect header 95, or 96 for variant 2.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace zef::core {

struct Game;

namespace effects {

// Starts the header's effect for 10 seconds, held until `atime` + 0.5:
// its slot, or -1 when the level lacks the header.
std::expected<std::int32_t, std::string> start_header_effect(Game& game, std::uint16_t variant);

}  // namespace effects

}  // namespace zef::core
