// The options menus' layout and the console menu definitions, read from the
// console executable: the menu style (margins, fades, scales, colours), the
// controls page, and one 232-byte menu record with up to 64 entries per menu,
// with the colour operations the menus use.
//
// Texts of these tables are Latin-1. The scale and depth words are kept as
// read (their bits are the console's floats); the menu code interprets them.
// Read errors are the executable reader's, returned unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/formats/elf.hpp"

namespace zef::core {

// Red, green, blue as the console stores them (not clamped).
using ColourTriple = std::array<std::int32_t, 3>;

struct MenuStyle {
  std::int32_t fade = 0;            // "OPTMENU_FADE"
  std::int32_t fade_hold = 0;       // "OPTMENU_FADE_HOLD"
  std::uint32_t font = 0;           // "OPTMENU_FONT"
  std::int32_t margin_x = 0;        // "OPTMENU_MARGIN_X"
  std::int32_t margin_y = 0;        // "OPTMENU_MARGIN_Y"
  std::int32_t margin_title = 0;    // "OPTMENU_MARGIN_TITLE"
  std::int32_t margin_player = 0;   // "OPTMENU_MARGIN_PLAYER"
  std::uint32_t scroll_z = 0;       // "OPTMENU_SCROLLZ", f32 bits
  std::int32_t finish_frames = 0;   // "OPTMENU_FINISH_FRAMES"
  bool choice_twice = false;        // "optmenu_choice_twice"
  std::uint32_t rgb_text = 0;       // "optmenu_rgb_text", 0xRRGGBB
  std::uint32_t msg_scale = 0;      // f32 bits
  std::uint32_t optplyr_scale = 0;  // f32 bits
  std::uint32_t hilite_scale = 0;   // f32 bits
  std::int32_t icon_time = 0;       // "OPTMENU_ICON_TIME"
  std::uint32_t icon_z = 0;         // "optmenu_icon_z", f32 bits
  bool operator==(const MenuStyle&) const = default;
};

// One picture of the controls page.
struct ControlBlit {
  std::string name;
  std::array<std::int32_t, 4> values{};
  bool operator==(const ControlBlit&) const = default;
};

struct ControlsLayout {
  std::array<ControlBlit, 3> blits;                         // "opt_ctlblit"
  std::array<std::array<std::int32_t, 3>, 16> label_pos{};  // "ctl_label_pos"
  std::uint32_t rgb = 0;                                    // "optmenu_rgb_ctls", 0xRRGGBB
  std::array<std::string, 4> descriptions;                  // "opt_controls_desc"
  std::int32_t font = 0;                                    // "OPTCTL_FONT"
  std::uint32_t scale = 0;                                  // "OPTCTL_SCALE", f32 bits
  std::int32_t dy = 0;                                      // "OPTCTL_DY"
  bool operator==(const ControlsLayout&) const = default;
};

struct MenuEntry {
  std::string label;  // empty when its address cannot be read
  std::uint32_t id = 0;
  std::int32_t extra = 0;
  std::optional<std::string> value;
  std::int32_t colour = 0;
  std::int32_t kind = 0;
  std::int32_t mode = 0;
  bool operator==(const MenuEntry&) const = default;
};

// One console menu definition. A text or sprite name whose address is 0 or
// cannot be read is none; an unreadable colour address gives (255, 255, 255).
struct MenuLayout {
  std::int32_t word_0 = 0;        // bytes 0-3, unnamed
  std::uint32_t title_scale = 0;  // f32 bits
  std::optional<std::string> title;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<MenuEntry> entries;
  std::uint32_t flags = 0;
  std::int32_t hint_y = 0;  // bytes 36-39: y of the button-hint bar
  ColourTriple normal_rgb{};
  ColourTriple pulse_rgb{};
  ColourTriple highlight_rgb{};
  std::uint32_t scale = 0;              // f32 bits
  std::optional<std::string> aux_text;  // none: the menu has no cursor
  std::int32_t word_60 = 0;             // bytes 60-63, unnamed
  std::int32_t x_offset = 0;
  std::optional<std::string> backdrop;
  std::int32_t box_x = 0;
  std::int32_t box_y = 0;
  std::int32_t box_width = 0;
  std::int32_t box_height = 0;
  std::optional<std::string> icon;
  std::int32_t icon_x = 0;
  std::int32_t icon_y = 0;
  std::int32_t icon_width = 0;
  std::int32_t icon_height = 0;
  bool operator==(const MenuLayout&) const = default;
};

namespace optmenu {

inline constexpr std::size_t kMenuRecordSize = 232;
inline constexpr std::size_t kMenuEntrySize = 36;
inline constexpr std::size_t kMaxMenuEntries = 64;

// The menu style from its 16 symbols, read in field order.
formats::ParseResult<MenuStyle> load_layout(const formats::ElfFile& exe);

// The controls page; an unreadable picture name fails the load.
formats::ParseResult<ControlsLayout> load_controls_layout(const formats::ElfFile& exe);

// The menu record at `address` with its entries (a zero label address ends
// them; at most 64). An entry record that cannot be read fails the read.
formats::ParseResult<MenuLayout> read_menu(const formats::ElfFile& exe, std::uint32_t address);

// 0xRRGGBB, each value clamped to 0..255.
std::uint32_t pack_rgb(std::int32_t r, std::int32_t g, std::int32_t b);

// The menu colour at step g of n from `highlight_rgb` towards `pulse_rgb`,
// for the three given components (each 0, 1 or 2), each clamped to 0..255.
std::array<std::uint8_t, 3> fade_colour(const MenuLayout& menu, std::int32_t g, std::int32_t n,
                                        std::array<std::size_t, 3> components);

}  // namespace optmenu

}  // namespace zef::core
