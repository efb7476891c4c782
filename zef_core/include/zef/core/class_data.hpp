// The class data block of a player class, and the fresh-party test of the
// tower's save check.
//
// save::parse_pdat turns a class's PDAT block (from its PDATA file) into the
// start state's ClassData, copying the floats bit for bit; the caller fills
// sfxx and damg from the class's own chunks. save::party_is_fresh tells
// whether the players in play start with no experience in any class.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/start_state.hpp"

namespace zef::core::save {

// The block must reach the last float read (0x164 bytes); longer is accepted.
inline constexpr std::size_t kPdatReadEnd = 0x164;

std::expected<ClassData, std::string> parse_pdat(std::span<const std::uint8_t> block);

// False for a non-zero flag word or when a record in play has any class
// experience above 0; records whose play state is 0 are skipped.
bool party_is_fresh(std::int32_t flag_word, std::span<const PlayerRecord> players);

}  // namespace zef::core::save
