/*
 * Assembles a packet from commands that each carry a stream number, a code, an element count and
 * data. The element methods serialize their values, choose the code, by value width where that
 * varies, and pass both to command(), which appends in call order. build() then pads the result
 * and fills in its size.
 */
#include "zef/testkit/vif_packet.hpp"

#include "zef/base/fault.hpp"

namespace zef::testkit {

// Reserves the 8 bytes ahead of the first command; build() later overwrites the first two with the
// size.
VifPacketBuilder::VifPacketBuilder() {
  w_.zeros(8);
}

// A 4-byte command word comes first, then the data padded to 4 bytes, so the next command starts
// aligned: one position of three 1-byte values takes 4 + 3 + 1 bytes.
VifPacketBuilder& VifPacketBuilder::command(std::uint8_t stream, std::uint8_t code,
                                            std::uint8_t num, std::span<const std::uint8_t> data) {
  w_.u8(stream).u8(0).u8(num).u8(code).bytes(data).align(4);
  return *this;
}

VifPacketBuilder& VifPacketBuilder::header(float strip_direction) {
  ByteWriter d;
  d.u32(0).u32(0).f32(strip_direction).u32(0);
  return command(0, 0x6C, 1, d.data());
}

// Takes the raw bits, so a pattern such as a particular NaN is written exactly, without passing
// through a float.
VifPacketBuilder& VifPacketBuilder::header_bits(std::uint32_t strip_direction_bits) {
  ByteWriter d;
  d.u32(0).u32(0).u32(strip_direction_bits).u32(0);
  return command(0, 0x6C, 1, d.data());
}

namespace {
void put_value(ByteWriter& w, std::uint32_t v, int width) {
  switch (width) {
    case 4:
      w.u32(v);
      break;
    case 2:
      w.u16(static_cast<std::uint16_t>(v));
      break;
    case 1:
      w.u8(static_cast<std::uint8_t>(v));
      break;
    default:
      ZEF_ASSERT(false, "value widths are 1, 2 or 4 bytes");
  }
}
// The count field is a single byte; 256 would wrap to 0.
std::uint8_t count(std::size_t n) {
  ZEF_ASSERT(n <= 255, "a command carries at most 255 elements");
  return static_cast<std::uint8_t>(n);
}
}  // namespace

VifPacketBuilder& VifPacketBuilder::positions(std::span<const std::array<std::int32_t, 3>> elements,
                                              int width) {
  ByteWriter d;
  for (const auto& e : elements) {
    // Negative values keep their two's complement low bytes: -1 at width 2 is written as 0xFFFF.
    for (std::int32_t v : e) put_value(d, static_cast<std::uint32_t>(v), width);
  }
  const std::uint8_t code = width == 4 ? 0x68 : width == 2 ? 0x69 : 0x6A;
  return command(1, code, count(elements.size()), d.data());
}

VifPacketBuilder& VifPacketBuilder::normals(std::span<const std::uint16_t> words) {
  ByteWriter d;
  for (std::uint16_t v : words) d.u16(v);
  return command(2, 0x6F, count(words.size()), d.data());
}

VifPacketBuilder& VifPacketBuilder::colours(std::span<const std::uint16_t> words) {
  ByteWriter d;
  for (std::uint16_t v : words) d.u16(v);
  return command(3, 0x6F, count(words.size()), d.data());
}

VifPacketBuilder& VifPacketBuilder::uvs(std::span<const std::array<std::uint32_t, 2>> elements,
                                        int width) {
  ByteWriter d;
  for (const auto& e : elements) {
    for (std::uint32_t v : e) put_value(d, v, width);
  }
  const std::uint8_t code = width == 4 ? 0x64 : width == 2 ? 0x65 : 0x66;
  return command(4, code, count(elements.size()), d.data());
}

VifPacketBuilder& VifPacketBuilder::uvs_v4_16(
    std::span<const std::array<std::uint16_t, 4>> elements) {
  ByteWriter d;
  for (const auto& e : elements) {
    for (std::uint16_t v : e) d.u16(v);
  }
  return command(4, 0x6D, count(elements.size()), d.data());
}

std::vector<std::uint8_t> VifPacketBuilder::build() const {
  // Padding and size go into a copy, so further commands can follow and build() can be called
  // again.
  ByteWriter w = w_;
  w.align(16);
  const std::size_t units = w.size() / 16;
  ZEF_ASSERT(units >= 1 && units <= 65536, "a container holds 1 to 65536 units");
  // Storing the count less one lets 65536 units fit in 16 bits. For example, 40 bytes pad to 48,
  // which is 3 units, stored as 2.
  w.put_u16(0, static_cast<std::uint16_t>(units - 1));
  return w.take();
}

std::vector<std::uint8_t> raw_container(std::uint16_t units, std::uint8_t fill) {
  ZEF_ASSERT(units >= 1, "a container holds at least one unit");
  ByteWriter w;
  // The size word is part of the first unit, so one unit is the word 0 and 14 fill bytes.
  w.u16(static_cast<std::uint16_t>(units - 1)).fill(std::size_t{units} * 16 - 2, fill);
  return w.take();
}

}  // namespace zef::testkit
