/*
 * Checks the hub's messages from trigger to aftermath: a welcome, a shard or rune text, or a
 * level-up greeting starts, reveals its text, runs down message_timer and hands over to the next
 * hub_state. The tests share one Game from message_game and vary a few fields, then call do_tower
 * for whole frames or a single step such as finish_message. Message kinds carry the choice of text
 * and of next state: low numbers are shards, and 100 upwards are runes. input_hold is 1 while a
 * message keeps the pads locked. The last test covers the idle animation channel, which the
 * welcome can interrupt.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tower_fixture.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/tower/tower.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using namespace tower_test;

// Builds a text whose scale is 1.0, stored as raw float bytes at the start of extra_bytes. memcpy
// is used because those bytes are no float object to assign through.
formats::TextDef text_def(std::string name, std::vector<std::string> lines) {
  formats::TextDef d{.name = std::move(name), .lines = std::move(lines)};
  const float scale = 1.0F;
  std::memcpy(d.extra_bytes.data(), &scale, sizeof scale);
  return d;
}

// A tower with the hub texts, one player in play and a message ready to
// show its text (no delay, intro done).
Game message_game() {
  testkit::GameBuilder b = tower_builder();
  b.player(0, 1);
  Game game = b.build();
  game.globals.vb_elapsed = 1;
  // A quarter second per frame is exact in binary, so timers can be compared with ==: 0.5 takes
  // two passes to reach exactly 0.
  game.globals.spf = 0.25F;
  formats::TextRom rom;
  rom.fonts = {"font32"};
  rom.definitions = {text_def("NewShards", {"S0", "S1", "S2", "S3", "S4"}),
                     text_def("MoreShards", {"A", "B", "C"})};
  game.hud.text = rom;
  game.tower.message_delay = 0;
  game.tower.intro_done = 1;
  game.tower.greet_player = -1;
  return game;
}

// Lists whatever is in the HUD's queue, in order. Texts stay there between passes, so a caller
// that wants one frame's output clears the queue first.
std::vector<std::string> shown(const Game& game) {
  std::vector<std::string> out;
  for (const TextItem& t : game.hud.texts) out.push_back(t.text);
  return out;
}

TEST(TowerMessages, KindWithoutTextCountsDownAndFinishes) {
  Game game = message_game();
  game.tower.message_kind = -1;
  game.tower.message_timer = 0.5F;
  // One short of 120, and the first pass already takes 0.25 off the timer.
  game.tower.message_frames = 119;
  game.tower.message_channel.sequences = std::vector<SequenceWord>{{.frame_count = 2}};
  game.tower.message_channel.running = 1;
  game.input_hold = 1;
  ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
  EXPECT_EQ(game.tower.message_timer, 0.25F);  // no text to wait for
  EXPECT_EQ(game.input_hold, 1);
  ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
  EXPECT_EQ(game.tower.message_timer, 0.0F);
  EXPECT_EQ(game.input_hold, 0);  // finished: pads released
  EXPECT_EQ(game.tower.message_channel.running, 0U);
  EXPECT_EQ(game.tower.intro_done, 0);
  EXPECT_EQ(game.tower.hub_state, 0);  // nothing by kind
  // The extra pass shows that a finished message stays finished: the timer remains at 0 and does
  // not go negative.
  ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
  EXPECT_EQ(game.tower.message_timer, 0.0F);  // no longer running
}

TEST(TowerMessages, NewShardsShowsTheShardsLine) {
  Game game = message_game();
  game.tower.message_kind = 3;
  game.tower.message_timer = 0.25F;
  game.tower.message_frames = 120;
  bool whole = false;
  // The pass limit keeps a text that never completes from hanging the test; the check on whole
  // then reports it.
  for (int pass = 0; pass < 10 && game.tower.message_timer > 0.0F; ++pass) {
    game.hud.texts.clear();
    ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
    for (const std::string& s : shown(game)) {
      // The text is revealed bit by bit, so a frame may show a mere prefix. The check runs from
      // the full line to the shown part: "S" passes, "S2" fails. Kind 3 selects line index 3.
      EXPECT_TRUE(std::string_view("S3").starts_with(s)) << s;
      whole |= s == "S3";
    }
  }
  EXPECT_TRUE(whole);
  EXPECT_EQ(game.tower.text_line, 3);
  EXPECT_EQ(game.tower.message_timer, 0.0F);
  EXPECT_EQ(game.tower.message_speech, 1);
}

// Passing -1 as the line walks through the lines of the text on its own. The answer is 1 once the
// last line is fully revealed and 2 when there is nothing to show, be it an unknown name or a
// text_line of -1.
TEST(TowerMessages, ContinuingLinesComeSixtyFramesApart) {
  Game game = message_game();
  std::vector<std::int32_t> switches;
  std::int32_t finished = -1;
  for (std::int32_t time = 0; time < 400 && finished < 0; ++time) {
    const std::int32_t line = game.tower.text_line;
    const std::int32_t answer = tower::show_hub_text(game, "MoreShards", -1, time);
    if (game.tower.text_line != line) switches.push_back(time);
    if (answer == 1) finished = time;
    ASSERT_NE(answer, 2);
  }
  // Three lines need two switches, at frames 60 and 120. The last line has one letter, so it is
  // complete one frame later, at 121.
  EXPECT_EQ(switches, (std::vector<std::int32_t>{60, 120}));
  EXPECT_EQ(finished, 121);  // the last line revealed
  EXPECT_EQ(tower::show_hub_text(game, "NoSuchText", 0, 0), 2);
  game.tower.text_line = -1;
  EXPECT_EQ(tower::show_hub_text(game, "MoreShards", -1, 0), 2);
}

TEST(TowerMessages, Welcome) {
  struct Case {
    std::uint32_t mode;
    std::int32_t flag;
    std::uint32_t aux;
    std::int32_t start_of_stage;
    std::int32_t demo;
    std::int32_t flag_after;
    bool shown;
  };
  // A blocked welcome either waits or is dropped. Demo mode and a stage start leave the flag at 0,
  // so a later frame can still show it; aux level 0x10 or the shop mode sets the flag to -1, which
  // ends it for good.
  const Case cases[] = {
      {game_mode::kInPlay, 0, 0, 0, 0, -1, true},
      {game_mode::kInPlay, 0, 0, 0, 1, 0, false},  // waits for demo_mode
      {game_mode::kInPlay, 0, 0, 1, 0, 0, false},  // waits for the stage start
      {game_mode::kInPlay, 0, 0x10, 0, 0, -1, false},
      {game_mode::kInPlay, -1, 0, 0, 0, -1, false},
      {game_mode::kShop, 0, 0, 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    Game game = message_game();
    game.globals.game_mode = c.mode;
    game.globals.welcome_flag = c.flag;
    game.globals.aux_levels = c.aux;
    game.globals.start_of_stage = c.start_of_stage;
    game.globals.demo_mode = c.demo;
    game.globals.time = 7.0F;
    game.globals.last_finished_world = 6;
    game.globals.last_finished_level = 1;
    game.tower.welcome_pending = 1;
    // Seven entries make index 6, the sequence the welcome asks for, a valid one.
    game.tower.idle_channel.sequences = std::vector<SequenceWord>(7);
    tower::hub_messages(game);
    EXPECT_EQ(game.globals.welcome_flag, c.flag_after) << c.mode << " " << c.demo;
    EXPECT_EQ(game.tower.welcome_time, c.shown ? 7.0F : 0.0F);
    EXPECT_EQ(game.events.size(), c.shown ? 2U : 0U);
    EXPECT_EQ(game.tower.idle_channel.next, c.shown ? 6 : 0);
    // No crystal camera: the error is counted, not returned.
    EXPECT_EQ(game.step_errors.contains("welcome: CrystalCamActivate without CrystalCam"), c.shown);
  }
}

// Binary search for the smallest experience that reaches a level. It relies on level_from_exp
// never falling as experience grows. The answer lies between 0 and 1 << 30, and the upper end is
// returned when no smaller value reaches the level.
std::int32_t exp_for_level(std::int32_t level) {
  std::int32_t lo = 0;
  std::int32_t hi = 1 << 30;
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (player_class::level_from_exp(mid) >= level) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

TEST(TowerMessages, LevelUpCheckGreetsStepsOfTen) {
  struct Case {
    std::int32_t from;
    std::int32_t to;
    bool greeted;
  };
  // A greeting needs a new multiple of ten, as in 19 to 20, or the arrival at 99. 21 to 29 stays
  // within its ten, and 30 to 30 is no gain.
  const Case cases[] = {{95, 99, true}, {19, 20, true}, {21, 29, false}, {30, 30, false}};
  for (const Case& c : cases) {
    Game game = message_game();
    game.tower.greet_player = 0;
    PlayerRecord& p = game.players[0];
    p.set_i32(player_field::kCharacter, 2);
    // The per-character values are 24 bytes apart, so character 2 has its old experience at 6712 +
    // 48 = 6760 and the other copy at 2524. The check compares the stored level with the live one
    // and then brings both copies up to date, greeted or not.
    p.set_i32(6712 + 24 * 2, exp_for_level(c.from));
    p.set_i32(player_field::kExperience, exp_for_level(c.to));
    ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
    EXPECT_EQ(game.tower.greet_level[0], c.greeted ? c.to : 0) << c.from << " " << c.to;
    EXPECT_EQ(game.tower.message_timer, c.greeted ? 0.5F : 0.0F);
    EXPECT_EQ(game.input_hold, c.greeted ? 1 : 0);
    EXPECT_EQ(p.i32_at(6712 + 24 * 2), exp_for_level(c.to));  // both copies follow
    EXPECT_EQ(p.i32_at(2476 + 24 * 2), exp_for_level(c.to));
  }
}

TEST(TowerMessages, GreetingEffectsAndEnd) {
  Game game = message_game();
  auto& headers = game.effects.tables.headers;
  // The two greeting effects use headers 58 and 73, which need a length to be started.
  for (const std::size_t h : {58, 73}) headers[h] = EffectHeader{.frames = 10};
  game.players[0].set_u32(player_field::kColourSlot, 1);
  game.players[0].set_i32(player_field::kLevel, 20);
  game.tower.greet_player = 0;
  game.tower.greet_level = {20, 0, 0, 0};
  game.tower.message_timer = 0.5F;
  std::int32_t first = -1;
  std::int32_t second = -1;
  std::int32_t ended = -1;
  for (std::int32_t pass = 1; pass <= 600 && ended < 0; ++pass) {
    ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
    // Times count from pass 120, so the effects appear on passes 360 and 390 and the greeting ends
    // on pass 480. The limit of 600 passes leaves room for that and still stops a greeting that
    // never ends.
    const std::int32_t t = pass - 120;
    if (first < 0 && game.tower.greet_effect[0] >= 0) first = t;
    if (second < 0 && game.tower.greet_effect[1] >= 0) second = t;
    if (game.tower.greet_player < 0) ended = t;
  }
  EXPECT_EQ(first, 240);
  EXPECT_EQ(second, 270);
  EXPECT_EQ(ended, 360);
  EXPECT_EQ(game.tower.greet_effect, (std::array<std::int32_t, 2>{-1, -1}));
  EXPECT_EQ(game.tower.message_frames, 120);
  EXPECT_EQ(game.effects.nodes[0].parent_kind, 0U);  // parented to player 0
}

TEST(TowerMessages, FinishedShardMessagePicksTheNextState) {
  struct Case {
    std::uint16_t shards;  // the players' shard word
    std::int32_t state;
  };
  // 0x1FE has bits 1 to 8 set, the full set of eight shards, and leads to state 10. 0x00E holds
  // shards 1 to 3, so the hub goes to 14 instead.
  const Case cases[] = {{0x1FE, 10}, {0x00E, 14}};
  for (const Case& c : cases) {
    Game game = message_game();
    const std::size_t cls = 0;
    game.players[0].set_u16(3312 + 180 * cls, c.shards);
    game.tower.message_kind = 3;
    ASSERT_EQ(tower::finish_message(game), std::nullopt);
    EXPECT_EQ(game.tower.hub_state, c.state);
    EXPECT_EQ(game.effects.dynamic_header_count, 1U);  // SHARD3 started
    EXPECT_EQ(game.collision.nodes.words_a[node_of("L1XPLIGHTRAY01")] & 2U, 2U);
  }
}

TEST(TowerMessages, FinishedRuneMessagePicksTheNextState) {
  struct Case {
    std::int32_t kind;
    std::uint16_t shards;
    std::uint16_t runes;
    std::int32_t state;
  };
  // Runes 1 to 12 are bits 0 to 11, so 0xFFF is complete and 0x7FF lacks the twelfth. With 0xFFF
  // the shard word decides: 0x3FE gives 20, while 0x1FE, without bit 9, gives 24. Kinds 113 and
  // 114 give 21 in its place. Kind 112 looks for the thirteenth rune: 0x1FFF leads to 30, 0x0FFF
  // to 32.
  const Case cases[] = {
      {100, 0x3FE, 0xFFF, 20}, {113, 0x3FE, 0xFFF, 21}, {114, 0x3FE, 0xFFF, 21},
      {100, 0x3FE, 0x7FF, 22}, {100, 0x000, 0x001, 22}, {100, 0x1FE, 0xFFF, 24},
      {112, 0, 0x1FFF, 30},    {112, 0, 0x0FFF, 32},
  };
  for (const Case& c : cases) {
    Game game = message_game();
    game.players[0].set_u16(3312, c.shards);
    game.players[0].set_u16(3314, c.runes);
    game.players[0].set_u16(player_field::kProgressFlags, c.runes);
    game.tower.message_kind = c.kind;
    ASSERT_EQ(tower::finish_message(game), std::nullopt);
    EXPECT_EQ(game.tower.hub_state, c.state) << c.kind << " " << c.shards << " " << c.runes;
  }
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

using namespace tower_test;
namespace tower_cam = tower::tower_cam;

TEST(TowerMessages, IntroLooksFromTheNearestLookoutRowByKind) {
  struct Case {
    std::int32_t kind;
    std::int32_t greet_player;
    std::int32_t greet_level;
    std::size_t row;
  };
  // Without a greeting the kind picks the row: 3 takes row 1, 105 takes row 2, -1 takes row 0. A
  // greeting level of 20 overrides kind 105 and takes row 0, but a level of 0 leaves the choice to
  // the kind.
  const Case cases[] = {
      {3, -1, 0, 1}, {105, -1, 0, 2}, {-1, -1, 0, 0}, {105, 0, 20, 0}, {105, 0, 0, 2}};
  for (const Case& c : cases) {
    Game game = message_game();
    game.tower.intro_done = 0;
    game.tower.message_timer = 1.0F;
    game.tower.message_kind = c.kind;
    game.tower.greet_player = c.greet_player;
    game.tower.greet_level[1] = c.greet_level;
    game.tower.message_channel.sequences = std::vector<SequenceWord>(1);
    // The second lookout is nearer, at z 5 against 50, so its column 3 must be the one added to
    // the row.
    game.lookouts = {Lookout{.position = {0, 0, 50}, .column = 1},
                     Lookout{.position = {0, 0, 5}, .column = 3}};
    game.camera.state = CameraState{};
    for (int i = 0; i < 48; ++i) {
      // Each transmitter's x equals its own index, so the camera's eye position tells which one
      // was chosen.
      game.camera.state->transmitters.push_back(Transmitter{.pos = {static_cast<float>(i), 0, 0}});
    }
    for (const std::size_t row : tower_cam::kLookoutRows) game.camera.tower_cams[row + 3] = row + 3;
    ASSERT_EQ(tower::message_sequence(game), std::nullopt);
    EXPECT_EQ(game.tower.intro_done, 1);
    EXPECT_EQ(game.trigger_cam.eye[0], static_cast<float>(tower_cam::kLookoutRows[c.row] + 3))
        << c.kind;
    EXPECT_EQ(game.globals.trig_cam_delay, 1000000);
    EXPECT_EQ(game.tower.message_channel.running, 1U);
    EXPECT_EQ(game.tower.message_channel.placement[14], 5.0F);  // at the lookout
  }
}

TEST(TowerMessages, Kind114GoesStraightToTheEnd) {
  Game game = message_game();
  game.players[0].set_u16(3312, 0x3FE);
  game.players[0].set_u16(3314, 0xFFF);
  // Argument 14 becomes kind 114, which has no message to wait for: the call runs through to the
  // finish, and these shard and rune words give state 21.
  ASSERT_EQ(tower::start_rune_message(game, 14), std::nullopt);
  EXPECT_EQ(game.tower.message_kind, 114);
  EXPECT_EQ(game.tower.message_timer, 0.0F);
  EXPECT_EQ(game.tower.hub_state, 21);
  EXPECT_EQ(game.input_hold, 1);  // locked again after the end
}

TEST(TowerHubChannels, IdleChannelCyclesItsFirstThreeSequences) {
  Game game = message_game();
  HubIdleChannel& idle = game.tower.idle_channel;
  idle.sequences = std::vector<SequenceWord>(
      7, SequenceWord{.frame_count = 4, .ticks_per_frame = 2, .looping = 0, .flags = 0});
  // Records only changes of sequence, so a sequence that runs for many passes counts once.
  std::vector<std::int32_t> seen{idle.current};
  for (int pass = 0; pass < 3000; ++pass) {
    game.globals.atime += 1.0F / 60.0F;
    if (pass == 1500) {  // the welcome asks for sequence 6
      idle.next = 6;
      idle.mode = 1;
    }
    ASSERT_EQ(tower::do_tower(game, false), std::nullopt);
    if (seen.back() != idle.current) seen.push_back(idle.current);
  }
  ASSERT_GE(seen.size(), 8U);
  const auto six = std::ranges::find(seen, 6);
  ASSERT_NE(six, seen.end());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen.begin() + static_cast<std::ptrdiff_t>(i) == six) continue;
    EXPECT_LT(seen[i], 3) << i;
    // The entry after 6 is exempt from the modulo rule, because the cycle restarts at 0 there
    // instead of going on from the sequence that was interrupted.
    if (i > 0 && seen.begin() + static_cast<std::ptrdiff_t>(i - 1) != six) {
      EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 3) << i;
    }
  }
  EXPECT_EQ(*(six + 1), 0);  // back to the cycle's start
}

}  // namespace
}  // namespace zef::core
