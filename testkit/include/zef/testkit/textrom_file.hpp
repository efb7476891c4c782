// Writer of TEXTROM text resource files for tests. The chunks are laid out
// as areas in the order FONT, TEXT, TOFF, STRS, DEFS, SDEF, LIST, LOFF, LDEF,
// so that each area ends where the next one begins; FONT is written when a
// font was added, the list chunks when a list was added.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zef/testkit/chunk_file.hpp"

namespace zef::testkit {

class TextRomBuilder {
 public:
  TextRomBuilder& font(std::string name);
  // A definition whose lines follow the lines of the definitions before it.
  TextRomBuilder& def(std::string name, std::vector<std::string> lines,
                      std::uint32_t font_index = 0, std::array<std::uint8_t, 8> extra = {});
  TextRomBuilder& list(std::string name, std::vector<std::uint32_t> members);

  std::vector<std::uint8_t> build() const;
  // Offset of a chunk's area in the built file.
  std::uint32_t offset_of(std::string_view tag) const;
  // The chunk builder behind build(), for adding or changing entries.
  ChunkFileBuilder chunks() const;

 private:
  struct Def {
    std::string name;
    std::vector<std::string> lines;
    std::uint32_t font_index;
    std::array<std::uint8_t, 8> extra;
  };
  struct List {
    std::string name;
    std::vector<std::uint32_t> members;
  };
  std::vector<std::string> fonts_;
  std::vector<Def> defs_;
  std::vector<List> lists_;
};

}  // namespace zef::testkit
