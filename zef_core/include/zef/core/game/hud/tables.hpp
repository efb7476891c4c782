// The HUD tables of the console executable: layout constants, colours,
// icon, font and border names, the help and announcer tables, the panel
// pieces and the shop screen's positions, each read by symbol name
// (hud::read_hud_tables in hud.hpp). Texts are taken byte for byte as
// Latin-1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zef/core/game/hud/hud.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core::hud {

// Longest text the executable's name fields hold.
inline constexpr std::uint32_t kCTextBytes = 32;

// The text at `address`: its 32 bytes up to the first zero (all 32 when
// there is none), each byte one Latin-1 character.
formats::ParseResult<std::string> read_c_text(const formats::ElfFile& exe, std::uint32_t address);

// The number of HUD table symbols, read in the order of HudTables' fields.
inline constexpr std::size_t kHudTableSymbols = 40;

}  // namespace zef::core::hud
