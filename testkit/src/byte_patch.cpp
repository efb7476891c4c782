/*
 * Makes small little-endian edits and writes them over existing bytes, so a test can change single
 * fields of a finished record. The BytePatch makers only pair an offset with bytes; bounds are
 * checked later, when apply writes a patch to its target. The patch_ helpers do both steps at
 * once.
 */
#include "zef/testkit/byte_patch.hpp"

#include <algorithm>
#include <bit>

#include "zef/base/fault.hpp"

namespace zef::testkit {
namespace {
// Emits the low byte first: 0x1234 with width 2 gives 34 12.
BytePatch little_endian(std::size_t offset, std::uint64_t v, std::size_t width) {
  BytePatch p{offset, {}};
  for (std::size_t i = 0; i < width; ++i)
    p.bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return p;
}
}  // namespace

BytePatch BytePatch::u8(std::size_t offset, std::uint8_t v) {
  return little_endian(offset, v, 1);
}
BytePatch BytePatch::u16(std::size_t offset, std::uint16_t v) {
  return little_endian(offset, v, 2);
}
BytePatch BytePatch::i16(std::size_t offset, std::int16_t v) {
  return u16(offset, static_cast<std::uint16_t>(v));
}
BytePatch BytePatch::u32(std::size_t offset, std::uint32_t v) {
  return little_endian(offset, v, 4);
}
BytePatch BytePatch::i32(std::size_t offset, std::int32_t v) {
  return u32(offset, static_cast<std::uint32_t>(v));
}
BytePatch BytePatch::f32(std::size_t offset, float v) {
  return u32(offset, std::bit_cast<std::uint32_t>(v));
}
// Text shorter than width is padded with zeros, longer text is cut, and text of exactly width
// bytes has no zero after it.
BytePatch BytePatch::text(std::size_t offset, std::string_view s, std::size_t width) {
  BytePatch p{offset, std::vector<std::uint8_t>(width, 0)};
  std::copy_n(s.begin(), std::min(s.size(), width), p.bytes.begin());
  return p;
}

void apply(std::span<std::uint8_t> target, const BytePatch& patch) {
  // The offset is tested first so the subtraction cannot wrap below zero; an empty patch right at
  // the end passes.
  ZEF_ASSERT(patch.offset <= target.size() && patch.bytes.size() <= target.size() - patch.offset,
             "byte patch outside its target");
  std::copy(patch.bytes.begin(), patch.bytes.end(), target.begin() + patch.offset);
}

// Patches go in list order, so where two overlap the later one wins.
void apply(std::span<std::uint8_t> target, std::span<const BytePatch> patches) {
  for (const BytePatch& p : patches) apply(target, p);
}

void patch_u8(std::vector<std::uint8_t>& data, std::size_t offset, std::uint8_t v) {
  apply(data, BytePatch::u8(offset, v));
}
void patch_u16(std::vector<std::uint8_t>& data, std::size_t offset, std::uint16_t v) {
  apply(data, BytePatch::u16(offset, v));
}
void patch_u32(std::vector<std::uint8_t>& data, std::size_t offset, std::uint32_t v) {
  apply(data, BytePatch::u32(offset, v));
}
void patch_f32(std::vector<std::uint8_t>& data, std::size_t offset, float v) {
  apply(data, BytePatch::f32(offset, v));
}

}  // namespace zef::testkit
