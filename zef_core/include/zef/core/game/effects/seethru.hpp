// The per-player power-up step: class stats, the eight timed power-up slots,
// the glow blink, the shield and its looping sound, the motion category of
// the familiar display, the see-through view into a nearby container and the
// sounds of powers that end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// What the client's familiar display reads for one player.
struct PowerupCue {
  std::int32_t count_a = 0;
  std::int32_t count_b = 0;
  std::int16_t motion_category = 0;
  std::uint8_t strong = 0;
  bool operator==(const PowerupCue&) const = default;
};

// What the client's see-through display reads for one player.
struct SeeThruRecord {
  std::int32_t active = 0;
  std::uint64_t container = 0;
  std::uint64_t view_kind = 3;  // 0 post, 1 key ring, 2 model, 3 none
  std::uint64_t shown_def = 0;
  std::int32_t content = -1;  // definition index, -1 none
  bool operator==(const SeeThruRecord&) const = default;
};

namespace seethru {

inline constexpr std::uint64_t kViewPost = 0;
inline constexpr std::uint64_t kViewKeyRing = 1;
inline constexpr std::uint64_t kViewModel = 2;
inline constexpr std::uint64_t kViewNone = 3;

// Runs the power-up step for player `row` (0-3).
StepError update_player_powerups(Game& game, std::size_t row);

}  // namespace seethru

}  // namespace zef::core
