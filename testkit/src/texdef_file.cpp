/*
 * Serializes texture definitions as a 12-byte header (count and two table offsets), a table of
 * 36-byte name entries and a table of 64-byte records, both in the order of the record() calls.
 * TexturesBuilder packs the payload bytes separately.
 */
#include "zef/testkit/texdef_file.hpp"

#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

TexDefFileBuilder& TexDefFileBuilder::record(TexDefSpec spec) {
  records_.push_back(std::move(spec));
  return *this;
}

// One name entry is 30 + 3 x 2 = 36 bytes, so two records put this table at 12 + 72 = 84.
std::uint32_t TexDefFileBuilder::record_table() const {
  return 12 + 36 * static_cast<std::uint32_t>(records_.size());
}

std::vector<std::uint8_t> TexDefFileBuilder::build() const {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(records_.size())).u32(name_table()).u32(record_table());
  for (const TexDefSpec& r : records_) {
    w.fixed(r.name, 30).i16(r.name_words[0]).i16(r.name_words[1]).i16(r.name_words[2]);
  }
  for (const TexDefSpec& r : records_) {
    w.u32(r.version).i16(r.word_4).zeros(2).u8(r.format).zeros(1).u8(r.mip_count).u8(r.byte_11);
    w.u16(r.size_a).u16(r.size_b).u32(r.payload_offset).u32(r.payload_length).zeros(40);
  }
  return w.take();
}

// Payloads start on 16-byte boundaries: after a first one of 20 bytes, the next starts at 32.
std::uint32_t TexturesBuilder::add(const std::vector<std::uint8_t>& payload) {
  while (bytes_.size() % 16 != 0) bytes_.push_back(0);
  const auto at = static_cast<std::uint32_t>(bytes_.size());
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  return at;
}

}  // namespace zef::testkit
