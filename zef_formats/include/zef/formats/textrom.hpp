// TEXTROM text resources: named text definitions (runs of lines), named
// lists of definitions and the names of the fonts the texts use.
//
// The file is a chunk file whose chunks mark areas rather than record tables:
// the text area (TEXT) runs to the line table (TOFF), which runs to the
// definition records (STRS); names live in DEFS and end before SDEF. Every
// string scan is bounded by its area and by the input.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

struct TextDef {
  std::string name;
  std::vector<std::string> lines;
  std::uint32_t first_line = 0;               // index of the first line in the line table
  std::uint32_t font_index = 0;               // position in TextRom::fonts
  std::array<std::uint8_t, 8> extra_bytes{};  // as read; the game takes a float from the first four
  bool operator==(const TextDef&) const = default;
};

struct TextList {
  std::string name;
  std::vector<std::uint32_t> members;  // definition indexes
  bool operator==(const TextList&) const = default;
};

struct TextRom {
  std::vector<std::string> fonts;  // at most 16
  std::vector<TextDef> definitions;
  std::vector<TextList> lists;
  bool operator==(const TextRom&) const = default;
};

namespace textrom {

inline constexpr std::uint64_t kSizeLimit = 0x100000;
inline constexpr std::uint32_t kChunkLimit = 16;
inline constexpr std::uint32_t kDefinitionLimit = 4096;
inline constexpr std::uint32_t kLineLimit = 256;
inline constexpr std::uint32_t kListLimit = 64;
inline constexpr std::uint32_t kFontLimit = 16;

// Decodes a TEXTROM file; errors carry the label "TEXTROM".
ParseResult<TextRom> parse(Bytes bytes);

// The first definition with this name, or nullptr.
const TextDef* find_def(const TextRom& rom, std::string_view name);

// The members of the first list with this name; empty when there is none.
std::span<const std::uint32_t> find_list(const TextRom& rom, std::string_view name);

}  // namespace textrom
}  // namespace zef::formats
