// Byte records: console objects kept in the console structure's own layout.
//
// A player, item, effect, enemy, critter or camera is held as a fixed-length
// array of bytes whose fields are read and written little-endian at the
// console's byte offsets, so every offset of the console code carries over
// unchanged. Each module names the offsets it uses as constants. An access
// outside a record is a fault of our code (records always have their
// structure's size and offsets are constants), never a data error: it stops
// the program with the byte range and the record's length.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct HudState;

namespace detail {
// "byte record access [offset, offset + width) outside a record of <length> bytes"
std::string record_range_text(std::size_t offset, std::size_t width, std::size_t length);
}  // namespace detail

class ByteRecord {
 public:
  // An empty record.
  ByteRecord() = default;
  // A zero-filled record of `length` bytes.
  explicit ByteRecord(std::size_t length) : heap_(length, 0) { use_heap(); }
  // A record holding a copy of `bytes`.
  explicit ByteRecord(std::span<const std::uint8_t> bytes) : heap_(bytes.begin(), bytes.end()) {
    use_heap();
  }

  // Copies and moves keep each record's own storage: a record of a fixed
  // structure (FixedRecord) holds its bytes inline and only takes bytes of
  // its own length; any other record holds a copy on the heap.
  ByteRecord(const ByteRecord& other) : heap_(other.data_, other.data_ + other.size_) {
    use_heap();
  }
  ByteRecord(ByteRecord&& other) noexcept {
    if (other.fixed_) {
      heap_.assign(other.data_, other.data_ + other.size_);
    } else {
      heap_ = std::move(other.heap_);
      other.use_heap();
    }
    use_heap();
  }
  ByteRecord& operator=(const ByteRecord& other) {
    if (this != &other) assign(other.bytes());
    return *this;
  }
  ByteRecord& operator=(ByteRecord&& other) noexcept {
    if (this == &other) return *this;
    if (fixed_ || other.fixed_) {
      assign(other.bytes());
    } else {
      heap_ = std::move(other.heap_);
      use_heap();
      other.use_heap();
    }
    return *this;
  }
  ~ByteRecord() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  // The checked byte range [offset, offset + length).
  std::span<const std::uint8_t> range(std::size_t offset, std::size_t length) const {
    check(offset, length);
    return bytes().subspan(offset, length);
  }
  std::span<std::uint8_t> range_mut(std::size_t offset, std::size_t length) {
    check(offset, length);
    return std::span<std::uint8_t>(data_, size_).subspan(offset, length);
  }

  std::uint8_t u8_at(std::size_t offset) const { return read<std::uint8_t>(offset); }
  std::int8_t i8_at(std::size_t offset) const { return read<std::int8_t>(offset); }
  std::uint16_t u16_at(std::size_t offset) const { return read<std::uint16_t>(offset); }
  std::int16_t i16_at(std::size_t offset) const { return read<std::int16_t>(offset); }
  std::uint32_t u32_at(std::size_t offset) const { return read<std::uint32_t>(offset); }
  std::int32_t i32_at(std::size_t offset) const { return read<std::int32_t>(offset); }
  float f32_at(std::size_t offset) const { return read<float>(offset); }

  void set_u8(std::size_t offset, std::uint8_t v) { write(offset, v); }
  void set_i8(std::size_t offset, std::int8_t v) { write(offset, v); }
  void set_u16(std::size_t offset, std::uint16_t v) { write(offset, v); }
  void set_i16(std::size_t offset, std::int16_t v) { write(offset, v); }
  void set_u32(std::size_t offset, std::uint32_t v) { write(offset, v); }
  void set_i32(std::size_t offset, std::int32_t v) { write(offset, v); }
  void set_f32(std::size_t offset, float v) { write(offset, v); }

  // The `N` floats from `offset` on, with one check of their whole range.
  template <std::size_t N>
  std::array<float, N> f32s_at(std::size_t offset) const {
    static_assert(std::endian::native == std::endian::little);
    check(offset, 4 * N);
    std::array<float, N> v;
    std::memcpy(v.data(), data_ + offset, 4 * N);
    return v;
  }
  template <std::size_t N>
  void set_f32s(std::size_t offset, const std::array<float, N>& v) {
    static_assert(std::endian::native == std::endian::little);
    check(offset, 4 * N);
    std::memcpy(data_ + offset, v.data(), 4 * N);
  }

  bool operator==(const ByteRecord& other) const {
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
  }

 protected:
  // A record of `size` bytes kept at `inline_bytes`, storage of the derived
  // object that outlives this base.
  ByteRecord(std::uint8_t* inline_bytes, std::size_t size)
      : data_(inline_bytes), size_(size), fixed_(true) {}

 private:
  void use_heap() {
    data_ = heap_.data();
    size_ = heap_.size();
  }

  // Replaces the bytes; a fixed record keeps its length.
  void assign(std::span<const std::uint8_t> from) {
    if (fixed_) {
      ZEF_ASSERT(from.size() == size_, "byte record of " + std::to_string(size_) +
                                           " bytes assigned " + std::to_string(from.size()));
      if (size_ != 0) std::memmove(data_, from.data(), size_);
    } else {
      heap_.assign(from.begin(), from.end());
      use_heap();
    }
  }

  // One bounds check per access; `offset + width` is never formed unchecked.
  void check(std::size_t offset, std::size_t width) const {
    ZEF_ASSERT(offset <= size_ && width <= size_ - offset,
               detail::record_range_text(offset, width, size_));
  }

  template <class T>
  T read(std::size_t offset) const {
    check(offset, sizeof(T));
    std::array<std::uint8_t, sizeof(T)> raw;
    std::memcpy(raw.data(), data_ + offset, sizeof(T));
    static_assert(std::endian::native == std::endian::little);
    return std::bit_cast<T>(raw);
  }

  template <class T>
  void write(std::size_t offset, T value) {
    check(offset, sizeof(T));
    const auto raw = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
    std::memcpy(data_ + offset, raw.data(), sizeof(T));
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool fixed_ = false;
  std::vector<std::uint8_t> heap_;
};

namespace detail {
// The inline bytes of a FixedRecord, a base constructed before ByteRecord.
template <std::size_t N>
struct InlineBytes {
  std::array<std::uint8_t, N> storage{};
};
}  // namespace detail

// A byte record of one console structure, always exactly `N` bytes long,
// held inline (a copy is one block copy).
template <std::size_t N>
class FixedRecord : private detail::InlineBytes<N>, public ByteRecord {
  using Storage = detail::InlineBytes<N>;

 public:
  static constexpr std::size_t kSize = N;

  // A zero-filled record.
  FixedRecord() : Storage(), ByteRecord(Storage::storage.data(), N) {}
  FixedRecord(const FixedRecord& other) : Storage(other), ByteRecord(Storage::storage.data(), N) {}
  FixedRecord& operator=(const FixedRecord& other) {
    Storage::storage = other.Storage::storage;
    return *this;
  }
  ~FixedRecord() = default;

  // A copy of `bytes`, or nothing when they are not exactly N bytes long.
  static std::optional<FixedRecord> from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != N) return std::nullopt;
    FixedRecord r;
    std::memcpy(r.Storage::storage.data(), bytes.data(), N);
    return r;
  }
};

// A pair of 32-bit keys of the game state's key sets.
struct KeyPair {
  std::int32_t a = 0;
  std::int32_t b = 0;
  bool operator==(const KeyPair&) const = default;
};

struct KeyPairHash {
  std::size_t operator()(const KeyPair& k) const {
    const std::uint64_t packed =
        (std::uint64_t{static_cast<std::uint32_t>(k.a)} << 32) | static_cast<std::uint32_t>(k.b);
    return std::hash<std::uint64_t>{}(packed);
  }
};

using KeySet = std::unordered_set<KeyPair, KeyPairHash>;

namespace record {

// The floats at offset, offset + 4 and offset + 8; a range that does not
// hold all three faults at the first float outside it.
inline Vec3 read_vec3(const ByteRecord& rec, std::size_t offset) {
  if (offset <= rec.size() && rec.size() - offset >= sizeof(Vec3)) [[likely]]
    return rec.f32s_at<3>(offset);
  return {rec.f32_at(offset), rec.f32_at(offset + 4), rec.f32_at(offset + 8)};
}
inline void write_vec3(ByteRecord& rec, std::size_t offset, const Vec3& v) {
  if (offset <= rec.size() && rec.size() - offset >= sizeof(Vec3)) [[likely]] {
    rec.set_f32s<3>(offset, v);
    return;
  }
  for (std::size_t i = 0; i < 3; ++i) rec.set_f32(offset + 4 * i, v[i]);
}

// The text of a fixed-size Latin-1 field: at most `field_length` bytes from the
// start of `range` (never past its end), up to the first zero byte, as UTF-8.
std::string latin1_string(std::span<const std::uint8_t> range, std::size_t field_length);

// Looks entry `index` of `list` up in the HUD state's optional name list.
// Returns (true, position of the first equal name), or (false, 0) when the
// index is outside the list, the HUD state has no name list or no name matches.
std::pair<bool, std::size_t> index_of_name(const HudState& hud, std::vector<std::string> list,
                                           std::size_t index);

// Whether `key` is in `set`; an empty set answers without hashing.
bool find_key(const KeySet& set, KeyPair key);

}  // namespace record

}  // namespace zef::core
