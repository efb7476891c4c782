/*
 * Drives boss::update_good_wizard through the scene that follows a boss's death and checks what it
 * leaves in the Game. The scene hangs on one phase number, globals.good_wizard, which the update
 * moves from 1 to 11 as timers, speech and the exit countdown allow. Some tests start from
 * dead_boss_game and run whole phases with tick and run_phase, which move the clocks before each
 * update. Others build a bare Game, set the phase by hand and call the update directly. The last
 * test covers boss::kill_boss alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../sound/cue_fixture.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

namespace zef::core {
namespace {

using sound_test::entry_at;
using T = SoundTables;

constexpr std::size_t kSkinBlock = player_field::kSkinBlock;

// A boss level in play, sound on, player 0 in play at the origin (class 2),
// the boss's death just reported.
Game dead_boss_game(std::int32_t kind) {
  Game game = sound_test::cue_game();
  game.globals.boss_type = kind;
  game.globals.boss_is_dead = 1;
  game.globals.good_wizard = 1;
  game.globals.time = 20.0F;
  game.player_state.good_wizard.pending = 1;
  return game;
}

// One tick: the clock, the speech clock and the exit countdown as the game
// tick moves them, then the update.
void tick(Game& game) {
  // The clock must move before the update: a timer set in this tick counts from the new time,
  // which is why ComingOnStageWaitsByKind adds spf to its start value.
  game.globals.time += game.globals.spf;
  game.extra.vb_counter += static_cast<std::uint32_t>(game.globals.vb_elapsed);
  if (game.exit_countdown > 0) game.exit_countdown -= game.globals.vb_elapsed;
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
}

std::vector<std::int32_t> speech_row(const Game& game) {
  std::vector<std::int32_t> out;
  for (const QueuedSound& q : game.sound.queue.rows[kSpeechRow]) {
    out.push_back(q.handle);
  }
  return out;
}

// Ticks until the phase changes (at most `limit` ticks): the new phase.
std::int32_t run_phase(Game& game, int limit = 2000) {
  const std::int32_t start = game.globals.good_wizard;
  // When the limit runs out the old phase is returned, so a stuck scene shows up as a repeated
  // number in the caller's list.
  for (int i = 0; i < limit && game.globals.good_wizard == start; ++i) tick(game);
  return game.globals.good_wizard;
}

TEST(GoodWizardSequence, KindThirtyFourRunsEveryPhaseInOrder) {
  Game game = dead_boss_game(34);
  std::vector<std::int32_t> phases{game.globals.good_wizard};
  std::vector<std::int32_t> queued_at_eight;
  while (phases.back() != 11 && phases.size() < 20) {
    phases.push_back(run_phase(game));
    if (phases.back() == 8) queued_at_eight = speech_row(game);
  }
  EXPECT_EQ(phases, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Line 0 on arrival, then standing 2 (no table entry) plus 1, then line 5
  // (progress word A short of bits 1-8).
  EXPECT_EQ(queued_at_eight,
            (std::vector<std::int32_t>{entry_at(&T::gwiz, 0), entry_at(&T::gwiz, 3),
                                       entry_at(&T::gwiz, 5)}));
  EXPECT_EQ(game.player_state.good_wizard.present, 1);
  EXPECT_EQ(game.globals.quest_item_state, 99U);
  // Eleven stays.
  tick(game);
  EXPECT_EQ(game.globals.good_wizard, 11);
}

TEST(GoodWizardSequence, ComingOnStageWaitsByKind) {
  struct Case {
    std::int32_t kind;
    float wait;
  };
  for (const Case c : {Case{34, 5.0F}, Case{42, 10.0F}, Case{44, 10.0F}}) {
    Game game = dead_boss_game(c.kind);
    const float start = game.globals.time + game.globals.spf;
    tick(game);
    ASSERT_EQ(game.globals.good_wizard, 2) << c.kind;
    EXPECT_EQ(game.player_state.good_wizard.timer, start + c.wait) << c.kind;
    while (game.globals.good_wizard == 2) tick(game);
    EXPECT_GE(game.globals.time, start + c.wait) << c.kind;
    // One frame earlier the clock was still short of the timer, so phase 2 ends on the first tick
    // that reaches it.
    EXPECT_LT(game.globals.time - game.globals.spf, start + c.wait) << c.kind;
  }
}

// Kind 44 speaks table entry 80 on arrival, where kind 34 speaks entry 0. The row is compared as a
// whole at phase 8, so a line added after the arrival would fail the test.
TEST(GoodWizardSequence, KindFortyFourQueuesNothingAfterLineZero) {
  Game game = dead_boss_game(44);
  while (game.globals.good_wizard < 5) run_phase(game);
  // The arrival message was shown (no text tables: it ended at once).
  EXPECT_EQ(game.player_state.good_wizard.line, -1);
  while (game.globals.good_wizard < 8) run_phase(game);
  EXPECT_EQ(speech_row(game), (std::vector<std::int32_t>{entry_at(&T::gwiz, 80)}));
}

// Each case runs phase 3 once. With a player counted, x and z lie halfway between spawn point and
// player, (4 + 2) / 2 = 3 and (-2 + 8) / 2 = 3, and the height is the player's 5 plus 3. With
// nobody counted it is the spawn point raised by 3, from 100 to 103. Kinds 42 and 43 use neither.
TEST(GoodWizardSequence, StandAmongThePlayers) {
  struct Case {
    const char* what;
    std::int32_t kind;
    std::int32_t play_state;  // of player 0; players 1-3 absent
    Vec3 stand;
  };
  // Spawn point (4, 100, -2); player 0 at (2, 5, 8).
  const Case cases[] = {
      {"nobody: the spawn point", 34, 0, {4, 103, -2}},
      {"one player: his height", 34, 1, {3, 8, 3}},
      {"play state 8 counts", 35, 8, {3, 8, 3}},
      {"play state 4 does not", 34, 4, {4, 103, -2}},
      {"kind 42 fixed", 42, 1, {0, -12, 6}},
      {"kind 43 fixed", 43, 1, {0, -12, 6}},
  };
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder().player(0, c.play_state, {2, 5, 8}).build();
    game.globals.boss_type = c.kind;
    game.globals.good_wizard = 3;
    game.enemies.boss.position = {4, 100, -2};
    ASSERT_EQ(boss::update_good_wizard(game), std::nullopt) << c.what;
    const GoodWizard& wiz = game.player_state.good_wizard;
    EXPECT_EQ(game.globals.good_wizard, 4) << c.what;
    EXPECT_EQ(wiz.present, 1) << c.what;
    EXPECT_EQ((Vec3{wiz.matrix[12], wiz.matrix[13], wiz.matrix[14]}), c.stand) << c.what;
    EXPECT_EQ(wiz.rise_point, (Vec3{c.stand[0], c.stand[1] + 10.0F, c.stand[2]})) << c.what;
    EXPECT_EQ(wiz.fade, 251) << c.what;
  }
}

// The mark needs kind 42 and all twelve low bits of progress word B: 0x7FF lacks bit 11 and fails,
// and kind 41 fails even with 0xFFF.
TEST(GoodWizardSequence, FullSetOnTheLastBoss) {
  struct Case {
    std::int32_t kind;
    std::uint16_t progress_b;
    std::uint8_t full_set;
  };
  for (const Case c : {Case{42, 0xFFF, 1}, Case{42, 0x7FF, 0}, Case{41, 0xFFF, 0}}) {
    Game game = testkit::GameBuilder().player(0, 1).build();
    game.players[0].set_i32(player_field::kCharacter, 2);
    // Progress word B is kept per character, 180 bytes apart, so the factor 2 must match the
    // kCharacter value set above.
    game.players[0].set_u16(boss::kProgressB + 2 * 180, c.progress_b);
    game.globals.boss_type = c.kind;
    game.globals.good_wizard = 3;
    ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
    EXPECT_EQ(game.player_state.good_wizard.full_set, c.full_set) << c.kind << " " << c.progress_b;
  }
}

// A coin is an item whose definition has kind 1 and subtype 1. The end value turns on the coins
// alone: 600 while one is left and 120 without, whatever full_set says.
TEST(GoodWizardSequence, ExitCountdownAndCoinClamp) {
  const ItemDef coin = testkit::ItemDefBuilder().kind(1).subtype(1).build();
  struct Case {
    const char* what;
    bool coin;
    std::uint8_t full_set;
    std::int32_t armed;
  };
  const Case cases[] = {
      {"coins: 600", true, 0, 600},
      // Armed at 600, but the clamp of the same update cuts it without coins.
      {"full set, no coins: 120", false, 1, 120},
      {"full set and coins: 600", true, 1, 600},
      {"neither: 120", false, 0, 120},
  };
  for (const Case& c : cases) {
    testkit::GameBuilder b;
    b.item_defs({coin});
    if (c.coin) b.item(0);
    Game game = b.build();
    game.globals.boss_type = 34;
    game.globals.good_wizard = 8;
    game.player_state.good_wizard.full_set = c.full_set;
    ASSERT_EQ(boss::update_good_wizard(game), std::nullopt) << c.what;
    EXPECT_EQ(game.exit_countdown, c.armed) << c.what;
    EXPECT_EQ(game.globals.good_wizard, 10) << c.what;  // no speech queued
  }

  // The clamp cuts only once the coins are gone and never raises.
  testkit::GameBuilder b;
  b.item_defs({coin}).item(0);
  Game game = b.build();
  game.globals.boss_type = 34;
  game.globals.good_wizard = 11;
  game.exit_countdown = 600;
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
  EXPECT_EQ(game.exit_countdown, 600);
  // Marking the instance free takes the last coin away while its record stays in the list.
  game.items.instances[0].set_u16(item_field::kStatus, item_field::kFree);
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
  EXPECT_EQ(game.exit_countdown, 120);
  game.exit_countdown = 50;
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
  EXPECT_EQ(game.exit_countdown, 50);
}

// Phase 10 waits for the countdown to run low: 37 is too early, 35 lets it flash the players and
// move on to 11. Player 1 in play state 8 gets no flash, although StandAmongThePlayers counts that
// state.
TEST(GoodWizardSequence, PhaseTenFlashesPlayersInPlayOnce) {
  Game game = testkit::GameBuilder().player(0, 1).player(1, 8).player(2, 1).build();
  game.globals.boss_type = 34;
  game.globals.good_wizard = 10;
  game.exit_countdown = 37;
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
  EXPECT_EQ(game.globals.good_wizard, 10);
  EXPECT_EQ(game.players[0].f32_at(kSkinBlock + skin::kDuration), 0.0F);

  game.exit_countdown = 35;
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
  EXPECT_EQ(game.globals.good_wizard, 11);
  for (std::size_t row : {0U, 2U}) {
    EXPECT_EQ(game.players[row].f32_at(kSkinBlock + skin::kDuration), 10.0F) << row;
    EXPECT_EQ(game.players[row].f32_at(kSkinBlock + skin::kRate), 0.5F) << row;
  }
  EXPECT_EQ(game.players[1].f32_at(kSkinBlock + skin::kDuration), 0.0F);

  // Clearing the duration makes a second flash visible: it would write 10 again, but the phase is
  // already 11 and the field stays 0.
  game.players[0].set_f32(kSkinBlock + skin::kDuration, 0.0F);
  game.exit_countdown = 20;
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
  EXPECT_EQ(game.players[0].f32_at(kSkinBlock + skin::kDuration), 0.0F);
}

// The phase, the dead boss, the quest state of 3 and the loot flight give the update something to
// change if it went ahead, and comparing the whole Game catches a change in any of them.
TEST(GoodWizardSequence, OrdinaryLevelOrOutOfPlayIsIdle) {
  struct Case {
    const char* what;
    std::int32_t kind;
    std::uint32_t mode;
  };
  for (const Case c :
       {Case{"ordinary level", -1, game_mode::kInPlay}, Case{"attract", 34, game_mode::kAttract}}) {
    Game game = testkit::GameBuilder().build();
    game.globals.boss_type = c.kind;
    game.globals.game_mode = c.mode;
    game.globals.good_wizard = 1;
    game.globals.boss_is_dead = 1;
    game.globals.quest_item_state = 3;
    game.enemies.boss.loot_flights.push_back({.active = 1, .slot = 0, .velocity = {1, 1, 1}});
    const Game before = game;
    ASSERT_EQ(boss::update_good_wizard(game), std::nullopt) << c.what;
    EXPECT_TRUE(game == before) << c.what;
  }
}

// A dead boss sets the quest state to 99 even in phase 0, and doing so does not start the scene.
TEST(GoodWizardSequence, DeadBossSetsTheQuestStateFromPhaseZero) {
  Game game = testkit::GameBuilder().build();
  game.globals.boss_type = 36;
  game.globals.boss_is_dead = 1;
  game.globals.quest_item_state = 0;
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
  EXPECT_EQ(game.globals.quest_item_state, 99U);
  EXPECT_EQ(game.globals.good_wizard, 0);
}

// The coin clamp still runs past phase 11: there is no coin, so 400 becomes 120.
TEST(GoodWizardSequence, PastElevenClearsThePendingMark) {
  Game game = testkit::GameBuilder().build();
  game.globals.boss_type = 34;
  game.globals.good_wizard = 12;
  game.player_state.good_wizard.pending = 1;
  game.exit_countdown = 400;
  ASSERT_EQ(boss::update_good_wizard(game), std::nullopt);
  EXPECT_EQ(game.player_state.good_wizard.pending, 0);
  EXPECT_EQ(game.exit_countdown, 120);
}

// The table has two entries, so 2 is the first index past the end, 3 lies further out and -4 is
// negative. 0 is inside the table but still counts as no boss.
TEST(KillBoss, WithoutABossAnswersMinusOne) {
  Game game = testkit::GameBuilder().build();
  game.critters.table.resize(2);
  for (std::int32_t inst : {0, 2, 3, -4}) {
    game.extra.boss_crit_inst = inst;
    EXPECT_EQ(boss::kill_boss(game), -1) << inst;
  }
}

}  // namespace
}  // namespace zef::core
