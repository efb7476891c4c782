/*
 * Checks how one frame of keyboard and gamepad input becomes a list of menu codes, a pause flag
 * and the index of the pad that paused. A table of frames goes through run, which builds the input
 * state and calls menu_input with chosen bindings. The rows cover rebinding, text entry, the order
 * of codes, several pads and the overlay that silences everything. The last test calls the form
 * that gathers the same input from an engine World.
 */
#include "zef/client/menu/menu_input.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zef/client/settings/enhance.hpp"
#include "zef/client/menu/menu.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {
namespace {

using engine::GamepadButton;
using engine::KeyCode;
namespace menu = client::menu;

// A pad's place in pads is the index reported for a pause, so a pad with no presses still has to
// be listed.
struct Frame {
  std::vector<KeyCode> held{};                     // held from an earlier frame
  std::vector<KeyCode> pressed{};                  // pressed this frame
  std::vector<std::vector<GamepadButton>> pads{};  // pressed this frame, in identity order
  bool text_mode = false;
  bool overlay_open = false;
  bool just_closed = false;
};

// The default bindings with one action's keys replaced.
client::controls::Bindings rebound(std::string_view action, std::vector<KeyCode> keys) {
  client::controls::Bindings b = client::controls::default_bindings();
  const auto actions = client::controls::actions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // Keys are stored by action index, so the table is searched by name. Other actions sharing a
    // key keep it, and an unknown name leaves the defaults untouched.
    if (actions[i].name == action) b.keys[i] = keys;
  }
  return b;
}

MenuInput run(const Frame& f, const client::controls::Bindings& bindings) {
  engine::KeyboardInput keys;
  for (const KeyCode k : f.held) keys.press(k);
  // Turns the presses so far into held keys. Presses after this call count as new; without it, the
  // held keys would act as if pressed in this frame.
  keys.begin_frame();
  for (const KeyCode k : f.pressed) keys.press(k);
  std::vector<engine::GamepadButtons> pads;
  for (const auto& buttons : f.pads) {
    engine::GamepadButtons pad;
    for (const GamepadButton b : buttons) pad.press(b);
    pads.push_back(pad);
  }
  return menu_input(MenuInputFrame{.keys = keys,
                                   .gamepads = pads,
                                   .bindings = bindings,
                                   .overlay_open = f.overlay_open,
                                   .overlay_just_closed = f.just_closed,
                                   .text_mode = f.text_mode});
}

TEST(MenuInput, KeysAndGamepadsGiveCodesPauseAndPad) {
  const auto defaults = client::controls::default_bindings();
  // "triangle" also holds KeyI by default; take it off to see "up" alone.
  auto up_on_i = rebound("up", {KeyCode::kKeyI});
  up_on_i.keys[6] = {KeyCode::kShiftLeft};
  // Guards the fixed index 6 used just above: if the action table is reordered, the test stops
  // here instead of silently rebinding another action.
  ASSERT_EQ(client::controls::actions()[6].name, "triangle");
  // Only cross changes, so Enter stays bound to start as well. That is why its row expects both a
  // Confirm and a pause.
  const auto enter_cross = rebound("cross", {KeyCode::kEnter});
  // Takes Enter away from start, so Enter is left with Confirm alone.
  const auto start_key = rebound("start", {KeyCode::kKeyM});
  struct Case {
    const char* name;
    Frame frame;
    const client::controls::Bindings* bindings;
    // Codes, pause flag and pad index, in that order. The index stays 0 when the keyboard pauses
    // or nothing does.
    MenuInput expected;
  };
  // Codes follow a fixed order, not the order of presses: in the long text-mode row Escape is
  // pressed first and its Back comes last. Period and NumpadDecimal both type '.', so two dots are
  // expected. Keyboard codes precede pad codes, and each pad adds its own, so two Souths give two
  // Confirms while two Starts still pause only once. Text mode turns off pausing, and a key bound
  // to start then just types its letter.
  const Case cases[] = {
      {"up bound to KeyI", {.pressed = {KeyCode::kKeyI}}, &up_on_i, {{menu::kUp}, false, 0}},
      {"ArrowUp always moves up",
       {.pressed = {KeyCode::kArrowUp}},
       &up_on_i,
       {{menu::kUp}, false, 0}},
      {"KeyW no longer does", {.pressed = {KeyCode::kKeyW}}, &up_on_i, {{}, false, 0}},
      {"held keys do not repeat", {.held = {KeyCode::kArrowDown}}, &defaults, {{}, false, 0}},
      {"Escape is Back and pause",
       {.pressed = {KeyCode::kEscape}},
       &defaults,
       {{menu::kBack}, true, 0}},
      {"KeyP pauses alone", {.pressed = {KeyCode::kKeyP}}, &defaults, {{}, true, 0}},
      {"Backspace is Back when navigating",
       {.pressed = {KeyCode::kBackspace}},
       &defaults,
       {{menu::kBack}, false, 0}},
      {"Backspace erases in text mode",
       {.pressed = {KeyCode::kBackspace}, .text_mode = true},
       &defaults,
       {{menu::kBackspace}, false, 0}},
      {"text mode types in table order, then Backspace, Confirm, Back; no pause",
       {.pressed = {KeyCode::kEscape, KeyCode::kEnter, KeyCode::kPeriod, KeyCode::kDigit7,
                    KeyCode::kKeyQ, KeyCode::kBracketRight, KeyCode::kNumpadDecimal},
        .text_mode = true},
       &defaults,
       {{'Q', '7', '.', '.', ']', menu::kConfirm, menu::kBack}, false, 0}},
      {"Shift with Semicolon types a colon",
       {.held = {KeyCode::kShiftLeft},
        .pressed = {KeyCode::kSemicolon, KeyCode::kKeyA},
        .text_mode = true},
       &defaults,
       {{'A', ':'}, false, 0}},
      {"Semicolon alone types nothing",
       {.pressed = {KeyCode::kSemicolon}, .text_mode = true},
       &defaults,
       {{}, false, 0}},
      {"two pads pressing south give two Confirms",
       {.pads = {{GamepadButton::kSouth}, {GamepadButton::kSouth}}},
       &defaults,
       {{menu::kConfirm, menu::kConfirm}, false, 0}},
      {"two pads pressing start pause once, by the first",
       {.pads = {{}, {GamepadButton::kStart}, {GamepadButton::kStart}}},
       &defaults,
       {{menu::kStart, menu::kStart}, true, 1}},
      {"a pad's buttons in code order",
       {.pads = {{GamepadButton::kEast, GamepadButton::kNorth, GamepadButton::kDPadRight,
                  GamepadButton::kDPadUp}}},
       &defaults,
       {{menu::kUp, menu::kRight, menu::kBack, menu::kCentre}, false, 0}},
      {"Escape's pause comes before a pad's Start",
       {.pressed = {KeyCode::kEscape}, .pads = {{GamepadButton::kStart}}},
       &defaults,
       {{menu::kBack, menu::kStart}, true, 0}},
      {"Enter bound to cross gives one Confirm, and pauses as the bound Start",
       {.pressed = {KeyCode::kEnter}},
       &enter_cross,
       {{menu::kConfirm}, true, 0}},
      {"a key bound only to start gives no code but pauses",
       {.pressed = {KeyCode::kKeyM}},
       &start_key,
       {{}, true, 0}},
      {"Enter, no longer Start, is only Confirm",
       {.pressed = {KeyCode::kEnter}},
       &start_key,
       {{menu::kConfirm}, false, 0}},
      {"in text mode a Start key only types",
       {.pressed = {KeyCode::kKeyM}, .text_mode = true},
       &start_key,
       {{'M'}, false, 0}},
      {"nothing while the overlay is open",
       {.pressed = {KeyCode::kEscape}, .pads = {{GamepadButton::kStart}}, .overlay_open = true},
       &defaults,
       {{}, false, 0}},
      {"nothing while it has just closed",
       {.pressed = {KeyCode::kEnter}, .pads = {{GamepadButton::kSouth}}, .just_closed = true},
       &defaults,
       {{}, false, 0}},
  };
  // The case name is printed on failure, since one loop covers all the rows.
  for (const Case& c : cases) EXPECT_EQ(run(c.frame, *c.bindings), c.expected) << c.name;
}

TEST(MenuInput, TheWorldFormSortsGamepadsAndReadsTheOverlay) {
  engine::World world;
  engine::KeyboardInput keys;
  keys.press(KeyCode::kArrowDown);
  world.insert_resource(keys);
  const engine::Entity first = world.spawn();
  const engine::Entity second = world.spawn();
  // The pads are inserted in the reverse of spawn order, so reading them in insertion order would
  // swap them.
  engine::Gamepad late;
  late.buttons.press(GamepadButton::kStart);
  world.insert(second, late);
  engine::Gamepad early;
  early.buttons.press(GamepadButton::kSouth);
  world.insert(first, early);
  // Down comes from the keyboard, Confirm from the first entity's pad and Start from the second's,
  // which therefore pauses as index 1.
  EXPECT_EQ(menu_input(world, false),
            (MenuInput{{menu::kDown, menu::kConfirm, menu::kStart}, true, 1}));
  client::enhance::SettingsPage page;
  // The keys and pads are still in the world, so the empty result comes from the open page alone.
  page.open = true;
  world.insert_resource(page);
  EXPECT_EQ(menu_input(world, false), MenuInput{});
}

}  // namespace
}  // namespace zef::play
