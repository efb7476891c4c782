// The console's 2D layer each frame: the in-level HUD quads with the
// widescreen side bars, the console menu page with its clock and menu icon,
// the character select, the shop and inventory screens with the inventory's
// closing, the title prompt and the attract pictures (front-end images
// raised by 100), handed to draw_hud_quads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/client/app/front_end.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Restarts the page clock when the page name changed (not on a cursor
// move), then advances it by `seconds` in console frames.
void advance_page_clock(FrontEnd& front, const std::optional<std::string>& page, float seconds);

// The two black bars beside the 512-wide console picture on a wider view,
// copying the transition item's flags, corner colours and depth; none at
// 4:3 or when the item's flags bit 0 is set.
std::vector<core::HudItem> side_bars(const core::HudItem& transition, float view_width,
                                     core::SpriteRef white);

// Appends front-end quads with their image and mask numbers raised by 100,
// up to the first one that ends the list.
void append_front_quads(std::vector<core::HudItem>& out, std::span<const core::HudItem> quads);

// One frame of the menu icon on `page`: restarts the glide on a page change
// or after the icon was inactive, then glides the row towards `target` over
// `glide_length` console frames, turning half a turn on the way.
void glide_menu_icon(MenuIcon& icon, std::string_view page, std::int32_t target,
                     std::int32_t column, std::uint64_t cursor, std::int32_t glide_length,
                     float seconds, std::array<std::int32_t, 2> passed);

// The closing inventory's frames as drawn this frame (the clock before its
// growth, times `count`); past 14 the menu returns to the tower's pause
// menu on "Inventory". In a network game the clock grows by 2 on a stepped
// frame and not otherwise.
float close_inventory(FrontEnd& front, float seconds, float count, std::optional<bool> net_stepped);

// A console menu page's quads, drawn from the front end's HUD with the menu
// style, and where the menu icon stands (none for a page without a cursor).
// The page's items take their states from the menu: the audio page's two
// sliders and its mono or stereo switch, the quit item disabled while
// quitting is blocked, the marked value of an option page, the current
// control style's text, the hint page's title and text, and the
// screen-position marks. Nothing without a menu style.
struct ConsolePage {
  std::vector<core::HudItem> quads;
  std::optional<std::pair<std::int32_t, std::int32_t>> icon;
};
ConsolePage console_page(const FrontEnd& front, std::string_view name, std::uint64_t cursor,
                         std::int32_t clock);

// The console character select of the front end's select, class, colour or
// name screen in the pausing player's column, from "sel_def_menu"; nothing
// on other screens or without that menu.
std::vector<core::HudItem> select_flow(const FrontEnd& front, std::int32_t clock);

// A whole number of console frames, saturating.
std::int32_t whole_frames(float frames);

// The update-stage system.
void compose_hud(engine::World& world);

}  // namespace zef::play
