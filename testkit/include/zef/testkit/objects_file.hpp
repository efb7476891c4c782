// Builder of OBJECTS geometry files: a 160-byte header (version word, four
// table counts and offsets, the descriptor area, the declared file size), the
// object, bitmap, definition and bitmap definition tables, a descriptor area
// holding each object's descriptors after its first, and the packet
// containers on 16-byte boundaries, in object and part order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zef::testkit {

inline constexpr std::uint32_t kObjectsFileVersion = 0xF00B000D;

struct ObjectPartSpec {
  // The whole container; its first u16 gives its size (VifPacketBuilder, raw_container).
  std::vector<std::uint8_t> container;
  std::uint16_t bitmap_a = 0xFFFF;
  std::uint16_t bitmap_b = 0xFFFF;
  std::uint16_t word_6 = 0;
};

struct ObjectSpec {
  std::vector<ObjectPartSpec> parts;
  float scalar = 1.0f;
  std::uint32_t word_8 = 0;
  std::uint32_t word_32 = 0;
  std::uint32_t word_36 = 0;
};

struct ObjectBitmapSpec {
  std::uint8_t format = 146;
  std::uint32_t data_offset = 0;
  std::uint16_t size_a = 0;
  std::uint16_t size_b = 0;
  std::uint16_t word_8 = 0;
  std::uint64_t word_32 = 0;
};

// A built file and where the builder put things.
struct BuiltObjectsFile {
  std::vector<std::uint8_t> bytes;
  std::uint32_t object_table = 0;
  std::uint32_t bitmap_table = 0;
  std::uint32_t definition_table = 0;
  std::uint32_t bitmap_definition_table = 0;
  std::uint32_t descriptor_start = 0;
  std::uint32_t descriptor_end = 0;
  // Per object: the offset of each part's descriptor and container.
  std::vector<std::vector<std::uint32_t>> descriptors;
  std::vector<std::vector<std::uint32_t>> containers;

  std::uint32_t object_offset(std::size_t i) const {
    return object_table + 64 * static_cast<std::uint32_t>(i);
  }
  std::uint32_t definition_offset(std::size_t i) const {
    return definition_table + 24 * static_cast<std::uint32_t>(i);
  }
  std::uint32_t bitmap_definition_offset(std::size_t i) const {
    return bitmap_definition_table + 36 * static_cast<std::uint32_t>(i);
  }
};

class ObjectsFileBuilder {
 public:
  ObjectsFileBuilder& object(ObjectSpec spec);
  ObjectsFileBuilder& bitmap(ObjectBitmapSpec spec);
  ObjectsFileBuilder& definition(std::string name, std::int16_t object_index,
                                 std::uint16_t word_22 = 0);
  ObjectsFileBuilder& bitmap_definition(std::string name, std::int16_t bitmap_index,
                                        std::uint32_t bytes_32 = 0);

  // Header bytes 0-63 and 112-159 hold their own offsets (byte i = i) so that
  // a copy of the header can be told apart from zeros.
  BuiltObjectsFile build() const;

 private:
  struct Definition {
    std::string name;
    std::int16_t index;
    std::uint32_t extra;
  };
  std::vector<ObjectSpec> objects_;
  std::vector<ObjectBitmapSpec> bitmaps_;
  std::vector<Definition> definitions_;
  std::vector<Definition> bitmap_definitions_;
};

}  // namespace zef::testkit
