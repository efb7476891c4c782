/*
 * Reads little-endian numbers, names, tables and chunk directories out of a byte span. Bad data
 * comes back as a ParseError with its offset, while the bounds of the plain reads are held by
 * require, which asserts. A parser therefore proves a region with range or table first and only
 * then reads from it. The error texts and the tag lookup over chunk entries live here too.
 */
#include "zef/formats/binary.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"

namespace zef::formats {

std::string ParseError::display() const {
  return fmt::format("data at {}, entry {}: {}", hex(byte_offset),
                     debug_option(entry_index ? std::optional<std::uint64_t>(*entry_index)
                                              : std::nullopt),
                     reason);
}

// display adds its own prefix, so the user sees "ISO 9660: read failed: " and then the system
// text.
IsoError IsoError::read_failed(std::string_view system_text) {
  return IsoError{fmt::format("read failed: {}", system_text)};
}

std::string IsoError::display() const { return fmt::format("ISO 9660: {}", text); }

// Returns null when the tag is absent. The pointer refers into the caller's entries, so it lasts
// only as long as that storage stays in place.
const ChunkEntry* find_chunk(std::span<const ChunkEntry> entries, std::string_view tag,
                             DuplicateTag pick) {
  const ChunkEntry* found = nullptr;
  for (const ChunkEntry& e : entries) {
    if (e.tag == tag) {
      found = &e;
      // Without the break the scan runs on and each later match replaces the earlier one, which
      // yields the last duplicate.
      if (pick == DuplicateTag::First) break;
    }
  }
  return found;
}

ParseError ByteReader::error_at(std::uint64_t offset, std::string_view message) const {
  return ParseError{std::nullopt, offset, fmt::format("{}: {}", label_, message)};
}

// Overflow is tested by subtraction before the addition, so end cannot wrap and pass the size
// test. An empty range that starts exactly at the end of the input is accepted.
ParseResult<ByteRange> ByteReader::range(std::uint64_t start, std::uint64_t length) const {
  if (length > std::numeric_limits<std::uint64_t>::max() - start) {
    return std::unexpected(error_at(start, "range overflow"));
  }
  const std::uint64_t end = start + length;
  if (end > size()) return std::unexpected(error_at(start, "range exceeds input"));
  return ByteRange{start, end};
}

ParseResult<ByteRange> ByteReader::table(std::uint32_t offset, std::uint32_t count,
                                         std::uint64_t entry_size,
                                         std::uint64_t header_size) const {
  // Limiting the count first also bounds what a caller may allocate from it.
  if (count > TABLE_COUNT_LIMIT) {
    return std::unexpected(error_at(offset, "table count policy exceeded"));
  }
  // An empty table may carry any offset up to the input size, so alignment and header overlap
  // matter only when there are entries. With a 32-byte header, offset 30 fails on both counts and
  // offset 32 passes.
  if (count != 0 && (offset % 4 != 0 || offset < header_size)) {
    return std::unexpected(error_at(offset, "table intersects header or is unaligned"));
  }
  // count <= 50,000, so the product only overflows for absurd entry sizes.
  if (entry_size != 0 && count > std::numeric_limits<std::uint64_t>::max() / entry_size) {
    return std::unexpected(error_at(offset, "range overflow"));
  }
  const std::uint64_t length = std::uint64_t{count} * entry_size;
  if (length > std::numeric_limits<std::uint64_t>::max() - offset) {
    return std::unexpected(error_at(offset, "range overflow"));
  }
  const std::uint64_t end = offset + length;
  if (end > size()) return std::unexpected(error_at(offset, "range exceeds input"));
  return ByteRange{offset, end};
}

// The offset is compared first, so that size() - offset cannot go below zero and wrap. A failure
// here means the caller skipped its own range check.
void ByteReader::require(std::uint64_t offset, std::uint64_t width) const {
  ZEF_ASSERT(offset <= size() && width <= size() - offset,
             fmt::format("{} reader: read of {} bytes at {} outside an input of {} bytes", label_,
                         width, hex(offset), size()));
}

std::uint8_t ByteReader::u8_at(std::uint64_t offset) const {
  require(offset, 1);
  return data_[offset];
}

std::uint16_t ByteReader::u16_at(std::uint64_t offset) const {
  require(offset, 2);
  return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
}

std::int16_t ByteReader::i16_at(std::uint64_t offset) const {
  return static_cast<std::int16_t>(u16_at(offset));
}

std::uint32_t ByteReader::u32_at(std::uint64_t offset) const {
  require(offset, 4);
  // Each byte is widened to 32 bits before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit. Bytes 78 56 34 12 give 0x12345678.
  return std::uint32_t{data_[offset]} | (std::uint32_t{data_[offset + 1]} << 8) |
         (std::uint32_t{data_[offset + 2]} << 16) | (std::uint32_t{data_[offset + 3]} << 24);
}

std::int32_t ByteReader::i32_at(std::uint64_t offset) const {
  return static_cast<std::int32_t>(u32_at(offset));
}

// Infinities and NaNs have all exponent bits set, so one mask test rejects both: 0x7F800000 fails,
// 0x3F800000 yields 1.0. Bounds are still a precondition, asserted by u32_at.
ParseResult<float> ByteReader::f32_at(std::uint64_t offset) const {
  const std::uint32_t bits = u32_at(offset);
  if ((bits & 0x7F80'0000U) == 0x7F80'0000U) {
    return std::unexpected(error_at(offset, "non-finite float"));
  }
  return std::bit_cast<float>(bits);
}

ParseResult<std::array<float, 3>> ByteReader::vec3_at(std::uint64_t offset) const {
  std::array<float, 3> v{};
  for (std::uint64_t i = 0; i < 3; ++i) {
    auto f = f32_at(offset + 4 * i);
    // The error keeps the offset of the component that failed, not that of the vector.
    if (!f) return std::unexpected(f.error());
    v[i] = *f;
  }
  return v;
}

// The name ends at the first zero byte, or at the full width when there is none. Bytes are taken
// as Latin-1, unlike chunk tags, which go through utf8_lossy.
std::string ByteReader::name_at(std::uint64_t offset, std::uint64_t width) const {
  require(offset, width);
  Bytes field = data_.subspan(offset, width);
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(field.data(), 0, field.size()));
  if (zero != nullptr) field = field.first(static_cast<std::size_t>(zero - field.data()));
  return latin1_to_utf8(field);
}

// Reads a 32-bit offset stored at base + field and resolves it against base: base 0x100 with a
// stored 0x20 gives 0x120. The field itself must be inside the input.
ParseResult<std::uint64_t> ByteReader::relative_at(std::uint64_t base, std::uint64_t field,
                                                   std::string_view overflow_message) const {
  const std::uint64_t at = base + field;
  const std::uint64_t rel = u32_at(at);
  if (rel > std::numeric_limits<std::uint64_t>::max() - base) {
    return std::unexpected(error_at(at, overflow_message));
  }
  const std::uint64_t p = base + rel;
  // A target equal to the input size passes, so the caller still has to check the range of
  // whatever it reads there.
  if (p > size()) return std::unexpected(error_at(p, "range exceeds input"));
  return p;
}

namespace {
// The stride is the distance between element starts and may exceed the element size: start 100,
// stride 8 and n 3 read at 100, 108 and 116. Bounds are asserted for each element by the reader
// passed in, after space for n elements has been reserved, so n should be validated beforehand.
template <class T, class Read>
std::vector<T> read_run(std::uint64_t start, std::size_t n, std::uint64_t stride, Read read) {
  std::vector<T> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(read(start + i * stride));
  return out;
}
}  // namespace

std::vector<std::uint16_t> ByteReader::u16_array(std::uint64_t start, std::size_t n,
                                                 std::uint64_t stride) const {
  return read_run<std::uint16_t>(start, n, stride, [this](std::uint64_t o) { return u16_at(o); });
}

std::vector<std::int16_t> ByteReader::i16_array(std::uint64_t start, std::size_t n,
                                                std::uint64_t stride) const {
  return read_run<std::int16_t>(start, n, stride, [this](std::uint64_t o) { return i16_at(o); });
}

std::vector<std::uint32_t> ByteReader::u32_array(std::uint64_t start, std::size_t n,
                                                 std::uint64_t stride) const {
  return read_run<std::uint32_t>(start, n, stride, [this](std::uint64_t o) { return u32_at(o); });
}

std::vector<std::int32_t> ByteReader::i32_array(std::uint64_t start, std::size_t n,
                                                std::uint64_t stride) const {
  return read_run<std::int32_t>(start, n, stride, [this](std::uint64_t o) { return i32_at(o); });
}

// Each element covers 8 bytes: two 16-bit values, then one 32-bit word.
std::vector<U16PairWord> ByteReader::u16_pair_word_array(std::uint64_t start, std::size_t n,
                                                         std::uint64_t stride) const {
  return read_run<U16PairWord>(start, n, stride, [this](std::uint64_t o) {
    return U16PairWord{u16_at(o), u16_at(o + 2), u32_at(o + 4)};
  });
}

// The result is a view into the reader's input, not a copy, so that input must outlive it.
Bytes ByteReader::bytes(ByteRange r) const {
  require(r.start, r.size());
  return data_.subspan(r.start, r.size());
}

// The first word locates the directory and the second gives its entry count. Only the entries
// themselves are checked to lie in the input; the offset and count inside each one are returned as
// read, and the caller must check them before use.
ParseResult<std::vector<ChunkEntry>> ByteReader::chunk_directory(std::uint64_t size_limit,
                                                                 std::string_view size_message,
                                                                 std::uint32_t chunk_limit) const {
  if (size() < kChunkHeaderSize) return std::unexpected(error_at(0, "range exceeds input"));
  if (size() > size_limit) return std::unexpected(error_at(0, size_message));
  const std::uint64_t directory_offset = u32_at(0);
  const std::uint32_t chunk_count = u32_at(4);
  // The count is capped before the reserve below, so a corrupt value cannot request a huge
  // allocation.
  if (chunk_count > chunk_limit) {
    return std::unexpected(error_at(4, "chunk count policy exceeded"));
  }
  std::vector<ChunkEntry> entries;
  entries.reserve(chunk_count);
  for (std::uint64_t i = 0; i < chunk_count; ++i) {
    const std::uint64_t at = directory_offset + kChunkEntrySize * i;
    auto placed = range(at, kChunkEntrySize);
    if (!placed) return std::unexpected(error_at(at, "range exceeds input"));
    // Tags are stored with their bytes reversed: "EPYT" in the input becomes "TYPE".
    const std::array<std::uint8_t, 4> tag{data_[at + 3], data_[at + 2], data_[at + 1],
                                          data_[at]};
    entries.push_back(ChunkEntry{utf8_lossy(Bytes(tag)), u32_at(at + 4), u32_at(at + 8),
                                 u32_at(at + 12)});
  }
  return entries;
}

}  // namespace zef::formats
