/*
 * Reads a table of texture definitions and decodes the textures they describe to RGBA8. parse
 * checks the header, the two tables and the texture sizes, and returns records that still hold raw
 * format and payload values. decode takes one such record together with the separate texture
 * bytes, and there checks the format, the mip level and the payload range. A payload is laid out
 * as an optional palette followed by the mip levels from largest to smallest, so finding a level
 * means adding up the sizes of those before it.
 */
#include "zef/formats/texdef.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <expected>
#include <optional>

namespace zef::formats::texdef {
namespace {

constexpr std::uint64_t kHeaderSize = 12;
constexpr std::uint32_t kMaxRecords = 100'000;
constexpr std::uint64_t kNameEntrySize = 36;
constexpr std::uint64_t kRecordSize = 64;
constexpr std::uint64_t kNameWidth = 30;
constexpr std::uint32_t kMaxSide = 4096;
constexpr std::uint64_t kMaxTotalPixels = 0x20000000;

// Record fields.
constexpr std::uint64_t kWord4At = 4;
constexpr std::uint64_t kFormatAt = 8;
constexpr std::uint64_t kMipCountAt = 10;
constexpr std::uint64_t kByte11At = 11;
constexpr std::uint64_t kSizeAAt = 12;
constexpr std::uint64_t kSizeBAt = 14;
constexpr std::uint64_t kPayloadOffsetAt = 16;
constexpr std::uint64_t kPayloadLengthAt = 20;

std::unexpected<ParseError> fail(const ByteReader& r, std::uint64_t offset,
                                 std::string_view message) {
  return std::unexpected(r.error_at(offset, message));
}

// Like fail, but also records which table entry is at fault.
std::unexpected<ParseError> fail_entry(const ByteReader& r, std::uint32_t entry,
                                       std::uint64_t offset, std::string_view message) {
  ParseError e = r.error_at(offset, message);
  e.entry_index = entry;
  return std::unexpected(std::move(e));
}

bool valid_side(std::uint16_t side) {
  // Zero has no bit set, so it is rejected too.
  return std::has_single_bit(side) && side <= kMaxSide;
}

struct FormatInfo {
  std::uint32_t bits_per_pixel;
  std::uint32_t palette_entries;  // 0: direct colour
  std::uint32_t colour_bytes;     // bytes of one colour, in the pixels or the palette
};

// Byte values without an enumerator fall out of the switch as nullopt, which decode reports as
// unsupported. Palette sizes cover the whole index range, 16 entries for 4 bits and 256 for 8, so
// an index cannot leave the palette.
std::optional<FormatInfo> format_info(std::uint8_t format) {
  switch (static_cast<TexFormat>(format)) {
    case TexFormat::Colour16:
      return FormatInfo{16, 0, 2};
    case TexFormat::Colour32:
      return FormatInfo{32, 0, 4};
    case TexFormat::Index4Colour16:
      return FormatInfo{4, 16, 2};
    case TexFormat::Index4Colour32:
      return FormatInfo{4, 16, 4};
    case TexFormat::Index8Colour16:
      return FormatInfo{8, 256, 2};
    case TexFormat::Index8Colour32:
      return FormatInfo{8, 256, 4};
  }
  return std::nullopt;
}

// Side length of a mip level: halved per level, never below 1.
std::uint64_t level_side(std::uint16_t side, std::uint32_t level) {
  // The level test keeps the shift count within the width of the promoted int, since level can be
  // as high as 255. A side of 16 at level 5 shifts to 0 and is raised to 1.
  return level >= 16 ? 1 : std::max<std::uint64_t>(1, side >> level);
}

// Bytes of a level of n pixels: floor(n x b / 8), plus one when n x b / 4 is odd.
std::uint64_t level_bytes(std::uint64_t pixels, std::uint32_t bits_per_pixel) {
  const std::uint64_t bits = pixels * bits_per_pixel;
  // The extra byte matters for a single 4-bit pixel: bits is 4, 4 / 8 is 0, and 4 / 4 is odd, so
  // the level takes 1 byte.
  return bits / 8 + ((bits / 4) % 2 == 1 ? 1 : 0);
}

// Expands 5-bit channels, red in the lowest bits, by a plain shift, so full intensity becomes 248.
// The top bit selects alpha 255 or 0: 0x801F gives 248, 0, 0, 255.
void put_colour16(std::uint8_t* out, std::uint16_t v) {
  out[0] = static_cast<std::uint8_t>((v & 31) << 3);
  out[1] = static_cast<std::uint8_t>(((v >> 5) & 31) << 3);
  out[2] = static_cast<std::uint8_t>(((v >> 10) & 31) << 3);
  out[3] = (v & 0x8000) != 0 ? 255 : 0;
}

// Exchanges bits 3 and 4 of an 8-bit palette index.
std::uint8_t swap_index_bits(std::uint8_t i) {
  // Index 8 becomes 16 and 16 becomes 8, while 0 and 24 stay as they are. Applying the swap twice
  // restores the index.
  return static_cast<std::uint8_t>((i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1));
}

}  // namespace

ParseResult<TexDefFile> parse(Bytes data) {
  const ByteReader r(data, "TEXDEF");
  if (r.size() < kHeaderSize) return fail(r, 0, "truncated header");
  const std::uint32_t count = r.u32_at(0);
  if (count > kMaxRecords) return fail(r, 0, "record count limit exceeded");
  const std::uint64_t names = r.u32_at(4);
  const std::uint64_t records = r.u32_at(8);
  // The sums are done in 64 bits, so large 32-bit offsets cannot wrap past the range checks below.
  const std::uint64_t names_end = names + kNameEntrySize * count;
  const std::uint64_t records_end = records + kRecordSize * count;
  if (names < kHeaderSize || records < kHeaderSize || names_end > r.size() ||
      records_end > r.size()) {
    return fail(r, 4, "tables intersect header or exceed file");
  }
  // Touching tables are allowed. With no records both tables are empty, so their offsets may even
  // be equal.
  if (count != 0 && records < names_end && names < records_end) {
    return fail(r, 4, "metadata tables overlap");
  }

  TexDefFile file;
  file.name_table_offset = static_cast<std::uint32_t>(names);
  file.record_table_offset = static_cast<std::uint32_t>(records);
  file.records.reserve(count);
  std::uint64_t total_pixels = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t rec = records + kRecordSize * i;
    const std::uint64_t name = names + kNameEntrySize * i;
    TexDef t;
    t.version = r.u32_at(rec);
    // One bad record fails the whole file; no partial table is returned.
    if (t.version != kTexDefVersion) return fail_entry(r, i, rec, "unsupported record version");
    t.size_a = r.u16_at(rec + kSizeAAt);
    t.size_b = r.u16_at(rec + kSizeBAt);
    if (!valid_side(t.size_a) || !valid_side(t.size_b)) {
      return fail_entry(r, i, rec + kSizeAAt, "invalid/over-limit texture dimensions");
    }
    total_pixels += std::uint64_t{t.size_a} * t.size_b;
    // The limit covers the base levels of all records so far; 32 textures of 4096 x 4096 reach it
    // exactly and still pass. Checking after each addition also keeps the sum far from overflow.
    if (total_pixels > kMaxTotalPixels) {
      return fail_entry(r, i, rec, "total pixel limit exceeded");
    }
    t.name = r.name_at(name, kNameWidth);
    t.name_entry = r.array_at<kNameEntrySize>(name);
    t.record = r.array_at<kRecordSize>(rec);
    t.index = i;
    t.payload_offset = r.u32_at(rec + kPayloadOffsetAt);
    t.payload_length = r.u32_at(rec + kPayloadLengthAt);
    // These three words fill the 36-byte name entry after its 30 bytes of name.
    t.name_words = {r.i16_at(name + 30), r.i16_at(name + 32), r.i16_at(name + 34)};
    t.word_4 = r.i16_at(rec + kWord4At);
    t.format = r.u8_at(rec + kFormatAt);
    t.mip_count = r.u8_at(rec + kMipCountAt);
    t.byte_11 = r.u8_at(rec + kByte11At);
    file.records.push_back(std::move(t));
  }
  return file;
}

ParseResult<Rgba8Image> decode(const TexDef& texture, Bytes textures, std::uint8_t level) {
  const ByteReader r(textures, "TEXDEF");
  const std::uint64_t at = texture.payload_offset;
  // mip_count counts the levels after the base, so level 0 is accepted even when it is zero.
  if (level > texture.mip_count) {
    return fail_entry(r, texture.index, at, "mip level beyond the record's count");
  }
  const auto info = format_info(texture.format);
  if (!info) return fail_entry(r, texture.index, at, "unsupported pixel format");

  const std::uint64_t palette_bytes = std::uint64_t{info->palette_entries} * info->colour_bytes;
  // For a 64 x 64 texture with 8-bit indices and 32-bit colours, the palette takes 1024 bytes and
  // level 0 takes 4096, so level 1 starts at 5120 and ends at 6144.
  std::uint64_t level_start = palette_bytes;
  for (std::uint32_t k = 0; k < level; ++k) {
    level_start += level_bytes(level_side(texture.size_a, k) * level_side(texture.size_b, k),
                               info->bits_per_pixel);
  }
  const std::uint64_t width = level_side(texture.size_a, level);
  const std::uint64_t height = level_side(texture.size_b, level);
  const std::uint64_t pixels = width * height;
  const std::uint64_t level_end = level_start + level_bytes(pixels, info->bits_per_pixel);

  // parse copies offset and length without comparing them to the texture bytes, so the range has
  // to be proved here before the view is made.
  if (at + texture.payload_length > r.size()) {
    return fail_entry(r, texture.index, at, "texture exceeds payload");
  }
  // The level lies after the palette, so this one test covers both the palette and the pixel reads
  // in the loop.
  if (level_end > texture.payload_length) {
    return fail_entry(r, texture.index, at, "truncated palette/pixels");
  }
  const Bytes payload = r.bytes(ByteRange{at, at + texture.payload_length});
  const std::uint8_t* src = payload.data() + level_start;

  Rgba8Image image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   std::vector<std::uint8_t>(pixels * 4)};
  std::uint8_t* out = image.pixels.data();
  const auto colour16_at = [](const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  };
  for (std::uint64_t i = 0; i < pixels; ++i, out += 4) {
    if (info->palette_entries == 0) {
      if (info->colour_bytes == 4) {
        std::memcpy(out, src + 4 * i, 4);
      } else {
        put_colour16(out, colour16_at(src + 2 * i));
      }
      continue;
    }
    std::uint8_t index;
    if (info->bits_per_pixel == 4) {
      // The even pixel is in the low half of the byte: 0xA3 holds index 3, then index 10.
      index = (i % 2 == 0 ? src[i / 2] : src[i / 2] >> 4) & 15;
    } else {
      // Only 8-bit indices have their bits exchanged; 4-bit ones address the palette directly.
      index = swap_index_bits(src[i]);
    }
    const std::uint8_t* entry = payload.data() + std::uint64_t{index} * info->colour_bytes;
    if (info->colour_bytes == 4) {
      std::memcpy(out, entry, 4);
    } else {
      put_colour16(out, colour16_at(entry));
    }
  }
  return image;
}

ParseResult<Rgba8Image> decode_base_level(const TexDef& texture, Bytes textures) {
  return decode(texture, textures, 0);
}

}  // namespace zef::formats::texdef
