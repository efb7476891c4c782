// Player ground piece and splash: each rig's PlayerShadow entity sits under
// its player, as the blob shadow on the ground (shown only while the real
// shadows are off) or floating on the water with the "SPLASH" texture of
// "POWERUPS" as its meshes' overlay.
#pragma once

#include "zef/engine/world.hpp"

namespace zef::play {

// The system: PlayState's players, the package asset map, Settings and
// LookOverrides.
void update_player_splash(engine::World& world);

}  // namespace zef::play
