// Builder of FNT font files: two words around the glyph height, then 16-byte
// glyph entries (code, width, x, y) ended by an entry with code 0.
#pragma once

#include <cstdint>
#include <vector>

namespace zef::testkit {

class FntFileBuilder {
 public:
  explicit FntFileBuilder(std::uint32_t glyph_height) : glyph_height_(glyph_height) {}

  FntFileBuilder& glyph(std::uint32_t code, std::uint32_t width, std::uint32_t x, std::uint32_t y);
  // Leaves out the terminating entry.
  FntFileBuilder& unterminated();

  std::vector<std::uint8_t> build() const;

 private:
  struct Glyph {
    std::uint32_t code, width, x, y;
  };
  std::uint32_t glyph_height_;
  std::vector<Glyph> glyphs_;
  bool terminated_ = true;
};

}  // namespace zef::testkit
