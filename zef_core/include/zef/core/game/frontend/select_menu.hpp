// The front end's list menus: one builder draws every console menu (title,
// options and pause pages, profile lists, the player select menus) from its
// layout, the shared menu style and the caller's view of it: backdrop,
// title, animated icon, entries with their highlight, values and arrows,
// sliders, a player caption and a bar of button hints. It stores nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/message_box.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::select {

// Layout flag bits.
inline constexpr std::uint32_t kHintBack = 0x1;
inline constexpr std::uint32_t kHintSelect = 0x2;
inline constexpr std::uint32_t kHintChange = 0x4;
inline constexpr std::uint32_t kHintCenter = 0x8;
inline constexpr std::uint32_t kPlayerCaption = 0x10;
inline constexpr std::uint32_t kFades = 0x20;
inline constexpr std::uint32_t kParchment = 0x40;  // glyphs from "FONT32_PARCH"
inline constexpr std::uint32_t kOpening = 0x80;    // opening animation from "FONT32GAR0"
inline constexpr std::uint32_t kAccept = 0x100;    // the select hint reads "Accept"
inline constexpr std::uint32_t kOwnColours = 0x200;

// The caller's view of one menu.
struct MenuView {
  std::optional<std::int32_t> player{};                         // shown by the player caption
  std::vector<std::pair<std::size_t, std::uint8_t>> sliders{};  // entry, value
  std::size_t cursor = 0;
  std::int32_t clock = 0;    // frames since the page opened
  std::int32_t closing = 0;  // 0 while open, else frames since closing began
  bool hide_decor = false;   // no backdrop and no icon
  bool operator==(const MenuView&) const = default;
};

// The menu's quads.
std::vector<HudItem> menu_list_items(const HudState& hud, const MenuStyle& style,
                                     const MenuLayout& menu, const MenuView& view);

// The backdrop rectangle; negative box values are computed from the entries.
hud::HudRect menu_box(const HudState& hud, const MenuStyle& style, const MenuLayout& menu);

// What the hints of one bar share.
struct HintContext {
  std::uint32_t font = 0;
  float scale = 0.0F;
  std::uint32_t colour = 0;  // 0xRRGGBB
  std::uint64_t sheet = 0;   // packed glyph sheet
  std::int32_t y = 0;
};

// Where an entry's value starts: after the label (centred on -x for a
// negative x), a space, a tilde and a space.
std::int32_t value_x(std::uint32_t font, float scale, const hud::Fonts& fonts, std::int32_t x,
                     std::string_view label);

}  // namespace zef::core::select
