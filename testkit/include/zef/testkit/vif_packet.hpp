// Builder of packet containers: an 8-byte tag whose first u16 is the number
// of 16-byte units after the first one, then vector-unit interface commands
// (a 32-bit word: byte 0 the destination stream, byte 2 the element count,
// byte 3 the command code) with their data, padded with zeros to whole units.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

class VifPacketBuilder {
 public:
  VifPacketBuilder();

  // Any command word with its data bytes; the next command starts on a multiple of 4.
  VifPacketBuilder& command(std::uint8_t stream, std::uint8_t code, std::uint8_t num,
                            std::span<const std::uint8_t> data = {});
  VifPacketBuilder& nop() { return command(0, 0x00, 0); }
  // Batch header (stream 0, V4-32, one element): words 0, 0, the strip direction, 0.
  VifPacketBuilder& header(float strip_direction);
  VifPacketBuilder& header_bits(std::uint32_t strip_direction_bits);
  // Positions, trailer included: V3-32, V3-16 or V3-8 for a width of 4, 2 or 1 bytes.
  VifPacketBuilder& positions(std::span<const std::array<std::int32_t, 3>> elements, int width = 4);
  VifPacketBuilder& normals(std::span<const std::uint16_t> words);  // stream 2, V4-5
  VifPacketBuilder& colours(std::span<const std::uint16_t> words);  // stream 3, V4-5
  // Texture coordinates: V2-32, V2-16 or V2-8 for a width of 4, 2 or 1 bytes.
  VifPacketBuilder& uvs(std::span<const std::array<std::uint32_t, 2>> elements, int width = 2);
  VifPacketBuilder& uvs_v4_16(std::span<const std::array<std::uint16_t, 4>> elements);

  // Position of the next command within the container.
  std::uint32_t offset() const { return static_cast<std::uint32_t>(w_.size()); }

  std::vector<std::uint8_t> build() const;

 private:
  ByteWriter w_;
};

// A container of `units` 16-byte units holding no commands beyond its tag:
// the first u16 is units - 1, the rest is `fill`.
std::vector<std::uint8_t> raw_container(std::uint16_t units, std::uint8_t fill = 0);

}  // namespace zef::testkit
