/*
 * Renders menu pages to plain text and compares the result with a golden file and with short
 * expected strings. The golden test gives each page the same filled menu, so the page is the one
 * thing that varies between its sections. Separate tests pin the cursor marks, the scrolling shop
 * list, the notice under a page and the labels of the character list. The last two map a page to
 * the console's page name and cursor, and to its depth below a root page, both of which depend on
 * the chain of back pages.
 */
#include "zef/client/menu/page_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zef/testkit/temp_dir.hpp"

namespace zef::client::menu {
namespace {

namespace fs = std::filesystem;

Screen of(ScreenKind kind) {
  return Screen{std::move(kind)};
}

// Wraps a page as the way back of another one. Calls nest, so a chain reads from the innermost
// page outwards to its root.
Back back_to(ScreenKind kind) {
  return Back(of(std::move(kind)));
}

// A menu with every filled list and text set, on the given screen.
Menu filled(ScreenKind kind) {
  Menu m = new_menu(128, 7);
  m.characters = {{"AB1 RED WIZARD", 2}, {"Q VALKYRIE", 5}};
  m.import_offer = "ZED (capture)";
  // Twenty rows are more than the shop's window of twelve, so the golden text includes a scrolled
  // list. Each row ends in a blank, which has to survive rendering.
  for (int i = 0; i < 20; ++i) m.shop_rows.push_back("row " + std::to_string(i) + " ");
  m.gold = 1234;
  m.inventory_text = "2 KEYS\n1 POTION";
  // The lists differ in length, and there are only two of them, which is what makes list 9 in the
  // golden table a missing one.
  m.hint_lists = {{"Hint one.", "Hint two."}, {"Guard!"}};
  m.lobby_text = "Hosting on port 28780.";
  m.offset_x = -12;
  m.offset_y = 3;
  m.options.stereo = 1;
  m.screen = of(std::move(kind));
  return m;
}

TEST(MenuPageText, EveryScreenGolden) {
  // The order and the names of these entries are part of the golden text; moving or renaming one
  // changes the file's expected content.
  const std::pair<const char*, ScreenKind> screens[] = {
      {"PressStart", page::PressStart{}},
      {"Title", page::Title{.at = 1}},
      {"Options under Title", page::Options{.at = 2, .back = back_to(page::Title{.at = 2})}},
      {"Options under a level pause", page::Options{.at = 0, .back = back_to(page::Paused{})}},
      {"Audio", page::Audio{.at = 2, .back = back_to(page::Title{})}},
      {"NotPorted", page::NotPorted{.what = "Vibration", .back = back_to(page::Title{})}},
      {"Select", page::Select{.at = 3}},
      {"Class", page::Class{.at = 6}},
      {"Colour", page::Colour{.klass = 2, .at = 1}},
      {"Name", page::Name{.klass = 6, .colour = 3, .name = "AB1"}},
      {"Paused in the tower", page::Paused{.tower = true, .at = 4}},
      {"ConfirmQuit in a level", page::ConfirmQuit{.at = 1, .tower = false}},
      {"ConfirmQuit in the tower", page::ConfirmQuit{.at = 0, .tower = true}},
      {"Shop cursor 15", page::Shop{.at = 15}},
      {"Shop cursor 3", page::Shop{.at = 3}},
      {"Inventory", page::Inventory{}},
      {"InventoryClose", page::InventoryClose{}},
      {"Hints", page::Hints{.at = 3}},
      {"HintText", page::HintText{.list = 0, .at = 1}},
      {"HintText of a missing list", page::HintText{.list = 9, .at = 0}},
      {"Submenu controls",
       page::Submenu{.key = "controls_options", .at = 2, .back = back_to(page::Title{})}},
      {"Choice",
       page::Choice{.key = "multiplayer_options", .at = 1, .back = back_to(page::Title{})}},
      {"ControlStyle", page::ControlStyle{.style = 3, .back = back_to(page::Title{})}},
      {"Screen", page::Screen{.saved = {0, 0}, .back = back_to(page::Title{})}},
      {"Network", page::Network{.at = 1}},
      {"NetHost", page::NetHost{.port = "2878"}},
      {"NetJoin", page::NetJoin{.address = "host.lan"}},
      {"NetLobby host", page::NetLobby{.host = true}},
      {"NetLobby guest", page::NetLobby{.host = false}},
  };
  std::string all;
  for (const auto& [name, kind] : screens) {
    // A new menu is built for each page, so nothing one page does to its state can reach the next.
    all += "=== " + std::string(name) + "\n" + page_text(filled(kind)) + "\n";
  }
  const fs::path golden = fs::path(ZEF_CLIENT_TEST_DATA) / "menu_pages.txt";
  // The variable only has to exist; even an empty value switches to rewriting.
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    // Binary mode keeps line ends as they are on Windows. The temporary stream is closed at the
    // end of the statement, so the file is complete before the test goes on.
    std::ofstream(golden, std::ios::binary) << all;
    // Skipping returns from the test, so a rewriting run is reported as skipped and not as a
    // passed comparison.
    GTEST_SKIP() << "rewrote " << golden;
  }
  EXPECT_EQ(all, testkit::read_text(golden));
}

TEST(MenuPageText, ListMarksTheCursorAndKeepsTrailingBlanks) {
  const std::vector<std::string> rows = {"Style ", "Vibration "};
  // An empty title still takes up its line and the blank line after it, hence the two leading line
  // breaks.
  EXPECT_EQ(list_text("", rows, 1), "\n\n  Style \n> Vibration \n");
  // A cursor past the last row marks nothing and is not moved to a valid row.
  EXPECT_EQ(list_text("T", rows, 7), "T\n\n  Style \n  Vibration \n");
}

TEST(MenuPageText, ShopShowsAWindowOfTwelveAroundTheCursor) {
  struct Case {
    std::size_t rows;
    std::size_t at;
    std::size_t first_shown;
    std::size_t shown;
  };
  // With 20 rows the last full window starts at 20 - 12 = 8, so cursors 15 and 19 both show rows 8
  // to 19. Cursor 3 keeps the window at the top, and a list of 5 is shown whole.
  const Case cases[] = {{20, 15, 8, 12}, {20, 3, 0, 12}, {20, 19, 8, 12}, {5, 4, 0, 5}};
  for (const Case& c : cases) {
    Menu m = new_menu(0, 0);
    for (std::size_t i = 0; i < c.rows; ++i) m.shop_rows.push_back("r" + std::to_string(i));
    m.screen = of(page::Shop{.at = c.at});
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.shown; ++i) {
      expected.push_back("r" + std::to_string(c.first_shown + i));
    }
    const std::string text = page_text(m);
    // list_text marks a position within the rows it is given, so the cursor is made relative to
    // the window: 15 - 8 = 7. The values are unsigned, so a table row must not put the first shown
    // row after the cursor.
    EXPECT_EQ(text, list_text("SHOP          gold 0\n(- : not available now)", expected,
                              c.at - c.first_shown))
        << c.rows << " rows, cursor " << c.at;
  }
}

TEST(MenuPageText, NoticeFollowsEveryPageAfterABlankLine) {
  for (ScreenKind kind : {ScreenKind(page::PressStart{}), ScreenKind(page::NetHost{.port = "1"}),
                          ScreenKind(page::HintText{.list = 9, .at = 0})}) {
    Menu m = filled(kind);
    // Rendered before the notice is set, so the comparison shows that the notice is added at the
    // end and leaves the page itself unchanged.
    const std::string plain = page_text(m);
    m.notice = "ERROR: no free save slot";
    EXPECT_EQ(page_text(m), plain + "\n\nERROR: no free save slot");
  }
  Menu missing = filled(page::HintText{.list = 9, .at = 0});
  // The position counts from one and the total is the list's size, so cursor 0 in a missing list
  // reads 1/0 above an empty text.
  EXPECT_EQ(page_text(missing), "  1/0\n\n\n\n(Enter: next, Esc: back)");
}

TEST(MenuPageText, RomCharacterRowsUseTheConsoleWords) {
  Menu m = new_menu(0, 0);
  m.characters = {{"A", 1}};
  EXPECT_EQ(rom_character_rows(m), (std::vector<std::string>{"A", "New", "Back"}));
  m.import_offer = "x";
  // The import row appears only with an offer and leaves out its name, which character_rows does
  // show. Both lists keep the same order, so a row number means the same in either.
  EXPECT_EQ(rom_character_rows(m), (std::vector<std::string>{"A", "New", "Import", "Back"}));
  EXPECT_EQ(character_rows(m),
            (std::vector<std::string>{"A", "Create a new character", "Import x", "Back"}));
}

TEST(MenuPageName, ConsolePagesAndCursors) {
  using Named = std::optional<std::pair<std::string, std::uint64_t>>;
  const Back title = back_to(page::Title{});
  // The name of Options depends on the page behind it: the title, a level pause and a tower pause
  // each give their own, and Hints counts as the tower. HintText and ControlStyle report cursor 0
  // whatever theirs is. Pages with no console name give no value.
  const std::pair<ScreenKind, Named> cases[] = {
      {page::Title{.at = 2}, Named{{"title_menu", 2}}},
      {page::Options{.at = 1, .back = title}, Named{{"title_options", 1}}},
      {page::Options{.at = 3, .back = back_to(page::Paused{.tower = false})},
       Named{{"game_options", 3}}},
      {page::Options{.at = 0, .back = back_to(page::Paused{.tower = true})},
       Named{{"tower_options", 0}}},
      {page::Options{.at = 0, .back = back_to(page::Hints{})}, Named{{"tower_options", 0}}},
      {page::Audio{.at = 2, .back = title}, Named{{"audio_options", 2}}},
      {page::Paused{.tower = false, .at = 1}, Named{{"game_menu", 1}}},
      {page::Paused{.tower = true, .at = 4}, Named{{"tower_menu", 4}}},
      {page::ConfirmQuit{.at = 1, .tower = false}, Named{{"quitlevel_question", 1}}},
      {page::ConfirmQuit{.at = 0, .tower = true}, Named{{"quitgame_question", 0}}},
      {page::Hints{.at = 3}, Named{{"hint_menu", 3}}},
      {page::HintText{.list = 2, .at = 5}, Named{{"hint_general_menu", 0}}},
      {page::Submenu{.key = "controls_options", .at = 2, .back = title},
       Named{{"controls_options", 2}}},
      {page::Choice{.key = "compass_options", .at = 1, .back = title},
       Named{{"compass_options", 1}}},
      {page::ControlStyle{.style = 2, .back = title}, Named{{"controlstyle_options", 0}}},
      {page::Screen{.saved = {1, 1}, .back = title}, Named{{"screen_options", 0}}},
      {page::PressStart{}, std::nullopt},
      {page::Select{}, std::nullopt},
      {page::Shop{.at = 1}, std::nullopt},
      {page::NetLobby{}, std::nullopt},
  };
  for (const auto& [kind, named] : cases) {
    const Screen screen = of(kind);
    // The page's text form is added to a failure message, since the rows have no names.
    EXPECT_EQ(play::menu_page_name(screen), named) << text_form(screen);
  }
}

TEST(MenuRomDepth, ChainsCountFromTheirRootPage) {
  // Two steps back lead from Audio through Options to the title, so the expected depth is 2.
  const Screen audio_under_title = of(page::Audio{
      .at = 0, .back = back_to(page::Options{.at = 0, .back = back_to(page::Title{})})});
  const Screen choice_under_pause = of(page::Choice{
      .key = "compass_options",
      .at = 0,
      .back = back_to(page::Options{.at = 0, .back = back_to(page::Paused{.tower = true})})});
  // Title, Paused and Hints are roots at depth 0. ConfirmQuit and HintText have no back field but
  // count as one level down. The flag is false when the chain ends in another page, such as
  // PressStart, and for NotPorted even under the title.
  const std::pair<Screen, RomDepth> cases[] = {
      {of(page::Title{}), {true, 0}},
      {of(page::Paused{}), {true, 0}},
      {of(page::Hints{}), {true, 0}},
      {of(page::ConfirmQuit{}), {true, 1}},
      {of(page::HintText{}), {true, 1}},
      {of(page::Options{.at = 0, .back = back_to(page::Title{})}), {true, 1}},
      {audio_under_title, {true, 2}},
      {choice_under_pause, {true, 2}},
      {of(page::Options{.at = 0, .back = back_to(page::PressStart{})}), {false, 0}},
      {of(page::NotPorted{.what = "x", .back = back_to(page::Title{})}), {false, 0}},
      {of(page::Select{}), {false, 0}},
  };
  for (const auto& [screen, depth] : cases) {
    EXPECT_EQ(rom_depth(screen), depth) << text_form(screen);
  }
}

}  // namespace
}  // namespace zef::client::menu
