/*
 * Builds a font file: a 12-byte header with the glyph height as its middle word, 16 bytes per
 * glyph in the order added, and an all-zero closing glyph unless unterminated() was called.
 */
#include "zef/testkit/fnt_file.hpp"

#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

FntFileBuilder& FntFileBuilder::glyph(std::uint32_t code, std::uint32_t width, std::uint32_t x,
                                      std::uint32_t y) {
  glyphs_.push_back(Glyph{code, width, x, y});
  return *this;
}

FntFileBuilder& FntFileBuilder::unterminated() {
  terminated_ = false;
  return *this;
}

std::vector<std::uint8_t> FntFileBuilder::build() const {
  ByteWriter w;
  w.u32(0).u32(glyph_height_).u32(0);
  for (const Glyph& g : glyphs_) w.u32(g.code).u32(g.width).u32(g.x).u32(g.y);
  if (terminated_) w.zeros(16);
  return w.take();
}

}  // namespace zef::testkit
