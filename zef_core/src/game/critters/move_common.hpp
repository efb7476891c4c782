// What the critter movement sources share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace zef::core::critter_move::detail {

inline constexpr std::uint32_t kSpheres = 0x100;  // TYPE flags: collide with the collision spheres
inline constexpr std::size_t kHalfHeight = 120;   // TYPE f32: half-height of the body
inline constexpr std::size_t kContactDamage = 184;  // TYPE f32, times the level's factor
inline constexpr std::size_t kDamageFactor = 188;   // level record f32
inline constexpr std::int32_t kPhysicalHit = 1;     // hit mode of a touch

// A collision routine's failure as the step reports it.
inline std::string collision_error(std::string_view what) {
  return fmt::format("unsupported collision path: {}", what);
}

}  // namespace zef::core::critter_move::detail
