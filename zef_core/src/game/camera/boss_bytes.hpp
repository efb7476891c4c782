// Little-endian reads and writes of the boss camera's byte records (the BCAM
// copy and the boss critter record); an offset past the bytes is a fault.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "zef/base/fault.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core::camera::detail {

inline std::uint32_t u32_of(std::span<const std::uint8_t> bytes, std::size_t at) {
  ZEF_ASSERT(at + 4 <= bytes.size(),
             "boss camera read at " + std::to_string(at) + " past " + std::to_string(bytes.size()));
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

inline float f32_of(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::bit_cast<float>(u32_of(bytes, at));
}

inline Vec3 vec3_of(std::span<const std::uint8_t> bytes, std::size_t at) {
  return {f32_of(bytes, at), f32_of(bytes, at + 4), f32_of(bytes, at + 8)};
}

inline void set_u32_of(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t v) {
  ZEF_ASSERT(at + 4 <= bytes.size(), "boss camera write at " + std::to_string(at) + " past " +
                                         std::to_string(bytes.size()));
  std::memcpy(bytes.data() + at, &v, 4);
}

inline void set_f32_of(std::span<std::uint8_t> bytes, std::size_t at, float v) {
  set_u32_of(bytes, at, std::bit_cast<std::uint32_t>(v));
}

}  // namespace zef::core::camera::detail
