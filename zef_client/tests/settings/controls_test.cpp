/*
 * Checks how key names, stored key lists and in-memory bindings turn into one another, and how
 * binding or resetting one action changes the others. Most cases start from default_bindings(),
 * apply a change and compare the whole Bindings value, so a side effect on an unrelated action
 * fails too. Names go through key_from_name on the way in and keys_map on the way out, with
 * save_settings and load_settings between them in the round trip. Expected values are written as
 * edits to the defaults, which leaves just the differences in the tables.
 */
#include "zef/client/settings/controls.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::controls {
namespace {

using K = KeyCode;

// Action indices by name, for readable cases.
std::size_t index_of(std::string_view name) {
  for (std::size_t i = 0; i < kActionCount; ++i) {
    if (actions()[i].name == name) return i;
  }
  // The failure is recorded but the helper still returns, so a misspelt name fails the test and
  // then carries on with action 0.
  ADD_FAILURE() << "no action " << name;
  return 0;
}

// The function is called without a check, so a case must supply one; an empty std::function would
// throw.
Bindings defaults_with(const std::function<void(Bindings&)>& change) {
  Bindings b = default_bindings();
  change(b);
  return b;
}

// Returns a reference into the caller's Bindings, so assigning to the result edits that object.
std::vector<K>& keys_of(Bindings& b, std::string_view action) {
  return b.keys[index_of(action)];
}

TEST(KeyFromName, ExactCodeNamesOfBindableKeysOnly) {
  struct Case {
    const char* name;
    std::optional<K> key;
  };
  // Matching is exact: no trimming, no case folding and no short forms. Real keys such as F1 and
  // Escape are refused as well, because they cannot be bound.
  const Case cases[] = {
      {"KeyA", K::kKeyA},
      {"Digit0", K::kDigit0},
      {"ArrowUp", K::kArrowUp},
      {"ShiftLeft", K::kShiftLeft},
      {"Backquote", K::kBackquote},
      {"Numpad8", K::kNumpad8},
      {"NumpadEnter", K::kNumpadEnter},
      {"PageDown", K::kPageDown},
      {"UP", std::nullopt},
      {"Up", std::nullopt},
      {"keyw", std::nullopt},
      {" KeyW", std::nullopt},
      {"KeyW ", std::nullopt},
      {"F1", std::nullopt},
      {"Escape", std::nullopt},
      {"CapsLock", std::nullopt},
      {"NumpadEqual", std::nullopt},
      {"", std::nullopt},
      {"Unidentified", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_from_name(c.name), c.key) << c.name;
  }
  // Every bindable key is found by its own name.
  for (const K key : bindable_keys()) {
    EXPECT_EQ(key_from_name(engine::keyboard::key_name(key)), key);
  }
}

TEST(BindingsFromSettings, Table) {
  struct Case {
    KeyMap keys;
    Bindings expected;
  };
  const Bindings defaults = default_bindings();
  // Loading works action by action. Unknown names are dropped, and a list with nothing usable left
  // falls back to the default, so {"Up", "KeyW"} gives KeyW while {"F1"} gives the default keys.
  // Repeats within a list are kept.
  const Case cases[] = {
      {{}, defaults},
      // Clashes from the file are not resolved.
      {{{"cross", {"Enter"}}},
       defaults_with([](Bindings& b) { keys_of(b, "cross") = {K::kEnter}; })},
      {{{"up", {"Up", "KeyW"}}}, defaults_with([](Bindings& b) { keys_of(b, "up") = {K::kKeyW}; })},
      {{{"up", {}}}, defaults},
      {{{"up", {"F1"}}}, defaults},
      {{{"UP", {"KeyW"}}}, defaults},
      {{{"gamma", {"KeyW"}}}, defaults},
      {{{"l1", {"KeyX", "KeyX", "Tab"}}}, defaults_with([](Bindings& b) {
         keys_of(b, "l1") = {K::kKeyX, K::kKeyX, K::kTab};
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bindings_from_settings(c.keys), c.expected);
  }
}

TEST(KeysMap, AllActionsAndARoundTripThroughTheFile) {
  testkit::ScopedEnv baseline("ZEF_BASELINE", nullptr);
  testkit::ScopedEnv named("ZEF_SETTINGS", nullptr);
  const KeyMap map = keys_map(default_bindings());
  EXPECT_EQ(map.size(), kActionCount);
  EXPECT_EQ(map.at("cross"), (std::vector<std::string>{"Space", "KeyK"}));
  EXPECT_EQ(map.at("l1"), (std::vector<std::string>{"KeyZ"}));
  EXPECT_EQ(map.at("rstick_right"), (std::vector<std::string>{"Numpad6"}));

  Bindings changed = default_bindings();
  // Taking KeyW leaves up with ArrowUp, and taking Enter leaves start with no keys, so the second
  // round trip covers an empty list.
  bind_key(changed, index_of("square"), K::kKeyW);
  bind_key(changed, index_of("r2"), K::kEnter);
  for (const Bindings& bindings : {default_bindings(), changed}) {
    testkit::TempDir dir;
    Settings settings;
    settings.keys = keys_map(bindings);
    ASSERT_TRUE(save_settings(settings, dir.path()));
    // "start" is stored empty and so comes back with its default: the file
    // cannot say "no keys".
    Bindings expected = bindings;
    if (expected.keys[index_of("start")].empty()) expected.keys[index_of("start")] = {K::kEnter};
    // For the changed bindings r2 and start both come back holding Enter, since loading does not
    // resolve the clash.
    EXPECT_EQ(bindings_from_settings(load_settings(dir.path()).keys), expected);
  }
}

TEST(ActionKeys, ByName) {
  const Bindings b = default_bindings();
  const auto cross = action_keys(b, "cross");
  EXPECT_EQ(std::vector<K>(cross.begin(), cross.end()), (std::vector<K>{K::kSpace, K::kKeyK}));
  EXPECT_TRUE(action_keys(b, "Cross").empty());
  EXPECT_TRUE(action_keys(b, "").empty());
}

// Steps applied in order to the default bindings.
struct Step {
  // When true, key is ignored and the cases pass {} for it.
  bool reset;  // reset_action, else bind_key
  const char* action;
  K key;
};

TEST(BindAndReset, Table) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::function<void(Bindings&)> expected_change;
  };
  const Case cases[] = {
      {"KeyW to down: up keeps its other key, no refill",
       {{false, "down", K::kKeyW}},
       [](Bindings& b) {
         keys_of(b, "down") = {K::kKeyW};
         keys_of(b, "up") = {K::kArrowUp};
       }},
      {"Numpad8 to cross empties rstick_up, whose default is taken",
       {{false, "cross", K::kNumpad8}},
       [](Bindings& b) {
         keys_of(b, "cross") = {K::kNumpad8};
         keys_of(b, "rstick_up") = {};
       }},
      {"KeyW to square",
       {{false, "square", K::kKeyW}},
       [](Bindings& b) {
         keys_of(b, "square") = {K::kKeyW};
         keys_of(b, "up") = {K::kArrowUp};
       }},
      {"Enter to r2 empties start",
       {{false, "r2", K::kEnter}},
       [](Bindings& b) {
         keys_of(b, "r2") = {K::kEnter};
         keys_of(b, "start") = {};
       }},
      {"then resetting start takes Enter back and leaves r2 empty",
       {{false, "r2", K::kEnter}, {true, "start", {}}},
       [](Bindings& b) {
         // Reset takes the key from its holder without refilling that holder. The later KeyS case
         // shows this best: up ends empty although its defaults ArrowUp and KeyW are free.
         keys_of(b, "r2") = {};
         keys_of(b, "start") = {K::kEnter};
       }},
      {"an emptied action refills with its free default keys",
       {{false, "l1", K::kKeyV}, {false, "r2", K::kKeyV}},
       [](Bindings& b) {
         // The second step takes KeyV from l1, its sole key. Binding, unlike resetting, then
         // refills the emptied action, and KeyZ is free.
         keys_of(b, "l1") = {K::kKeyZ};
         keys_of(b, "r2") = {K::kKeyV};
       }},
      {"resetting down takes KeyS from up, which stays empty",
       {{false, "up", K::kKeyS}, {true, "down", {}}},
       [](Bindings& b) { keys_of(b, "up") = {}; }},
      {"binding replaces the action's list",
       {{false, "cross", K::kKeyK}},
       [](Bindings& b) { keys_of(b, "cross") = {K::kKeyK}; }},
  };
  for (const Case& c : cases) {
    Bindings b = default_bindings();
    for (const Step& step : c.steps) {
      if (step.reset) {
        reset_action(b, index_of(step.action));
      } else {
        bind_key(b, index_of(step.action), step.key);
      }
    }
    EXPECT_EQ(b, defaults_with(c.expected_change)) << c.what;
  }
}

TEST(BindAndReset, RefillSkipsKeysStillHeld) {
  // l1 and l2 both hold KeyX from the file; taking KeyX to "up" empties both.
  Bindings b = bindings_from_settings({{"l1", {"KeyX"}}});
  bind_key(b, index_of("up"), K::kKeyX);
  EXPECT_EQ(keys_of(b, "l1"), (std::vector<K>{K::kKeyZ}));  // KeyZ is free again
  EXPECT_TRUE(keys_of(b, "l2").empty());                    // its KeyX is up's now
}

TEST(ControlsDeathTest, ActionIndexAboveSeventeenIsAFault) {
  Bindings b = default_bindings();
  // Valid indices are 0 to 17, so 18 is the first bad one. The statement runs in a child process
  // and the text is matched against its error output.
  EXPECT_DEATH(default_keys(18), "above 17");
  EXPECT_DEATH(bind_key(b, 18, K::kKeyA), "above 17");
  EXPECT_DEATH(reset_action(b, 18), "above 17");
}

}  // namespace
}  // namespace zef::client::controls
