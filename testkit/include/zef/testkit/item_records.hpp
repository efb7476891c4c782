// Builders of item records for tests: an 80-byte item definition and a
// 60-byte world item record, each with its fields named. Unset bytes are 0.
//
//   core::ItemDef def = ItemDefBuilder().kind(8).name("SPIKES").timer(-5).build();
//   std::vector<std::uint8_t> rec = WorldItemRecordBuilder().need(3).u16(48, 2).build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zef/core/game/items/items.hpp"

namespace zef::testkit {

class ItemDefBuilder {
 public:
  ItemDefBuilder& kind(std::int32_t v);
  ItemDefBuilder& subtype(std::int32_t v);
  // A random definition: its alternatives (definition indexes) and, unless
  // given, their count as the subtype.
  ItemDefBuilder& alternatives(const std::vector<std::int16_t>& defs);
  ItemDefBuilder& no_placement();
  ItemDefBuilder& size(float radius, float height);
  ItemDefBuilder& centre(const core::Vec3& offset);
  ItemDefBuilder& name(std::string_view v);  // up to 20 bytes
  ItemDefBuilder& pickup_word(std::int32_t v);
  ItemDefBuilder& value(std::int16_t v);
  ItemDefBuilder& damage_flags(std::uint8_t v);
  ItemDefBuilder& hit_points(std::uint16_t v);
  ItemDefBuilder& status(std::uint16_t v);
  ItemDefBuilder& timer(std::int16_t v);
  ItemDefBuilder& duration(std::int16_t v);
  core::ItemDef build() const { return def_; }
  std::vector<std::uint8_t> bytes() const;

 private:
  core::ItemDef def_;
};

class WorldItemRecordBuilder {
 public:
  explicit WorldItemRecordBuilder(std::size_t length = 60) : bytes_(length, 0) {}
  WorldItemRecordBuilder& need(std::int8_t players);  // byte 2
  WorldItemRecordBuilder& animated();                 // byte 3 bit 0
  WorldItemRecordBuilder& no_animation();             // byte 3 bit 1
  WorldItemRecordBuilder& link(std::int16_t v);       // i16 at 4
  WorldItemRecordBuilder& second(std::int16_t v);     // i16 at 6
  WorldItemRecordBuilder& name(std::string_view v);   // bytes 8-23
  // Per-kind fields from byte 48 on.
  WorldItemRecordBuilder& u8(std::size_t at, std::uint8_t v);
  WorldItemRecordBuilder& u16(std::size_t at, std::uint16_t v);
  WorldItemRecordBuilder& i32(std::size_t at, std::int32_t v);
  WorldItemRecordBuilder& f32(std::size_t at, float v);
  std::vector<std::uint8_t> build() const { return bytes_; }

 private:
  template <class T>
  WorldItemRecordBuilder& put(std::size_t at, T v);
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zef::testkit
