/*
 * Follows a modal message box from being built out of a text definition, through page turns and
 * closing, to the notices and key hints shown with it. The timing tests feed run_input_ticks with
 * seconds, which it turns into whole ticks of 59.94 per second, carrying the fraction over to the
 * next call. One call either runs the input delay down or acts on a confirmation, so a page turn
 * needs a call that starts with the delay already at 0. An empty player mask makes every check
 * confirm, which drives the box without any button presses.
 */
#include "zef/client/app/message_box.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "zef/client/session/start_level.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/menu_hud.hpp"

namespace zef::play {
namespace {

formats::TextDef def_with_font(std::uint32_t font) {
  // The eight extra bytes are all different, so a placement copied in the wrong order would show.
  return {
      .name = "BOX", .lines = {"a"}, .font_index = font, .extra_bytes = {1, 2, 3, 4, 5, 6, 7, 8}};
}

TEST(ModalBox, BuildLooksUpTheFontInTheGamesSet) {
  const std::vector<std::string> rom_fonts = {"SMALL", "BIG", "ODD"};
  // The font index picks a name from the ROM's list, and that name is then looked up in the game's
  // own set. Index 1 is BIG, which stands at position 2 of the game's list, so the box gets 2 and
  // not 1. Index 2 is ODD, which the game's set lacks, and falls back to 0, as do an index past
  // the names and a game without a font set.
  const struct {
    const char* what;
    bool font_set;
    std::uint32_t font_index;
    std::uint64_t font;
  } cases[] = {
      {"name in the set", true, 1, 2},
      {"name the set lacks", true, 2, 0},
      {"index past the ROM's names", true, 3, 0},
      {"no font set", false, 1, 0},
  };
  for (const auto& c : cases) {
    core::Game game = testkit::make_game();
    if (c.font_set) {
      game.hud.tables.emplace();
      game.hud.tables->font_desc = {"TINY", "SMALL", "BIG"};
    }
    const ModalBox box =
        build_message_box(game, rom_fonts, def_with_font(c.font_index), {"one", "two"}, 3);
    EXPECT_EQ(box.font, c.font) << c.what;
    EXPECT_EQ(box.lines, (std::vector<std::string>{"one", "two"})) << c.what;
    EXPECT_EQ(box.placement, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8})) << c.what;
    EXPECT_EQ(box.value, 3) << c.what;
    EXPECT_EQ(box.input_delay, 15) << c.what;
    EXPECT_EQ(box.page, 0u) << c.what;
    EXPECT_EQ(box.closing, 0) << c.what;
  }
}

// A play state on a builder game (player 0 present) showing a box of two
// pages for the players of `mask`.
PlayState showing(std::int32_t mask) {
  PlayState play;
  play.game = testkit::GameBuilder().player(0, 1, {1.0F, 0.0F, 1.0F}).build();
  // Pad processing needs the control tables; without them each run would leave an error line.
  play.game.player_state.controls = core::Controls{};
  play.message_box = build_message_box(play.game, {}, def_with_font(0), {"p1", "p2"}, mask);
  return play;
}

void tick(PlayState& play, float seconds) {
  // All ports are left at their defaults, so no button is ever down.
  const std::array<core::PadStatus, core::kPorts> pads{};
  run_input_ticks(play, pads, seconds);
}

TEST(ModalBox, PagesTurnAfterTheDelayAndTheBoxClosesAfter42Ticks) {
  PlayState play = showing(0);  // no player of the mask: every check confirms
  tick(play, 1.0F);             // 59 ticks: the input delay runs out
  ASSERT_TRUE(play.message_box);
  EXPECT_EQ(play.message_box->page, 0u);
  // One second is 59.94 ticks: 59 run now and 0.94 is carried over.
  EXPECT_EQ(play.message_box->ticks_shown, 59);
  tick(play, 1.0F);
  ASSERT_TRUE(play.message_box);
  EXPECT_EQ(play.message_box->page, 1u);
  // The call that turns the page starts a new full delay, and none of its own ticks count against
  // it.
  EXPECT_EQ(play.message_box->input_delay, 15);
  // This call only uses up the second page's delay; the next one can confirm.
  tick(play, 1.0F);
  tick(play, 1.0F);  // past the last page: the closing begins
  ASSERT_TRUE(play.message_box);
  EXPECT_EQ(play.message_box->closing, 1);
  EXPECT_EQ(play.message_box->closing_ticks, 0);
  // The carried fraction matters here. Four seconds made 239.76 ticks, leaving 0.76, and half a
  // second adds 29.97, so 30 whole ticks run instead of 29.
  tick(play, 0.5F);  // 30 closing ticks
  ASSERT_TRUE(play.message_box);
  EXPECT_EQ(play.message_box->closing_ticks, 30);
  // The 0.73 left over plus 14.985 gives 15 more ticks, which takes the count from 30 to 45, past
  // the 42 at which the box goes away.
  tick(play, 0.25F);  // 45: gone
  EXPECT_FALSE(play.message_box);
  EXPECT_FALSE(play.error_line);
}

TEST(ModalBox, OnePagePerFifteenTicks) {
  // Every check confirms (no player in the mask): after a page turn only the
  // 16th tick may turn the next one.
  const struct {
    int ticks;
    std::uint64_t page;
  } steps[] = {{1, 1}, {14, 1}, {1, 1}, {1, 2}};
  PlayState play = showing(0);
  play.message_box->lines = {"p1", "p2", "p3"};
  play.message_box->input_delay = 0;
  // Slightly more than one tick, so float rounding cannot leave a call just short of a whole one.
  // Over the 17 calls the excess adds up to about 0.002 ticks, too little to produce an extra one.
  const float one_tick = 1.0001F / 59.94F;
  int total = 0;
  for (const auto& s : steps) {
    for (int i = 0; i < s.ticks; ++i) tick(play, one_tick);
    total += s.ticks;
    ASSERT_TRUE(play.message_box) << total;
    EXPECT_EQ(play.message_box->page, s.page) << total;
    EXPECT_EQ(play.message_box->ticks_shown, total);
  }
}

TEST(ModalBox, NoPageTurnsWithoutAConfirmationOrAWholeTick) {
  PlayState waiting = showing(1);  // player 0 is present and presses nothing
  // About 239 ticks pass, far more than the delay, so only the missing confirmation can be holding
  // the page.
  for (int i = 0; i < 4; ++i) tick(waiting, 1.0F);
  ASSERT_TRUE(waiting.message_box);
  EXPECT_EQ(waiting.message_box->page, 0u);

  // 0.01 s is about 0.6 of a tick. The whole box is compared, so even ticks_shown must stay as it
  // was.
  const struct {
    const char* what;
    float seconds;
  } idle[] = {{"under a tick", 0.01F},
              {"not a number", std::numeric_limits<float>::quiet_NaN()},
              {"negative", -1.0F}};
  for (const auto& c : idle) {
    PlayState play = showing(0);
    const ModalBox before = *play.message_box;
    tick(play, c.seconds);
    ASSERT_TRUE(play.message_box) << c.what;
    EXPECT_EQ(*play.message_box, before) << c.what;
    // A carry that became NaN would stay NaN in every later sum, and no tick would ever be counted
    // again.
    EXPECT_FALSE(std::isnan(play.input_tick_carry)) << c.what;
  }
}

TEST(ModalBox, APadErrorIsKeptAndTheBoxGoesOn) {
  PlayState play = showing(0);
  play.game.player_state.controls.reset();  // process_pads fails without its tables
  tick(play, 1.0F);
  ASSERT_TRUE(play.error_line);
  EXPECT_TRUE(play.error_line->starts_with("controls: ")) << *play.error_line;
  EXPECT_TRUE(play.message_box);
}

TEST(ModalBox, RecoveredSaveNoticesAndStatus) {
  // Only a path that ends in .tmp names an interrupted save. The last two paths contain the
  // letters tmp without that ending and must be reported as the backup.
  const struct {
    const char* path;
    const char* source;
  } cases[] = {{"/saves/slot3.json.tmp", "an interrupted save"},
               {"/saves/slot3.json.bak", "its backup copy"},
               {"/saves/slot3.tmpx", "its backup copy"},
               {"/saves/tmp", "its backup copy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(save_recovered_notice({c.path, 3, "bad digest"}),
              std::string("NOTICE (native)\nThe saved character in\nslot 3 was damaged.\nIt was "
                          "restored from\n") +
                  c.source + ".")
        << c.path;
  }
  // The status line keeps the order of the notices, joins them with a semicolon and gives each
  // full path and reason.
  const std::vector<core::RecoveryNotice> two = {{"/s/slot1.json.bak", 1, "truncated"},
                                                 {"/s/slot7.json.tmp", 7, "bad digest"}};
  EXPECT_EQ(save_recovered_status(two),
            "save recovered: slot 1 from /s/slot1.json.bak (truncated); slot 7 from "
            "/s/slot7.json.tmp (bad digest)");
}

TEST(ModalBox, TheKeyLineNamesTheTriangleKeysUnderThePrompt) {
  EXPECT_EQ(box_key_hint(client::controls::default_bindings()), "(key ShiftLeft or I)");
  client::controls::Bindings b = client::controls::default_bindings();
  const auto actions = client::controls::actions();
  // Bindings keep their keys in the order of the action list, so the action's position there is
  // also its index into keys.
  const auto triangle = static_cast<std::size_t>(
      std::ranges::find(actions, std::string_view("triangle"), &client::controls::Action::name) -
      actions.begin());
  b.keys[triangle] = {engine::KeyCode::kDigit5, engine::KeyCode::kArrowUp};
  EXPECT_EQ(box_key_hint(b), "(key 5 or ArrowUp)");
  // With no key bound the hint is empty, not a pair of empty brackets.
  b.keys[triangle].clear();
  EXPECT_EQ(box_key_hint(b), "");

  core::HudState hud = testkit::menu_test::menu_hud({}, {"Scroll_A", "BUTTON_TRI"});
  core::hud::MessageBox view{.pages = {"one line"}, .font = 0};
  const auto y = core::hud::message_box_prompt_y(hud, view);
  ASSERT_TRUE(y);
  const auto rows = testkit::menu_test::rows(box_key_hint_items(hud, view, client::controls::default_bindings()));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "(keyShiftLeftorI)") << "the glyphs; spaces draw none";
  // The hint sits 14 units below the prompt, so it follows the prompt wherever the box places it.
  EXPECT_EQ(rows[0].y, static_cast<float>(*y + 14));
  view.ring = true;
  EXPECT_TRUE(box_key_hint_items(hud, view, client::controls::default_bindings()).empty())
      << "nothing while the ring reveals the box";
}

}  // namespace
}  // namespace zef::play
