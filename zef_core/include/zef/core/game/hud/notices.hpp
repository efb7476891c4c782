// Two small HUD producers: the boss and critter health bars as sprite items,
// and the pick-up notices, plates with the item's icon that rise below a
// player's panel, hold and sink again.
#pragma once

#include <vector>

#include "zef/core/game/state/game.hpp"

namespace zef::core::hud {

// The sprite items of every health meter, in meter order; none while the
// meter list is hidden.
std::vector<HudItem> build_meters(Game& game);

// Advances every pick-up notice by one tick.
void pickup_notices(Game& game);

}  // namespace zef::core::hud
