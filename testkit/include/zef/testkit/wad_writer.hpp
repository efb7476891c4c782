// Builder of synthetic WAD archives: a u32 entry count, 16-byte entries
// (decoded size, payload offset, path hash, compressed size or -1) and the
// payloads, placed one after another right after the table in entry order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zef::testkit {

// A zlib stream (RFC 1950) of the bytes, made by zlib's compress2.
std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> bytes, int level = 6);

class WadWriter {
 public:
  // An entry stored as is (compressed size -1).
  WadWriter& stored(std::uint32_t path_hash, std::vector<std::uint8_t> content);
  // An entry holding the content as one zlib stream.
  WadWriter& compressed(std::uint32_t path_hash, const std::vector<std::uint8_t>& content,
                        int level = 6);
  // An entry with the given fields whose payload bytes are placed as given,
  // for hand-broken streams.
  WadWriter& payload(std::uint32_t path_hash, std::uint32_t decoded_size,
                     std::int32_t raw_compressed_size, std::vector<std::uint8_t> bytes);
  // A table entry with every field given and no payload of its own.
  WadWriter& raw(std::uint32_t decoded_size, std::uint32_t file_offset, std::uint32_t path_hash,
                 std::int32_t raw_compressed_size);
  // Zero bytes between the table and the first payload.
  WadWriter& gap(std::uint32_t bytes);
  // Overrides the count written at offset 0.
  WadWriter& count(std::uint32_t n);
  // Pads the built archive with zeros up to `size` bytes.
  WadWriter& pad_to(std::uint32_t size);

  std::vector<std::uint8_t> build() const;

  // Where entry i's payload lands in the built archive (its file_offset field).
  std::uint32_t file_offset(std::size_t i) const;
  // Offset of the first byte after the table.
  std::uint32_t table_end() const;

 private:
  struct Entry {
    std::uint32_t decoded_size = 0;
    std::optional<std::uint32_t> file_offset;  // set for raw entries
    std::uint32_t path_hash = 0;
    std::int32_t raw_compressed_size = 0;
    std::vector<std::uint8_t> payload;
  };

  std::vector<Entry> entries_;
  std::uint32_t gap_ = 0;
  std::optional<std::uint32_t> count_;
  std::uint32_t pad_to_ = 0;
};

}  // namespace zef::testkit
