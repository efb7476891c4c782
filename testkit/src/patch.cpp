/*
 * Overwrites one, two or four bytes inside an existing byte vector, lowest byte first, through one
 * shared bounds-checked helper; the vector never grows.
 */
#include "zef/testkit/patch.hpp"

#include "zef/base/fault.hpp"

namespace zef::testkit {

namespace {
void patch(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v, std::size_t n) {
  // Subtracting instead of adding offset + n means a huge offset cannot wrap past the check.
  ZEF_ASSERT(offset <= bytes.size() && n <= bytes.size() - offset, "patch outside the bytes");
  for (std::size_t i = 0; i < n; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

void patch_u8(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint8_t v) {
  patch(bytes, offset, v, 1);
}
void patch_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t v) {
  patch(bytes, offset, v, 2);
}
void patch_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v) {
  patch(bytes, offset, v, 4);
}

}  // namespace zef::testkit
