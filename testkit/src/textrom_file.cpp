/*
 * Collects fonts, text definitions and lists, then lays them out as chunks that refer to one
 * another by byte offset or running index. The whole layout happens in chunks(), which build() and
 * offset_of() run afresh on the current content. Chunks for fonts and lists appear only if there
 * are some, which shifts the position of those after them.
 */
#include "zef/testkit/textrom_file.hpp"

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

TextRomBuilder& TextRomBuilder::font(std::string name) {
  fonts_.push_back(std::move(name));
  return *this;
}

TextRomBuilder& TextRomBuilder::def(std::string name, std::vector<std::string> lines,
                                    std::uint32_t font_index, std::array<std::uint8_t, 8> extra) {
  defs_.push_back(Def{std::move(name), std::move(lines), font_index, extra});
  return *this;
}

TextRomBuilder& TextRomBuilder::list(std::string name, std::vector<std::uint32_t> members) {
  lists_.push_back(List{std::move(name), std::move(members)});
  return *this;
}

ChunkFileBuilder TextRomBuilder::chunks() const {
  ByteWriter font, text, toff, strs, names, sdef, list, loff, ldef;
  for (const std::string& f : fonts_) {
    ZEF_ASSERT(f.size() < 20, "font names fit a 20-byte record with their terminator");
    font.fixed(f, 20);
  }
  // Running index into TOFF across all definitions: with two lines and then three, the STRS
  // entries start at 0 and 2.
  std::uint32_t line = 0;
  for (const Def& d : defs_) {
    strs.u32(static_cast<std::uint32_t>(d.lines.size())).u32(line).u32(d.font_index).bytes(d.extra);
    for (const std::string& l : d.lines) {
      // The offset is taken before the text is appended. "AB" then "C" gives 0 and 3, as the
      // terminating zero counts.
      toff.u32(static_cast<std::uint32_t>(text.size()));
      text.text(l).u8(0);
      ++line;
    }
    sdef.u32(static_cast<std::uint32_t>(names.size()));
    names.text(d.name).u8(0);
  }
  std::uint32_t member = 0;
  for (const List& l : lists_) {
    list.u32(static_cast<std::uint32_t>(l.members.size())).u32(member);
    for (std::uint32_t m : l.members) loff.u32(m);
    member += static_cast<std::uint32_t>(l.members.size());
    // List names share one buffer with the definition names, so their offsets continue after
    // those, and DEFS can be taken only once both loops are done.
    ldef.u32(static_cast<std::uint32_t>(names.size()));
    names.text(l.name).u8(0);
  }
  ChunkFileBuilder b;
  if (!fonts_.empty()) b.chunk("FONT", font.take(), static_cast<std::uint32_t>(fonts_.size()));
  b.chunk("TEXT", text.take(), 0)
      .chunk("TOFF", toff.take(), 0)
      .chunk("STRS", strs.take(), static_cast<std::uint32_t>(defs_.size()))
      .chunk("DEFS", names.take(), 0)
      .chunk("SDEF", sdef.take(), 0);
  if (!lists_.empty()) {
    b.chunk("LIST", list.take(), static_cast<std::uint32_t>(lists_.size()))
        .chunk("LOFF", loff.take(), 0)
        .chunk("LDEF", ldef.take(), 0);
  }
  return b;
}

std::vector<std::uint8_t> TextRomBuilder::build() const {
  return chunks().build();
}

// Finds a chunk's position by walking the same order, with the same omissions, as chunks(); a
// change there must be repeated here. Without fonts TEXT is at index 0, with them at 1. The tag of
// an omitted chunk ends in the fault, like an unknown one.
std::uint32_t TextRomBuilder::offset_of(std::string_view tag) const {
  static constexpr std::string_view kOrder[] = {"FONT", "TEXT", "TOFF", "STRS", "DEFS",
                                                "SDEF", "LIST", "LOFF", "LDEF"};
  std::size_t index = 0;
  for (std::string_view t : kOrder) {
    if (t == "FONT" && fonts_.empty()) continue;
    if ((t == "LIST" || t == "LOFF" || t == "LDEF") && lists_.empty()) continue;
    if (t == tag) return chunks().data_offset(index);
    ++index;
  }
  fault("TextRomBuilder::offset_of: no such chunk");
}

}  // namespace zef::testkit
