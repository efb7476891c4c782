// Experience and levels: awards scaled by level and level tuning, experience
// with level changes, and the four base stats of a level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace zef::core {

struct Game;

namespace progress {

// The award after the level scaling (kind -2) or the level's tuning (other
// kinds); none when a negative level-scaled award at level 99 does nothing.
std::expected<std::optional<std::int32_t>, std::string> scale_award(const Game& game,
                                                                    std::size_t player,
                                                                    std::int32_t amount,
                                                                    std::int32_t kind);

// Scales an award and hands it to `award_experience`: the level change.
std::expected<std::int32_t, std::string> award_progress(Game& game, std::size_t player,
                                                        std::int32_t amount, std::int32_t kind);

// Adds experience (never below 0): 1 when the level rose, -1 when it fell, else 0.
std::expected<std::int32_t, std::string> add_experience(Game& game, std::size_t player,
                                                        std::int32_t amount);

// The fight, armour, magic and speed stats of the player's level, capped at 999.
std::expected<void, std::string> apply_level_stats(Game& game, std::size_t player);

// Adds `amount` experience; mode 1 also fills the meter, mode 0 or more
// shares with the partner (mode -1 neither). A level change plays its
// announcement (falling) or help, effect, health bonus and event (rising).
// Answers 1 when the level changed, else 0.
std::expected<std::int32_t, std::string> award_experience(Game& game, std::size_t player,
                                                          std::int32_t amount, std::int32_t mode);

}  // namespace progress

}  // namespace zef::core
