// A player record at the start of a level: the per-level words reset, the
// action map and the class's PDAT words loaded (`init_player`), the progress
// stored and the level-start copy taken (`store_level_start`), and the way
// back to that copy (`restore_level_start`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "zef/core/game/frontend/profile.hpp"

namespace zef::core::profile {

// One action map entry: the two words of motion code k at 488 + 8k.
using ActionEntry = std::pair<std::int32_t, std::int32_t>;
inline constexpr std::size_t kActionEntries = 149;

// Prepares the record for play in world code `world_code` (world x 256 +
// level). `heart_rate` becomes the heartbeat period. Errors: "class tag"
// (class word 17 or more), "action map has <n> entries" (any count but
// 149), "no PDAT for class <n>", the numeric-domain error; what was written
// before stays.
Result<void> init_player(PlayerRecord& record, PlayerDataTable pdat,
                         std::span<const ActionEntry> action_map, std::int32_t world_code,
                         std::uint8_t heart_rate);

// Stores the progress into the working profile and, with `copy` (except at
// level 1 of worlds 5 and 6), takes the level-start copy. Nothing for the
// special character.
void store_level_start(PlayerRecord& record, bool copy, std::int32_t world, std::int32_t level,
                       const ControlOptions& options);

// Back to the level-start copy and its class; the special character only
// gets its full health back. Returns the control options.
Result<ControlOptions> restore_level_start(PlayerRecord& record, PlayerDataTable pdat,
                                           const PlayerClassTables& tables);

}  // namespace zef::core::profile
