/*
 * Builds binary item records for tests by writing values at fixed byte offsets. One builder goes
 * through the typed setters of an item definition, the other through a bounds-checked put() into a
 * plain byte buffer. Setters return their builder for chaining, and where two of them cover the
 * same bytes the later call wins.
 */
#include "zef/testkit/item_records.hpp"

#include <algorithm>
#include <cstring>

#include "zef/base/fault.hpp"

namespace zef::testkit {

ItemDefBuilder& ItemDefBuilder::kind(std::int32_t v) {
  def_.set_i32(0, v);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::subtype(std::int32_t v) {
  def_.set_i32(4, v);
  return *this;
}
// A list of alternatives is marked by kind -1, with the count as subtype and the 16-bit entries
// from byte 8 on. A full list of 36 ends at byte 80 and so covers the bytes of the setters below:
// entry 1, for instance, sits at byte 10, which no_placement() changes.
ItemDefBuilder& ItemDefBuilder::alternatives(const std::vector<std::int16_t>& defs) {
  ZEF_ASSERT(defs.size() <= 36, "at most 36 alternatives");
  kind(-1).subtype(static_cast<std::int32_t>(defs.size()));
  for (std::size_t i = 0; i < defs.size(); ++i) def_.set_i16(8 + 2 * i, defs[i]);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::no_placement() {
  // Sets one bit and keeps the others in the byte.
  def_.set_u8(10, static_cast<std::uint8_t>(def_.u8_at(10) | 1U));
  return *this;
}
ItemDefBuilder& ItemDefBuilder::size(float radius, float height) {
  def_.set_f32(12, radius);
  def_.set_f32(16, height);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::centre(const core::Vec3& offset) {
  // Three floats at bytes 28, 32 and 36, ending where the name begins.
  for (std::size_t i = 0; i < 3; ++i) def_.set_f32(28 + 4 * i, offset[i]);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::name(std::string_view v) {
  ZEF_ASSERT(v.size() <= 20, "item name of 20 bytes at most");
  std::span<std::uint8_t> field = def_.range_mut(40, 20);
  // Cleared first so that a shorter name leaves no tail of a longer one. A name of the full 20
  // bytes has no zero after it.
  std::fill(field.begin(), field.end(), 0);
  std::copy(v.begin(), v.end(), field.begin());
  return *this;
}
ItemDefBuilder& ItemDefBuilder::pickup_word(std::int32_t v) {
  def_.set_i32(60, v);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::value(std::int16_t v) {
  def_.set_i16(64, v);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::damage_flags(std::uint8_t v) {
  def_.set_u8(66, v);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::hit_points(std::uint16_t v) {
  def_.set_u16(68, v);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::status(std::uint16_t v) {
  def_.set_u16(70, v);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::timer(std::int16_t v) {
  def_.set_i16(72, v);
  return *this;
}
ItemDefBuilder& ItemDefBuilder::duration(std::int16_t v) {
  def_.set_i16(74, v);
  return *this;
}
// Returns a copy, so the builder can be changed further without affecting it.
std::vector<std::uint8_t> ItemDefBuilder::bytes() const {
  const std::span<const std::uint8_t> b = def_.bytes();
  return {b.begin(), b.end()};
}

// The type of the value decides how many bytes are written, so callers must pass the field's exact
// width. memcpy allows any offset, aligned or not, and the buffer is never grown.
template <class T>
WorldItemRecordBuilder& WorldItemRecordBuilder::put(std::size_t at, T v) {
  ZEF_ASSERT(at + sizeof(T) <= bytes_.size(), "world item record field " + std::to_string(at));
  std::memcpy(bytes_.data() + at, &v, sizeof(T));
  return *this;
}

WorldItemRecordBuilder& WorldItemRecordBuilder::need(std::int8_t players) {
  return put(2, players);
}
// Shares byte 3 with no_animation(), which sets another bit; neither clears the other's.
WorldItemRecordBuilder& WorldItemRecordBuilder::animated() {
  return put<std::uint8_t>(3, static_cast<std::uint8_t>(bytes_.at(3) | 1U));
}
WorldItemRecordBuilder& WorldItemRecordBuilder::no_animation() {
  return put<std::uint8_t>(3, static_cast<std::uint8_t>(bytes_.at(3) | 2U));
}
WorldItemRecordBuilder& WorldItemRecordBuilder::link(std::int16_t v) {
  return put(4, v);
}
WorldItemRecordBuilder& WorldItemRecordBuilder::second(std::int16_t v) {
  return put(6, v);
}
WorldItemRecordBuilder& WorldItemRecordBuilder::name(std::string_view v) {
  // The name takes bytes 8 to 23, hence the need for a record of at least 24 bytes.
  ZEF_ASSERT(v.size() <= 16 && bytes_.size() >= 24, "record name of 16 bytes at most");
  std::fill_n(bytes_.begin() + 8, 16, std::uint8_t{0});
  std::copy(v.begin(), v.end(), bytes_.begin() + 8);
  return *this;
}
// This and the next three setters write at an offset the caller chooses, and can overwrite what
// the named setters stored.
WorldItemRecordBuilder& WorldItemRecordBuilder::u8(std::size_t at, std::uint8_t v) {
  return put(at, v);
}
WorldItemRecordBuilder& WorldItemRecordBuilder::u16(std::size_t at, std::uint16_t v) {
  return put(at, v);
}
WorldItemRecordBuilder& WorldItemRecordBuilder::i32(std::size_t at, std::int32_t v) {
  return put(at, v);
}
WorldItemRecordBuilder& WorldItemRecordBuilder::f32(std::size_t at, float v) {
  return put(at, v);
}

}  // namespace zef::testkit
