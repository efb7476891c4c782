// Which console text-ROM menu the player is looking at, and the cue the
// console plays when the front end leaves one: sound 19 with the menu's leave
// text, and the closed menu kept as a notice when its definition asks for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "zef/client/app/front_end.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The console menu of the current page with its cursor, when the ROM defines
// it and the page is shown: in a level only while paused, outside one only
// while no attract step runs.
std::optional<std::pair<std::string, std::uint64_t>> current_rom_menu(const FrontEnd& front,
                                                                      bool in_level, bool paused);

struct MenuQuery {
  std::string name;
  std::uint64_t cursor = 0;
  std::optional<std::uint64_t> depth;  // none: the page is in no menu stack
  bool operator==(const MenuQuery&) const = default;
};

std::optional<MenuQuery> current_menu_query(engine::World& world);

// The text box (x, y, width, height) of a menu definition's text: its rows
// at the line height of the options-menu style.
std::array<std::int32_t, 4> menu_text_box(const core::MenuStyle& style,
                                          const core::MenuLayout& menu);

// Called with the snapshot taken before some menu input was handled.
void cue_menu_change(engine::World& world, const std::optional<MenuQuery>& snapshot);

inline constexpr SoundCue kLeaveCue = {19, 224, 3};
inline constexpr std::uint32_t kKeepClosedFlag = 0x20;

}  // namespace zef::play
