/*
 * Finds a player's level from total experience, using a threshold table built at compile time.
 */
#include <algorithm>
#include <array>

#include "zef/core/game/players.hpp"

namespace zef::core::player_class {

namespace {

constexpr std::int32_t kMaxLevel = 99;

// need[L] is the experience needed for level L (need[0] is unused).
constexpr std::array<std::int32_t, kMaxLevel + 1> make_thresholds() {
  std::array<std::int32_t, kMaxLevel + 1> need{};
  for (std::int32_t level = 2; level <= kMaxLevel; ++level) {
    // Level 2 costs 1000 + 60 = 1060; the step reaches its cap of 4600 at level 61.
    need[level] = need[level - 1] + std::min(1000 + 60 * (level - 1), 4600);
  }
  return need;
}

constexpr auto kNeed = make_thresholds();
static_assert(kNeed[2] == 1060 && kNeed[10] == 11700 && kNeed[61] == 169800 && kNeed[99] == 344600);

}  // namespace

std::int32_t level_from_exp(std::int32_t experience) {
  // Level 1 is the floor, even for negative experience. The level test comes first and stops the
  // loop before it reads kNeed[100].
  std::int32_t level = 1;
  while (level < kMaxLevel && experience >= kNeed[level + 1]) ++level;
  return level;
}

}  // namespace zef::core::player_class
