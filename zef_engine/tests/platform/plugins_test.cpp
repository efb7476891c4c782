/*
 * Builds whole apps from the window and gamepad plugins, runs them for a few headless frames and
 * then looks at the world, at SDL and at the exit value. Input is made between two calls of
 * run_headless, by pushing SDL events or through virtual pads, so the next call is the one that
 * sees it. run_headless gives an empty optional when its frames run out and the AppExit when the
 * loop ended by itself; together with the frame count this tells when an exit took place.
 */
#include "zef/engine/platform/plugins.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdl_fixture.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::VirtualPad;

// Apps on SDL's dummy video driver, which has no Vulkan.
class PluginsTest : public ::testing::Test {
 protected:
  // SDL reads this hint when its video subsystem starts, so it is set before a test builds its
  // app.
  void SetUp() override { SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"); }

  static WindowPlugin window_plugin() {
    WindowPlugin plugin;
    plugin.vulkan = false;
    plugin.primary_window = Window{};
    plugin.primary_window->title = "Main";
    return plugin;
  }
  // The platform without a window: input only.
  static WindowPlugin windowless_plugin() {
    WindowPlugin plugin;
    plugin.vulkan = false;
    plugin.primary_window = std::nullopt;
    // There is no primary window here whose closing could end the loop; a run ends with the frames
    // given to run_headless.
    plugin.exit_condition = ExitCondition::kDontExit;
    return plugin;
  }
  // Gives the null entity for no primary window and also for two or more, so a real entity is
  // known to be the only one.
  static Entity primary(App& app) {
    std::vector<Entity> found;
    for (auto [e] : app.world().query<Entity, With<PrimaryWindow>>()) found.push_back(e);
    return found.size() == 1 ? found[0] : Entity{};
  }
  static SDL_Window* native(App& app, Entity e) {
    return app.world().get_resource<Platform>()->native_window(e);
  }
  static void push_close(SDL_Window* window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
};

TEST_F(PluginsTest, ClosingThePrimaryWindowEndsTheLoopWithSuccess) {
  App app;
  app.add_plugin(window_plugin());
  EXPECT_EQ(run_headless(app, 2, 16ms), std::nullopt);
  Entity e = primary(app);
  ASSERT_FALSE(e.is_null());
  SDL_Window* window = native(app, e);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Main");

  push_close(window);
  std::optional<AppExit> exit = run_headless(app, 5, 16ms);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->exit_code(), 0);
  // Two frames of the first run plus the one that handled the close: the loop stopped there
  // instead of using its five.
  EXPECT_EQ(app.frame_count(), 3u);
  EXPECT_FALSE(app.world().contains(e));
  EXPECT_EQ(native(app, e), nullptr);
}

TEST_F(PluginsTest, CloseRequestsCanBeLeftToTheProgram) {
  struct Requests {
    std::vector<Entity> windows;
  };
  App app;
  WindowPlugin plugin = window_plugin();
  plugin.close_when_requested = false;
  app.add_plugin(std::move(plugin));
  app.init_resource<Requests>();
  app.add_systems(Stage::kUpdate,
                  [](MessageReader<WindowCloseRequested> requests, ResMut<Requests> seen) {
                    for (const auto& r : requests.read()) seen->windows.push_back(r.window);
                  });
  run_headless(app, 1, 16ms);
  Entity e = primary(app);
  push_close(native(app, e));
  EXPECT_EQ(run_headless(app, 3, 16ms), std::nullopt);
  // Three frames ran after the one close, so the single entry also shows that the reader gives
  // each message once.
  EXPECT_THAT(app.world().resource<Requests>().windows, ElementsAre(e));
  EXPECT_NE(native(app, e), nullptr);

  // The program closes the window itself; the loop then ends.
  app.world().remove<Window>(e);
  std::optional<AppExit> exit = run_headless(app, 3, 16ms);
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, AppExit::success());
  EXPECT_EQ(native(app, e), nullptr);
}

TEST_F(PluginsTest, InputReachesTheSystemsOfTheSameFrame) {
  struct Seen {
    std::vector<KeyCode> keys;
    std::u32string text;
    std::vector<std::vector<GamepadButton>> pads;
  };
  App app;
  app.add_plugin(windowless_plugin());
  app.add_plugin(GamepadPlugin{});
  app.init_resource<Seen>();
  app.add_systems(Stage::kPreUpdate, [](Res<KeyboardInput> keys, Res<TypedCharacters> text,
                                        Query<const Gamepad&> pads, ResMut<Seen> seen) {
    // Each frame replaces what the one before stored, so after a one-frame run Seen holds just
    // that frame's input.
    seen->keys = keys->get_just_pressed();
    seen->text = text->chars;
    seen->pads.clear();
    pads.each([&](const Gamepad& g) { seen->pads.push_back(g.buttons.get_just_pressed()); });
  });
  run_headless(app, 1, 16ms);

  VirtualPad first("First", 0x054C);
  VirtualPad second("Second", 0x045E);
  // The pads get a frame of their own before a button goes down, so the press below is a change
  // from a state already seen.
  run_headless(app, 1, 16ms);
  second.set_button(SDL_CONTROLLER_BUTTON_START, true);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_F9;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.text[0] = 'q';
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  run_headless(app, 1, 16ms);

  const Seen& seen = app.world().resource<Seen>();
  EXPECT_THAT(seen.keys, ElementsAre(static_cast<KeyCode>(168)));
  EXPECT_EQ(seen.text, U"q");
  // One list per pad: the first pad is connected but idle, so its list is present and empty, and
  // the press on the second does not show up there.
  EXPECT_THAT(seen.pads, ElementsAre(IsEmpty(), ElementsAre(GamepadButton::kStart)));
}

TEST_F(PluginsTest, RumbleRequestsOfFixedStepsReachTheGamepad) {
  App app;
  WindowPlugin plugin = window_plugin();
  app.add_plugin(std::move(plugin));
  app.add_plugin(GamepadPlugin{});
  VirtualPad pad("Pad", 0x054C);
  app.add_systems(Stage::kFixedUpdate,
                  [](Query<Entity, With<Gamepad>> pads, MessageWriter<GamepadRumbleRequest> out) {
                    pads.each([&](Entity e) {
                      // The stop comes before the add, so each step replaces the rumble of the
                      // step before. Ten seconds outlast the 60 ms of the run, so no rumble ends
                      // by itself.
                      out.write(GamepadRumbleRequest::stop(e));
                      out.write(GamepadRumbleRequest::add(e, 10s, {1.0f, 0.0f}));
                    });
                  });
  run_headless(app, 3, 20ms);
  // Strength 1.0 arrives as 65535 and 0.0 as 0. The pad records every level it is sent, so the
  // single pair also shows that no zero level was sent for the stops.
  EXPECT_THAT(pad.rumbles(), ElementsAre(std::pair<std::uint16_t, std::uint16_t>(65535, 0)));
}

TEST_F(PluginsTest, LeavingTheGamepadPluginOutLeavesGamepadsOut) {
  // VirtualPad needs SDL's joysticks running, and this app leaves out the plugin for gamepads, so
  // the test starts them itself.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  {
    // The inner scope destroys the pad, then the app, before the joystick subsystem is released
    // below; detaching the pad still needs it.
    App app;
    PluginGroup plugins = default_plugins();
    plugins.set(window_plugin()).disable<GamepadPlugin>();
    app.add_plugins(std::move(plugins));
    VirtualPad pad("Pad", 0x054C);
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    run_headless(app, 2, 16ms);
    EXPECT_EQ(app.world().query<const Gamepad&>().count(), 0u);
    EXPECT_FALSE(app.world().has_resource<Messages<GamepadRumbleRequest>>());
    EXPECT_NE(native(app, primary(app)), nullptr);
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(PluginsTest, APrimaryWindowThatCannotOpenEndsTheFirstFrameWithCode1) {
  App app;
  std::vector<std::string> warnings;
  app.world().set_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });
  WindowPlugin plugin = window_plugin();
  plugin.vulkan = true;  // the dummy driver has none
  app.add_plugin(std::move(plugin));
  std::optional<AppExit> exit = run_headless(app, 3, 16ms);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->exit_code(), 1);
  // Three frames were allowed and one ran: the failed window ended the loop in the frame that
  // tried to open it.
  EXPECT_EQ(app.frame_count(), 1u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], ::testing::StartsWith("platform: could not open window \"Main\""));
}

TEST(PluginsDeathTest, GamepadsNeedTheWindowPlugin) {
  App app;
  app.add_plugin(GamepadPlugin{});
  // add_plugin accepts the plugin alone; the check comes in finish. EXPECT_DEATH runs the call in
  // a child process and matches the text against its error output.
  EXPECT_DEATH(app.finish(), "GamepadPlugin needs WindowPlugin");
}

}  // namespace
}  // namespace zef::engine
