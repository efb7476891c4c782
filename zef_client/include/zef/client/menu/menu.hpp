// The menu state of the front end: the page, the save slots shown, the
// option words, the volumes of the audio page and the texts the start
// requests fill. The menu module's input handling is not built yet; this
// holds only what start-up and the front end read and write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zef/client/menu/screen.hpp"
#include "zef/core/save.hpp"

namespace zef::client::menu {

// One pending menu sound request: kind 0-7 and its parameter (kind 7 only).
using SoundRequest = std::pair<std::uint64_t, std::uint64_t>;

struct Menu {
  std::vector<core::SlotListing> slots;
  std::string message;
  std::vector<SoundRequest> sounds;
  Screen page;  // PressStart
  std::array<std::int32_t, 8> options{};
  std::array<std::int32_t, 4> controls{};
  std::pair<std::int32_t, std::int32_t> screen_position{};
  bool world_twelve = false;
  std::uint8_t music = 0;
  std::uint8_t sfx = 0;
  std::int32_t hold_counter = 0;
  std::uint8_t preview_toggle = 0;
  std::optional<std::string> capture_line;
  std::string inventory_text;
  std::vector<std::vector<std::string>> hint_texts;
  std::optional<std::string> hint_title;
  float hint_scale = 0.0f;
  std::int32_t gold = 0;
  std::string net_text;
  std::string port_text = "28780";  // the default port of the host page

  // The menu at PressStart with the two volumes; every list and word empty.
  static Menu create(std::uint8_t music, std::uint8_t sfx);
};

}  // namespace zef::client::menu
