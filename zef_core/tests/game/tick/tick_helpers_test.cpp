/*
 * Checks the helpers of a game tick: pads and vibration, pickup notices, level progress, the
 * choice of the next world, leaving a level, music volume and reads from the level record. The
 * tests write raw words into player, pad or level records, call a helper and compare the fields,
 * the queued requests or the returned code. World codes hold the world above the low eight bits,
 * so 0x305 is world 3 with 5 in the low byte. exit_level joins several of these rules: it can mark
 * the level as done and also set the next world code.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zef/core/game/tick/tick.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

constexpr std::array<PadStatus, kPorts> kNoInput{};

Game game_with_controls() {
  Game game = testkit::GameBuilder().player(0, play_state::kInPlay).build();
  // While controls is empty, process_pads only answers with an error, so the tests that run it
  // need a value here.
  game.player_state.controls = Controls{};
  // Player 0 sits on port 3, while its pad record and its vibration are found at index 0.
  // Different numbers show which of the two a helper uses: queued requests must carry the port.
  game.player_state.pads.player_port = {3, -1, -1, -1};
  game.player_state.pads.records[0].set_i32(pad_word::kVibration, 1);
  return game;
}

TEST(ProcessPads, RefusesBeforeTheControlTablesAreRead) {
  Game game = testkit::make_game();
  // A normal tick would stop a vibration with countdown 0. That the game still equals its copy
  // shows that the refusal comes before any change.
  game.vibrations[0] = {.active = 1, .countdown = 0};
  const Game before = game;
  EXPECT_EQ(mod::process_pads(game, kNoInput), "control tables not loaded");
  EXPECT_EQ(game, before);
}

TEST(ProcessPads, VibrationCountsDownFromTheTickAfterItStarted) {
  Game game = game_with_controls();
  // The last two arguments are the kind and the countdown. The start request is queued by this
  // call itself and does not wait for the next process_pads.
  mod::start_vibration(game, 0, 1, 1);
  ASSERT_EQ(game.vibration_queue,
            (std::vector<VibrationRequest>{{.port = 3, .on = 1, .strength = 0.2F}}));

  std::vector<std::int32_t> countdowns;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(mod::process_pads(game, kNoInput), std::nullopt);
    countdowns.push_back(game.vibrations[0].countdown);
    EXPECT_EQ(game.vibration_started[0], 0);
  }
  // Started this tick: not counted; then 1 -> 0, then 0 - 1 stops it.
  EXPECT_EQ(countdowns, (std::vector<std::int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(game.vibrations[0].active, 0);
  // One request starts the vibration and one stops it. The fourth tick finds it inactive and adds
  // no second stop.
  ASSERT_EQ(game.vibration_queue.size(), 2U);
  EXPECT_EQ(game.vibration_queue[1].port, 3);
  EXPECT_EQ(game.vibration_queue[1].on, 0);
}

// With countdown 0 a single normal tick would stop this vibration. While input_hold is set, three
// ticks neither count it down nor queue a request.
TEST(ProcessPads, HeldInputKeepsTheVibrationRunning) {
  Game game = game_with_controls();
  game.vibrations[0] = {.active = 1, .countdown = 0};
  game.input_hold = 1;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(mod::process_pads(game, kNoInput), std::nullopt);
  EXPECT_EQ(game.vibrations[0], (Vibration{.active = 1, .countdown = 0}));
  EXPECT_TRUE(game.vibration_queue.empty());
}

TEST(StartVibration, StrengthFollowsKindAndSetting) {
  struct Case {
    std::int32_t setting, kind;
    std::optional<float> strength;
  };
  const Case cases[] = {
      {1, 1, 0.2F}, {1, 0, std::nullopt}, {0, 5, std::nullopt},
      {2, 1, 0.4F}, {2, 4, 1.0F},         {3, 5, 1.0F},
  };
  for (const Case& c : cases) {
    Game game = game_with_controls();
    game.player_state.pads.records[0].set_i32(pad_word::kVibration, c.setting);
    mod::start_vibration(game, 0, c.kind, 9);
    if (!c.strength) {
      // A start that is turned down must leave no trace. If the started flag were set here, it
      // would stand for a vibration that does not exist.
      EXPECT_TRUE(game.vibration_queue.empty()) << c.setting << " " << c.kind;
      EXPECT_EQ(game.vibrations[0].active, 0);
      EXPECT_EQ(game.vibration_started[0], 0);
      continue;
    }
    EXPECT_EQ(game.vibration_queue,
              (std::vector<VibrationRequest>{{.port = 3, .on = 1, .strength = *c.strength}}));
    EXPECT_EQ(game.vibrations[0], (Vibration{.active = 1, .countdown = 9}));
    EXPECT_EQ(game.vibration_started[0], 1);
  }
}

// The notice and the event are separate. Each call queues a GotIt event, also when the kind shows
// no notice or no entry is free.
TEST(PickupNotice, FillsTheFirstFreeEntryForKindsThatShowOne) {
  Game game = testkit::make_game();
  mod::queue_pickup_notice(game, 2, 11, 5);  // kind 11 shows no notice
  // The list has its full length even after a call that filled no entry, so the indexes below are
  // in range.
  ASSERT_EQ(game.hud.notices.size(), kPickupNotices);
  EXPECT_EQ(game.hud.notices[0].state, 0);

  // State 0 marks a free entry. Occupying entry 0 by hand sends the next notice to entry 1.
  game.hud.notices[0].state = 3;
  mod::queue_pickup_notice(game, 1, 13, 7);
  const PickupNotice& n = game.hud.notices[1];
  EXPECT_EQ(n.player, 1U);
  EXPECT_EQ(n.state, 1);
  EXPECT_EQ(n.item_class, 13);
  EXPECT_EQ(n.value, 7);
  EXPECT_EQ(n.hold, 0);

  // With no free entry the new notice is dropped, and none of the waiting ones is overwritten.
  for (PickupNotice& e : game.hud.notices) e.state = 1;
  const std::vector<PickupNotice> full = game.hud.notices;
  mod::queue_pickup_notice(game, 0, 3, 1);
  EXPECT_EQ(game.hud.notices, full);

  EXPECT_EQ(game.events, (std::vector<GameEvent>{
                             event::GotIt{.player = 2, .kind = 11, .amount = 5},
                             event::GotIt{.player = 1, .kind = 13, .amount = 7},
                             event::GotIt{.player = 0, .kind = 3, .amount = 1},
                         }));
}

// Byte offsets of character slot 2's progress words and world bits.
constexpr std::size_t kSlot = 2;
// A character slot has 180 bytes of progress from 3316 and 14 bytes of world bits from 6188. For
// slot 2 this gives 3316 + 360 + 4 = 3680, then 3684, and 6188 + 28 = 6216 for the world bits.
constexpr std::size_t kWordC = 3316 + 180 * kSlot + 4;
constexpr std::size_t kWordD = 3316 + 180 * kSlot + 8;
constexpr std::size_t kWorldBits = 6188 + 14 * kSlot;

Game game_for_level_done(std::int32_t play_state, std::int32_t slot) {
  Game game = testkit::GameBuilder().player(1, play_state).build();
  // mark_level_done takes the character slot from this field, so a bad value here would lead to a
  // wrong byte offset.
  game.players[1].set_i32(player_field::kCurrentLevel, slot);
  return game;
}

TEST(MarkLevelDone, SetsProgressBitsThenTheirSecondWord) {
  Game game = game_for_level_done(play_state::kInPlay, kSlot);
  // The arguments are world, level, c and d. Level 2 is bit 2 in the byte of world 3, hence 0x04
  // at kWorldBits + 3.
  mod::mark_level_done(game, 3, 2, 1, 2);
  // A reference into the game, so the checks after the second call see its changes too.
  const PlayerRecord& p = game.players[1];
  EXPECT_EQ(p.u16_at(kWordC), 0x0001);
  EXPECT_EQ(p.u16_at(kWordC + 2), 0);
  EXPECT_EQ(p.u16_at(kWordD), 0x0004);
  EXPECT_EQ(p.u8_at(kWorldBits + 3), 0x04);
  EXPECT_EQ(game.globals.last_finished_world, 3);
  EXPECT_EQ(game.globals.last_finished_level, 2);

  mod::mark_level_done(game, 3, 2, 1, 2);  // already set: the second word gets them
  EXPECT_EQ(p.u16_at(kWordC + 2), 0x0001);
  EXPECT_EQ(p.u16_at(kWordD + 2), 0x0004);
}

TEST(MarkLevelDone, MarksOnlyPresentPlayersWithinTheirBytes) {
  struct Case {
    const char* what;
    std::int32_t play_state, slot, world, level;
    std::int16_t c, d;
    bool marked;
  };
  // A character slot has one byte for each of the worlds 0 to 13 and one bit in it for each of the
  // levels 0 to 7, so world 13 with level 7 is the last pair that fits. World -1 keeps the world
  // bits out of the case that tests c and d. Slot 1 << 30 times 180 does not fit in 32 bits, so
  // the slot has to be checked before an offset is worked out from it.
  const Case cases[] = {
      {"state 4 counts", 4, 2, 0, 0, 3, 0, true},
      {"state 5 counts", 5, 2, 13, 7, 0, 0, true},
      {"state 2 does not", 2, 2, 3, 1, 1, 1, false},
      {"level 9 sets no world bit", 1, 2, 3, 9, 0, 0, false},
      {"c and d of 0 set nothing", 1, 2, -1, 0, 0, 0, false},
      // A bad start state must not touch another world's or character's bytes.
      {"world 14", 1, 2, 14, 0, 0, 0, false},
      {"world far out", 1, 2, 100000, 0, 0, 0, false},
      {"character slot 16", 1, 16, 3, 0, 5, 5, false},
      {"negative character slot", 1, -1, 3, 0, 5, 5, false},
      {"huge character slot", 1, 1 << 30, 3, 0, 5, 5, false},
  };
  for (const Case& c : cases) {
    Game game = game_for_level_done(c.play_state, c.slot);
    const PlayerRecord before = game.players[1];
    mod::mark_level_done(game, c.world, c.level, c.c, c.d);
    EXPECT_EQ(game.players[1] != before, c.marked) << c.what;
    // The last finished world is stored even if no player was marked, and without a range check.
    EXPECT_EQ(game.globals.last_finished_world, c.world) << c.what;
  }
}

// The first source that applies decides. A skip_wave of 13 or 65535 takes the wave, with the
// snapshot's code or else 0xD00, while 12 and 65536 do not. Next comes the largest exit among the
// present players, then the stored code, and 0xD00 if nothing is left. A negative exit or stored
// code means that there is none, but 0 is a code and wins over the stored one.
TEST(NextWorld, PicksTheWaveTheExitsOrTheStoredCode) {
  struct Case {
    const char* what;
    std::int32_t skip_wave;
    std::optional<std::int32_t> snapshot;
    std::array<std::int32_t, 4> states;
    std::array<std::int32_t, 4> exits;
    std::int32_t stored;
    std::int32_t expected;
  };
  // In the case of the largest exit, the player in state 2 is not counted, so its 0x900 is ignored
  // and 0x402 wins over 0x300.
  const Case cases[] = {
      {"wave without snapshot", 13, std::nullopt, {1, 0, 0, 0}, {0x300, 0, 0, 0}, 0x200, 0xD00},
      {"wave with snapshot", 65535, 0x504, {1, 0, 0, 0}, {0x300, 0, 0, 0}, -1, 0x504},
      {"largest exit", 0, 0x504, {1, 4, 2, 1}, {0x300, 0x402, 0x900, -7}, -1, 0x402},
      {"stored code", 65536, std::nullopt, {1, 0, 0, 0}, {-1, 0x900, 0, 0}, 0x201, 0x201},
      {"tower", 12, std::nullopt, {3, 0, 0, 0}, {-5, 0, 0, 0}, -1, 0xD00},
      {"exit 0 is a code", 0, std::nullopt, {1, 0, 0, 0}, {0, 0, 0, 0}, 0x201, 0},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    game.globals.skip_wave = c.skip_wave;
    if (c.snapshot) game.stage_save = StageSave{.world_code = *c.snapshot};
    for (std::size_t i = 0; i < 4; ++i) {
      game.players[i].set_i32(player_field::kPlayState, c.states[i]);
      game.players[i].set_i32(player_field::kExitWord, c.exits[i]);
    }
    game.next_world_code = c.stored;
    EXPECT_EQ(mod::next_world(game), c.expected) << c.what;
  }
}

TEST(NextWorld, FailsPastWorldThirteen) {
  Game game = testkit::GameBuilder().player(0, play_state::kInPlay).build();
  // 0xE00 is 14 * 256, one world too many. The caller gets an error value that it can handle; the
  // process does not end.
  game.players[0].set_i32(player_field::kExitWord, 0xE00);
  EXPECT_EQ(mod::next_world(game),
            std::unexpected(std::string("next_world: wave 0xe00 past world 13 (first_wave)")));
}

// The low byte of the decision says where play goes: 0 nowhere, 1 to the tower, 2 to a boss, 3 on
// to the next code. A boss type sits in the upper 32 bits, and the wave path adds 256, so it
// answers 256 + 3 = 259. Going on inside a world raises the level by one: world 12 level 2 becomes
// 0xC03. quit_level comes before the boss, as the case with boss 43 shows.
TEST(ExitLevel, DecidesWherePlayGoes) {
  struct Case {
    const char* what;
    std::int32_t active_players, world, level, skip_wave, quit_level, boss_type;
    std::optional<std::int32_t> snapshot;
    std::int32_t player_state;
    std::uint64_t decision;
    std::int32_t next_code;  // next_world_code afterwards
    bool marked;
  };
  const Case cases[] = {
      {"nobody", 0, 1, 0, 0, 0, -1, std::nullopt, 1, 0, -9, false},
      {"tower hub", 1, 13, 0, 0, 0, -1, std::nullopt, 1, 3, -9, false},
      {"everyone quit", 1, 1, 0, 0, 0, -1, std::nullopt, 11, 1, -9, false},
      {"back to the tower", 1, 1, 0, 0, 0, -1, std::nullopt, 1, 1, -9, true},
      {"world 5 level 0 goes on", 1, 5, 0, 0, 0, -1, std::nullopt, 1, 3, 0x501, true},
      {"world 12 goes on", 1, 12, 2, 12, 0, -1, std::nullopt, 1, 3, 0xC03, true},
      {"world 6 level 0 to level 1", 1, 6, 0, 0, 0, -1, std::nullopt, 1, 3, 0x601, true},
      {"other wave word", 1, 1, 0, 7, 0, -1, std::nullopt, 1, 3, -1, true},
      {"boss 43", 1, 2, 1, 0, 0, 43, std::nullopt, 1, (43ULL << 32) | 2, -9, true},
      {"boss 44 on wave 12", 1, 2, 1, 12, 0, 44, std::nullopt, 1, (44ULL << 32) | 2, -9, true},
      {"quit goes to the tower", 1, 5, 0, 0, 1, 43, std::nullopt, 1, 1, -9, true},
      {"wave path", 1, 3, 1, 13, 0, -1, 0x305, 1, 259, 0x305, true},
      {"wave path, no snapshot", 1, 3, 1, 13, 0, -1, std::nullopt, 1, 259, -1, true},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    Globals& g = game.globals;
    g.active_players = c.active_players;
    g.cur_world = c.world;
    g.cur_level = c.level;
    g.skip_wave = c.skip_wave;
    g.quit_level = c.quit_level;
    g.boss_type = c.boss_type;
    // -5 here and -9 below are start values that the call does not write in these cases. Finding
    // one afterwards shows that the field was left alone.
    g.last_finished_world = -5;
    if (c.snapshot) game.stage_save = StageSave{.world_code = *c.snapshot};
    game.players[0].set_i32(player_field::kPlayState, c.player_state);
    game.next_world_code = -9;
    // This value sets the progress bit checked below, at byte 3316 + 180 * 0 + 4 = 3320 of the
    // player record.
    game.level_record.set_i16(144, 1);
    EXPECT_EQ(mod::exit_level(game), c.decision) << c.what;
    EXPECT_EQ(game.next_world_code, c.next_code) << c.what;
    EXPECT_EQ(g.last_finished_world, c.marked ? c.world : -5) << c.what;
    // The level record's progress bit reaches the player's character slot 0.
    EXPECT_EQ(game.players[0].u16_at(3320) == 1, c.marked && c.player_state == 1) << c.what;
  }
}

// The stored target is held between 0 and 255, but the answer is only cut off below 0. A level of
// 300 is stored as 255 and still answered as 300.
TEST(MusicVolumeTarget, ClampsTheTargetAndAnswersTheLevelAboveZero) {
  struct Case {
    std::int32_t level, target, answer;
  };
  for (const Case c : {Case{300, 255, 300}, Case{-5, 0, 0}, Case{128, 128, 128}}) {
    Game game = testkit::make_game();
    EXPECT_EQ(mod::set_music_volume(game, c.level), c.answer);
    EXPECT_EQ(game.music_volume_target, c.target);
  }
}

// The pad words of the selected present players are ORed before bit 27 (0x0800'0000) is tested, so
// one holder is enough for the whole mask. With no selected player present, the answer is true.
TEST(Button27, HeldByEverySelectedPresentPlayerTogether) {
  struct Case {
    std::uint32_t mask;
    bool expected;
  };
  Game game = testkit::GameBuilder().player(0, 1).player(1, 3).player(2, 1).build();
  game.player_state.pads.records[0].set_u32(8, 0x0800'0000);
  game.player_state.pads.records[2].set_u32(8, 0x0000'0001);
  game.player_state.pads.records[3].set_u32(8, 0x0800'0000);  // absent player
  // Mask 0b1010 is false because player 1 counts as present in state 3 and holds nothing, while
  // player 3 holds the button but is absent and so is ignored.
  const Case cases[] = {
      {0b0001, true},   // player 0 holds it
      {0b0100, false},  // player 2 does not
      {0b0101, true},   // the words are ORed
      {0b1000, true},   // no selected player present
      {0b0000, true},  {0b1010, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mod::players_hold_button27(game, c.mask), c.expected) << c.mask;
}

TEST(PadResets, HoldThePadRecords) {
  Game game = testkit::make_game();
  game.input_hold = 5;
  for (PlayerRecord& p : game.players) p.set_u16(player_field::kLatch, 9);
  game.player_state.pads.records[1].set_u32(pad_word::kCurrent, 77);

  mod::reset_input(game);
  EXPECT_EQ(game.input_hold, 0);
  EXPECT_EQ(game.player_state.pads.records[1].i32_at(pad_word::kHold), 4);
  EXPECT_EQ(game.player_state.pads.records[1].u32_at(pad_word::kCurrent), 0U);

  mod::release_pads(game);
  EXPECT_EQ(game.player_state.pads.records[2].i32_at(pad_word::kHold), 2);
  // 0x08 is bit 3. While it is set, release_pads leaves the hold at the 4 that
  // clear_player_latches wrote; without it the value would go back to 2.
  game.globals.aux_levels = 0x08;
  mod::clear_player_latches(game);
  mod::release_pads(game);  // held back by aux_levels bit 3
  EXPECT_EQ(game.player_state.pads.records[2].i32_at(pad_word::kHold), 4);
  for (const PlayerRecord& p : game.players) EXPECT_EQ(p.u16_at(player_field::kLatch), 0);
}

// The level record has 268 bytes. A 16-bit read at 266 ends exactly there, while one at 267 and a
// float at 265 would both end at 269 and stop the process.
TEST(LevelRecordReads, ReadTheCurrentLevelRecord) {
  Game game = testkit::make_game();
  game.level_record.set_f32(148, 0.75F);
  game.level_record.set_u16(266, 0xBEEF);
  EXPECT_EQ(mod::level_f32(game, 148), 0.75F);
  EXPECT_EQ(mod::level_u16(game, 266), 0xBEEF);
  EXPECT_DEATH(mod::level_u16(game, 267), "outside a record of 268 bytes");
  EXPECT_DEATH(mod::level_f32(game, 265), "outside a record of 268 bytes");
}

}  // namespace
}  // namespace zef::core
