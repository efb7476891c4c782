// Little-endian byte writer for building synthetic console files in tests,
// and small helpers for the bytes of such files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zef::testkit {

// The bytes of a text, without a terminator.
std::vector<std::uint8_t> text_bytes(std::string_view s);

// `v` rounded up to a multiple of four.
constexpr std::size_t align4(std::size_t v) {
  return (v + 3) & ~std::size_t{3};
}

class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t v);
  ByteWriter& u16(std::uint16_t v);
  ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  ByteWriter& u64(std::uint64_t v);
  ByteWriter& f32(float v);
  ByteWriter& f32_bits(std::uint32_t bits) { return u32(bits); }
  ByteWriter& bytes(std::span<const std::uint8_t> data);
  // Writes the text's bytes, without a terminator.
  ByteWriter& text(std::string_view s);
  // Writes the text into a field of `width` bytes, padded with zeros (truncated if longer).
  ByteWriter& fixed(std::string_view s, std::size_t width);
  ByteWriter& zeros(std::size_t n);
  ByteWriter& fill(std::size_t n, std::uint8_t value);
  // Pads with zeros up to a multiple of `alignment`.
  ByteWriter& align(std::size_t alignment);
  // Pads with zeros up to an absolute size (no-op when already there).
  ByteWriter& pad_to(std::size_t size);

  // Overwrites bytes already written.
  void put_u8(std::size_t offset, std::uint8_t v);
  void put_u16(std::size_t offset, std::uint16_t v);
  void put_u32(std::size_t offset, std::uint32_t v);
  void put_f32(std::size_t offset, float v);
  void put_bytes(std::size_t offset, std::span<const std::uint8_t> data);
  // Overwrites a field of `width` bytes with the text, padded with zeros (truncated if longer).
  void put_fixed(std::size_t offset, std::string_view s, std::size_t width);
  // The bytes already written at [offset, offset + size), for patching in place;
  // valid until the next write that appends.
  std::span<std::uint8_t> written(std::size_t offset, std::size_t size);

  std::size_t size() const { return data_.size(); }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::vector<std::uint8_t> take() { return std::move(data_); }

 private:
  std::vector<std::uint8_t> data_;
};

}  // namespace zef::testkit
