// The message box's countdowns, run before the players each tick.

#include <algorithm>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/players/upkeep.hpp"

namespace zef::core::hud {

namespace {

// The box's item while its slot holds one.
HudItem* box_item(HudState& hud) {
  // The stored index may be unset, past the end or point to an emptied slot; all three count as no
  // item.
  const std::optional<std::size_t>& at = hud.message_box.item;
  if (!at || *at >= hud.items.size() || !hud.items[*at]) return nullptr;
  return &*hud.items[*at];
}

void set_hidden(HudState& hud, bool hidden) {
  if (HudItem* item = box_item(hud)) {
    item->flags = hidden ? item->flags | kHudItemHidden : item->flags & ~kHudItemHidden;
  }
}

}  // namespace

void tick_message_box(Game& game) {
  Globals& g = game.globals;
  MessageBox& box = game.hud.message_box;
  const std::int32_t vb = g.vb_elapsed;
  if (g.paused == 0) box.second = std::max(0, box.second - vb);
  // With nobody in these states the display time drops to 0, so an active box that is neither
  // hidden nor paused closes in this same call.
  const bool anyone = std::ranges::any_of(game.players, [](const PlayerRecord& p) {
    const std::int32_t s = p.i32_at(player_field::kPlayState);
    return s == 1 || s == 2 || s == 3 || s == 5;
  });
  if (!anyone) box.display = 0;
  if (box.active == 0) return;
  // Returns before the countdown, so a hidden box keeps its remaining time.
  if (g.trig_cam_active != 0 || box.hide != 0) {
    set_hidden(game.hud, true);
    return;
  }
  if (g.paused != 0) {
    if (box.display > 0) {
      refresh_message_box(game);
      set_hidden(game.hud, false);
    }
    return;
  }
  g.help = std::max(0, g.help - vb);
  // With 3 left and 2 elapsed the box stays with 1; the next 2 take it to -1 and it closes.
  box.display -= vb;
  if (box.display > 0) {
    refresh_message_box(game);
    set_hidden(game.hud, false);
    return;
  }
  // Frees the item before the index to it is forgotten.
  if (box.item && *box.item < game.hud.items.size()) game.hud.items[*box.item].reset();
  box.item.reset();
  box.active = 0;
  g.help = 0;
}

}  // namespace zef::core::hud
