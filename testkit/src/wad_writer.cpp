/*
 * Builds WAD archives in memory: a count word, a table of 16-byte entries, an optional gap, then
 * the payloads in the order they were added. The chained calls only collect entries and settings;
 * build() does the layout and asks file_offset() for the position in each table row. Entries with
 * an explicit offset write their row but no payload, so a row can point anywhere, inside the
 * archive or not.
 */
#include "zef/testkit/wad_writer.hpp"

#include <zlib.h>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> bytes, int level) {
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  // The buffer starts at zlib's worst-case size. compress2 then overwrites length with the real
  // stream size, and the resize below cuts the unused tail.
  std::vector<std::uint8_t> out(length);
  const int status =
      compress2(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), level);
  ZEF_ASSERT(status == Z_OK, "compress2 failed");
  out.resize(length);
  return out;
}

WadWriter& WadWriter::stored(std::uint32_t path_hash, std::vector<std::uint8_t> content) {
  const auto size = static_cast<std::uint32_t>(content.size());
  // Content kept as it is carries -1 in the compressed-size field, where compressed() puts the
  // stream size.
  entries_.push_back(Entry{size, std::nullopt, path_hash, -1, std::move(content)});
  return *this;
}

WadWriter& WadWriter::compressed(std::uint32_t path_hash, const std::vector<std::uint8_t>& content,
                                 int level) {
  std::vector<std::uint8_t> stream = zlib_compress(content, level);
  const auto raw_size = static_cast<std::int32_t>(stream.size());
  entries_.push_back(Entry{static_cast<std::uint32_t>(content.size()), std::nullopt, path_hash,
                           raw_size, std::move(stream)});
  return *this;
}

WadWriter& WadWriter::payload(std::uint32_t path_hash, std::uint32_t decoded_size,
                              std::int32_t raw_compressed_size, std::vector<std::uint8_t> bytes) {
  entries_.push_back(
      Entry{decoded_size, std::nullopt, path_hash, raw_compressed_size, std::move(bytes)});
  return *this;
}

WadWriter& WadWriter::raw(std::uint32_t decoded_size, std::uint32_t file_offset,
                          std::uint32_t path_hash, std::int32_t raw_compressed_size) {
  entries_.push_back(Entry{decoded_size, file_offset, path_hash, raw_compressed_size, {}});
  return *this;
}

WadWriter& WadWriter::gap(std::uint32_t bytes) {
  gap_ = bytes;
  return *this;
}

WadWriter& WadWriter::count(std::uint32_t n) {
  count_ = n;
  return *this;
}

WadWriter& WadWriter::pad_to(std::uint32_t size) {
  pad_to_ = size;
  return *this;
}

std::uint32_t WadWriter::table_end() const {
  // Uses the real number of entries, not the count() override, so a false count word leaves all
  // offsets unchanged.
  return static_cast<std::uint32_t>(4 + 16 * entries_.size());
}

std::uint32_t WadWriter::file_offset(std::size_t i) const {
  ZEF_ASSERT(i < entries_.size(), "no such WAD entry");
  if (entries_[i].file_offset) return *entries_[i].file_offset;
  // Two 12-byte stored entries with no gap give a table end of 4 + 16 * 2 = 36, so the payloads
  // start at 36 and 48.
  std::uint32_t at = table_end() + gap_;
  for (std::size_t k = 0; k < i; ++k) {
    if (!entries_[k].file_offset) at += static_cast<std::uint32_t>(entries_[k].payload.size());
  }
  return at;
}

std::vector<std::uint8_t> WadWriter::build() const {
  ByteWriter w;
  w.u32(count_.value_or(static_cast<std::uint32_t>(entries_.size())));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    w.u32(e.decoded_size).u32(file_offset(i)).u32(e.path_hash).i32(e.raw_compressed_size);
  }
  w.zeros(gap_);
  for (const Entry& e : entries_) {
    // Must skip the same entries as file_offset(), or later payloads would no longer sit where
    // their rows point.
    if (!e.file_offset) w.bytes(e.payload);
  }
  w.pad_to(pad_to_);
  return w.take();
}

}  // namespace zef::testkit
