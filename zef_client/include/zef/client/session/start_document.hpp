// The built-in start-state document: the program's own new-game start state,
// used when the configuration names no "game_start" file. Four empty player
// slots, the reset class's data in every class slot, the globals of a level
// in play (1/30 seconds per tick, mode 0x4010, no boss), a resting camera
// and no enemy model loaded. The level start rewrites players, classes and
// progress before every level.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace zef::play {

// The document, with the class records made from the reset class's PDAT
// block; the block's own error when it is too short.
std::expected<nlohmann::json, std::string> builtin_start_document(
    std::span<const std::uint8_t> reset_class_pdat);

}  // namespace zef::play
