// The panels' contents, refreshed once per tick and player: coin and health
// counters, name and level, keys and potions, the quest and thirteenth-rune
// icons, the three-stage meter, the pick-up counter, the key icons and rune
// pieces, and the "IT" marker. Counters and names are per-frame text and
// sprite items; icons that stay are panel slots shown, hidden or moved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/state/game.hpp"

namespace zef::core::hud {

// The update of all four panels; nothing without tables or four panels.
void update_panels(Game& game);
// The same for the players' update, which asks for every row (-1); never fails.
StepError update_panels(Game& game, std::int32_t row);

// The contents of one player's panel, with texts at depth 63990.
void panel_contents(Game& game, std::size_t player);

}  // namespace zef::core::hud
