// The front-end input system: every displayed frame it runs the test start,
// ages the notices and the banner, gathers the menu input (through the
// network game's menu bytes when one runs in a level), cancels the attract
// sequence, ends levels on the game's requests, opens and closes the pause
// and hint menus, hands each input code to the menu and each resulting start
// request on, and repeats the Audio page's held volume change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "zef/client/menu/menu.hpp"
#include "zef/client/session/start_requests.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr std::uint8_t kNetStartByte = 16;
inline constexpr float kConsoleFramesPerSecond = 59.94f;
inline constexpr std::int32_t kBannerFrames = 42;

// One frame's menu input: the codes, whether start was pressed and by which
// controller port.
struct FrameInput {
  std::vector<std::uint32_t> codes;
  bool start = false;
  std::size_t start_pad = 0;
};

// What the system calls that tests replace.
struct FrontEndInputSteps {
  StartRequestSteps requests;
  std::function<FrameInput(engine::World&, bool text_mode)> menu_inputs;
  std::function<client::menu::MenuAction(client::menu::Menu&, std::uint32_t)> handle_input =
      client::menu::handle_input;
  // Left and right held for the Audio page.
  std::function<std::pair<bool, bool>(engine::World&)> held_directions;
  // The typed character of the frame, for the network menu bytes.
  std::function<std::optional<std::uint32_t>(engine::World&)> typed_character;
  // The attract demo levels (session/demo_level.hpp): start one, end the
  // running one.
  std::function<void(engine::World&, std::size_t level)> start_demo;
  std::function<void(engine::World&, bool interrupted)> end_demo;

  FrontEndInputSteps();
};

// The autostart's request: LoadSlot for a ZEF_TEST_LOAD_SLOT of 0 to
// 2147483647 (one optional "+"), else the character "TEST" of ZEF_TEST_CLASS
// ("class:colour"; class 6, colour 0 when malformed).
client::menu::MenuAction autostart_request(const EnvLookup& env);

// The network menu bytes of one machine's frame: the special codes, the
// start byte, then a typed character below 128 plus 128.
std::vector<std::uint8_t> encode_menu_bytes(const std::vector<std::uint32_t>& codes, bool start,
                                            std::optional<std::uint32_t> typed);
// The codes of received bytes 1-9 and whether a start byte came.
std::pair<std::vector<std::uint32_t>, bool> decode_menu_bytes(
    const std::vector<std::vector<std::uint8_t>>& received);

void front_end_input(engine::World& world, const EnvLookup& env, const FrontEndInputSteps& steps);

}  // namespace zef::play
