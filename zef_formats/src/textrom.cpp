/*
 * Parses a text ROM, a chunked file of text definitions, named lists of them and font names. parse
 * finds chunks by tag through Directory, then follows offset tables to zero-terminated strings.
 * Several areas get their end from the start of a neighbouring chunk, so the order of chunks in
 * the file matters: text ends at TOFF, names end at SDEF, and font names end at TEXT. Definitions
 * are read before lists, because list members are checked against them. find_def and find_list
 * search the result by name.
 */
#include "zef/formats/textrom.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "zef/base/text.hpp"

namespace zef::formats::textrom {
namespace {

constexpr std::uint64_t kDefinitionSize = 20;
constexpr std::uint64_t kListSize = 8;
constexpr std::uint64_t kFontSize = 20;
constexpr std::uint64_t kDefLineCount = 0;
constexpr std::uint64_t kDefFirstLine = 4;
constexpr std::uint64_t kDefFont = 8;
constexpr std::uint64_t kDefExtra = 12;

struct Chunk {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
};

// The tag as its four bytes are stored (reversed), read as one little-endian word.
constexpr std::uint32_t stored_tag(const char (&tag)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[3])) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[2])) << 8) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[0])) << 24);
}

// Looks chunks up by linear search. It reads entries without a check of its own, so the caller
// must first prove that the whole directory lies in the input, as parse does.
class Directory {
 public:
  Directory(const ByteReader& r, std::uint64_t offset, std::uint32_t count)
      : r_(r), offset_(offset), count_(count) {}

  // The first entry with the tag.
  std::optional<Chunk> find(const char (&tag)[5]) const {
    const std::uint32_t word = stored_tag(tag);
    for (std::uint64_t i = 0; i < count_; ++i) {
      const std::uint64_t at = offset_ + kChunkEntrySize * i;
      if (r_.u32_at(at) == word) return Chunk{r_.u32_at(at + 4), r_.u32_at(at + 8)};
    }
    return std::nullopt;
  }

  // Turns a missing tag into an error at the directory's offset; optional chunks go through find
  // instead.
  ParseResult<Chunk> require(const char (&tag)[5]) const {
    if (auto c = find(tag)) return *c;
    return std::unexpected(r_.error_at(offset_, fmt::format("no {} chunk", tag)));
  }

 private:
  // Held by reference, so the reader must outlive the directory.
  const ByteReader& r_;
  std::uint64_t offset_;
  std::uint32_t count_;
};

// The zero-terminated string at `start`, which must lie before `bound`; the
// scan never passes `bound` or the input's end.
ParseResult<std::string> string_at(const ByteReader& r, std::uint64_t start, std::uint64_t bound) {
  if (start >= bound) return std::unexpected(r.error_at(start, "string outside its chunk"));
  const std::uint64_t limit = std::min(bound, r.size());
  // The bound can lie past the input's end, and then start may too; this test keeps the scan
  // length from wrapping below zero. A zero right at start gives an empty string.
  if (start < limit) {
    const std::uint8_t* first = r.data().data() + start;
    const void* zero = std::memchr(first, 0, limit - start);
    if (zero != nullptr) {
      return utf8_lossy(Bytes(first, static_cast<const std::uint8_t*>(zero)));
    }
  }
  return std::unexpected(r.error_at(start, "unterminated string"));
}

}  // namespace

ParseResult<TextRom> parse(Bytes bytes) {
  const ByteReader r(bytes, "TEXTROM");
  if (r.size() < kChunkHeaderSize) return std::unexpected(r.error_at(0, "range exceeds input"));
  if (r.size() > kSizeLimit) return std::unexpected(r.error_at(0, "text ROM size policy exceeded"));
  const std::uint64_t directory_offset = r.u32_at(0);
  const std::uint32_t chunk_count = r.u32_at(4);
  if (chunk_count > kChunkLimit)
    return std::unexpected(r.error_at(4, "chunk count policy exceeded"));
  if (!r.range(directory_offset, kChunkEntrySize * chunk_count)) {
    return std::unexpected(r.error_at(directory_offset, "range exceeds input"));
  }
  const Directory dir(r, directory_offset, chunk_count);

  auto text = dir.require("TEXT");
  if (!text) return std::unexpected(text.error());
  auto toff = dir.require("TOFF");
  if (!toff) return std::unexpected(toff.error());
  auto strs = dir.require("STRS");
  if (!strs) return std::unexpected(strs.error());
  auto defs = dir.require("DEFS");
  if (!defs) return std::unexpected(defs.error());
  auto sdef = dir.require("SDEF");
  if (!sdef) return std::unexpected(sdef.error());
  const std::optional<Chunk> font = dir.find("FONT");

  // The count of STRS also sizes SDEF, which holds one name offset per definition.
  if (strs->count > kDefinitionLimit) {
    return std::unexpected(r.error_at(strs->offset, "entry count policy exceeded"));
  }
  // The text area is placed even when empty, so that its start (the bound of
  // the font names) lies inside the input.
  const std::uint64_t text_size = toff->offset >= text->offset ? toff->offset - text->offset : 0;
  // These checks let the loop below read definition records and name offsets without testing each
  // one. They also keep TOFF's start inside the input.
  for (auto placed :
       {r.range(text->offset, text_size), r.range(strs->offset, kDefinitionSize * strs->count),
        r.range(sdef->offset, 4 * std::uint64_t{strs->count})}) {
    if (!placed) return std::unexpected(placed.error());
  }
  // TOFF's size comes from the gap to STRS, not from its directory count. TOFF at 0x400 and STRS
  // at 0x500 give 64 entries; a STRS before TOFF gives none, so any line is then rejected.
  const std::uint64_t toff_entries =
      strs->offset >= toff->offset ? (strs->offset - toff->offset) / 4 : 0;

  TextRom rom;
  rom.definitions.reserve(strs->count);
  for (std::uint64_t i = 0; i < strs->count; ++i) {
    const std::uint64_t record = strs->offset + kDefinitionSize * i;
    TextDef def;
    const std::uint32_t line_count = r.u32_at(record + kDefLineCount);
    def.first_line = r.u32_at(record + kDefFirstLine);
    def.font_index = r.u32_at(record + kDefFont);
    for (std::size_t b = 0; b < def.extra_bytes.size(); ++b) {
      def.extra_bytes[b] = r.u8_at(record + kDefExtra + b);
    }
    // Tested before the reserve, so that a corrupt count cannot ask for a huge allocation.
    if (line_count > kLineLimit) {
      return std::unexpected(r.error_at(record, "line count policy exceeded"));
    }
    def.lines.reserve(line_count);
    // The counter and the sum are 64-bit, so a first line near the 32-bit maximum cannot wrap
    // round to low indices.
    for (std::uint64_t j = def.first_line; j < std::uint64_t{def.first_line} + line_count; ++j) {
      if (j >= toff_entries) {
        return std::unexpected(r.error_at(toff->offset, fmt::format("line {} beyond TOFF", j)));
      }
      // TOFF holds offsets relative to the start of TEXT.
      const std::uint64_t start = std::uint64_t{text->offset} + r.u32_at(toff->offset + 4 * j);
      auto line = string_at(r, start, toff->offset);
      if (!line) return std::unexpected(line.error());
      def.lines.push_back(std::move(*line));
    }
    auto name =
        string_at(r, std::uint64_t{defs->offset} + r.u32_at(sdef->offset + 4 * i), sdef->offset);
    if (!name) return std::unexpected(name.error());
    def.name = std::move(*name);
    rom.definitions.push_back(std::move(def));
  }

  const std::optional<Chunk> list = dir.find("LIST");
  const std::optional<Chunk> loff = dir.find("LOFF");
  const std::optional<Chunk> ldef = dir.find("LDEF");
  // Lists are optional as a group: if one of the three chunks is missing, rom.lists stays empty
  // and parsing goes on.
  if (list && loff && ldef) {
    if (list->count > kListLimit) {
      return std::unexpected(r.error_at(list->offset, "list count policy exceeded"));
    }
    for (auto placed : {r.range(list->offset, kListSize * list->count),
                        r.range(ldef->offset, 4 * std::uint64_t{list->count})}) {
      if (!placed) return std::unexpected(placed.error());
    }
    rom.lists.reserve(list->count);
    for (std::uint64_t k = 0; k < list->count; ++k) {
      const std::uint64_t record = list->offset + kListSize * k;
      const std::uint32_t member_count = r.u32_at(record);
      const std::uint32_t first_member = r.u32_at(record + 4);
      // A list is a run of 4-byte indices in LOFF. Three members from index 10 cover bytes 40 to
      // 52 of it.
      auto members = r.range(std::uint64_t{loff->offset} + 4 * std::uint64_t{first_member},
                             4 * std::uint64_t{member_count});
      if (!members) return std::unexpected(members.error());
      TextList entry;
      for (std::uint64_t at = members->start; at < members->end; at += 4) {
        const std::uint32_t member = r.u32_at(at);
        // Members that name no definition are dropped without an error, so a list can be shorter
        // than its stored count.
        if (member < rom.definitions.size()) entry.members.push_back(member);
      }
      // List names share the DEFS area with definition names and so have the same bound.
      auto name =
          string_at(r, std::uint64_t{defs->offset} + r.u32_at(ldef->offset + 4 * k), sdef->offset);
      if (!name) return std::unexpected(name.error());
      entry.name = std::move(*name);
      rom.lists.push_back(std::move(entry));
    }
  }

  if (font) {
    // Excess fonts are cut off here, whereas the other counts fail the parse when they exceed
    // their limit.
    const std::uint32_t font_count = std::min(font->count, kFontLimit);
    rom.fonts.reserve(font_count);
    for (std::uint64_t n = 0; n < font_count; ++n) {
      auto name = string_at(r, font->offset + kFontSize * n, text->offset);
      if (!name) return std::unexpected(name.error());
      rom.fonts.push_back(std::move(*name));
    }
  }
  return rom;
}

// With duplicate names the first definition wins. The pointer leads into rom.definitions and is
// valid only while that vector is unchanged.
const TextDef* find_def(const TextRom& rom, std::string_view name) {
  const auto it = std::find_if(rom.definitions.begin(), rom.definitions.end(),
                               [&](const TextDef& d) { return d.name == name; });
  return it == rom.definitions.end() ? nullptr : &*it;
}

std::span<const std::uint32_t> find_list(const TextRom& rom, std::string_view name) {
  const auto it = std::find_if(rom.lists.begin(), rom.lists.end(),
                               [&](const TextList& l) { return l.name == name; });
  // An unknown name and a list without members both give an empty span. Otherwise the span views
  // memory owned by rom.
  if (it == rom.lists.end()) return {};
  return it->members;
}

}  // namespace zef::formats::textrom
