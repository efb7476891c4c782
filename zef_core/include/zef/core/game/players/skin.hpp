// Skin effects: a timed colour change kept as a 24-byte block in a player,
// enemy or critter record, advanced once per tick into a draw entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/record.hpp"

namespace zef::core::skin {

// Block offsets.
inline constexpr std::size_t kDuration = 0;
inline constexpr std::size_t kTime = 4;
inline constexpr std::size_t kRate = 8;
inline constexpr std::size_t kKind = 12;
inline constexpr std::size_t kRepeats = 16;
inline constexpr std::size_t kValue = 20;
inline constexpr std::size_t kBlockSize = 24;

// The no-effect draw entry.
inline constexpr SkinDrawEntry kNoEffect{};

// Starts an effect: repeats saturate to i32 (NaN 0), the kind keeps its low byte.
void set_effect(ByteRecord& record, std::size_t offset, float rate, std::uint8_t kind,
                std::int32_t duration, float repeats);
// The same with kind and repeats stored as given.
void set_effect_raw(ByteRecord& record, std::size_t offset, float rate, std::int32_t kind,
                    std::int32_t duration, std::int32_t repeats);

// Advances the block at `offset` by `vb` vertical blanks. Answers whether
// `entry` was produced (the effect runs, or ended in this step); an idle
// block answers false and leaves it. Fails with the numeric-domain text.
std::expected<bool, std::string> update_effect(ByteRecord& record, std::size_t offset,
                                               std::int32_t vb, SkinDrawEntry& entry);

// The player's glow and skin effect into its draw entry.
StepError update_player_skin(Game& game, std::size_t row);

}  // namespace zef::core::skin
