// Builder of texture definition files: a 12-byte header (record count, name
// table offset, record table offset), the 36-byte name entries from byte 12
// and the 64-byte records right after them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zef::testkit {

inline constexpr std::uint32_t kTexDefRecordVersion = 0xF00B0017;

struct TexDefSpec {
  std::string name;
  std::uint8_t format = 0;
  std::uint16_t size_a = 1;
  std::uint16_t size_b = 1;
  std::uint8_t mip_count = 0;
  std::uint32_t payload_offset = 0;
  std::uint32_t payload_length = 0;
  std::uint32_t version = kTexDefRecordVersion;
  std::int16_t word_4 = 0;
  std::uint8_t byte_11 = 0;
  std::array<std::int16_t, 3> name_words{};
};

class TexDefFileBuilder {
 public:
  TexDefFileBuilder& record(TexDefSpec spec);

  std::vector<std::uint8_t> build() const;
  // Offsets of the two tables in the built file.
  std::uint32_t name_table() const { return 12; }
  std::uint32_t record_table() const;

 private:
  std::vector<TexDefSpec> records_;
};

// Texture data of a TEXTURES file: payloads appended one after another.
class TexturesBuilder {
 public:
  // Appends the payload at the next multiple of 16 and returns its offset.
  std::uint32_t add(const std::vector<std::uint8_t>& payload);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zef::testkit
