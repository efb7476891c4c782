// The transition screen's backdrop: one persistent slot item.

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::hud {

namespace {

// Creates the backdrop item on the first call, keeps its handle in the HUD state, and restyles
// that same item on later calls for as long as the handle is set.
constexpr std::int32_t kScreenWidth = 512;
constexpr std::int32_t kLoweredHeight = 320;
constexpr std::int32_t kRaisedExtra = 64;  // a raised backdrop covers the whole screen
constexpr float kRaisedDepth = 100.0F;
constexpr float kLoweredDepth = 64100.0F;

}  // namespace

void transition_backdrop(HudState& hud, bool raised) {
  const std::int32_t height = kLoweredHeight + (raised ? kRaisedExtra : 0);
  if (!hud.transition_item) {
    hud.transition_item =
        add_sprite(hud, find_sprite(hud, "TRANSITION_SCREEN"), 0, 0, kScreenWidth, height);
  }
  // Runs on each call because an item kept from before may have the other height: 320 lowered, 384
  // raised.
  set_item_size(hud, *hud.transition_item, 0, height);
  if (HudItem* item = slot_item(hud, hud.transition_item)) {
    item->depth = raised ? kRaisedDepth : kLoweredDepth;
    item->flags &= ~(kHudFourCorners | kHudItemHidden);
    item->colours[0][3] = 0x80;
  }
}

}  // namespace zef::core::hud
