// The modal text box over the game: its pages, how it is built from a text
// ROM definition, and how the pads work it on a 59.94 Hz input clock until
// the player has gone past its last page. Also the words of the box that
// tells of recovered saves, and its status line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zef/client/settings/controls.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/message_box.hpp"
#include "zef/core/save/save.hpp"
#include "zef/formats/textrom.hpp"

namespace zef::play {

struct PlayState;

inline constexpr std::int32_t kBoxInputDelay = 15;  // input ticks after showing or a page turn
inline constexpr std::int32_t kBoxClosingTicks = 42;

struct ModalBox {
  std::vector<std::string> lines;  // the pages, shown one at a time
  std::uint8_t closing = 0;        // the player went past the last page
  std::int32_t closing_ticks = 0;  // input ticks since the closing began
  std::uint64_t font = 0;          // into the game's font set
  std::uint64_t page = 0;
  std::array<std::uint8_t, 8> placement{};  // the definition's layout bytes
  std::int32_t input_delay = kBoxInputDelay;
  std::int32_t ticks_shown = 0;
  std::int32_t value = 0;  // the players' mask of the game's button check
  bool operator==(const ModalBox&) const = default;
};

// A box of `texts` laid out by `def`, a definition of the ROM whose font
// names are `font_names`. Its font is the position of the definition's font
// name in the game's font set; 0 without a font set, for a name the set
// lacks, or for a font index past the ROM's names.
ModalBox build_message_box(const core::Game& game, std::span<const std::string> font_names,
                           const formats::TextDef& def, std::vector<std::string> texts,
                           std::int32_t value);

// The box as the HUD draws it: revealed through the ring while it opens
// (the first 40 input ticks) and closes (the ring runs back), the page with
// its prompt in between. Scale and spacing are the placement's two floats,
// 1.0 where one is not a positive number.
core::hud::MessageBox message_box_view(const ModalBox& box);

// The keyboard's keys of the box's button (the "triangle" action), for the
// line under its prompt: "(key ShiftLeft or I)"; letters and digits by
// their character. Empty when no key is bound.
std::string box_key_hint(const client::controls::Bindings& bindings);

// That line as HUD quads under the box's prompt; none while the box shows
// no prompt.
std::vector<core::HudItem> box_key_hint_items(const core::HudState& hud,
                                              const core::hud::MessageBox& view,
                                              const client::controls::Bindings& bindings);

// Works the shown box with the step's pads for `seconds` of input clock:
// nothing until a whole input tick has gathered. While the input delay runs
// the buttons are ignored; then a confirmation of the box's players turns
// the page, and past the last page begins the closing, after which the box
// goes once 42 further ticks have run. A pad error sets "controls: <error>".
void run_input_ticks(PlayState& play, std::span<const core::PadStatus, core::kPorts> pads,
                     float seconds);

// "NOTICE (native)\nThe saved character in\nslot N was damaged.\nIt was
// restored from\n<source>.": an interrupted save when the file restored
// from has the extension "tmp", else its backup copy.
std::string save_recovered_notice(const core::RecoveryNotice& notice);

// "save recovered: slot N from <path> (<reason>)", the entries joined by "; ".
std::string save_recovered_status(std::span<const core::RecoveryNotice> notices);

}  // namespace zef::play
