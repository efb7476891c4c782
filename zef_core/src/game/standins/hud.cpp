// Stand-in for the front end's second half until it is built: the
// transition backdrop does nothing.

#include "zef/core/game/hud.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::hud {

void transition_backdrop(HudState&, bool) {}

}  // namespace zef::core::hud
