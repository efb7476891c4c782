// The two renderings of a menu screen: the plain-text page that the front end
// shows where no console page is drawn (and on the network pages), and the
// console text-ROM menu page, with its cursor, where the console has one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/client/menu/menu.hpp"

namespace zef::client::menu {

// The plain-text page of the current screen, followed by the notice.
std::string page_text(const Menu& menu);

// The title, a blank line, then each row marked ">" on the cursor row and " "
// on the others, a blank and the row as stored.
std::string list_text(std::string_view title, std::span<const std::string> rows,
                      std::uint64_t cursor);

// The character choice in the words of the console's menu art.
std::vector<std::string> rom_character_rows(const Menu& menu);

// Whether the screen sits in a chain of console menu pages, and how deep.
struct RomDepth {
  bool in_chain = false;
  std::uint64_t depth = 0;
  bool operator==(const RomDepth&) const = default;
};
RomDepth rom_depth(const Screen& screen);

}  // namespace zef::client::menu

namespace zef::play {

// The console text-ROM menu page of a screen and its cursor; none for screens
// the console draws otherwise.
std::optional<std::pair<std::string, std::uint64_t>> menu_page_name(
    const client::menu::Screen& screen);

}  // namespace zef::play
