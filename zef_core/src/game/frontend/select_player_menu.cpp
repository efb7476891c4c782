// One player's open menu on the player select screen, drawn as a list menu.

#include <algorithm>

#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/frontend/select_menu.hpp"

namespace zef::core::select {

// Position, scale and entries come from `menu`, while flags, colours, box and decor come from
// `drawing`. Entry kind and extra keep their defaults.
std::vector<HudItem> player_select_items(const HudState& hud, const MenuStyle& style,
                                         const SelectSlot& slot, const MenuState& menu,
                                         const MenuState& drawing) {
  MenuLayout layout = drawing.layout;
  layout.x = menu.layout.x;
  layout.y = menu.layout.y;
  layout.scale = menu.layout.scale;
  layout.entries.clear();
  for (const MenuItem& item : menu.items) {
    MenuEntry& entry = layout.entries.emplace_back();
    entry.label = item.text;
    entry.value = item.second;
    // A negative `enabled` becomes a negative mode, which the list draws as disabled.
    entry.mode = item.enabled;
  }
  // Clamped before the unsigned cast, since -1 would turn into a huge index. A negative cursor
  // therefore marks the first entry.
  const MenuView view{.cursor = static_cast<std::size_t>(std::max<std::int64_t>(slot.cursor, 0)),
                      .clock = slot.input_timer};
  return menu_list_items(hud, style, layout, view);
}

}  // namespace zef::core::select
