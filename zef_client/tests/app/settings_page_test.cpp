/*
 * Drives the settings overlay without a window: a test puts key and pad presses into the world's
 * input resources, runs the page system for one frame and reads the page, the settings or the
 * error text back. Input carries over between frames, so a test that acts twice calls next() in
 * between; otherwise the earlier press would still count as new. The table tests build a fresh
 * Overlay per case, which keeps held keys and changed settings out of the next one. Storing is
 * tried only where a folder is handed in, and a failed store shows up in the error stream.
 */
#include "zef/client/app/settings_page.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "zef/client/app/app.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/settings/controls.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using engine::GamepadButton;
using engine::KeyCode;
namespace enhance = client::enhance;

// A headless world with the overlay's resources and one gamepad.
struct Overlay {
  engine::World world;
  engine::Entity pad;
  // The same memory goes into each run(), so whatever the page system keeps between frames lasts
  // as long as the Overlay does.
  SettingsPageMemory memory;
  std::ostringstream err;
  // Unset admits the pad. A name other than "Pad One" shuts it out, since that is what the
  // constructor calls the pad.
  std::optional<std::string> gamepad_only;

  // Without an argument the folder resource is present but holds nothing, so a test that changes
  // settings leaves no file behind.
  explicit Overlay(std::optional<std::filesystem::path> folder = std::nullopt) {
    world.insert_resource(client::Settings{});
    world.insert_resource(client::controls::default_bindings());
    world.insert_resource(enhance::SettingsPage{});
    world.insert_resource(engine::KeyboardInput{});
    world.insert_resource(SettingsFolder{std::move(folder)});
    world.insert_resource(TestHarness{});
    engine::Gamepad gamepad;
    gamepad.name = "Pad One";
    pad = world.spawn(std::move(gamepad));
  }
  engine::KeyboardInput& keys() { return world.resource_mut<engine::KeyboardInput>(); }
  // Looks the component up anew on each call and relies on the pad entity living as long as the
  // Overlay.
  engine::GamepadButtons& buttons() { return world.get_mut<engine::Gamepad>(pad)->buttons; }
  // A new frame: the last frame's presses are forgotten.
  void next() {
    keys().begin_frame();
    buttons().begin_frame();
  }
  // Leaves the key down. A second tap of the same key needs a release() first, or it would be a
  // held key and not a new press.
  void tap(KeyCode key) {
    keys().press(key);
    run();
  }
  // The error stream is not cleared between runs, so err holds the text of all frames so far.
  void run() { run_settings_page(world, memory, gamepad_only, err); }
  const enhance::SettingsPage& page() { return world.resource<enhance::SettingsPage>(); }
  const client::Settings& settings() { return world.resource<client::Settings>(); }
};

TEST(SettingsPage, F10OpensAndClosesAndJustClosedLastsWhileAnythingIsHeld) {
  Overlay o;
  o.tap(KeyCode::kF10);
  EXPECT_TRUE(o.page().open);
  o.next();
  o.keys().release(KeyCode::kF10);
  o.tap(KeyCode::kF10);
  EXPECT_FALSE(o.page().open);
  EXPECT_TRUE(o.page().just_closed);
  // F10 is still down: just_closed stays; a pad button held keeps it too.
  o.next();
  o.run();
  EXPECT_TRUE(o.page().just_closed);
  o.keys().release(KeyCode::kF10);
  o.buttons().press(GamepadButton::kSouth);
  // Starting the frame after the press leaves South held but no longer newly pressed, so the next
  // check shows that holding alone is enough.
  o.next();
  o.run();
  EXPECT_TRUE(o.page().just_closed);
  // A pad that ZEF_GAMEPAD_ONLY does not admit does not count.
  o.gamepad_only = "Other";
  // South is still down and no new frame has begun. The changed pad name is the one difference, so
  // it alone lets just_closed fall.
  o.run();
  EXPECT_FALSE(o.page().just_closed);
}

TEST(SettingsPage, FunctionKeysToggleAndAreStoredOnlyWithAStoreFolder) {
  // The first two cases have no switch and expect a file. The last two set one environment
  // variable each and expect none. Open and closed pages are mixed in because F11 and F3 must work
  // in both states.
  const struct {
    const char* name;
    std::optional<const char*> switch_name;
    bool open;
  } cases[] = {
      {"closed, stored", std::nullopt, false},
      {"open, stored", std::nullopt, true},
      {"ZEF_SETTINGS", "ZEF_SETTINGS", false},
      {"ZEF_BASELINE", "ZEF_BASELINE", true},
  };
  for (const auto& c : cases) {
    const testkit::TempDir dir;
    // Answers "x" for the case's own variable and nothing for other names, so the real environment
    // has no say in the result.
    const EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      if (c.switch_name && std::string_view(name) == *c.switch_name) return "x";
      return std::nullopt;
    };
    Overlay o(settings_folder(dir.path(), env));
    if (c.open) enhance::toggle_page(o.world.resource_mut<enhance::SettingsPage>());
    // Both keys go down in one frame, so handling the first must not swallow the second.
    o.keys().press(KeyCode::kF11);
    o.keys().press(KeyCode::kF3);
    o.run();
    EXPECT_TRUE(o.settings().fullscreen) << c.name;
    EXPECT_TRUE(o.settings().show_fps) << c.name;
    EXPECT_EQ(o.page().open, c.open) << c.name;
    const bool stored = std::filesystem::exists(dir / "settings.json");
    EXPECT_EQ(stored, !c.switch_name) << c.name;
    // Loading the file again shows that it holds the new value; its existence alone could come
    // from a store made before the change.
    if (stored) {
      EXPECT_EQ(client::load_settings(dir.path()).show_fps, true) << c.name;
    }
    // Having no folder to store in is not an error, so the switched cases must be silent too.
    EXPECT_EQ(o.err.str(), "") << c.name;
  }
}

TEST(SettingsPage, OverlayInputReachesNoLaterSystem) {
  Overlay o;
  o.tap(KeyCode::kF10);
  // Forgets the F10 press. Without this the next run would see it again and close the page.
  o.next();
  o.keys().press(KeyCode::kEnter);
  o.buttons().press(GamepadButton::kDPadDown);
  o.run();
  // The overlay takes away the newly pressed state but leaves the key down, so later systems still
  // know that it is held.
  EXPECT_FALSE(o.keys().just_pressed(KeyCode::kEnter));
  EXPECT_TRUE(o.keys().pressed(KeyCode::kEnter));
  EXPECT_FALSE(o.buttons().just_pressed(GamepadButton::kDPadDown));
  EXPECT_TRUE(o.buttons().pressed(GamepadButton::kDPadDown));
  // While the overlay is closed the presses stay for the game and the menus.
  Overlay closed;
  closed.keys().press(KeyCode::kEnter);
  closed.run();
  EXPECT_TRUE(closed.keys().just_pressed(KeyCode::kEnter));
}

TEST(SettingsPage, EventsOfKeysAndPads) {
  using enhance::kInputActivate, enhance::kInputBack, enhance::kInputDefault, enhance::kInputUp,
      enhance::kInputDown;
  // The output order is fixed and does not follow the presses: Delete, Escape, Space, S comes out
  // as down, activate, back, default. Two inputs with the same meaning give two events. While
  // capturing, a cancel wins over a key pressed in the same frame, so Escape with Q gives back and
  // not Q's code.
  const struct {
    const char* name;
    std::vector<KeyCode> keys;
    std::vector<GamepadButton> buttons;
    bool capturing;
    std::vector<std::uint32_t> events;
  } cases[] = {
      {"arrow up and W", {KeyCode::kArrowUp, KeyCode::kKeyW}, {}, false, {kInputUp, kInputUp}},
      {"pad before keys",
       {KeyCode::kArrowUp},
       {GamepadButton::kDPadUp},
       false,
       {kInputUp, kInputUp}},
      {"key order",
       {KeyCode::kDelete, KeyCode::kEscape, KeyCode::kSpace, KeyCode::kKeyS},
       {},
       false,
       {kInputDown, kInputActivate, kInputBack, kInputDefault}},
      {"pad north is back",
       {},
       {GamepadButton::kNorth, GamepadButton::kSouth},
       false,
       {kInputActivate, kInputBack}},
      {"capture: escape cancels", {KeyCode::kEscape, KeyCode::kKeyQ}, {}, true, {kInputBack}},
      {"capture: pad east cancels", {KeyCode::kKeyQ}, {GamepadButton::kEast}, true, {kInputBack}},
      {"capture: a key's code",
       {KeyCode::kKeyQ},
       {},
       true,
       {static_cast<std::uint32_t>(KeyCode::kKeyQ)}},
      {"capture: nothing", {}, {GamepadButton::kSouth}, true, {}},
  };
  for (const auto& c : cases) {
    Overlay o;
    for (KeyCode k : c.keys) o.keys().press(k);
    for (GamepadButton b : c.buttons) o.buttons().press(b);
    // Asks for the events directly, without running the page, so whether the page is open plays no
    // part.
    EXPECT_EQ(overlay_events(o.world, c.capturing), c.events) << c.name;
  }
}

TEST(SettingsPage, EscapeDuringACaptureCancelsIt) {
  Overlay o;
  auto& page = o.world.resource_mut<enhance::SettingsPage>();
  enhance::toggle_page(page);
  page.keys_page = true;
  page.capturing = true;
  // A copy, not a reference, so a binding changed by the capture would show in the comparison.
  const client::controls::Bindings before = o.world.resource<client::controls::Bindings>();
  o.tap(KeyCode::kEscape);
  EXPECT_FALSE(o.page().capturing);
  EXPECT_TRUE(o.page().open);
  EXPECT_EQ(o.world.resource<client::controls::Bindings>(), before);
}

TEST(SettingsPage, HarnessSettingsApplyOnTheirStep) {
  // The counter stands at 5, so an action at 4 does nothing. Values of the wrong type leave the
  // default of 4 samples, and 3 becomes 2. With two actions on one step, msaa goes to 1 and then
  // 2, while show_fps from the first stays on.
  const struct {
    const char* name;
    const char* actions;  // the action file's text
    bool show_fps;
    std::uint32_t msaa;
    bool f_key_rebound;  // the "keys" change reached the bindings
  } cases[] = {
      {"show_fps", R"([{"at": 5, "settings": {"show_fps": true}}])", true, 4, false},
      {"msaa normalised", R"([{"at": 5, "settings": {"msaa": 3}}])", false, 2, false},
      {"wrong type", R"([{"at": 5, "settings": {"msaa": "many"}}])", false, 4, false},
      {"other step", R"([{"at": 4, "settings": {"show_fps": true}}])", false, 4, false},
      {"not an object", R"([{"at": 5, "settings": 7}])", false, 4, false},
      {"two in list order",
       R"([{"at": 5, "settings": {"msaa": 1, "show_fps": true}}, {"at": 5, "settings": {"msaa": 2}}])",
       true, 2, false},
      {"keys rebind", R"([{"at": 5, "settings": {"keys": {"up": ["KeyF"]}}}])", false, 4, true},
  };
  for (const auto& c : cases) {
    Overlay o;
    o.world.resource_mut<TestHarness>().actions = parse_actions(c.actions);
    PlayState play;
    play.update_counter = 5;
    o.world.insert_resource(std::move(play));
    o.run();
    EXPECT_EQ(o.settings().show_fps, c.show_fps) << c.name;
    EXPECT_EQ(o.settings().msaa, c.msaa) << c.name;
    const auto& bindings = o.world.resource<client::controls::Bindings>();
    // Searches the keys of all bindings. The cases that expect false therefore also rely on the
    // defaults not using F.
    const bool has_f = std::ranges::any_of(bindings.keys, [](const auto& keys) {
      return std::ranges::find(keys, KeyCode::kKeyF) != keys.end();
    });
    EXPECT_EQ(has_f, c.f_key_rebound) << c.name;
    // The same step again changes nothing.
    o.world.resource_mut<client::Settings>().show_fps = false;
    // The counter is still 5 and the memory is the same. Were the action applied twice, show_fps
    // would come back on in the cases that set it.
    o.run();
    EXPECT_FALSE(o.settings().show_fps) << c.name;
  }
}

TEST(SettingsPage, AFailedStoreIsReportedAndKeepsTheChange) {
  const testkit::TempDir dir;
  // A plain file takes the folder's place, so nothing can be written beneath it and the store
  // fails.
  const auto file = dir.write_text("taken", "a file, not a folder");
  Overlay o(file);
  o.tap(KeyCode::kF3);
  EXPECT_TRUE(o.settings().show_fps);
  // Only the start and the end are fixed; the reason between the brackets is left open.
  EXPECT_TRUE(o.err.str().starts_with("settings: not stored (")) << o.err.str();
  EXPECT_TRUE(o.err.str().ends_with(")\n")) << o.err.str();
}

}  // namespace
}  // namespace zef::play
