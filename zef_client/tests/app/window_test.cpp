/*
 * Covers the startup choices made from settings and environment variables: window size and
 * presentation, whether gamepads are loaded, where settings are kept, and when a test run exits.
 * Each function takes its environment as a lookup or as plain text, so the cases run without
 * touching the real process environment. A value that cannot be parsed falls back to the default
 * or to nothing, while some switches count as on merely by being present.
 */
#include "zef/client/app/window.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "zef/client/app/app.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/engine/platform/plugins.hpp"

namespace zef::play {
namespace {

using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// The returned lookup owns its copy of the map, so it stays valid after a temporary argument is
// gone. A name mapped to an empty string is found, which keeps "set but empty" apart from "not
// set".
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// The text is split at the first x, so in 800x600x2 the second part is "600x2" and fails. Each
// side may have one leading plus, must be above 0 and must fit 32 bits: 4294967295 passes and
// 4294967296 does not.
TEST(ParseWindowSize, ReadsDigitsAroundTheFirstLowerCaseX) {
  const struct {
    std::string text;
    Size size;
  } cases[] = {
      {"1920x1080", std::pair{1920u, 1080u}},
      {"+800x600", std::pair{800u, 600u}},
      {"800x+600", std::pair{800u, 600u}},
      {"4294967295x1", std::pair{4294967295u, 1u}},
      {"800X600", std::nullopt},
      {"800 x 600", std::nullopt},
      {"800x", std::nullopt},
      {"x600", std::nullopt},
      {"-1x5", std::nullopt},
      {"++800x600", std::nullopt},
      {"800x600x2", std::nullopt},
      {"", std::nullopt},
      {"0x0", std::nullopt},
      {"0x600", std::nullopt},
      {"800x0", std::nullopt},
      {"4294967296x600", std::nullopt},
      {"800x4294967296", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_window_size(c.text), c.size) << c.text;
}

TEST(PrimaryWindow, TakesTitleSizeAndPresentationFromSettingsAndZefWindow) {
  client::Settings settings;
  engine::Window window = primary_window(settings, std::nullopt);
  EXPECT_EQ(window.title, "Cairnwold: Ember Oath");
  EXPECT_EQ(std::pair(window.width, window.height), std::pair(1280u, 896u));
  EXPECT_EQ(window.scale_factor, 1.0f);
  EXPECT_EQ(window.present_mode, engine::PresentMode::kAutoVsync);
  EXPECT_EQ(window.mode, engine::WindowMode::windowed());
  EXPECT_EQ(window.desired_maximum_frame_latency, 2u);

  for (const char* text : {"800x600", "+800x600"}) {
    window = primary_window(settings, text);
    EXPECT_EQ(std::pair(window.width, window.height), std::pair(800u, 600u)) << text;
  }
  // Text that does not parse is not an error: the window keeps its default of 1280 by 896.
  for (const char* text : {"800 x 600", "800,600", "", "0x600"}) {
    window = primary_window(settings, text);
    EXPECT_EQ(std::pair(window.width, window.height), std::pair(1280u, 896u)) << text;
  }

  // All three settings differ from their defaults checked above, so each one has to be carried
  // over to the window.
  settings.vsync = false;
  settings.fullscreen = true;
  settings.frame_queue = 3;
  window = primary_window(settings, std::nullopt);
  EXPECT_EQ(window.present_mode, engine::PresentMode::kAutoNoVsync);
  EXPECT_EQ(window.mode,
            engine::WindowMode::borderless_fullscreen(engine::MonitorSelection::current()));
  EXPECT_EQ(window.desired_maximum_frame_latency, 3u);
}

// Presence alone decides: even an empty value or "0" removes the gamepad plugin. The window plugin
// stays in either way.
TEST(EnginePlugins, ZefNoGamepadsOfAnyValueLeavesGamepadsOut) {
  const struct {
    std::map<std::string, std::string> env;
    bool gamepads;
  } cases[] = {
      {{}, true},
      {{{"ZEF_NO_GAMEPADS", ""}}, false},
      {{{"ZEF_NO_GAMEPADS", "0"}}, false},
      {{{"ZEF_NO_GAMEPADS", "1"}}, false},
  };
  for (const auto& c : cases) {
    engine::PluginGroup group = engine_plugins(client::Settings{}, env_of(c.env));
    EXPECT_EQ(group.enabled<engine::GamepadPlugin>(), c.gamepads) << c.env.size();
    EXPECT_TRUE(group.enabled<engine::WindowPlugin>());
  }
}

// No folder means that no settings are kept there. ZEF_BASELINE works by presence, so "0" and an
// empty value count as set too.
TEST(SettingsFolder, NoneWhenBaselineOrNamedSettingsArePresent) {
  const std::filesystem::path saves = "/saves";
  EXPECT_EQ(settings_folder(saves, env_of({})), saves);
  EXPECT_EQ(settings_folder(saves, env_of({{"ZEF_BASELINE", "0"}})), std::nullopt);
  EXPECT_EQ(settings_folder(saves, env_of({{"ZEF_BASELINE", ""}})), std::nullopt);
  EXPECT_EQ(settings_folder(saves, env_of({{"ZEF_SETTINGS", "x.json"}})), std::nullopt);
}

// The largest accepted value is 2^64 - 1. One more gives no exit frame at all instead of wrapping
// to 0, which is a valid value of its own. Trailing spaces and a lone plus are refused.
TEST(ReadHarnessEnv, ExitAfterIsDigitsWithOnePlusThatFit64Bits) {
  const struct {
    std::optional<std::string> value;
    std::optional<std::uint64_t> exit_after;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"90", 90u},
      {"+25", 25u},
      {"0", 0u},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"25 ", std::nullopt},
      {"-3", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"ten", std::nullopt},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    // The name is added only when the case has a value, so the first case tests an unset variable
    // and the "" case an empty one.
    if (c.value) env["ZEF_EXIT_AFTER"] = *c.value;
    const TestHarness harness = read_harness_env(env_of(env));
    EXPECT_EQ(harness.exit_after, c.exit_after) << c.value.value_or("(unset)");
    EXPECT_FALSE(harness.autostart_done);
  }
}

}  // namespace
}  // namespace zef::play
