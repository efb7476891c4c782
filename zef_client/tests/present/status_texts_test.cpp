/*
 * Pins down the debug status text and the banner text as exact strings, and then the system that
 * writes both into Text entities. One helper builds a game full of edge cases and another the
 * matching inputs, and most checks search the resulting text for fragments. One test compares the
 * whole text with a stored file, which it rewrites instead when ZEF_UPDATE_GOLDEN is set.
 */
#include "zef/client/present/status_texts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zef/client/app/cameras.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

namespace fs = std::filesystem;

// Player 1 as the status line's edge cases describe it: class 9, colour 4,
// health 123.6, gold 7, position (1.25, -3.0, 10.04); two of three enemies
// and one of three items counted.
core::Game status_game() {
  testkit::GameBuilder b;
  core::ItemDef generator;
  generator.set_i32(core::def_field::kKind, 3);
  core::ItemDef other;
  other.set_i32(core::def_field::kKind, 2);
  // Items 0 and 1 use the generator definition of kind 3 and item 2 the other one. Byte 246 is set
  // on items 0 and 2, so only item 0 meets both conditions and the count is 1.
  b.item_defs({generator, other}).item(0).item(0).item(1);
  core::Game& game = b.game();
  game.items.instances[0].set_u8(246, 1);
  game.items.instances[2].set_u8(246, 1);  // not a generator
  game.enemies.records[0].set_u32(200, 1);
  game.enemies.records[3].set_u32(200, 6);
  game.enemies.records[4].set_u32(200, 2);
  core::PlayerRecord& p = game.players[0];
  p.set_u32(4, 4);
  p.set_u32(12, 9);
  p.set_i32(10944, 37);
  p.set_i32(6684, 12345);
  p.set_f32(6672, 123.6f);
  p.set_i32(6688, 7);
  p.set_i32(6676, -2);
  p.set_i32(6680, 3);
  // Each class has its own block of 28 bytes, and these are two counters in the block of class 9.
  // Their sum, 40 + 2, is the 42 kills in the text.
  p.set_i32(2860 + 28 * 9, 40);
  p.set_i32(2876 + 28 * 9, 2);
  p.set_f32(80, 1.25f);
  p.set_f32(84, -3.0f);
  p.set_f32(88, 10.04f);
  game.step_errors = {{"enemies: numeric", 0}, {"items: slot", 3}, {"tower: x", 1}};
  return game;
}

StatusInputs shown() {
  StatusInputs in;
  in.show_status = true;
  in.session_label = "Quest";
  in.level_name = "CASTLE";
  in.save_slot = 2;
  in.movie_notice = "movie gone";
  in.step = 1234;
  return in;
}

std::string status_of(const core::Game& game, const StatusInputs& in) {
  // The string starts out filled, so a status_text that appended to it or left it untouched would
  // be caught, above all in the case that expects an empty result.
  std::string out = "stale";
  status_text(game, in, out);
  return out;
}

TEST(StatusText, MatchesTheGolden) {
  const std::string text = status_of(status_game(), shown());
  // These fragments are checked ahead of the golden file, so they are still tested when the file
  // is being rewritten.
  EXPECT_NE(text.find("? SECRET   level 37"), std::string::npos) << text;
  EXPECT_NE(text.find("HEALTH   124   GOLD     7   KEYS -2"), std::string::npos) << text;
  EXPECT_NE(text.find("kills 42   enemies 2   generators 1   at 1.2 -3.0 10.0\n"),
            std::string::npos)
      << text;
  const fs::path golden = fs::path(ZEF_CLIENT_TEST_DATA) / "status_text.txt";
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    // Binary mode keeps the line ends exactly as they are in the text, with no translation on any
    // platform.
    std::ofstream(golden, std::ios::binary) << text;
    GTEST_SKIP() << "rewrote " << golden;
  }
  EXPECT_EQ(text, testkit::read_text(golden));
}

TEST(StatusText, NumberFormats) {
  struct Case {
    float health;
    std::int32_t gold;
    std::array<float, 3> at;
    std::string expected;
  };
  // Rounding works on the stored float and exact ties go to the even digit: 1.25 gives 1.2 and
  // -4.5 gives -4. 0.35f lies just below 0.35 and gives 0.3, while 0.05f lies just above 0.05 and
  // gives 0.1. Numbers are padded to five places, and a longer one such as 123456 widens the
  // field.
  const std::vector<Case> cases = {
      {123.6f, 7, {1.25f, -3.0f, 10.04f}, "HEALTH   124   GOLD     7|at 1.2 -3.0 10.0"},
      {-4.5f, -12, {0.35f, 0.05f, -0.05f}, "HEALTH    -4   GOLD   -12|at 0.3 0.1 -0.1"},
      {99999.4f, 123456, {2.5f, 0.25f, -1e6f}, "HEALTH 99999   GOLD 123456|at 2.5 0.2 -1000000.0"},
  };
  for (const Case& c : cases) {
    core::Game game = testkit::make_game();
    game.players[0].set_f32(6672, c.health);
    game.players[0].set_i32(6688, c.gold);
    for (std::size_t i = 0; i < 3; ++i) game.players[0].set_f32(80 + 4 * i, c.at[i]);
    const std::string text = status_of(game, shown());
    // The part before the bar is looked for in the health and gold line, the part after it as the
    // end of the position line.
    const std::string health = c.expected.substr(0, c.expected.find('|'));
    const std::string at = c.expected.substr(c.expected.find('|') + 1);
    EXPECT_NE(text.find(health), std::string::npos) << c.health << "\n" << text;
    EXPECT_NE(text.find(at + "\n"), std::string::npos) << c.at[0] << "\n" << text;
  }
}

TEST(StatusText, NamesOfColoursAndClasses) {
  EXPECT_EQ(colour_name(0), "YELLOW");
  EXPECT_EQ(colour_name(3), "GREEN");
  EXPECT_EQ(colour_name(4), "?");
  EXPECT_EQ(class_name(7), "JESTER");
  EXPECT_EQ(class_name(8), "SECRET");
  EXPECT_EQ(class_name(0xFFFFFFFF), "SECRET");
}

TEST(StatusText, UnportedLineNamesTheFirstNonZeroKey) {
  struct Case {
    core::StepErrors errors;
    std::string line;  // empty: no unported line
  };
  // Keys are taken in sorted order and not in the order written here: a: zero has a count of 0 and
  // is skipped, so b: early is named ahead of m: late.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"a: x", 0}, {"b: y", 0}}, ""},
      {{{"a: x", 0}, {"c: z", 5}}, "\nunported path hit: c: z"},
      {{{"m: late", 1}, {"b: early", 2}, {"a: zero", 0}}, "\nunported path hit: b: early"},
  };
  for (const Case& c : cases) {
    core::Game game = testkit::make_game();
    game.step_errors = c.errors;
    const std::string text = status_of(game, shown());
    const std::string tail = "F9: debug skip to next level" + c.line;
    // Stops the test if the text is too short, because the unsigned subtraction below would wrap
    // around.
    ASSERT_GE(text.size(), tail.size());
    // Comparing the end of the text also proves the cases without an error line, since nothing may
    // then follow the F9 line.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  }
}

TEST(StatusText, EmptyWithTheStatusSwitchOff) {
  StatusInputs in = shown();
  in.show_status = false;
  EXPECT_EQ(status_of(status_game(), in), "");
}

TEST(StatusText, AClassFarOutOfRangeCountsNoKills) {
  core::Game game = testkit::make_game();
  // Such a class number would place the kill counters far outside the player record, so the count
  // has to come out as 0 with the class still named SECRET.
  game.players[0].set_u32(12, 0xFFFFFFF0);
  const std::string text = status_of(game, shown());
  EXPECT_NE(text.find("SECRET"), std::string::npos);
  EXPECT_NE(text.find("   kills 0   "), std::string::npos) << text;
}

TEST(BannerText, Precedence) {
  struct Case {
    BannerInputs in;
    std::string expected;
  };
  // A text gives way to the next one only when it is nullopt. An empty string still wins, so the
  // fourth case shows nothing although an error is set. A true first field blanks the banner in
  // every case.
  const std::vector<Case> cases = {
      {{false, "first", "second", "boom"}, "first"},
      {{false, std::nullopt, "second", "boom"}, "second"},
      {{false, std::nullopt, std::nullopt, "boom"}, "SIMULATION STOPPED\nboom"},
      {{false, std::nullopt, "", "boom"}, ""},
      {{false, std::nullopt, std::nullopt, std::nullopt}, ""},
      {{true, "first", "second", "boom"}, ""},
      {{true, std::nullopt, std::nullopt, "boom"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(banner_text(c.in), c.expected);
}

TEST(WriteTexts, FirstBannerAndFirstHudEntitiesOnly) {
  engine::World world;
  // This entity is spawned first and carries both markers, yet it must be passed over for either
  // text, so the first match is the first entity with just one of them.
  const engine::Entity both = world.spawn(Text{"both"}, Hud{}, Banner{});
  const engine::Entity banner = world.spawn(Text{"old"}, Banner{});
  const engine::Entity banner2 = world.spawn(Text{"old2"}, Banner{});
  const engine::Entity hud = world.spawn(Text{"old"}, Hud{});
  world.clear_trackers();
  BannerInputs b;
  b.error = "bad step";
  write_texts(world, status_game(), b, shown());
  EXPECT_EQ(world.get<Text>(both)->text, "both");
  EXPECT_EQ(world.get<Text>(banner)->text, "SIMULATION STOPPED\nbad step");
  EXPECT_EQ(world.get<Text>(banner2)->text, "old2");
  EXPECT_EQ(world.get<Text>(hud)->text, status_of(status_game(), shown()));
}

}  // namespace
}  // namespace zef::play
