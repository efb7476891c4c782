// Places of a profile's per-class parts within a player record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::profile {

// The class of the special character (with its variant word).
inline constexpr std::int32_t kSpecialClass = 2;

// Class n's block in the profile at `profile`. A class outside the record
// gives an offset whose access is a fault of the caller.
inline std::size_t class_block(std::int32_t n,
                               std::size_t profile = player_field::kWorkingProfile) {
  return profile + kClassBlocks + kClassBlockSize * static_cast<std::size_t>(n);
}

// Class n's progress record in the profile at `profile`.
inline std::size_t progress_record(std::int32_t n,
                                   std::size_t profile = player_field::kWorkingProfile) {
  return profile + kProgress + kProgressSize * static_cast<std::size_t>(n);
}

}  // namespace zef::core::profile
