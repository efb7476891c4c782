// Stand-ins for the front end's second half until it is built: the
// transition backdrop does nothing, and the select screen's menus draw
// no items.

#include "zef/core/game/hud.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::hud {

void transition_backdrop(HudState&, bool) {}

}  // namespace zef::core::hud

namespace zef::core::select {

std::vector<HudItem> player_select_items(const HudState&, const SelectSlot&, const MenuState&,
                                         const MenuState&) {
  return {};
}

}  // namespace zef::core::select
