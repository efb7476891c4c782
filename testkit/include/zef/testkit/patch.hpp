// Little-endian overwrites of bytes in a built file, for breaking one field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zef::testkit {

void patch_u8(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint8_t v);
void patch_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t v);
void patch_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v);

}  // namespace zef::testkit
