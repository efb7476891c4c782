// Bounded little-endian reading of console files.
//
// Every format reader takes a whole file as one byte span and decodes it
// through a ByteReader. A reader places each table and range it will touch
// with range()/table() (or an explicit size check) before reading from it, so
// bad input becomes a ParseError naming the format, the broken rule and the
// byte position. The plain reads (u8_at ...) are for bytes already placed:
// reaching outside the input through them is a fault of the reader itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef::formats {

using Bytes = std::span<const std::uint8_t>;

// The format error returned by every reader of console data.
struct ParseError {
  std::optional<std::uint32_t> entry_index;
  std::uint64_t byte_offset = 0;
  // For errors made through a reader: "<label>: <message>".
  std::string reason;

  // "data at 0x1f0, entry None: WDATA: range exceeds input"
  std::string display() const;
  bool operator==(const ParseError&) const = default;
};

template <class T>
using ParseResult = std::expected<T, ParseError>;

// The one-text error of the importer's ISO 9660 reader.
struct IsoError {
  std::string text;

  // An input/output failure of the underlying file.
  static IsoError read_failed(std::string_view system_text);
  // "ISO 9660: <text>"
  std::string display() const;
  bool operator==(const IsoError&) const = default;
};

// A span [start, end) of the input that passed the checks.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t size() const { return end - start; }
  bool operator==(const ByteRange&) const = default;
};

// Largest entry count the table rule accepts.
inline constexpr std::uint32_t TABLE_COUNT_LIMIT = 50'000;

// One entry of the chunk directory shared by WDATA, PDATA, CRITTER and TEXTROM.
struct ChunkEntry {
  std::string tag;  // the four tag bytes reversed, decoded as lossy UTF-8
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
  std::uint32_t extra = 0;
  bool operator==(const ChunkEntry&) const = default;
};

// Size of one chunk directory entry and of the directory header.
inline constexpr std::uint64_t kChunkEntrySize = 16;
inline constexpr std::uint64_t kChunkHeaderSize = 8;

// Which entry counts when a tag occurs more than once.
enum class DuplicateTag { First, Last };

// Finds the chunk with the wanted tag, or nullptr.
const ChunkEntry* find_chunk(std::span<const ChunkEntry> entries, std::string_view tag,
                             DuplicateTag pick);

// A run of two u16 and a u32, read as one small record.
struct U16PairWord {
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint32_t word = 0;
  bool operator==(const U16PairWord&) const = default;
};

class ByteReader {
 public:
  ByteReader(Bytes data, std::string_view label) : data_(data), label_(label) {}

  Bytes data() const { return data_; }
  std::uint64_t size() const { return data_.size(); }
  std::string_view label() const { return label_; }

  // reason = label + ": " + message, no entry index.
  ParseError error_at(std::uint64_t offset, std::string_view message) const;

  // The span [start, start + length).
  ParseResult<ByteRange> range(std::uint64_t start, std::uint64_t length) const;

  // Places a table of `count` entries of `entry_size` bytes at `offset` by the
  // table rule: count limit, alignment and header, overflow, input end.
  ParseResult<ByteRange> table(std::uint32_t offset, std::uint32_t count, std::uint64_t entry_size,
                               std::uint64_t header_size) const;

  // Plain little-endian reads of bytes already placed inside the input.
  std::uint8_t u8_at(std::uint64_t offset) const;
  std::uint16_t u16_at(std::uint64_t offset) const;
  std::int16_t i16_at(std::uint64_t offset) const;
  std::uint32_t u32_at(std::uint64_t offset) const;
  std::int32_t i32_at(std::uint64_t offset) const;

  // A finite IEEE single (zeros and denormals pass unchanged).
  ParseResult<float> f32_at(std::uint64_t offset) const;
  // x, y, z at offset, offset + 4, offset + 8, each as f32_at.
  ParseResult<std::array<float, 3>> vec3_at(std::uint64_t offset) const;

  // A fixed-width Latin-1 name field ending at the first zero byte, as UTF-8.
  std::string name_at(std::uint64_t offset, std::uint64_t width) const;

  // base + the u32 stored at base + field; p == input length is accepted.
  ParseResult<std::uint64_t> relative_at(std::uint64_t base, std::uint64_t field,
                                         std::string_view overflow_message) const;

  // Runs of like values at a start position and a fixed stride.
  std::vector<std::uint16_t> u16_array(std::uint64_t start, std::size_t n,
                                       std::uint64_t stride = 2) const;
  std::vector<std::int16_t> i16_array(std::uint64_t start, std::size_t n,
                                      std::uint64_t stride = 2) const;
  std::vector<std::uint32_t> u32_array(std::uint64_t start, std::size_t n,
                                       std::uint64_t stride = 4) const;
  std::vector<std::int32_t> i32_array(std::uint64_t start, std::size_t n,
                                      std::uint64_t stride = 4) const;
  std::vector<U16PairWord> u16_pair_word_array(std::uint64_t start, std::size_t n,
                                               std::uint64_t stride = 8) const;

  // The bytes of a placed range.
  Bytes bytes(ByteRange r) const;
  // A copy of the N placed bytes at `offset`.
  template <std::size_t N>
  std::array<std::uint8_t, N> array_at(std::uint64_t offset) const {
    std::array<std::uint8_t, N> out{};
    const Bytes b = bytes(ByteRange{offset, offset + N});
    std::copy(b.begin(), b.end(), out.begin());
    return out;
  }

  // Decodes the chunk directory: header, size policy, chunk limit, entries.
  ParseResult<std::vector<ChunkEntry>> chunk_directory(std::uint64_t size_limit,
                                                       std::string_view size_message,
                                                       std::uint32_t chunk_limit) const;

 private:
  void require(std::uint64_t offset, std::uint64_t width) const;

  Bytes data_;
  std::string_view label_;
};

}  // namespace zef::formats
