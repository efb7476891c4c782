// The control tables read from the console executable: the virtual-button
// remap, the auto-repeat delays, the special-move records and the 7 x 7
// direction grid (angle and magnitude per cell).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/players/players.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

namespace pad {

// A symbol's bytes cut into little-endian words (a short tail is ignored).
std::expected<std::vector<std::uint32_t>, SetupError> read_symbol_words(const formats::ElfFile& exe,
                                                                        std::string_view name);

// A text error as its text; the numeric-domain error as "UnsupportedNumericDomain".
std::string error_display(const SetupError& error);

}  // namespace pad

namespace controls {

inline constexpr std::size_t kGridSide = 7;
inline constexpr std::size_t kGridCells = kGridSide * kGridSide;

struct DirectionTables {
  std::array<std::uint32_t, 16> direction_index{};
  std::array<float, kGridCells> angle_table{};
  std::array<float, kGridCells> magnitude_table{};
  bool operator==(const DirectionTables&) const = default;
};

// Word i of a byte slice, little-endian; the slice must hold it.
std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::size_t i);

// The angle and magnitude of every grid cell 7a + c (x = a - 3, y = 3 - c).
std::expected<DirectionTables, UnsupportedNumericDomain> build_direction_tables(
    std::span<const std::uint32_t> magval, const std::array<std::uint32_t, 16>& direction_index);

// Reads "magval" and "angidx" and builds the direction tables.
std::expected<DirectionTables, SetupError> load_analog_tables(const formats::ElfFile& exe);

}  // namespace controls

}  // namespace zef::core
