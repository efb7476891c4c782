/*
 * Plays key sequences into the menu and compares what comes out: the page it ends on, the action
 * returned and the events it gathered. The main test is a table in which a row prepares a fresh
 * menu, feeds its codes one by one to handle_input and states the expected result. State lives in
 * the Menu between inputs, so a later code acts on the page that the earlier ones left. Smaller
 * tests cover the starting values, held keys through hold_adjust, the mapping from stored values
 * to option rows, and the word form of the option block.
 */
#include "zef/client/menu/menu.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zef::client::menu {
namespace {

Screen of(ScreenKind kind) {
  return Screen{std::move(kind)};
}

// Turns text into one input code per byte, as if it had been typed key by key.
std::vector<std::uint32_t> typed(std::string_view text) {
  std::vector<std::uint32_t> codes;
  // The cast comes first because plain char may be signed: a byte such as 0xE9 would otherwise
  // widen to 0xFFFFFFE9 instead of 0xE9.
  for (const char c : text) codes.push_back(static_cast<unsigned char>(c));
  return codes;
}

// Joins two input sequences, so that a row can write typed("0") + std::vector{kConfirm}.
// Argument-dependent lookup searches only namespace std for these types, so the operator has to be
// visible from the scope that uses it. The left side is taken by value and serves as the result.
std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a,
                                     const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::uint32_t> repeat(std::uint32_t code, std::size_t n) {
  // Parentheses select the count-and-value constructor; braces would ask for a list made of the
  // two numbers.
  return std::vector<std::uint32_t>(n, code);
}

// One row of the table. The expected page is a string because the text form also spells out the
// chain of back pages, so one comparison covers the cursor and the whole way back.
struct Case {
  const char* name;
  // Runs after the common defaults are set, so it can override any of them.
  std::function<void(Menu&)> setup;
  std::vector<std::uint32_t> codes;
  std::string screen;             // text form afterwards
  // Results of earlier inputs are not compared. A row that cares about them has to end its
  // sequence sooner.
  MenuAction action;              // the last input's result
  std::vector<MenuEvent> events;  // of all inputs
  // An empty function means no further check; rows use it for Menu fields that neither the page
  // nor the action shows.
  std::function<void(const Menu&)> check = nullptr;
};

// Builds the setup for rows that need nothing but a starting page. The lambda keeps its own copy
// of the page and copies it again on each call, so the menu never shares it with the table.
std::function<void(Menu&)> on(ScreenKind kind) {
  return [kind](Menu& m) { m.screen = of(kind); };
}

// Cursor 2 differs from the default 0, so a result of "Title { at: 2 }" shows that the stored page
// came back and not a newly made title.
const Back kTitle{of(page::Title{.at = 2})};
const Back kLevelPause{of(page::Paused{.tower = false, .at = 0})};

TEST(Menu, InputSequencesGiveScreenActionAndEvents) {
  // The Class row shows how one sequence crosses several pages: Right wraps class 7 to 0, Confirm
  // opens Colour, Left wraps colour 0 to 3, Confirm opens Name, and "ab1!" becomes "AB1" because
  // the mark is dropped. An empty event list is an expectation too: moving and confirming on
  // Select adds nothing, while the same keys on a pause page add one event each.
  const Case cases[] = {
      {"PressStart Back exits and stays", on(page::PressStart{}), {kBack}, "PressStart",
       action::Exit{}, {}},
      {"PressStart Start opens the title", on(page::PressStart{}), {kStart}, "Title { at: 0 }",
       action::None{}, {}},
      {"Title Start without the switch starts the game", on(page::Title{}), {kConfirm},
       "Title { at: 0 }", action::StartGame{}, {}},
      {"Title Start with the switch opens Select",
       [](Menu& m) { m.native_select = true; m.screen = of(page::Title{}); },
       {kConfirm}, "Select { at: 0 }", action::None{}, {}},
      {"Title Up wraps to Options and opens it", on(page::Title{}), {kUp, kConfirm},
       "Options { at: 0, back: Title { at: 2 } }", action::None{}, {{0, 0}, {2, 0}}},
      {"Confirm on a blocked row is refused without a step",
       [](Menu& m) { m.quit_level_blocked = true; m.screen = of(page::Paused{.at = 1}); },
       {kConfirm}, "Paused { tower: false, at: 1 }", action::None{}, {{4, 0}}},
      {"Down skips the blocked Quit Level back to Settings",
       [](Menu& m) { m.quit_level_blocked = true; m.screen = of(page::Paused{}); },
       {kDown}, "Paused { tower: false, at: 0 }", action::None{}, {{0, 0}}},
      {"Options from the title skips blocked Audio to Game Options",
       [](Menu& m) { m.options_blocked = true; m.screen = of(page::Title{.at = 2}); },
       {kConfirm}, "Options { at: 1, back: Title { at: 2 } }", action::None{}, {{2, 0}}},
      {"Options from a level pause skips to Controls; Up skips three rows back",
       [](Menu& m) { m.options_blocked = true; m.screen = of(page::Paused{}); },
       {kConfirm, kUp},
       "Options { at: 1, back: Paused { tower: false, at: 0 } }", action::None{},
       {{2, 0}, {0, 0}}},
      {"Create a new character starts Class on SORCERESS", on(page::Select{}), {kConfirm},
       "Class { at: 6 }", action::None{}, {}},
      {"Select with an offer imports on its third row",
       [](Menu& m) {
         // An offer inserts a row between creating and going back. With one character the rows are
         // character 0, create 1, import 2 and back 3, so cursor 2 imports. Without characters, as
         // in the later Back row case, the same cursor 2 is Back.
         m.import_offer = "capture";
         m.characters = {{"AB WIZARD", 3}};
         m.screen = of(page::Select{.at = 2});
       },
       {kConfirm}, "Select { at: 2 }", action::ImportCharacter{}, {}},
      {"Select plays a stored character by its slot",
       [](Menu& m) {
         // Slots 3 and 9 are chosen unlike the row numbers 0 and 1. Down reaches row 1 and the
         // action must carry slot 9, so passing the row by mistake would show.
         m.characters = {{"AB WIZARD", 3}, {"CD ARCHER", 9}};
         m.screen = of(page::Select{.at = 0});
       },
       {kDown, kConfirm}, "Select { at: 1 }", action::PlayCharacter{9}, {}},
      {"Select Back row returns to the title",
       [](Menu& m) { m.import_offer = "x"; m.screen = of(page::Select{.at = 2}); }, {kConfirm},
       "Title { at: 0 }", action::None{}, {}},
      {"Class and Colour wrap, Name takes letters and digits upper-cased",
       on(page::Class{.at = 7}),
       std::vector<std::uint32_t>{kRight, kConfirm, kLeft, kConfirm} + typed("ab1!"),
       "Name { class: 0, colour: 3, name: \"AB1\" }", action::None{}, {}},
      {"Name drops an eighth character and creates on Confirm",
       on(page::Name{.klass = 2, .colour = 1, .name = ""}), typed("abcdefgh") + std::vector{kConfirm},
       "Name { class: 2, colour: 1, name: \"ABCDEFG\" }",
       action::CreateCharacter{"ABCDEFG", 2, 1}, {}},
      {"Name with no text does nothing on Confirm; Backspace on empty is harmless",
       on(page::Name{.klass = 2, .colour = 1, .name = ""}), {kBackspace, kConfirm},
       "Name { class: 2, colour: 1, name: \"\" }", action::None{}, {}},
      {"Name Back returns to its colour", on(page::Name{.klass = 5, .colour = 2, .name = "X"}),
       {kBack}, "Colour { class: 5, at: 2 }", action::None{}, {}},
      {"ConfirmQuit No returns to the level's quit row",
       on(page::ConfirmQuit{.at = 0, .tower = false}), {kConfirm},
       "Paused { tower: false, at: 1 }", action::None{}, {{3, 0}}},
      {"ConfirmQuit Back returns to the tower's quit row",
       on(page::ConfirmQuit{.at = 1, .tower = true}), {kBack}, "Paused { tower: true, at: 4 }",
       action::None{}, {{3, 0}}},
      {"ConfirmQuit Yes in the tower quits the game", on(page::ConfirmQuit{.tower = true}),
       {kDown, kConfirm}, "ConfirmQuit { at: 1, tower: true }", action::QuitGame{}, {{0, 0}}},
      {"ConfirmQuit Yes in a level quits the level", on(page::ConfirmQuit{.at = 1}), {kConfirm},
       "ConfirmQuit { at: 1, tower: false }", action::QuitLevel{}, {}},
      {"An empty shop keeps row 0 and buys row 0", on(page::Shop{}), {kUp, kDown, kConfirm},
       "Shop { at: 0 }", action::Buy{0}, {}},
      {"Shop Back returns to the tower pause's Shop row", on(page::Shop{.at = 3}), {kBack},
       "Paused { tower: true, at: 2 }", action::None{}, {}},
      {"NetHost port 0 sets the notice", on(page::NetHost{.port = ""}),
       typed("0") + std::vector{kConfirm}, "NetHost { port: \"0\" }", action::None{}, {},
       [](const Menu& m) { EXPECT_EQ(m.notice, kBadPortNotice); }},
      {"NetHost port 65536 sets the notice", on(page::NetHost{.port = ""}),
       typed("65536") + std::vector{kConfirm}, "NetHost { port: \"65536\" }", action::None{}, {},
       [](const Menu& m) { EXPECT_EQ(m.notice, kBadPortNotice); }},
      {"NetHost empty port sets the notice", on(page::NetHost{.port = "1"}),
       {kBackspace, kBackspace, kConfirm}, "NetHost { port: \"\" }", action::None{}, {},
       [](const Menu& m) { EXPECT_EQ(m.notice, kBadPortNotice); }},
      {"NetHost 00080 hosts port 80 and keeps the text", on(page::NetHost{.port = ""}),
       typed("00080") + std::vector{kConfirm}, "NetHost { port: \"00080\" }",
       action::Host{80}, {},
       [](const Menu& m) {
         // The typed text is stored with its leading zeros, while the action carries the parsed
         // number 80.
         EXPECT_EQ(m.host_port, "00080");
         // A usable port leaves the notice empty, in contrast to 0, 65536 and no text at all,
         // which set it.
         EXPECT_EQ(m.notice, "");
       }},
      {"NetHost drops a sixth digit and letters", on(page::NetHost{.port = ""}),
       typed("12a3456"), "NetHost { port: \"12345\" }", action::None{}, {}},
      {"NetJoin stores lower case, keeps dots and colon, drops a slash",
       on(page::NetJoin{.address = ""}), typed("Host.Example:1234/") + std::vector{kConfirm},
       "NetJoin { address: \"host.example:1234\" }", action::Join{"host.example:1234"}, {},
       [](const Menu& m) { EXPECT_EQ(m.join_address, "host.example:1234"); }},
      {"NetJoin drops the 65th character", on(page::NetJoin{.address = ""}),
       typed(std::string(64, 'a') + "b"),
       "NetJoin { address: \"" + std::string(64, 'a') + "\" }", action::None{}, {}},
      {"Network Host opens the last port; Back goes to the title's Network row",
       on(page::Network{}), {kConfirm, kBack, kBack}, "Title { at: 1 }", action::None{},
       {{2, 0}, {3, 0}}},
      {"Eleven presses of Right move the picture to 44",
       [](Menu& m) { m.screen = of(page::Screen{.saved = {0, 0}, .back = kTitle}); },
       repeat(kRight, 11), "Screen { saved: (0, 0), back: Title { at: 2 } }",
       action::ScreenOffset{44, 0, false}, {}},
      {"Thirty-three presses of Right stop at 128; Down stops at 40",
       [](Menu& m) { m.screen = of(page::Screen{.saved = {0, 0}, .back = kTitle}); },
       repeat(kRight, 33) + repeat(kDown, 45), "Screen { saved: (0, 0), back: Title { at: 2 } }",
       action::ScreenOffset{128, 40, false}, {}},
      {"Screen Back restores the saved offset without committing",
       [](Menu& m) {
         // The live offset starts equal to the saved pair, as on a page just opened. Left takes x
         // from 8 to 4 and Up moves y, so the final check passes only if Back really puts both
         // values back.
         m.offset_x = 8;
         m.offset_y = -3;
         // The page carries the pair to restore. The false in the expected action marks an offset
         // that is shown but not committed; Confirm gives true.
         m.screen = of(page::Screen{.saved = {8, -3}, .back = kTitle});
       },
       {kLeft, kUp, kBack}, "Title { at: 2 }", action::ScreenOffset{8, -3, false}, {{3, 0}},
       [](const Menu& m) { EXPECT_EQ(std::pair(m.offset_x, m.offset_y), std::pair(8, -3)); }},
      {"Screen Confirm commits the offset into the option block",
       [](Menu& m) { m.screen = of(page::Screen{.saved = {0, 0}, .back = kTitle}); },
       {kRight, kCentre, kLeft, kDown, kConfirm}, "Title { at: 2 }",
       action::ScreenOffset{-4, 1, true}, {{5, 0}},
       [](const Menu& m) {
         // Right moves x to 4, Centre returns it to 0, Left gives -4 and Down gives y 1. Confirm
         // must write exactly this pair into the option block, since that is where the Screen page
         // takes its offset from when it is opened.
         EXPECT_EQ(std::pair(m.options.saved_x, m.options.saved_y), std::pair(-4, 1));
       }},
      {"A host's offset outside the limits is clamped when Screen opens",
       [](Menu& m) {
         // Both values lie far outside the limits of 128 across and 40 down, one in each
         // direction, so the test covers the upper and the lower bound: 100000 becomes 128 and
         // -100000 becomes -40.
         m.options.saved_x = 100000;
         m.options.saved_y = -100000;
         // The Screen page is entered through row 4 instead of being set directly, because the
         // clamp belongs to opening it. Back then restores the clamped pair, not the raw one.
         m.screen = of(page::Options{.at = 4, .back = kTitle});
       },
       {kConfirm, kBack},
       "Options { at: 4, back: Title { at: 2 } }", action::ScreenOffset{128, -40, false},
       {{2, 0}, {3, 0}}},
      {"ControlStyle ignores Back; Confirm stores the style",
       [](Menu& m) {
         // Back is ignored and adds no event. Left goes from style 1 to 0, the second Left wraps
         // to 3, and Confirm stores 3 and leaves for the title. The events are therefore two steps
         // and one commit.
         m.screen = of(page::ControlStyle{.style = 1, .back = Back(of(page::Title{}))});
       },
       {kBack, kLeft, kLeft, kConfirm}, "Title { at: 0 }",
       action::SetOption{"controlstyle_options", 3}, {{1, 0}, {1, 0}, {5, 0}},
       [](const Menu& m) { EXPECT_EQ(m.control_style, 3U); }},
      {"ControlStyle Back alone changes nothing",
       [](Menu& m) { m.screen = of(page::ControlStyle{.style = 2, .back = kTitle}); }, {kBack},
       "ControlStyle { style: 2, back: Title { at: 2 } }", action::None{}, {}},
      {"Down on the last hint does nothing; Confirm returns to its list",
       [](Menu& m) {
         // List 0 is empty on purpose: a lookup in the wrong list would find no hint. The cursor
         // starts on the last text of list 1, where neither Down nor Right may move it or wrap to
         // the first.
         m.hint_lists = {{}, {"a", "b"}};
         m.screen = of(page::HintText{.list = 1, .at = 1});
       },
       {kDown, kRight}, "HintText { list: 1, at: 1 }", action::None{}, {}},
      {"Confirm on the last hint opens Hints on its list",
       [](Menu& m) {
         // The first Confirm goes from hint 0 to hint 1, the second finds no further text and
         // leaves for Hints, with the cursor on the list just read.
         m.hint_lists = {{}, {"a", "b"}};
         m.screen = of(page::HintText{.list = 1, .at = 0});
       },
       {kConfirm, kConfirm}, "Hints { at: 1 }", action::None{}, {}},
      {"Hints Confirm shows the list; Back resumes", on(page::Hints{.at = 2}), {kConfirm},
       "Hints { at: 2 }", action::ShowHints{2}, {{2, 0}}},
      {"Controls Vibration opens its choice on the current value",
       [](Menu& m) {
         // A stored 9 opens the choice on row 3, in line with the cap that the option_index test
         // checks, so an oversized value still gives a cursor on a row.
         m.rumble = 9;
         // The new page keeps this Submenu, cursor included, as its back page, which keeps the
         // title in turn. The expected text spells out all three levels.
         m.screen = of(page::Submenu{.key = "controls_options", .at = 1, .back = kTitle});
       },
       {kConfirm},
       "Choice { key: \"control_rumble_options\", at: 3, back: Submenu { key: "
       "\"controls_options\", at: 1, back: Title { at: 2 } } }",
       action::None{}, {{2, 0}}},
      {"Choice Confirm sets the option",
       [](Menu& m) {
         // Up from row 0 wraps to row 2, the last of three. Confirm reports the key with the row
         // number and stays on the page, unlike ControlStyle, which leaves. This one Confirm adds
         // two events, {2, 0} and {5, 0}.
         m.screen = of(page::Choice{.key = "difficulty_options", .at = 0, .back = kTitle});
       },
       {kUp, kConfirm}, "Choice { key: \"difficulty_options\", at: 2, back: Title { at: 2 } }",
       action::SetOption{"difficulty_options", 2}, {{0, 0}, {2, 0}, {5, 0}}},
      {"Controls Style opens ControlStyle on the pad's style",
       [](Menu& m) {
         // Style 6 opens as 2, which fits wrapping over the four styles 0 to 3 (6 - 4 = 2).
         // Capping would have given 3.
         m.control_style = 6;
         m.screen = of(page::Submenu{.key = "controls_options", .at = 0, .back = kTitle});
       },
       {kConfirm},
       "ControlStyle { style: 2, back: Submenu { key: \"controls_options\", at: 0, back: Title "
       "{ at: 2 } } }",
       action::None{}, {{2, 0}}},
      {"Audio stereo row toggles; Back commits the volumes",
       [](Menu& m) {
         // Different volumes make a swap of music and sound visible in the action that Back
         // returns. Its first field is true for this commit, whereas changes by held keys report
         // false.
         m.music = 10;
         m.sound = 20;
         // Down moves from row 1 to the stereo row 2, where Right turns the setting on.
         m.screen = of(page::Audio{.at = 1, .back = kTitle});
       },
       {kDown, kRight, kBack}, "Title { at: 2 }", action::SetVolumes{true, 10, 20},
       {{0, 0}, {1, 0}, {5, 0}}, [](const Menu& m) { EXPECT_EQ(m.options.stereo, 1U); }},
      {"Options Display opens the overlay and stays",
       on(page::Options{.at = 5, .back = kTitle}), {kConfirm},
       "Options { at: 5, back: Title { at: 2 } }", action::OpenDisplay{}, {{2, 0}}},
      {"Tower pause Shop opens the shop; Back resumes",
       [](Menu& m) { open_pause(m, true); }, {kDown, kDown, kConfirm},
       "Paused { tower: true, at: 2 }", action::OpenShop{}, {{0, 0}, {0, 0}, {2, 0}}},
      {"Inventory closes on Back; InventoryClose stays", on(page::Inventory{}), {kBack, kBack},
       "InventoryClose", action::None{}, {}},
      {"Lobby begins only for the host",
       on(page::NetLobby{.host = false}), {kStart, kConfirm}, "NetLobby { host: false }",
       action::None{}, {}},
      {"Lobby Start begins for the host", on(page::NetLobby{.host = true}), {kStart},
       "NetLobby { host: true }", action::Begin{}, {}},
  };
  for (const Case& c : cases) {
    // The expectations are not fatal, so the loop goes on after a failed row; the trace adds that
    // row's name to the message.
    SCOPED_TRACE(c.name);
    Menu m = new_menu(0, 0);
    // Set explicitly so that the rows do not depend on the default. It must come before setup,
    // which turns the switch on for the row that opens Select.
    m.native_select = false;
    c.setup(m);
    MenuAction last = action::None{};
    // Events collect in the menu across the whole sequence, but the action is overwritten by each
    // input.
    for (const std::uint32_t code : c.codes) last = handle_input(m, code);
    EXPECT_EQ(text_form(m.screen), c.screen);
    // The index tells which kind of action came back and prints as a plain number. The comparison
    // after it also covers the contents: Buy{0} and Buy{1} share an index but are not equal.
    EXPECT_EQ(last.index(), c.action.index());
    EXPECT_TRUE(last == c.action);
    EXPECT_EQ(m.events, c.events);
    if (c.check) c.check(m);
  }
}

TEST(Menu, NewMenuStartsOnPressStartWithTheDefaults) {
  // Two different volumes show that the first argument is music and the second sound.
  const Menu m = new_menu(12, 34);
  EXPECT_EQ(text_form(m.screen), "PressStart");
  EXPECT_EQ(m.host_port, "28780");
  EXPECT_EQ(m.hint_scale, 1.0f);
  EXPECT_EQ(m.music, 12);
  EXPECT_EQ(m.sound, 34);
  EXPECT_EQ(m.options, OptionBlock{});
  EXPECT_FALSE(m.import_offer);
}

// Checks what holding Left or Right does on the Audio page, where the change depends on the number
// of frames passed in.
TEST(Menu, HoldAdjustMovesVolumesPinsAndAlternatesTestSamples) {
  // One call of hold_adjust: the keys held, the frames that go with them and the action expected
  // from that call.
  struct Step {
    bool left;
    bool right;
    std::int32_t frames;
    MenuAction action;
  };
  struct HoldCase {
    const char* name;
    // Cursor on the Audio page: 0 is music, 1 is sound and 2 is stereo.
    std::size_t row;
    std::uint8_t music;
    std::uint8_t sound;
    std::vector<Step> steps;
    std::uint8_t music_after;
    std::uint8_t sound_after;
    std::vector<MenuEvent> events;
  };
  // One frame is one volume step: 100 + 2 + 3 = 105. With both keys down Left wins, so 100 - 4 =
  // 96. At its limit music goes on returning SetVolumes, while sound returns nothing and adds a
  // single {6, 0} over 30 more frames. Resting on sound adds {7, 0} once 40 + 30 frames have
  // passed and {7, 1} after another 61; the last 10 are too few for a third.
  const HoldCase cases[] = {
      {"Right raises music by the frames",
       0,
       100,
       50,
       {{false, true, 2, action::SetVolumes{false, 102, 50}},
        {false, true, 3, action::SetVolumes{false, 105, 50}}},
       105,
       50,
       {}},
      {"Both held lowers",
       0,
       100,
       50,
       {{true, true, 4, action::SetVolumes{false, 96, 50}}},
       96,
       50,
       {}},
      {"Music at its limit still reports",
       0,
       255,
       50,
       {{false, true, 2, action::SetVolumes{false, 255, 50}}},
       255,
       50,
       {}},
      {"Nothing held on music does nothing",
       0,
       100,
       50,
       {{false, false, 90, action::None{}}},
       100,
       50,
       {}},
      {"Sound at its limit pins after 15 frames",
       1,
       0,
       254,
       {{false, true, 2, action::SetVolumes{false, 0, 255}},
        {false, true, 10, action::None{}},
        {false, true, 10, action::None{}},
        {false, true, 10, action::None{}}},
       0,
       255,
       {{6, 0}}},
      {"Resting on the sound row alternates the two samples",
       1,
       0,
       9,
       {{false, false, 40, action::None{}},
        {false, false, 30, action::None{}},
        {false, false, 61, action::None{}},
        {false, false, 10, action::None{}}},
       0,
       9,
       {{7, 0}, {7, 1}}},
      {"Stereo row ignores held keys", 2, 7, 9, {{true, false, 100, action::None{}}}, 7, 9, {}},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m = new_menu(c.music, c.sound);
    m.screen = of(page::Audio{.at = c.row, .back = kTitle});
    // The steps share one menu because the frame count has to carry over from call to call; the 40
    // and 30 frames above add up only this way.
    for (const Step& s : c.steps) {
      const MenuAction got = hold_adjust(m, s.left, s.right, s.frames);
      EXPECT_TRUE(got == s.action) << got.index();
    }
    EXPECT_EQ(m.music, c.music_after);
    EXPECT_EQ(m.sound, c.sound_after);
    EXPECT_EQ(m.events, c.events);
  }
  // This menu is still on PressStart, where held keys must change nothing. The frame counter has
  // to stay 0 as well, or time spent on another page would count towards the Audio page.
  Menu other = new_menu(5, 5);
  EXPECT_TRUE(hold_adjust(other, false, true, 30) == MenuAction(action::None{}));
  EXPECT_EQ(other.hold_frames, 0);
  EXPECT_EQ(other.music, 5);
}

TEST(Menu, OptionIndexCapsAtTheLastRowAndInvertsOnOff) {
  Menu m = new_menu(0, 0);
  m.options.compass = 7;
  m.options.difficulty = 1;
  m.auto_aim = 5;
  m.auto_attack = 0;
  // Compass has two rows, so a stored 7 is capped to row 1.
  EXPECT_EQ(option_index(m, "compass_options"), 1U);
  EXPECT_EQ(option_index(m, "difficulty_options"), 1U);
  // On/off settings are listed with on first: any nonzero value, here 5, is row 0, and zero is row
  // 1.
  EXPECT_EQ(option_index(m, "control_autoaim_options"), 0U);
  EXPECT_EQ(option_index(m, "control_autoattack_options"), 1U);
  // An unknown key also gives row 0, so the index alone cannot tell it from a real first row; the
  // empty value list can.
  EXPECT_EQ(option_index(m, "no_such_options"), 0U);
  EXPECT_TRUE(option_values("no_such_options").empty());
}

TEST(Menu, OptionBlockWordsRoundTrip) {
  // Position 3 holds the horizontal offset and position 5 the difficulty. The 500 is beyond the
  // Screen page's limit of 128 yet must survive unchanged, since the conversion keeps raw values.
  const std::array<std::int32_t, 8> words{300, -5, 1, 500, -100, 2, 1, 0};
  const OptionBlock block = OptionBlock::from_words(words);
  EXPECT_EQ(block.saved_x, 500);
  EXPECT_EQ(block.difficulty, 2U);
  EXPECT_EQ(block.words(), words);
}

}  // namespace
}  // namespace zef::client::menu
