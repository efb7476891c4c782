/*
 * Pins the arithmetic of player progress: level thresholds, experience gains and losses, scaled
 * awards, and stats derived from level and class. game_at supplies a player with a chosen level
 * and experience plus a class record, which the stat calculation reads. A level change leads on to
 * that calculation, so add_experience can fail for want of class data just as apply_level_stats
 * does.
 */
#include "zef/core/game/players/progress.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::progress {
namespace {

// A player at `level` of class base 200 / cap 600 for every stat.
Game game_at(std::int32_t level, std::int32_t experience) {
  Game game = testkit::GameBuilder().player(0, play_state::kInPlay).build();
  testkit::ByteWriter w;
  w.zeros(40);
  for (int i = 0; i < 4; ++i) w.f32(200.0F).f32(600.0F);
  w.zeros(16);
  game.class_data[0].raw_hex = w.take();
  game.players[0].set_i32(player_field::kLevel, level);
  game.players[0].set_i32(player_field::kExperience, experience);
  return game;
}

TEST(Progress, ThresholdsAreTheLevelTable) {
  EXPECT_EQ(player_class::level_threshold(2), 1060);
  EXPECT_EQ(player_class::level_threshold(3), 2180);
  EXPECT_EQ(player_class::level_threshold(4), 3360);
  EXPECT_EQ(player_class::level_threshold(60), 165200);
  EXPECT_EQ(player_class::level_threshold(61), 169800);
  EXPECT_EQ(player_class::level_threshold(99), 344600);
}

TEST(Progress, ExperienceMovesTheLevel) {
  struct Case {
    std::int32_t level;
    std::int32_t experience;
    std::int32_t amount;
    // The direction of the level change, not its size: going from level 1 to 3 still answers 1,
    // and a drop answers -1.
    std::int32_t change;
    std::int32_t new_level;
    std::int32_t new_experience;
  };
  const std::vector<Case> cases = {
      {1, 1059, 1, 1, 2, 1060},           // reaches T(2)
      {1, 0, 3000, 1, 3, 3000},           // two levels at once, short of T(4)
      {1, 0, 1059, 0, 1, 1059},           // gains no level
      {99, 400000, 1000, 0, 99, 401000},  // level 99 never rises
      {2, 1100, -100, -1, 1, 1000},       // drops below T(2)
      {2, 1100, -20, 0, 2, 1080},         // stays
      {1, 50, -100, 0, 1, 0},             // never below 0
  };
  for (const Case& c : cases) {
    Game game = game_at(c.level, c.experience);
    EXPECT_EQ(add_experience(game, 0, c.amount), c.change) << c.level << " " << c.amount;
    EXPECT_EQ(game.players[0].i32_at(player_field::kLevel), c.new_level);
    EXPECT_EQ(game.players[0].i32_at(player_field::kExperience), c.new_experience);
  }
}

TEST(Progress, LevelScaledAwardsTruncateLikeTheConsole) {
  struct Case {
    std::int32_t level;
    std::int32_t factor;
  };
  // The factors fit 9 + 0.6 times the level, cut to an integer, with the level held at 60: level 2
  // gives 10.2 and so 10, while levels 60 and above give 45.
  for (const Case c : {Case{1, 9}, Case{2, 10}, Case{5, 12}, Case{10, 15}, Case{60, 45},
                       Case{61, 45}, Case{99, 45}}) {
    const Game game = game_at(c.level, 0);
    EXPECT_EQ(scale_award(game, 0, 1, -2).value(), std::optional<std::int32_t>(c.factor))
        << c.level;
  }
  // A negative amount in this mode is a success that carries no award, so value() works and the
  // optional inside it is empty.
  EXPECT_EQ(scale_award(game_at(99, 0), 0, -1, -2).value(), std::optional<std::int32_t>());
}

TEST(Progress, PlainAwardsShrinkAboveTheLevelsShrinkLevel) {
  Game game = game_at(20, 0);
  game.level_record.set_f32(156, 10.0F);
  game.level_record.set_f32(160, 1.0F);
  EXPECT_EQ(scale_award(game, 0, 100, 0).value(), std::optional<std::int32_t>(50));
  // With this bit set, the same award at the same level comes back as 250 instead of 50.
  game.globals.aux_levels = 0x10;
  EXPECT_EQ(scale_award(game, 0, 100, 0).value(), std::optional<std::int32_t>(250));
}

TEST(Progress, StatsFollowTheLevelAndCapAt999) {
  Game game = game_at(99, 0);
  ASSERT_TRUE(apply_level_stats(game, 0).has_value());
  // The class cap of 600 holds the level 99 stat here, as this character has no bonus.
  EXPECT_EQ(game.players[0].f32_at(264), 600.0F);
  game = game_at(3, 0);
  game.players[0].set_i32(player_field::kCharacter, 2);
  game.players[0].set_f32(2484 + 24 * 2 + 4, 7.0F);     // armour bonus
  game.players[0].set_f32(2484 + 24 * 2 + 12, 900.0F);  // speed bonus
  ASSERT_TRUE(apply_level_stats(game, 0).has_value());
  EXPECT_EQ(game.players[0].f32_at(264), 210.0F);
  EXPECT_EQ(game.players[0].f32_at(268), 217.0F);
  // The bonus is added to the level's 210, giving 1110, and the sum stops at 999. The class cap of
  // 600 therefore limits the level part but not the total.
  EXPECT_EQ(game.players[0].f32_at(276), 999.0F);
}

TEST(Progress, MissingClassRecordFails) {
  Game game = game_at(1, 0);
  // The four stat pairs end at byte 72, so 71 bytes cut into the last one.
  game.class_data[0].raw_hex.resize(71);
  EXPECT_EQ(apply_level_stats(game, 0).error(), "class record not captured");
  // The 2000 points pass the level 2 threshold of 1060, so the stats must be recalculated and the
  // class record is needed.
  EXPECT_EQ(add_experience(game, 0, 2000).error(), "class record not captured");
}

}  // namespace
}  // namespace zef::core::progress
