// Player fade: a player in motion state 146, or with an active timed effect
// of kind 9, is drawn faded; the factor goes into the look of every mesh
// entity of the player's rig except the held weapon, hand objects and the
// IT sign hanging right under the root (and their descendants).
#pragma once

#include <optional>

#include "zef/core/game/players/players.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The player's fade factor this frame; none for no fade.
std::optional<float> player_fade(const core::PlayerRecord& player);

// The system: PlayState's players, the character roots and LookOverrides.
void fade_players(engine::World& world);

}  // namespace zef::play
