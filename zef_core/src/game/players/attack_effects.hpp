// Small effect helpers of the attacks and the legend finale.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core {
struct Game;
}

namespace zef::core::pmotion::attack_effects {

// Starts an effect of EffectHeader `header` when the level has it: its slot
// with the header word set, -1 without the header.
std::expected<std::int32_t, std::string> start_header(Game& game, std::int32_t header,
                                                      std::uint32_t flags, float duration,
                                                      const std::optional<Vec3>& position = {});

// The player colour of colour slot `slot` (0..3).
Vec3 slot_colour(const Game& game, std::int32_t slot);

}  // namespace zef::core::pmotion::attack_effects
