/*
 * Turns one frame of keyboard and gamepad state into a list of menu codes plus a pause request.
 * The World overload gathers the resources and gamepad entities into a MenuInputFrame and hands it
 * to the other overload, which reads input from that frame alone. Text mode picks between two
 * keyboard readings: typed characters, or navigation through fixed keys and the player's bindings.
 * Gamepads are read the same way in both modes, after the keyboard, so their codes come last in
 * the list.
 */
#include "zef/client/menu/menu_input.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "zef/client/settings/enhance.hpp"
#include "zef/client/menu/menu.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

using engine::GamepadButton;
using engine::KeyCode;
namespace menu = client::menu;

struct NavigationRow {
  std::uint32_t code;
  std::string_view action;
  std::array<KeyCode, 2> fixed;
  // Slots of fixed past this count are value-initialised KeyCodes rather than chosen keys, so
  // readers must cut the array to this length first.
  std::size_t fixed_count;
};

constexpr std::array<NavigationRow, 7> kNavigation = {{
    {menu::kUp, "up", {KeyCode::kArrowUp}, 1},
    {menu::kDown, "down", {KeyCode::kArrowDown}, 1},
    {menu::kLeft, "left", {KeyCode::kArrowLeft}, 1},
    {menu::kRight, "right", {KeyCode::kArrowRight}, 1},
    {menu::kConfirm, "cross", {KeyCode::kEnter}, 1},
    {menu::kBack, "triangle", {KeyCode::kEscape, KeyCode::kBackspace}, 2},
    {menu::kCentre, "circle", {KeyCode::kKeyC}, 1},
}};

// Pads bypass the bindings. kStart has no row in kNavigation, so in navigation mode the keyboard's
// start keys request a pause without emitting that code.
constexpr std::array<std::pair<GamepadButton, std::uint32_t>, 8> kGamepadCodes = {{
    {GamepadButton::kDPadUp, menu::kUp},
    {GamepadButton::kDPadDown, menu::kDown},
    {GamepadButton::kDPadLeft, menu::kLeft},
    {GamepadButton::kDPadRight, menu::kRight},
    {GamepadButton::kSouth, menu::kConfirm},
    {GamepadButton::kNorth, menu::kBack},
    {GamepadButton::kEast, menu::kCentre},
    {GamepadButton::kStart, menu::kStart},
}};

// The character table of text mode, in order.
std::vector<std::pair<KeyCode, char>> character_keys() {
  std::vector<std::pair<KeyCode, char>> keys;
  // The arithmetic needs KeyCode to number A to Z consecutively, and the digits below likewise: i
  // = 2 pairs kKeyC with 'C'. Letters come out in upper case whether or not Shift is held.
  for (int i = 0; i < 26; ++i) {
    keys.emplace_back(static_cast<KeyCode>(static_cast<int>(KeyCode::kKeyA) + i),
                      static_cast<char>('A' + i));
  }
  for (int i = 0; i < 10; ++i) {
    keys.emplace_back(static_cast<KeyCode>(static_cast<int>(KeyCode::kDigit0) + i),
                      static_cast<char>('0' + i));
  }
  keys.emplace_back(KeyCode::kPeriod, '.');
  keys.emplace_back(KeyCode::kNumpadDecimal, '.');
  keys.emplace_back(KeyCode::kMinus, '-');
  keys.emplace_back(KeyCode::kBracketLeft, '[');
  keys.emplace_back(KeyCode::kBracketRight, ']');
  return keys;
}

// Finds the keys by the action's position, so bindings.keys must keep the order of actions(). An
// unknown name gives an empty span, which matches no key. The span does not own the keys, so
// bindings must outlive it.
std::span<const KeyCode> bound_keys(const client::controls::Bindings& bindings,
                                    std::string_view action) {
  const auto actions = client::controls::actions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (actions[i].name == action) return bindings.keys[i];
  }
  return {};
}

// Codes come out in table order, not typing order: B and A pressed in one frame give 'A' then 'B'.
// Enter and Escape are tested last, so a letter pressed in the same frame precedes the confirm.
void text_keys(const engine::KeyboardInput& keys, std::vector<std::uint32_t>& codes) {
  static const std::vector<std::pair<KeyCode, char>> table = character_keys();
  for (const auto& [key, c] : table) {
    if (keys.just_pressed(key)) codes.push_back(static_cast<unsigned char>(c));
  }
  const bool shift = keys.pressed(KeyCode::kShiftLeft) || keys.pressed(KeyCode::kShiftRight);
  if (shift && keys.just_pressed(KeyCode::kSemicolon)) codes.push_back(':');
  // Here Backspace has its own code, whereas in kNavigation it shares kBack with Escape.
  if (keys.just_pressed(KeyCode::kBackspace)) codes.push_back(menu::kBackspace);
  if (keys.just_pressed(KeyCode::kEnter)) codes.push_back(menu::kConfirm);
  if (keys.just_pressed(KeyCode::kEscape)) codes.push_back(menu::kBack);
}

}  // namespace

MenuInput menu_input(const MenuInputFrame& frame) {
  MenuInput out;
  // The frame on which the overlay closes is dropped too, so the press that closed it does not
  // also act on the menu.
  if (frame.overlay_open || frame.overlay_just_closed) return out;
  const engine::KeyboardInput& keys = frame.keys;
  if (frame.text_mode) {
    text_keys(keys, out.codes);
  } else {
    for (const NavigationRow& row : kNavigation) {
      const auto fixed = std::span(row.fixed).first(row.fixed_count);
      const bool any =
          std::ranges::any_of(fixed, [&](KeyCode k) { return keys.just_pressed(k); }) ||
          std::ranges::any_of(bound_keys(frame.bindings, row.action),
                              [&](KeyCode k) { return keys.just_pressed(k); });
      // A row adds its code once, even if a fixed and a bound key go down together.
      if (any) out.codes.push_back(row.code);
    }
    // The keyboard's Start (the keys bound to it, Enter by default) pauses
    // as a gamepad's does.
    out.pause = keys.just_pressed(KeyCode::kEscape) || keys.just_pressed(KeyCode::kKeyP) ||
                std::ranges::any_of(bound_keys(frame.bindings, "start"),
                                    [&](KeyCode k) { return keys.just_pressed(k); });
  }
  for (std::size_t place = 0; place < frame.gamepads.size(); ++place) {
    const engine::GamepadButtons& pad = frame.gamepads[place];
    for (const auto& [button, code] : kGamepadCodes) {
      if (pad.just_pressed(button)) out.codes.push_back(code);
    }
    // A keyboard pause wins, then the pad with the lowest place. gamepad is written only when a
    // pad caused the pause; later pads still add their codes.
    if (!out.pause && pad.just_pressed(GamepadButton::kStart)) {
      out.pause = true;
      out.gamepad = place;
    }
  }
  return out;
}

MenuInput menu_input(engine::World& world, bool text_mode) {
  const engine::KeyboardInput no_keys;
  const engine::KeyboardInput* keys = world.get_resource<engine::KeyboardInput>();
  std::vector<std::pair<engine::Entity, engine::GamepadButtons>> pads;
  for (auto [entity, pad] : world.query<engine::Entity, const engine::Gamepad&>()) {
    pads.emplace_back(entity, pad.buttons);
  }
  // Ordering by entity keeps a pad's place independent of query order, which matters because
  // out.gamepad reports that place.
  std::ranges::sort(pads, {}, &std::pair<engine::Entity, engine::GamepadButtons>::first);
  std::vector<engine::GamepadButtons> buttons;
  buttons.reserve(pads.size());
  for (auto& [entity, pad] : pads) buttons.push_back(pad);
  const auto* bindings = world.get_resource<client::controls::Bindings>();
  // The default bindings are built only when the resource is absent; otherwise this object is left
  // empty and unread.
  const client::controls::Bindings defaults =
      bindings != nullptr ? client::controls::Bindings{} : client::controls::default_bindings();
  const auto* page = world.get_resource<client::enhance::SettingsPage>();
  return menu_input(MenuInputFrame{
      .keys = keys != nullptr ? *keys : no_keys,
      .gamepads = buttons,
      .bindings = bindings != nullptr ? *bindings : defaults,
      .overlay_open = page != nullptr && page->open,
      .overlay_just_closed = page != nullptr && page->just_closed,
      .text_mode = text_mode,
  });
}

}  // namespace zef::play
