// The settings overlay: its page state, the events that drive it and the
// text lines it shows.
//
// Three pages: SETTINGS (frame, window, anti-aliasing and prompt options),
// GRAPHICS (the presets and the graphics enhancements) and PLAYER 1 KEYS
// (rebinding one action at a time). Each input event is a keyboard key code
// or one of seven navigation events numbered above every key code. A change
// is made at once in the settings and the bindings; the caller stores the
// settings when `handle_input` says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zef/client/settings/controls.hpp"
#include "zef/client/settings/settings.hpp"

namespace zef::client::enhance {

// The navigation events; key codes end at F35 (194).
inline constexpr std::uint32_t kInputUp = 195;
inline constexpr std::uint32_t kInputDown = 196;
inline constexpr std::uint32_t kInputLeft = 197;
inline constexpr std::uint32_t kInputRight = 198;
inline constexpr std::uint32_t kInputActivate = 199;
inline constexpr std::uint32_t kInputBack = 200;
inline constexpr std::uint32_t kInputDefault = 201;
static_assert(kInputUp == engine::kKeyCodeCount);

// Progress of HD texture making.
struct HdStarting {
  bool operator==(const HdStarting&) const = default;
};
struct HdReady {
  bool operator==(const HdReady&) const = default;
};
struct HdProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const HdProgress&) const = default;
};
struct HdFailed {
  std::string text;
  bool operator==(const HdFailed&) const = default;
};
using HdStatus = std::variant<HdStarting, HdReady, HdProgress, HdFailed>;

// The overlay's state (engine resource). With neither page flag set the
// SETTINGS page is shown.
struct SettingsPage {
  bool capturing = false;            // the keys page waits for a key
  std::uint64_t capture_action = 0;  // the action being bound, 0..17
  HdStatus hd_status;
  std::uint64_t cursor = 0;  // row on the current page
  bool open = false;
  // Set when the overlay closes, until no key or button is held; keyboard
  // and menu input are ignored meanwhile.
  bool just_closed = false;
  bool keys_page = false;
  bool graphics_page = false;

  bool operator==(const SettingsPage&) const = default;
};

enum class PageResult : std::uint8_t {
  kNone = 0,     // no setting changed
  kChanged = 1,  // the settings changed and must be stored
  kClosed = 2,   // the overlay was closed
};

inline constexpr std::uint64_t kSettingsRows = 14;
inline constexpr std::uint64_t kGraphicsRows = 12;
inline constexpr std::uint64_t kKeysRows = 19;

// The rows named by their moves between pages.
inline constexpr std::uint64_t kGraphicsRow = 10;    // SETTINGS "Graphics..."
inline constexpr std::uint64_t kKeysRow = 11;        // SETTINGS "Player 1 keys..."
inline constexpr std::uint64_t kHdTexturesRow = 10;  // GRAPHICS "HD textures"

// Opens or closes the overlay, back on SETTINGS at row 0 with no capture.
// Closing sets `just_closed` and gives kClosed; opening clears it.
PageResult toggle_page(SettingsPage& page);

// Applies one event while the overlay is open (ignored while it is closed).
PageResult handle_input(SettingsPage& page, std::uint32_t event, Settings& settings,
                        controls::Bindings& bindings);

// The current page's lines, top to bottom.
std::vector<std::string> options_rows(const SettingsPage& page, const Settings& settings,
                                      const controls::Bindings& bindings);

}  // namespace zef::client::enhance
