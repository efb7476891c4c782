/*
 * Steps the quest item's state machine by setting the game time and calling the update once per
 * step. State 2 waits on a timer and moves to 3, which keeps flashing; state 4 starts the final
 * stage in 5, which after 29 time units ends in 5 or 6 depending on the boss kind. A dead boss
 * forces state 99. The state, the timer and the time live in the game object, so the calls within
 * a test build on one another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "../sound/cue_fixture.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// A boss level with its boss critter in slot 0.
Game quest_game(std::int32_t kind, std::uint32_t state) {
  Game game = testkit::GameBuilder().build();
  game.globals.boss_type = kind;
  game.globals.quest_item_state = state;
  game.globals.time = 100.0F;
  game.critters.table.emplace_back(CritterInstance{});
  // The boss number counts from 1, so 1 means the critter in slot 0.
  game.extra.boss_crit_inst = 1;
  return game;
}

TEST(QuestItem, TimedFlashThenFlashing) {
  struct Case {
    std::int32_t kind;
    float wait;
  };
  for (const Case c : {Case{34, 3.0F}, Case{35, 1.0F}, Case{41, 1.0F}, Case{42, 1.0F}}) {
    Game game = quest_game(c.kind, 2);
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    // The first call finds the timer at 0, so it sets the end time and stays in state 2: for kind
    // 34 that is 100 + 3 = 103.
    EXPECT_EQ(game.enemies.boss.quest_timer, 100.0F + c.wait) << c.kind;
    EXPECT_EQ(game.globals.quest_item_state, 2U) << c.kind;
    EXPECT_EQ(game.lighting.flash_intensity, -0.8F) << c.kind;
    EXPECT_GT(game.lighting.flash_end, 100.0F) << c.kind;

    game.globals.time = 100.0F + c.wait - 0.25F;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, 2U) << c.kind;
    // The end itself counts as run out: kind 34 still waits at 102.75 and moves on at exactly 103,
    // which also puts the timer back to 0.
    game.globals.time = 100.0F + c.wait;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, 3U) << c.kind;
    EXPECT_EQ(game.enemies.boss.quest_timer, 0.0F) << c.kind;

    // State 3 renews the flash every tick.
    game.globals.time = 200.0F;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_GT(game.lighting.flash_end, 200.0F) << c.kind;
    EXPECT_EQ(game.globals.quest_item_state, 3U) << c.kind;
  }
}

// An ordered comparison with NaN is false, so the update has to treat false as "keep waiting". A
// check turned round, such as "not earlier than the timer", would jump to state 3 at once.
TEST(QuestItem, NanTimerNeverRunsOut) {
  Game game = quest_game(34, 2);
  game.enemies.boss.quest_timer = std::numeric_limits<float>::quiet_NaN();
  for (float t : {0.0F, 1e6F, std::numeric_limits<float>::max()}) {
    game.globals.time = t;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, 2U) << t;
  }
}

// The kind decides three things when the stage ends: the next state, whether the i16 at 2894 is
// cleared (38) and whether the f32 at 2896 is cleared (39, 40 and 42).
TEST(QuestItem, FinalStageEndsByBossKind) {
  struct Case {
    std::int32_t kind;
    std::uint32_t end;
    std::int16_t guard;  // critter i16 at 2894 afterwards
    float mark;          // critter f32 at 2896 afterwards
  };
  const Case cases[] = {
      {36, 6, 7, 0.5F}, {37, 5, 7, 0.5F}, {38, 6, 0, 0.5F}, {39, 6, 7, 0.0F},
      {40, 6, 7, 0.0F}, {41, 5, 7, 0.5F}, {42, 6, 7, 0.0F}, {35, 5, 7, 0.5F},
  };
  for (const Case& c : cases) {
    Game game = quest_game(c.kind, 4);
    // Stays valid through the case because the critter table does not grow after this.
    CritterRecord& boss = game.critters.table[0]->record;
    // Values other than zero, so that a cleared field can be told from an untouched one.
    boss.set_i16(2894, 7);
    boss.set_f32(2896, 0.5F);
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, 5U) << c.kind;
    EXPECT_EQ(game.enemies.boss.quest_timer, 100.0F) << c.kind;
    EXPECT_EQ(game.lighting.flash_end, 0.0F) << c.kind;  // no flash from state 4

    // The stage began at 100: 28.5 later it still runs, 29 later it is over.
    game.globals.time = 128.5F;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, 5U) << c.kind;
    game.globals.time = 129.0F;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, c.end) << c.kind;
    EXPECT_EQ(boss.i16_at(2894), c.guard) << c.kind;
    EXPECT_EQ(boss.f32_at(2896), c.mark) << c.kind;
    EXPECT_TRUE(game.events.empty()) << c.kind;  // no effect: silent

    // The end state has to hold; kinds ending in 5 must not run the ending into another state
    // later on.
    game.globals.time = 10000.0F;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, c.end) << c.kind;
  }
}

TEST(QuestItem, EndingStopsTheEffectAndSoundsAtTheBoss) {
  struct Case {
    std::int32_t kind;
    bool stopped;
  };
  for (const Case c : {Case{36, true}, Case{38, false}, Case{40, true}}) {
    Game game = sound_test::cue_game();
    game.globals.boss_type = c.kind;
    game.globals.quest_item_state = 5;
    // The timer was not set by a call in state 4, and 40 is already past the 29 units, so a single
    // update reaches the ending.
    game.globals.time = 40.0F;
    game.critters.table.emplace_back(CritterInstance{});
    game.extra.boss_crit_inst = 1;
    // A running effect in slot 3; stopping it writes -1. Kind 38 leaves it running and so makes no
    // sound either.
    game.player_state.legend.finale = 3;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, 6U) << c.kind;
    EXPECT_EQ(game.player_state.legend.finale, c.stopped ? -1 : 3) << c.kind;
    EXPECT_EQ(game.events.empty(), !c.stopped) << c.kind;
  }
}

TEST(QuestItem, DeadBossOrIdleStates) {
  // Death takes precedence over the state, even over states 0, 1 and 6, which otherwise do
  // nothing.
  for (std::uint32_t state : {0U, 1U, 2U, 5U, 6U}) {
    Game game = quest_game(36, state);
    game.globals.boss_is_dead = 1;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    EXPECT_EQ(game.globals.quest_item_state, 99U) << state;
  }
  for (std::uint32_t state : {0U, 1U, 6U, 99U}) {
    Game game = quest_game(36, state);
    const Game before = game;
    ASSERT_EQ(boss::update_quest_item(game), std::nullopt);
    // Compares the whole game, so a stray write to the timer or the lighting would show up too.
    EXPECT_TRUE(game == before) << state;
  }
}

}  // namespace
}  // namespace zef::core
