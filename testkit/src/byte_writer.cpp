/*
 * Assembles binary test data in one growing byte buffer, with numbers in little-endian order. The
 * appending calls return the writer, so a record can be written as one chain, while the put_ calls
 * overwrite bytes already appended and never grow the buffer. A caller can thus reserve a field
 * with zeros and fill it in once its value is known.
 */
#include "zef/testkit/byte_writer.hpp"

#include <algorithm>
#include <bit>

#include "zef/base/fault.hpp"

namespace zef::testkit {

std::vector<std::uint8_t> text_bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

ByteWriter& ByteWriter::u8(std::uint8_t v) {
  data_.push_back(v);
  return *this;
}

ByteWriter& ByteWriter::u16(std::uint16_t v) {
  data_.push_back(static_cast<std::uint8_t>(v));
  data_.push_back(static_cast<std::uint8_t>(v >> 8));
  return *this;
}

ByteWriter& ByteWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

// The bit pattern is kept unchanged, so 1.0F (0x3F800000) becomes 00 00 80 3F.
ByteWriter& ByteWriter::f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }

ByteWriter& ByteWriter::bytes(std::span<const std::uint8_t> data) {
  data_.insert(data_.end(), data.begin(), data.end());
  return *this;
}

ByteWriter& ByteWriter::text(std::string_view s) {
  for (char c : s) data_.push_back(static_cast<std::uint8_t>(c));
  return *this;
}

// Appends exactly width bytes: "ab" in width 4 gives two letters and two zeros, and "abcdef" gives
// abcd with no closing zero.
ByteWriter& ByteWriter::fixed(std::string_view s, std::size_t width) {
  const std::size_t n = s.size() < width ? s.size() : width;
  text(s.substr(0, n));
  return zeros(width - n);
}

ByteWriter& ByteWriter::zeros(std::size_t n) { return fill(n, 0); }

ByteWriter& ByteWriter::fill(std::size_t n, std::uint8_t value) {
  data_.insert(data_.end(), n, value);
  return *this;
}

// Pads relative to the start of the buffer: 5 bytes aligned to 4 become 8. The alignment must not
// be zero, because it is the divisor.
ByteWriter& ByteWriter::align(std::size_t alignment) {
  while (data_.size() % alignment != 0) data_.push_back(0);
  return *this;
}

// A buffer already longer than size is left as it is, not cut.
ByteWriter& ByteWriter::pad_to(std::size_t size) {
  if (data_.size() < size) data_.resize(size, 0);
  return *this;
}

void ByteWriter::put_u8(std::size_t offset, std::uint8_t v) {
  ZEF_ASSERT(offset < data_.size(), "ByteWriter::put_u8 outside the written bytes");
  data_[offset] = v;
}

void ByteWriter::put_u16(std::size_t offset, std::uint16_t v) {
  ZEF_ASSERT(offset + 2 <= data_.size(), "ByteWriter::put_u16 outside the written bytes");
  data_[offset] = static_cast<std::uint8_t>(v);
  data_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

void ByteWriter::put_u32(std::size_t offset, std::uint32_t v) {
  ZEF_ASSERT(offset + 4 <= data_.size(), "ByteWriter::put_u32 outside the written bytes");
  for (int i = 0; i < 4; ++i) data_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void ByteWriter::put_f32(std::size_t offset, float v) {
  put_u32(offset, std::bit_cast<std::uint32_t>(v));
}

void ByteWriter::put_bytes(std::size_t offset, std::span<const std::uint8_t> data) {
  std::span<std::uint8_t> target = written(offset, data.size());
  std::copy(data.begin(), data.end(), target.begin());
}

// Zeros the rest of the field, so a shorter text leaves nothing of a longer one behind.
void ByteWriter::put_fixed(std::size_t offset, std::string_view s, std::size_t width) {
  std::span<std::uint8_t> field = written(offset, width);
  const std::size_t n = std::min(s.size(), width);
  std::copy_n(s.begin(), n, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), std::uint8_t{0});
}

// The view points into data_, so it must be used before the next append, which can move the
// storage.
std::span<std::uint8_t> ByteWriter::written(std::size_t offset, std::size_t size) {
  ZEF_ASSERT(offset <= data_.size() && size <= data_.size() - offset,
             "ByteWriter: bytes outside the written ones");
  return std::span(data_).subspan(offset, size);
}

}  // namespace zef::testkit
