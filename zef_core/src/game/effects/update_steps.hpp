// The steps of the effect update that live in their own files.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "zef/core/game/effects/update.hpp"

namespace zef::core::effects {

// Places the node on its player, enemy or critter parent.
StepError place_on_parent(Game& game, std::size_t slot);
// Homing or velocity and slowing; true when the effect fell out of the level
// and was killed.
std::expected<bool, std::string> move_effect(Game& game, EffectFrame& frame);
// Facing along the velocity, or the spin.
StepError turn_effect(Game& game, EffectFrame& frame);
// Writes the transform to the node and derives its placement on the parent.
StepError write_back(Game& game, std::size_t slot, const Mat3& rotation, const Vec3& position);

}  // namespace zef::core::effects
