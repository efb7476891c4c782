/*
 * Runs the select screen a frame at a time through Screen, which holds the game, the screen state
 * and the log of fake operations, and checks what each frame returns, draws and plays. A frame's
 * result says whether to stay, start the level or leave, and it depends on the active-player mask,
 * the play states, running animations and the last finished level. Further tests call the class
 * statistics, the sprite animation and the conversion to screen items directly, with values worked
 * out by hand. The last test replays one input script twice and expects equal games and states.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pselect_script.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/players/select_entry.hpp"

namespace zef::core {
namespace {

using namespace pselect_test;
namespace pf = player_field;
namespace w = pselect::word;
namespace btn = pselect::button;

constexpr std::int32_t kLoadingSound = 0xC0000;

// Font 6 with a glyph of width 8 for every printable byte.
void add_label_font(HudState& hud) {
  add_frames(hud, "FONT", {"FONT6"}, 256, 256);
  HudFont font;
  // Covers codes 33 to 126. The space has no glyph and takes its width from space_width.
  for (std::uint32_t c = 33; c < 127; ++c)
    font.glyphs.push_back({.code = c, .width = 8, .u = 0, .v = 0});
  font.height = 10;
  font.space_width = 4;
  font.glyphs_per_frame = 256;
  // Looks the sprite up by name, so the frames must have been added first.
  font.sprite = hud::find_sprite(hud, "FONT6");
  // Makes room for index 6 and leaves the other entries as default fonts, among them font 7, which
  // the statistics values use.
  hud.fonts.resize(8);
  hud.fonts[6] = font;
}

// ---------------------------------------------------------------- loading

// A screen opened between levels (type 1) starts with its loading frames.
TEST(PselectFrame, LoadingPausesThreeFramesThenStartsTheSoundOnce) {
  Screen s;
  add_label_font(s.game.hud);
  const auto entry = pad::enter_select(s.game, 1, std::vector<ByteRecord>(16, ByteRecord(128)));
  ASSERT_TRUE(entry) << entry.error();
  // The screen state from enter_select carries the loading frames, so without this line the test
  // would start on an ordinary screen.
  s.state = entry->screen;
  for (int f = 1; f <= 3; ++f) {
    ASSERT_EQ(s.frame(), 0) << f;
    EXPECT_FALSE(s.game.hud.overlay.empty()) << "frame " << f << " shows Loading...";
    // Slot state 2 is the state at entry. It changes to 1 with the first select step, so it tells
    // whether the loading frames held that step back.
    EXPECT_EQ(s.state.slots[0].state, 2) << "no select step on frame " << f;
    EXPECT_EQ(count_of(sound_ids(s.game), kLoadingSound), 0U) << f;
  }
  ASSERT_EQ(s.frame(), 0);
  EXPECT_EQ(count_of(sound_ids(s.game), kLoadingSound), 1U);
  // The state is left at 1 once the sound has started, and a screen that finds it there does not
  // start the sound again.
  EXPECT_EQ(s.game.sound.tables->sound_state, 1);
  EXPECT_EQ(s.state.slots[0].state, 1) << "the first menu opens on the fourth frame";
  ASSERT_EQ(s.frame(), 0);
  EXPECT_EQ(count_of(sound_ids(s.game), kLoadingSound), 0U);

  // A screen entered while the state is already 1 stays silent.
  Screen quiet;
  quiet.game.sound.tables->sound_state = 1;
  quiet.state.loading_frames = 1;
  ASSERT_EQ(quiet.frame(), 0);
  EXPECT_EQ(count_of(sound_ids(quiet.game), kLoadingSound), 0U);
}

// ---------------------------------------------------------------- results

// Every player on the screen confirmed.
Screen confirmed_screen() {
  Screen s;
  // One bit for each player, and it must agree with the rows confirmed below: a player with a set
  // bit who is still choosing would hold back the start.
  s.game.globals.active_players = 0b11;
  for (std::size_t p : {0U, 1U}) s.game.players[p].set_i32(pf::kPlayState, pselect::kConfirmed);
  return s;
}

// The count has to reach nine ready frames in a row. A disturbance on frame 5 sets it back to
// zero, so frame 6 is the first ready one again and the start comes on 5 + 9 = 14.
TEST(PselectFrame, StartsOnTheNinthReadyFrame) {
  struct Case {
    const char* name;
    std::int32_t disturb_at;  // 0: never
    bool animate;             // an animation, else a choosing player
    std::int32_t start_frame;
  };
  const std::vector<Case> cases = {
      {"undisturbed", 0, false, 9},
      {"an animation on frame 5 restarts the count", 5, true, 14},
      {"a choosing player on frame 5 restarts the count", 5, false, 14},
  };
  for (const Case& c : cases) {
    Screen s = confirmed_screen();
    std::int32_t started = 0;
    // Twenty frames leave room for the latest expected start at 14 and keep a screen that never
    // starts from looping for ever.
    for (std::int32_t f = 1; f <= 20 && started == 0; ++f) {
      if (f == c.disturb_at) {
        if (c.animate) {
          // Sprite 4 of player 1's panel. Mode 6 lasts 32 ticks, so a timer of 40 ends in this
          // same frame, yet the frame still counts as busy.
          SelectSprite& sp = s.state.sprites[kSpritesPerPlayer + 4];
          sp.anim_mode = 6;
          sp.anim_timer = 40;  // ends within this frame
        } else {
          s.game.players[1].set_i32(pf::kPlayState, pselect::kChoosing);
          s.game.players[1].set_i32(w::kSelectState, 15);  // a state with no step
        }
      }
      auto r = s.frame();
      ASSERT_TRUE(r) << c.name;
      // Ends the disturbance after one frame. In the animated case player 1 was confirmed all
      // along and this changes nothing.
      if (f == c.disturb_at) s.game.players[1].set_i32(pf::kPlayState, pselect::kConfirmed);
      if (*r == pselect::result::kStart)
        started = f;
      else
        EXPECT_EQ(*r, pselect::result::kStay) << c.name;
    }
    EXPECT_EQ(started, c.start_frame) << c.name;
  }
}

// Result 0 stays on the screen, 2 means that nobody has joined and 3 that the game is over after
// the last level. With 3 all four rows are dropped in order, active or not, and a player still
// choosing delays it.
TEST(PselectFrame, NobodyAndFinalResults) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    bool final_level;
    std::int32_t active;
    bool choosing;
    std::uint8_t result;
    std::vector<std::string> drops;
  };
  const std::vector<Case> cases = {
      {"nobody joined on the select screen", game_mode::kPlayerSelect, false, 0, false, 2, {}},
      {"nobody joined in another mode", 0x4001, false, 0, false, 0, {}},
      {"after the last level, everybody confirmed",
       game_mode::kPlayerSelect,
       true,
       0b1,
       false,
       3,
       {"drop 0", "drop 1", "drop 2", "drop 3"}},
      {"after the last level, nobody left",
       game_mode::kPlayerSelect,
       true,
       0,
       false,
       3,
       {"drop 0", "drop 1", "drop 2", "drop 3"}},
      {"after the last level, somebody choosing", game_mode::kPlayerSelect, true, 0b1, true, 0, {}},
  };
  for (const Case& c : cases) {
    Screen s;
    s.game.globals.game_mode = c.mode;
    s.game.globals.active_players = c.active;
    if (c.final_level) {
      // World 8 with level 3 is what marks the last level as finished.
      s.game.globals.last_finished_world = 8;
      s.game.globals.last_finished_level = 3;
    }
    // Player 0 is confirmed even when the active mask is 0, so a result of 2 shows that the mask
    // decides who has joined, not the play state.
    s.game.players[0].set_i32(pf::kPlayState,
                              c.choosing ? pselect::kChoosing : pselect::kConfirmed);
    s.game.players[0].set_i32(w::kSelectState, 15);
    // Twenty is well past the nine frames needed, so a choosing player must clear the count for
    // the screen to stay.
    s.state.ready_frames = c.choosing ? 20 : 0;
    auto r = s.frame();
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.result) << c.name;
    EXPECT_EQ(s.calls.log, c.drops) << c.name;
    if (c.choosing) {
      EXPECT_EQ(s.state.ready_frames, 0) << c.name;
    }
  }
}

// Players are dropped in row order and the first error stops the loop, so drops 2 and 3 are never
// tried. The text comes back with nothing put in front of it.
TEST(PselectFrame, AFailedDropEndsTheFrameWithItsText) {
  Screen s;
  s.game.globals.last_finished_world = 8;
  s.game.globals.last_finished_level = 3;
  s.game.players[0].set_i32(pf::kPlayState, pselect::kConfirmed);
  s.calls.fail = "drop 1";
  auto r = s.frame();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "refused");
  EXPECT_EQ(s.calls.log, (std::vector<std::string>{"drop 0", "drop 1"}));
}

TEST(PselectFrame, ConfirmedPromptAndStart) {
  // Player 0 confirmed, player 1 still choosing: the prompt shows and Start
  // reopens the change menu.
  Screen s;
  s.game.globals.active_players = 0b11;
  s.game.players[0].set_i32(pf::kPlayState, pselect::kConfirmed);
  s.game.players[0].set_i32(pf::kCharacter, 5);
  s.game.players[1].set_i32(pf::kPlayState, pselect::kChoosing);
  s.game.players[1].set_i32(w::kSelectState, 15);
  ASSERT_EQ(s.frame(), 0);
  EXPECT_TRUE(s.shows("Press START"));
  EXPECT_TRUE(s.shows("Character"));
  // Along with the prompt, the panel of the confirmed player shows the name of its class, here for
  // character 5.
  EXPECT_EQ(s.state.sprites[8].name, "KNI_NAME");
  EXPECT_EQ(s.state.sprites[8].hidden, 0);
  ASSERT_EQ(s.frame({.pressed = btn::kStart}), 0);
  EXPECT_EQ(s.word(pf::kPlayState), pselect::kChoosing);
  EXPECT_EQ(s.word(w::kSelectState), 1);
  EXPECT_EQ(s.word(w::kReturnState), 1);

  // While everybody is confirmed the prompt is hidden and Start is not read.
  Screen all = confirmed_screen();
  ASSERT_EQ(all.frame({.pressed = btn::kStart}), 0);
  EXPECT_FALSE(all.shows("Press START"));
  EXPECT_EQ(all.word(pf::kPlayState), pselect::kConfirmed);
}

// ---------------------------------------------------------------- statistics

struct StatsCase {
  // One class row of a player record and the panel values expected from it. No expected value
  // means that the class is locked and has no statistics.
  const char* name;
  std::int32_t klass;
  std::uint16_t unlock;
  std::int32_t xp;
  std::array<std::int32_t, 4> bonus;  // stats 0-3
  std::optional<std::array<float, 4>> base;
  std::size_t pdat_size;
  std::optional<pselect::ClassStats> expected;
};

TEST(PselectStats, PanelValuesByClass) {
  using CS = pselect::ClassStats;
  // Each 1,060-point case starts from level 2, which adds 5, so a bonus of 1 shows 6. With class
  // data at level 3, stat 0 is 10.5 + 1 + 10, cut to 21. At level 99 the addition is 5 x 98 = 490.
  // ClassStats lists the values, the level, the index of the highest stat and whether the class is
  // fresh: 0 points is fresh, 5 points is not. The summoner gets fixed values and no highest stat.
  const std::vector<StatsCase> cases = {
      {"no class data: bonus + 5 x (level - 1)",
       2,
       0,
       1060,
       {1, 2, 3, 4},
       {},
       0,
       CS{{6, 7, 8, 9}, 2, 3, false}},
      {"capped at 999", 2, 0, 0, {1, 2000, 3, 4}, {}, 0, CS{{1, 999, 3, 4}, 1, 1, true}},
      {"a tie keeps the first", 0, 0, 5, {7, 7, 7, 7}, {}, 0, CS{{7, 7, 7, 7}, 1, 0, false}},
      {"a negative stat 0 counts as 0",
       0,
       0,
       5,
       {-9, 0, -1, -2},
       {},
       0,
       CS{{-9, 0, -1, -2}, 1, 0, false}},
      {"with the class data bases",
       3,
       0,
       2180,
       {1, 1, 1, 1},
       std::array{10.5F, 20.9F, 0.0F, 30.0F},
       68,
       CS{{21, 31, 11, 41}, 3, 3, false}},
      {"a record too short for stat 1",
       3,
       0,
       0,
       {0, 0, 0, 0},
       std::array{10.0F, 20.0F, 30.0F, 40.0F},
       50,
       CS{{10, 0, 0, 0}, 1, 0, true}},
      {"level 1 below 1,060", 1, 0, 1059, {0, 0, 0, 0}, {}, 0, CS{{0, 0, 0, 0}, 1, 0, false}},
      {"level 99 from 344,600",
       1,
       0,
       344600,
       {0, 0, 0, 0},
       {},
       0,
       CS{{490, 490, 490, 490}, 99, 0, false}},
      {"locked class 9", 9, 0x0001, 5000, {}, {}, 0, std::nullopt},
      {"unlocked class 9", 9, 0x0002, 0, {}, {}, 0, CS{{0, 0, 0, 0}, 1, 0, true}},
      {"locked summoner", 16, 0x00FF, 0, {}, {}, 0, std::nullopt},
      {"available summoner",
       16,
       0x0100,
       0,
       {},
       {},
       0,
       CS{{999, 999, 999, 999}, 99, std::nullopt, true}},
  };
  // Offsets of stats 0 to 3 within a class row of 24 bytes that begins with the experience. They
  // are not in ascending order: stat 1 comes last, at 20.
  constexpr std::array<std::size_t, 4> kBonusAt = {8, 20, 12, 16};
  for (const StatsCase& c : cases) {
    Game game = select_game();
    PlayerRecord& r = game.players[0];
    r.set_u16(w::kUnlockMask, c.unlock);
    const std::size_t at = 2476 + 24 * static_cast<std::size_t>(c.klass);
    // There are rows for classes 0 to 15 only, so class 16 must not be written: its offset would
    // lie beyond the last row.
    if (c.klass < 16) {
      r.set_i32(at, c.xp);
      for (std::size_t k = 0; k < 4; ++k) r.set_i32(at + kBonusAt[k], c.bonus[k]);
    }
    // Four records, so a case with base values must use a class below 4.
    std::vector<ByteRecord> pdat(4, ByteRecord(std::size_t{68}));
    if (c.base) {
      ByteRecord rec(c.pdat_size);
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t off = 40 + 8 * k;
        // Base values lie at 40, 48, 56 and 64, four bytes each. In a record of 50 bytes only the
        // first fits, since the second would end at 52, and class_stats must count the rest as 0.
        if (off + 4 <= c.pdat_size) rec.set_f32(off, (*c.base)[k]);
      }
      pdat[static_cast<std::size_t>(c.klass)] = rec;
    } else {
      // An empty table stands for missing class data, and the values then come from bonus and
      // level alone.
      pdat.clear();
    }
    EXPECT_EQ(pselect::class_stats(r, c.klass, pdat), c.expected) << c.name;
  }
}

TEST(PselectStats, PanelDrawsValuesLabelsGlowAndLevel) {
  Screen s(4, 1);
  HudState& hud = s.game.hud;
  hud.tables = HudTables{};
  hud.tables->sel_xpos = {0, 100};
  add_label_font(hud);
  add_frames(hud, "GLOW", {"ATT_GLOW"}, 64, 9, 1);  // a double-size frame
  hud.text = formats::TextRom{};
  // The four labels are the lines of definition 167, so the list needs 168 entries.
  hud.text->definitions.resize(168);
  hud.text->definitions[167].lines = {"FIGHT", "ARMOR", "MAGIC", "SPEED"};
  PlayerRecord& r = s.rec();
  r.set_i32(w::kBrowsedClass, 2);
  r.set_i32(w::kChoiceDrawn, 2);
  r.set_i32(2476 + 48, 1060);      // level 2
  // Offset 20 in the row of class 2 is stat 1. It shows 100 + 5 = 105, while the other three stats
  // show the level's 5 alone, padded to "005".
  r.set_i32(2476 + 48 + 20, 100);  // stat 1 the highest
  ASSERT_EQ(s.frame(), 0);

  struct Row {
    std::string text;
    std::uint32_t font;
    std::int32_t x;
    std::int32_t y;
  };
  std::vector<Row> rows;
  for (const TextItem& t : hud.texts) rows.push_back({t.text, t.font, t.x, t.y});
  // Looks for an exact match of text, font and position anywhere in the list, so drawing order
  // does not matter.
  const auto has = [&rows](const Row& want) {
    return std::ranges::any_of(rows, [&want](const Row& r) {
      return r.text == want.text && r.font == want.font && r.x == want.x && r.y == want.y;
    });
  };
  // Labels are centred on x 181 by half their font-6 width (5 x 8 / 2).
  EXPECT_TRUE(has({"FIGHT", 6, 161, 160}));
  EXPECT_FALSE(has({"ARMOR", 6, 161, 176})) << "the highlighted label glows instead";
  EXPECT_TRUE(has({"MAGIC", 6, 161, 192}));
  EXPECT_TRUE(has({"005", 7, 184, 162}));
  EXPECT_TRUE(has({"105", 7, 184, 178}));
  EXPECT_TRUE(has({"005", 7, 184, 194}));
  EXPECT_TRUE(has({"005", 7, 184, 210}));
  EXPECT_TRUE(has({"Level 2", 0, 164, 292}));
  const auto bar = std::ranges::find_if(hud.overlay, [&hud](const HudItem& i) {
    return i.sprite == hud::find_sprite(hud, "ATT_GLOW");
  });
  // The position checks below read through bar, so the test must stop here if no glow was drawn.
  ASSERT_NE(bar, hud.overlay.end());
  EXPECT_EQ(bar->x, 178.0F);
  EXPECT_EQ(bar->y, 172.0F);
  EXPECT_EQ(bar->width, 68.0F);
  // The height is left to the frame: 9 pixels at double size give 18.
  EXPECT_EQ(bar->height, 18.0F);
  EXPECT_EQ(bar->flags, kHudNaturalHeight);

  // A fresh class reads "NEW".
  r.set_i32(2476 + 48, 0);
  ASSERT_EQ(s.frame(), 0);
  EXPECT_TRUE(s.shows("NEW"));
  EXPECT_FALSE(s.shows("Level 2"));
}

// ---------------------------------------------------------------- animation

TEST(PselectAnimate, EachModeEndsOnItsFrameAndCountsWhileRunning) {
  struct Case {
    std::int32_t mode;
    std::int32_t end_frame;
    std::uint8_t hidden_after;
  };
  // With one tick to a frame, the end frame equals the length of the mode in ticks. Mode 5 is the
  // one here that leaves its sprite on show; the others hide it when they end.
  const std::vector<Case> cases = {{2, 16, 1}, {4, 32, 1}, {5, 32, 0}, {6, 32, 1}, {7, 64, 1}};
  for (const Case& c : cases) {
    Game game = select_game();
    game.globals.vb_elapsed = 1;
    SelectState state = pselect::new_select_state();
    SelectSprite& sp = state.sprites[3];
    sp.name = "X";
    sp.anim_mode = c.mode;
    std::int32_t frames = 0;
    // The limit of 200 lets the test fail instead of hanging if a mode never ends.
    while (sp.anim_mode != 0 && frames < 200) {
      // The result counts running animations and includes the frame on which one ends. It drops to
      // 0 only on the call after that, which is why a finishing animation still delays the start
      // by a frame.
      EXPECT_EQ(pselect::animate_sprites(game, state, 0), 1) << c.mode;
      ++frames;
    }
    EXPECT_EQ(frames, c.end_frame) << c.mode;
    EXPECT_EQ(sp.hidden, c.hidden_after) << c.mode;
    EXPECT_EQ(sp.anim_timer, 0) << c.mode;
    EXPECT_EQ(pselect::animate_sprites(game, state, 0), 0) << c.mode;
  }
}

TEST(PselectAnimate, DropAndPulsePlacement) {
  Game game = select_game();
  game.hud.tables = HudTables{};
  game.hud.tables->sel_xpos = {0, 100};
  // Each of the eleven panel sprites gets x 200, y 150 and depth 3. Player 1's offset of 100 from
  // sel_xpos is added to x, hence the 300 below.
  game.hud.tables->sel_bg_pos.assign(11, {200, 150, 3});
  add_frames(game.hud, "P", {"PULSE"}, 100, 50);
  SelectState state = pselect::new_select_state();
  SelectSprite& drop = state.sprites[kSpritesPerPlayer + 4];
  drop.anim_mode = 2;
  game.globals.vb_elapsed = 2;
  pselect::animate_sprites(game, state, 1);
  EXPECT_EQ(drop.x, 300);  // t 2: d 4, d / 8 = 0
  EXPECT_EQ(drop.y, 10);   // (t + 3) x t
  EXPECT_EQ(drop.height, 252);
  EXPECT_EQ(drop.fade, 4);
  EXPECT_EQ(drop.width, 128);
  EXPECT_EQ(drop.depth, 3.0F);
  EXPECT_EQ(drop.hidden, 0);

  // The pulse runs on frames, not elapsed ticks, and never counts as busy.
  SelectSprite& pulse = state.sprites[kSpritesPerPlayer + 7];
  pulse.name = "PULSE";
  pulse.anim_mode = 3;
  // Three ticks have passed, yet the pulse timer must move by one.
  game.globals.vb_elapsed = 3;
  struct Step {
    std::int32_t timer;
    std::int32_t width;
    std::int32_t height;
  };
  // 1.025, 1.5 and 1.6 in single precision, truncated.
  const std::vector<Step> steps = {{0, 102, 51}, {19, 150, 75}, {39, 160, 80}, {63, 100, 50}};
  for (const Step& st : steps) {
    // Stops the drop so that the busy count of 0 speaks for the pulse alone.
    drop.anim_mode = 0;
    pulse.anim_timer = st.timer;
    EXPECT_EQ(pselect::animate_sprites(game, state, 1), 0) << st.timer;
    EXPECT_EQ(pulse.anim_timer, (st.timer + 1) % 64) << st.timer;
    EXPECT_EQ(pulse.width, st.width) << st.timer;
    EXPECT_EQ(pulse.height, st.height) << st.timer;
    // The sprite grows around a fixed centre of 300, 150, with halves cut to integers: a width of
    // 102 puts x at 249, and a height of 51 puts y at 125.
    EXPECT_EQ(pulse.x, 300 - st.width / 2) << st.timer;
    EXPECT_EQ(pulse.y, 150 - st.height / 2) << st.timer;
  }
}

// ---------------------------------------------------------------- screen items

TEST(PselectScreenItems, SpritesBecomeQuads) {
  Game game = select_game();
  add_frames(game.hud, "S", {"FRAME"}, 40, 30, 1);  // double size: 80 x 60
  SelectState state = pselect::new_select_state();
  // Hides everything first, so that any item in the result must come from a case below.
  for (SelectSprite& sp : state.sprites) sp.hidden = 1;
  struct Case {
    std::optional<std::string> name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t fade;
    std::uint8_t hidden;
    bool drawn;
    std::uint32_t flags;
    float w;
    float h;
    std::uint8_t alpha;
  };
  // A size of -1 takes the frame's own size and sets the matching flag. The alphas fit (256 -
  // fade) / 2 held between 0 and 128: fade 100 gives 78, 300 gives 0 and -20 gives 128. An unknown
  // frame name still makes an item, with an invalid sprite and no size, while a hidden or nameless
  // sprite makes none.
  const std::vector<Case> cases = {
      {"FRAME", -1, 12, 100, 0, true, kHudNaturalWidth, 80.0F, 12.0F, 78},
      {"FRAME", 10, -1, 300, 0, true, kHudNaturalHeight, 10.0F, 60.0F, 0},
      {"FRAME", 10, 10, -20, 0, true, 0, 10.0F, 10.0F, 128},
      {"MISSING", -1, -1, 0, 0, true, kHudNaturalWidth | kHudNaturalHeight, 0.0F, 0.0F, 128},
      {"FRAME", 10, 10, 0, 1, false, 0, 0.0F, 0.0F, 0},
      {std::nullopt, 10, 10, 0, 0, false, 0, 0.0F, 0.0F, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SelectSprite& sp = state.sprites[i];
    sp = SelectSprite{.name = c.name,
                      .x = 5,
                      .y = 7,
                      .depth = 2.5F,
                      .width = c.width,
                      .height = c.height,
                      .fade = c.fade,
                      .hidden = c.hidden};
  }
  const std::vector<HudItem> items = pselect::screen_items(game, state, MenuTemplate{});
  // Walks the items in step with the drawn cases, which relies on items keeping the order of the
  // sprites and leaving no gaps for skipped ones.
  std::size_t at = 0;
  for (const Case& c : cases) {
    if (!c.drawn) continue;
    ASSERT_LT(at, items.size());
    const HudItem& item = items[at++];
    EXPECT_EQ(item.flags, c.flags) << *c.name << " " << c.fade;
    EXPECT_EQ(item.width, c.w) << c.fade;
    EXPECT_EQ(item.height, c.h) << c.fade;
    EXPECT_EQ(item.colours[0][3], c.alpha) << c.fade;
    EXPECT_EQ(item.colours[1], (HudColour{128, 128, 128, 128}));
    EXPECT_EQ(item.x, 5.0F);
    EXPECT_EQ(item.depth, 2.5F);
    EXPECT_EQ(item.sprite.valid, *c.name == "FRAME" ? 1 : 0);
  }
  // Catches items beyond the expected ones, which the loop would not look at.
  EXPECT_EQ(at, items.size());
}

// ---------------------------------------------------------------- replay

TEST(PselectFrame, IdenticalScriptsGiveIdenticalStates) {
  const std::vector<PadFrame> script = {
      {},
      {.pressed = btn::kCross},  // create
      {.typed = 'a'},
      {.repeat = btn::kUp},
      {.pressed = btn::kRight},
      {.pressed = btn::kCross},  // cross on the end mark
  };
  // Both runs start from copies of one game, which shares its loaded tables.
  Screen start;
  // Both runs copy the same seed, so random choices cannot make them differ.
  start.game.rand_seed = 77;
  start.game.globals.active_players = 0b101;
  start.game.players[2].set_i32(pf::kPlayState, pselect::kConfirmed);
  // Takes the screen by value, so a run works on its own copy and start is unchanged for the next
  // one.
  const auto run = [&script](Screen s) {
    for (const PadFrame& f : script) EXPECT_TRUE(s.frame(f));
    EXPECT_TRUE(s.idle(70));
    return s;
  };
  Screen a = run(start);
  Screen b = run(start);
  // Makes sure that the script really got somewhere; two screens that ignored all input would be
  // equal as well.
  EXPECT_EQ(a.word(w::kSelectState), 4) << "the name entry led to the class choice";
  EXPECT_TRUE(a.game == b.game);
  EXPECT_TRUE(a.state == b.state);
}

}  // namespace
}  // namespace zef::core
