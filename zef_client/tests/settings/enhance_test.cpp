/*
 * Drives the settings overlay as a state machine: an event goes into handle_input with the page,
 * settings and bindings, and both the returned PageResult and the complete resulting state are
 * checked. The same page state is then given to options_rows, whose text lines are compared
 * exactly or by index. Navigation events and raw key codes share one integer event type, and which
 * of them matter depends on whether the page is capturing a key. Row numbers are shared between
 * the two halves: a row's text stands two lines further down than its cursor value.
 */
#include "zef/client/settings/enhance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zef::client::enhance {
namespace {

using controls::Bindings;
using K = engine::KeyCode;

// Turns a key into the event number handle_input receives for a raw key press. This differs from
// the navigation events: code(K::kEnter) can be bound during capture, while kInputActivate is not
// accepted as a key.
constexpr std::uint32_t code(K key) {
  return static_cast<std::uint32_t>(key);
}

// Page states the tests start from: open, on a page, at a row.
SettingsPage on_settings(std::uint64_t row) {
  // Fields not set here keep their defaults, so neither sub-page flag is set and the page counts
  // as the main settings list.
  SettingsPage page;
  page.open = true;
  page.cursor = row;
  return page;
}
SettingsPage on_graphics(std::uint64_t row) {
  SettingsPage page = on_settings(row);
  page.graphics_page = true;
  return page;
}
SettingsPage on_keys(std::uint64_t row) {
  SettingsPage page = on_settings(row);
  page.keys_page = true;
  return page;
}
SettingsPage capturing(std::uint64_t action) {
  SettingsPage page = on_keys(action);
  page.capturing = true;
  // On the keys page the row number equals the action index, so one argument serves as both cursor
  // and capture_action.
  page.capture_action = action;
  return page;
}

struct State {
  explicit State(SettingsPage p) : page(std::move(p)) {}
  SettingsPage page;
  Settings settings;
  // Starts from the default bindings, but settings.keys is not filled from them. Cases that change
  // a binding therefore set settings.keys themselves in the expected state.
  Bindings bindings = controls::default_bindings();
  // Compares page, settings and bindings together, so a case also fails when an event changes
  // something it should leave alone.
  bool operator==(const State&) const = default;
};
using Change = std::function<void(State&)>;

struct InputCase {
  const char* what;
  SettingsPage page;
  // May be nullptr, which means the defaults are used unchanged.
  Change before;  // the settings and bindings to start from
  std::uint32_t event;
  PageResult result;
  // Applied on top of before, not on top of the defaults. A nullptr says the event must leave the
  // state exactly as it was.
  Change after;  // the expected difference from the start
};

void run_cases(std::span<const InputCase> cases) {
  for (const InputCase& c : cases) {
    State state{c.page};
    if (c.before) c.before(state);
    // The copy has to be taken after before has run and before handle_input edits state in place;
    // otherwise the expected value would miss the setup or already contain the result.
    State expected = state;
    if (c.after) c.after(expected);
    const PageResult result = handle_input(state.page, c.event, state.settings, state.bindings);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(state, expected) << c.what;
  }
}

// Cursor rows come first: three on the settings page, then three on the graphics page. The last
// five values are action indices, which are also rows of the keys page.
constexpr std::uint64_t kFrameCapRow = 3;
constexpr std::uint64_t kQueueRow = 4;
constexpr std::uint64_t kAntiAliasingRow = 6;
constexpr std::uint64_t kPromptsRow = 9;
constexpr std::uint64_t kPresetRow = 0;
constexpr std::uint64_t kSharpenRow = 2;
constexpr std::uint64_t kBloomRow = 9;
constexpr std::uint64_t kSquare = 7;
constexpr std::uint64_t kCross = 4;
constexpr std::uint64_t kR2 = 11;
constexpr std::uint64_t kStart = 12;
constexpr std::uint64_t kSelect = 13;

Change fps(std::uint32_t cap) {
  // Sets an absolute value rather than a step, so the same helper can describe the state before an
  // event and the state after it.
  return [=](State& s) { s.settings.fps_cap = cap; };
}
Change queue(std::uint32_t n) {
  return [=](State& s) { s.settings.frame_queue = n; };
}
Change aa(std::uint32_t msaa, bool smaa) {
  // The setting is stored as two fields that are shown as one row. The pair (1, false) is off, (1,
  // true) is SMAA, and a count above 1 with smaa false is MSAA.
  return [=](State& s) {
    s.settings.msaa = msaa;
    s.settings.smaa = smaa;
  };
}
Change prompts(Prompts p) {
  return [=](State& s) { s.settings.button_prompts = p; };
}
Change sharpen(std::uint32_t value) {
  return [=](State& s) { s.settings.sharpen = value; };
}
Change page_is(SettingsPage page) {
  // Replaces the whole page state, so the expected page must be complete, including a cursor that
  // moved.
  return [=](State& s) { s.page = page; };
}

TEST(HandleInput, SettingsRowCycles) {
  // Left and Right step through a fixed list and wrap at its ends, and Activate steps the same way
  // as Right. A value outside the list counts as off: a cap of 100 goes right to 30 and left to
  // 240, just as 0 would. The same holds for the pair of 2x MSAA with SMAA, where Right gives
  // plain 2x. On a two-state row the direction makes no difference.
  const InputCase cases[] = {
      {"cap right at 240", on_settings(kFrameCapRow), fps(240), kInputRight, PageResult::kChanged,
       fps(0)},
      {"cap left at off", on_settings(kFrameCapRow), fps(0), kInputLeft, PageResult::kChanged,
       fps(240)},
      {"cap right at 100", on_settings(kFrameCapRow), fps(100), kInputRight, PageResult::kChanged,
       fps(30)},
      {"cap left at 100", on_settings(kFrameCapRow), fps(100), kInputLeft, PageResult::kChanged,
       fps(240)},
      {"cap activate at 60", on_settings(kFrameCapRow), fps(60), kInputActivate,
       PageResult::kChanged, fps(75)},
      {"cap left at 30", on_settings(kFrameCapRow), fps(30), kInputLeft, PageResult::kChanged,
       fps(0)},
      {"queue right at 3", on_settings(kQueueRow), queue(3), kInputRight, PageResult::kChanged,
       queue(1)},
      {"queue right at 1", on_settings(kQueueRow), queue(1), kInputRight, PageResult::kChanged,
       queue(2)},
      {"queue left at 1", on_settings(kQueueRow), queue(1), kInputLeft, PageResult::kChanged,
       queue(3)},
      {"queue left at 2", on_settings(kQueueRow), queue(2), kInputLeft, PageResult::kChanged,
       queue(1)},
      {"aa right from SMAA", on_settings(kAntiAliasingRow), aa(1, true), kInputRight,
       PageResult::kChanged, aa(1, false)},
      {"aa right from 4x", on_settings(kAntiAliasingRow), aa(4, false), kInputRight,
       PageResult::kChanged, aa(1, true)},
      {"aa activate from off", on_settings(kAntiAliasingRow), aa(1, false), kInputActivate,
       PageResult::kChanged, aa(2, false)},
      {"aa left from off", on_settings(kAntiAliasingRow), aa(1, false), kInputLeft,
       PageResult::kChanged, aa(1, true)},
      {"aa other pair counts as off", on_settings(kAntiAliasingRow), aa(2, true), kInputRight,
       PageResult::kChanged, aa(2, false)},
      {"prompts right at auto", on_settings(kPromptsRow), prompts(Prompts::kAuto), kInputRight,
       PageResult::kChanged, prompts(Prompts::kPlayStation)},
      {"prompts right at xbox", on_settings(kPromptsRow), prompts(Prompts::kXbox), kInputRight,
       PageResult::kChanged, prompts(Prompts::kAuto)},
      {"prompts left at auto", on_settings(kPromptsRow), prompts(Prompts::kAuto), kInputLeft,
       PageResult::kChanged, prompts(Prompts::kXbox)},
      {"prompts left at xbox", on_settings(kPromptsRow), prompts(Prompts::kXbox), kInputLeft,
       PageResult::kChanged, prompts(Prompts::kPlayStation)},
      {"widescreen left toggles", on_settings(0), nullptr, kInputLeft, PageResult::kChanged,
       [](State& s) { s.settings.widescreen = true; }},
      {"vsync activate toggles", on_settings(2), nullptr, kInputActivate, PageResult::kChanged,
       [](State& s) { s.settings.vsync = false; }},
  };
  run_cases(cases);
}

TEST(HandleInput, SettingsRowsThatNeedActivate) {
  // Rows that open a page or run a command ignore Left and Right, so stepping through values
  // cannot trigger them by accident. Opening a sub-page reports kNone because no setting changed.
  // Original presentation starts here with widescreen switched on so that the command has
  // something to undo.
  const InputCase cases[] = {
      {"left on Graphics...", on_settings(kGraphicsRow), nullptr, kInputLeft, PageResult::kNone,
       nullptr},
      {"right on Close", on_settings(13), nullptr, kInputRight, PageResult::kNone, nullptr},
      {"Graphics...", on_settings(kGraphicsRow), nullptr, kInputActivate, PageResult::kNone,
       page_is(on_graphics(0))},
      {"Player 1 keys...", on_settings(kKeysRow), nullptr, kInputActivate, PageResult::kNone,
       page_is(on_keys(0))},
      {"Original presentation", on_settings(12), [](State& s) { s.settings.widescreen = true; },
       kInputActivate, PageResult::kChanged,
       [](State& s) { s.settings = s.settings.original_presentation(); }},
      {"Close", on_settings(13), nullptr, kInputActivate, PageResult::kClosed,
       [](State& s) {
         // Closing resets the page to its defaults, cursor included, and leaves just_closed as the
         // one trace.
         s.page = SettingsPage{};
         s.page.just_closed = true;
       }},
      {"Default does nothing", on_settings(0), nullptr, kInputDefault, PageResult::kNone, nullptr},
      {"a plain key does nothing", on_settings(0), nullptr, code(K::kKeyA), PageResult::kNone,
       nullptr},
      {"closed overlay ignores events", SettingsPage{}, nullptr, kInputRight, PageResult::kNone,
       nullptr},
  };
  run_cases(cases);
}

TEST(HandleInput, GraphicsRows) {
  // Used both as a starting state, where it turns the preset into Custom, and as the result of
  // toggling bloom, which is on by default.
  const auto bloom_off = [](State& s) { s.settings.bloom = false; };
  const auto hd_on = [](State& s) { s.settings.hd_textures = true; };
  // The preset row has two targets whatever the direction: Enhanced goes to Original, while
  // Original and Custom both go to Enhanced. Custom is never reached from this row. Sharpening
  // treats values outside its list like 0, so Right at 50 gives 20, whereas 40 goes to 60.
  const InputCase cases[] = {
      {"Enhanced preset to Original", on_graphics(kPresetRow), nullptr, kInputActivate,
       PageResult::kChanged,
       [](State& s) { s.settings = s.settings.with_preset(Preset::kOriginal); }},
      {"Custom preset to Enhanced", on_graphics(kPresetRow), bloom_off, kInputRight,
       PageResult::kChanged, [](State& s) { s.settings.bloom = true; }},
      {"Original preset to Enhanced", on_graphics(kPresetRow),
       [](State& s) { s.settings = Settings::baseline(); }, kInputLeft, PageResult::kChanged,
       [](State& s) { s.settings = s.settings.with_preset(Preset::kEnhanced); }},
      {"Original turns HD off", on_graphics(kPresetRow), hd_on, kInputActivate,
       PageResult::kChanged,
       [](State& s) {
         s.settings = s.settings.with_preset(Preset::kOriginal);
         // Spells out that choosing Original also drops HD textures, which the player had turned
         // on separately.
         s.settings.hd_textures = false;
       }},
      {"bloom toggles", on_graphics(kBloomRow), nullptr, kInputLeft, PageResult::kChanged,
       bloom_off},
      {"sharpening left at 0", on_graphics(kSharpenRow), sharpen(0), kInputLeft,
       PageResult::kChanged, sharpen(100)},
      {"sharpening right at 100", on_graphics(kSharpenRow), sharpen(100), kInputRight,
       PageResult::kChanged, sharpen(0)},
      {"sharpening activate at 40", on_graphics(kSharpenRow), sharpen(40), kInputActivate,
       PageResult::kChanged, sharpen(60)},
      {"sharpening right at 50", on_graphics(kSharpenRow), sharpen(50), kInputRight,
       PageResult::kChanged, sharpen(20)},
      {"HD textures toggles", on_graphics(kHdTexturesRow), nullptr, kInputRight,
       PageResult::kChanged, hd_on},
      {"Back row activate", on_graphics(11), nullptr, kInputActivate, PageResult::kNone,
       page_is(on_settings(kGraphicsRow))},
      {"Back row left", on_graphics(11), nullptr, kInputLeft, PageResult::kNone, nullptr},
      {"Default does nothing", on_graphics(1), nullptr, kInputDefault, PageResult::kNone, nullptr},
  };
  run_cases(cases);
}

TEST(HandleInput, CursorAndBack) {
  // The cursor wraps on every page, with last rows 13 for settings, 11 for graphics and 18 for
  // keys. Back from a sub-page puts the cursor on the row that opened it rather than on row 0;
  // Back on the settings list closes the overlay.
  const InputCase cases[] = {
      {"up on graphics row 0", on_graphics(0), nullptr, kInputUp, PageResult::kNone,
       page_is(on_graphics(11))},
      {"up on settings row 0", on_settings(0), nullptr, kInputUp, PageResult::kNone,
       page_is(on_settings(13))},
      {"down on settings row 13", on_settings(13), nullptr, kInputDown, PageResult::kNone,
       page_is(on_settings(0))},
      {"down on keys row 18", on_keys(18), nullptr, kInputDown, PageResult::kNone,
       page_is(on_keys(0))},
      {"up on keys row 0", on_keys(0), nullptr, kInputUp, PageResult::kNone, page_is(on_keys(18))},
      {"back on graphics", on_graphics(4), nullptr, kInputBack, PageResult::kNone,
       page_is(on_settings(kGraphicsRow))},
      {"back on keys", on_keys(4), nullptr, kInputBack, PageResult::kNone,
       page_is(on_settings(kKeysRow))},
      {"back on settings closes", on_settings(5), nullptr, kInputBack, PageResult::kClosed,
       [](State& s) {
         s.page = SettingsPage{};
         s.page.just_closed = true;
       }},
  };
  run_cases(cases);
}

TEST(HandleInput, KeysPageAndCapture) {
  const auto r2_enter = [](State& s) {
    // Puts Enter on R2, which empties Start, and then refreshes settings.keys so that the starting
    // state is consistent.
    controls::bind_key(s.bindings, kR2, K::kEnter);
    s.settings.keys = controls::keys_map(s.bindings);
  };
  // An empty Change, named to show that the page must still be capturing and nothing else may
  // differ.
  const auto still_waiting = nullptr;
  // During capture only a bindable key or Back ends the wait. Navigation events, F5 and raw Escape
  // are swallowed, so the cursor does not move either. Outside capture the Default event resets
  // the action under the cursor, but row 18 is the Back row and has no action: reset_action
  // accepts indices up to 17, so the handler must not pass that row on.
  const InputCase cases[] = {
      {"activate on Square starts capture", on_keys(kSquare), nullptr, kInputActivate,
       PageResult::kNone, page_is(capturing(kSquare))},
      {"KeyW to Square", capturing(kSquare), nullptr, code(K::kKeyW), PageResult::kChanged,
       [](State& s) {
         // Only the flag is cleared; capture_action keeps the action that was just bound.
         s.page.capturing = false;
         s.bindings.keys[kSquare] = {K::kKeyW};
         // Action 0 is up, which loses KeyW and keeps ArrowUp.
         s.bindings.keys[0] = {K::kArrowUp};
         // Must come after the binding edits, because keys_map turns the bindings as they are at
         // that moment into the stored form.
         s.settings.keys = controls::keys_map(s.bindings);
       }},
      {"Back cancels", capturing(kCross), nullptr, kInputBack, PageResult::kNone,
       [](State& s) { s.page.capturing = false; }},
      {"F5 keeps waiting", capturing(kSelect), nullptr, code(K::kF5), PageResult::kNone,
       still_waiting},
      {"raw Escape keeps waiting", capturing(kSelect), nullptr, code(K::kEscape), PageResult::kNone,
       still_waiting},
      {"Up keeps waiting", capturing(kSelect), nullptr, kInputUp, PageResult::kNone, still_waiting},
      {"Activate keeps waiting", capturing(kSelect), nullptr, kInputActivate, PageResult::kNone,
       still_waiting},
      {"Default keeps waiting", capturing(kSelect), nullptr, kInputDefault, PageResult::kNone,
       still_waiting},
      {"an event past the navigation keeps waiting", capturing(kSelect), nullptr, 250,
       PageResult::kNone, still_waiting},
      {"Enter to R2 empties Start", capturing(kR2), nullptr, code(K::kEnter), PageResult::kChanged,
       [](State& s) {
         s.page.capturing = false;
         // Enter was Start's one key, and no free default is left to refill it.
         s.bindings.keys[kStart].clear();
         s.bindings.keys[kR2] = {K::kEnter};
         s.settings.keys = controls::keys_map(s.bindings);
       }},
      {"Backspace on Start takes Enter back", on_keys(kStart), r2_enter, kInputDefault,
       PageResult::kChanged,
       [](State& s) {
         s.bindings.keys[kStart] = {K::kEnter};
         // Resetting Start pulls Enter away from R2, which ends with no keys.
         s.bindings.keys[kR2].clear();
         s.settings.keys = controls::keys_map(s.bindings);
       }},
      {"Backspace on Back does nothing", on_keys(18), nullptr, kInputDefault, PageResult::kNone,
       nullptr},
      {"Activate on Back goes back", on_keys(18), nullptr, kInputActivate, PageResult::kNone,
       page_is(on_settings(kKeysRow))},
      {"Right does nothing", on_keys(3), nullptr, kInputRight, PageResult::kNone, nullptr},
      {"a plain key does nothing", on_keys(3), nullptr, code(K::kKeyW), PageResult::kNone, nullptr},
  };
  run_cases(cases);
}

TEST(HandleInput, StoredKeysMatchThePageAfterEveryChange) {
  State s{on_keys(kR2)};
  // Enter goes to R2 and empties Start. Down moves to Start, where Default takes Enter back and
  // empties R2. Up returns to R2, where a new capture binds Numpad8 and empties the right stick's
  // up action, whose default that key is.
  const std::uint32_t events[] = {kInputActivate, code(K::kEnter), kInputDown,       kInputDefault,
                                  kInputUp,       kInputActivate,  code(K::kNumpad8)};
  for (const std::uint32_t event : events) {
    handle_input(s.page, event, s.settings, s.bindings);
  }
  EXPECT_EQ(s.settings.keys, controls::keys_map(s.bindings));
  // Emptied actions still have an entry in the map, with an empty list.
  EXPECT_EQ(s.settings.keys.size(), controls::kActionCount);
  EXPECT_EQ(s.settings.keys.at("r2"), (std::vector<std::string>{"Numpad8"}));
  EXPECT_EQ(s.settings.keys.at("start"), (std::vector<std::string>{"Enter"}));
  EXPECT_TRUE(s.settings.keys.at("rstick_up").empty());
}

TEST(TogglePage, ClearsCaptureAndPageButKeepsHdStatus) {
  SettingsPage page = capturing(kSelect);
  page.hd_status = HdProgress{1, 2};
  EXPECT_EQ(toggle_page(page), PageResult::kClosed);
  SettingsPage expected;
  // The capture action and the HD status survive closing. The capture flag, the keys page flag and
  // the cursor, which stood on Select, go back to their defaults.
  expected.capture_action = kSelect;
  expected.hd_status = HdProgress{1, 2};
  expected.just_closed = true;
  EXPECT_EQ(page, expected);

  // Opening returns kNone and clears just_closed, so that flag does not outlast the next opening.
  EXPECT_EQ(toggle_page(page), PageResult::kNone);
  expected.open = true;
  expected.just_closed = false;
  EXPECT_EQ(page, expected);
}

TEST(Presets, CurrentPreset) {
  // Default settings match the Enhanced preset exactly, so changing one graphics value is enough
  // to make it Custom.
  Settings s;
  EXPECT_EQ(s.current_preset(), Preset::kEnhanced);
  s.bloom = false;
  EXPECT_EQ(s.current_preset(), Preset::kCustom);
  EXPECT_EQ(Settings::baseline().current_preset(), Preset::kOriginal);
  s.hd_textures = true;
  s.smaa = true;
  s.msaa = 2;
  // with_preset returns a changed copy. s keeps its HD textures and its bloom setting, which the
  // checks further down rely on.
  const Settings original = s.with_preset(Preset::kOriginal);
  EXPECT_FALSE(original.hd_textures);
  EXPECT_EQ(original.current_preset(), Preset::kOriginal);
  // Anti-aliasing is outside the presets: it is neither overwritten by one nor considered when the
  // current preset is worked out, so Original still holds here with SMAA and 2x set.
  EXPECT_TRUE(original.smaa);
  EXPECT_EQ(original.msaa, 2u);
  // Enhanced keeps HD textures as they are.
  EXPECT_TRUE(s.with_preset(Preset::kEnhanced).hd_textures);
  // Custom describes a mix and has no values of its own, so applying it changes nothing.
  EXPECT_EQ(s.with_preset(Preset::kCustom), s);
}

TEST(OptionsRows, SettingsPage) {
  Settings s;
  s.texture_pack = "/home/p/packs";
  // The layout is a title, a blank line, the rows, a blank line and the help. Labels are padded so
  // that values start in the same column, and the cursor marker takes the place of the two leading
  // spaces. With ambient occlusion on, a chosen MSAA level is shown as SMAA with the reason beside
  // it.
  const std::vector<std::string> expected = {
      "SETTINGS (native enhancements)",
      "",
      "  Widescreen view      Off",
      "  Motion blending      On",
      "  VSync                On",
      "> Frame cap            Off",
      "  Frames queued        2 (default)",
      "  Fullscreen (F11)     Off",
      "  Anti-aliasing        SMAA (for 4x MSAA: ambient occlusion)",
      "  Reduce flashes       Off",
      "  Frame rate (F3)      Off",
      "  Button prompts       Automatic",
      "  Graphics...",
      "  Player 1 keys...",
      "  Original presentation",
      "  Close",
      "",
      "Texture pack: /home/p/packs",
      "Arrows / d-pad: choose   Enter / pad A / Left / Right: change",
      "Escape / pad B / F10: close",
  };
  EXPECT_EQ(options_rows(on_settings(kFrameCapRow), s, controls::default_bindings()), expected);
}

TEST(OptionsRows, GraphicsPageWithTheHdHelp) {
  Settings s;
  s.hd_textures = true;
  SettingsPage page = on_graphics(kHdTexturesRow);
  // 3 of 8 is 37.5 percent, which is cut down to 37 rather than rounded up.
  page.hd_status = HdProgress{3, 8};
  const std::vector<std::string> expected = {
      "GRAPHICS (native enhancements)",
      "",
      "  Preset               Enhanced",
      "  Texture filtering    Sharp",
      "  Sharpening           40 %",
      "  Colour precision     Full",
      "  Smooth lightmaps     On",
      "  Dynamic lights       Up to 32",
      "  Torch light          On",
      "  Character shadows    Shadow maps",
      "  Ambient occlusion    On",
      "  Bloom                On",
      "> HD textures          On (generating 37 %)",
      "  Back",
      "",
      "HD textures: made once from your disc (several minutes, about 2 GB);",
      "they show from the next level. Effects and skies stay original.",
      "Arrows / d-pad: choose   Enter / pad A / Left / Right: change",
      "Escape / pad B: back",
  };
  EXPECT_EQ(options_rows(page, s, controls::default_bindings()), expected);

  // Elsewhere on the page the help is left out.
  page.cursor = 11;
  const auto lines = options_rows(page, s, controls::default_bindings());
  // The two help lines about HD textures depend on the cursor being on that row, so moving to Back
  // shortens the page by exactly two lines.
  ASSERT_EQ(lines.size(), expected.size() - 2);
  EXPECT_EQ(lines[13], "> Back");
  EXPECT_EQ(lines[15], "Arrows / d-pad: choose   Enter / pad A / Left / Right: change");
}

TEST(OptionsRows, KeysPageWhileCapturing) {
  Bindings bindings = controls::default_bindings();
  // Leaves Start without keys, so its line must consist of the padded label alone, trailing spaces
  // included.
  controls::bind_key(bindings, kR2, K::kEnter);
  const std::vector<std::string> expected = {
      "PLAYER 1 KEYS (native)",
      "",
      "  Up                 ArrowUp, KeyW",
      "  Down               ArrowDown, KeyS",
      "  Left               ArrowLeft, KeyA",
      "  Right              ArrowRight, KeyD",
      "  Cross (attack)     Space, KeyK",
      "  Circle (magic)     KeyE, KeyL",
      "  Triangle (turbo)   ShiftLeft, KeyI",
      "  Square             KeyQ, KeyJ",
      "  L1 (dash)          KeyZ",
      "  L2 (team move)     KeyX",
      "  R1 (strafe)        ControlLeft",
      "  R2                 Enter",
      "  Start              ",
      "> Select             press a key... (Escape / pad B: cancel)",
      "  Right stick up     Numpad8",
      "  Right stick down   Numpad2",
      "  Right stick left   Numpad4",
      "  Right stick right  Numpad6",
      "  Back",
      "",
      "Enter/pad A: bind  Backspace: default  Escape/pad B: back",
  };
  // The key names come from the bindings argument: the settings passed here are plain defaults,
  // yet R2 shows Enter. The row being captured shows the prompt in place of its keys.
  EXPECT_EQ(options_rows(capturing(kSelect), Settings{}, bindings), expected);
}

TEST(OptionsRows, ValueTexts) {
  struct Case {
    SettingsPage page;
    Change change;
    std::size_t line;  // index in the page's lines
    const char* expected;
  };
  constexpr std::size_t kFirstRow = 2;
  const Case cases[] = {
      {on_settings(0), fps(100), kFirstRow + kFrameCapRow, "  Frame cap            100"},
      {on_settings(0), queue(1), kFirstRow + kQueueRow,
       "  Frames queued        1 (lowest latency)"},
      {on_settings(0), queue(3), kFirstRow + kQueueRow,
       "  Frames queued        3 (more buffering)"},
      {on_settings(0), aa(1, true), kFirstRow + kAntiAliasingRow, "  Anti-aliasing        SMAA"},
      {on_settings(0),
       [](State& s) {
         s.settings.msaa = 2;
         // Needed for the plain MSAA text; with ambient occlusion on, the row would name SMAA
         // instead.
         s.settings.ambient_occlusion = false;
       },
       kFirstRow + kAntiAliasingRow, "  Anti-aliasing        2x MSAA"},
      {on_settings(0), aa(1, false), kFirstRow + kAntiAliasingRow, "  Anti-aliasing        Off"},
      {on_settings(0), prompts(Prompts::kPlayStation), kFirstRow + kPromptsRow,
       "  Button prompts       PlayStation"},
      {on_settings(0), prompts(Prompts::kXbox), kFirstRow + kPromptsRow,
       "  Button prompts       Xbox"},
      {on_settings(0), nullptr, 17, "Texture pack: none"},
      {on_graphics(0), [](State& s) { s.settings.bloom = false; }, kFirstRow + kPresetRow,
       "> Preset               Custom"},
      {on_graphics(0), [](State& s) { s.settings = Settings::baseline(); }, kFirstRow + kPresetRow,
       "> Preset               Original"},
  };
  for (const Case& c : cases) {
    State state{c.page};
    // Skipped for cases that show the defaults, since calling an empty std::function would throw.
    if (c.change) c.change(state);
    const auto lines = options_rows(state.page, state.settings, state.bindings);
    // Stops the test before an index past the end is used; the remaining cases are then not run.
    ASSERT_LT(c.line, lines.size());
    EXPECT_EQ(lines[c.line], c.expected);
  }

  // The console look, row by row.
  const auto lines = options_rows(on_graphics(11), Settings::baseline(), Bindings{});
  const std::vector<std::string> baseline_rows(lines.begin() + 3, lines.begin() + 12);
  EXPECT_EQ(baseline_rows, (std::vector<std::string>{
                               "  Texture filtering    Original",
                               "  Sharpening           Off",
                               "  Colour precision     Original 16-bit",
                               "  Smooth lightmaps     Off",
                               "  Dynamic lights       Original 8",
                               "  Torch light          Off",
                               "  Character shadows    Original",
                               "  Ambient occlusion    Off",
                               "  Bloom                Off",
                           }));
}

TEST(OptionsRows, HdLine) {
  const std::string hundred(100, 'x');
  // 45 characters of two bytes each: the cut counts characters.
  std::string wide;
  // U+00E9 takes two bytes in UTF-8, so the text is 90 bytes long but just 45 characters.
  for (int i = 0; i < 45; ++i) wide += "\u00e9";
  struct Case {
    bool on;
    HdStatus status;
    std::string expected;
  };
  // Being switched off wins over the status. A total of 0 has its own text, since no percentage
  // can be worked out from it. Failure messages are cut to 40 characters: 40 bytes of x, but 80
  // bytes of the two-byte text, so a cut by bytes would fail the last case.
  const Case cases[] = {
      {false, HdReady{}, "Off"},
      {true, HdStarting{}, "On (starting...)"},
      {true, HdReady{}, "On"},
      {true, HdProgress{0, 0}, "On (reading the disc...)"},
      {true, HdProgress{3, 8}, "On (generating 37 %)"},
      {true, HdProgress{8, 8}, "On (generating 100 %)"},
      {true, HdFailed{"no GPU"}, "On (failed: no GPU)"},
      {true, HdFailed{hundred}, "On (failed: " + std::string(40, 'x') + ")"},
      {true, HdFailed{wide}, "On (failed: " + wide.substr(0, 80) + ")"},
  };
  for (const Case& c : cases) {
    Settings s;
    s.hd_textures = c.on;
    SettingsPage page = on_graphics(0);
    page.hd_status = c.status;
    const auto lines = options_rows(page, s, controls::default_bindings());
    // The cursor is on row 0, so this line starts with two spaces and not with the marker.
    EXPECT_EQ(lines[2 + kHdTexturesRow], "  HD textures          " + c.expected);
  }
}

}  // namespace
}  // namespace zef::client::enhance
