// OBJECTS geometry files, their packet containers, FNT fonts and TEXTURES bitmaps.
//
// An OBJECTS file holds a package's renderable objects: a table of objects,
// each made of parts whose packet containers carry the vector-unit command
// stream that draws them; a table of bitmap records; and two name tables for
// objects and bitmaps. `parse` checks the whole file against its size
// policies and keeps every container's bytes; `decode_geometry` walks one
// container's commands into triangle batches. `parse_font` reads an FNT
// font's glyph table and `read_bitmap` unpacks a 4-bit bitmap of the
// package's TEXTURES file. Every failure is a ParseError.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

// Version word required at byte 64 of an OBJECTS file.
inline constexpr std::uint32_t kObjectsVersion = 0xF00B000D;
inline constexpr std::uint64_t kObjectsHeaderSize = 160;
// Bitmap format whose 4-bit pixels lie in the TEXTURES file.
inline constexpr std::uint8_t kFormat146Bitmap = 146;
// Bitmap index of a part without that bitmap.
inline constexpr std::uint16_t kNoBitmap = 0xFFFF;

// A 24-byte definition record: a name for an object.
struct ObjectDefinition {
  std::string name;
  std::array<std::uint8_t, 24> raw{};
  std::uint32_t index = 0;  // position in the definition table
  std::int16_t object_index = 0;
  std::uint16_t word_22 = 0;
  bool operator==(const ObjectDefinition&) const = default;
};

// A 36-byte bitmap definition record: a name for a bitmap.
struct BitmapDefinition {
  std::string name;
  std::uint32_t index = 0;  // position in the bitmap definition table
  std::int16_t bitmap_index = 0;
  std::array<std::uint8_t, 4> bytes_32{};
  bool operator==(const BitmapDefinition&) const = default;
};

// A 64-byte bitmap record. size_a x size_b is the pixel count.
struct ObjectBitmap {
  std::array<std::uint8_t, 64> raw{};
  std::uint64_t word_32 = 0;
  std::uint32_t index = 0;  // position in the bitmap table
  std::uint32_t data_offset = 0;
  std::uint16_t word_8 = 0;
  std::uint16_t size_a = 0;
  std::uint16_t size_b = 0;
  std::uint8_t format = 0;
  bool operator==(const ObjectBitmap&) const = default;
};

// One part of an object: its 8-byte descriptor and its packet container.
struct ObjectPart {
  std::array<std::uint8_t, 8> descriptor{};
  // The whole container: (q + 1) x 16 bytes, q being its first u16.
  std::vector<std::uint8_t> container;
  std::uint32_t index = 0;  // position within the object, from 0
  std::uint32_t container_offset = 0;
  std::uint16_t bitmap_a = kNoBitmap;
  std::uint16_t bitmap_b = kNoBitmap;
  std::uint16_t word_6 = 0;
  bool operator==(const ObjectPart&) const = default;
};

// A 64-byte object record with its parts.
struct ObjectRecord {
  std::array<std::uint8_t, 64> raw{};
  std::vector<ObjectPart> parts;
  std::uint32_t index = 0;  // position in the object table
  float object_scalar = 0.0f;
  std::uint32_t word_8 = 0;
  std::uint32_t word_32 = 0;
  std::uint32_t word_36 = 0;
  bool operator==(const ObjectRecord&) const = default;
};

struct ObjectsFile {
  std::array<std::uint8_t, 160> header{};
  std::vector<ObjectDefinition> definitions;
  std::vector<BitmapDefinition> bitmap_definitions;
  std::vector<ObjectBitmap> bitmaps;
  std::vector<ObjectRecord> objects;
  bool operator==(const ObjectsFile&) const = default;
};

// The values of one texture-coordinate element: two, or four for V4-16.
struct UvElement {
  std::array<std::uint32_t, 4> values{};
  std::uint8_t count = 0;
  bool operator==(const UvElement&) const = default;
};

// One batch of a packet container: its vertex attributes as stored and
// decoded, and the triangle list built from its strip.
struct GeometryBatch {
  // The header command word and its 16 data bytes.
  std::array<std::uint8_t, 20> header{};
  std::vector<std::array<std::int32_t, 3>> int_positions;
  std::vector<std::uint16_t> normal_words;
  std::vector<std::uint16_t> colour_words;
  std::vector<UvElement> uv_values;
  std::vector<std::array<float, 3>> positions;  // int_positions / 128
  std::vector<std::array<float, 3>> normals;    // unit length, one per vertex
  std::vector<std::array<float, 4>> colours;    // r, g, b, a; empty without colours
  std::vector<std::array<float, 2>> uvs;        // first two values / 128
  std::vector<std::array<float, 2>> uvs2;       // V4-16 only: last two values / 32768
  std::vector<std::uint32_t> triangles;         // three vertex indices each
  // The last element of the position stream, which is not a vertex.
  std::array<std::int32_t, 3> position_trailer{};
  float strip_direction = 1.0f;
  bool operator==(const GeometryBatch&) const = default;
};

struct FntGlyph {
  std::uint32_t code = 0;
  std::uint32_t width = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const FntGlyph&) const = default;
};

struct FntFont {
  std::vector<FntGlyph> glyphs;  // in file order, without the terminator
  std::uint32_t glyph_height = 0;
  bool operator==(const FntFont&) const = default;
};

namespace objects {

// Checks a whole OBJECTS file (label "OBJECTS") and decodes its tables,
// objects and parts. The packets themselves are not decoded.
ParseResult<ObjectsFile> parse(Bytes data);

// Decodes the packet container of one part (label "VIF"; offsets count from
// the container's start) into its batches, in stream order.
ParseResult<std::vector<GeometryBatch>> decode_geometry(const ObjectPart& part);

// Reads an FNT font file (label "FNT").
ParseResult<FntFont> parse_font(Bytes data);

// Unpacks a format-146 bitmap from the package's TEXTURES file (label
// "TEXTURES"): one index 0..15 per pixel, in stored order.
ParseResult<std::vector<std::uint8_t>> read_bitmap(const ObjectBitmap& bitmap, Bytes textures);

}  // namespace objects
}  // namespace zef::formats
