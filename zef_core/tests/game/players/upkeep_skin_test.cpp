/*
 * Checks the per-tick player upkeep steps, the player skin effects and the HUD message box in
 * isolation. Apart from one test that needs just a bare record, the tests take a fresh Game from
 * the testkit, write fields by offset, run a step and read back the record or the shared output in
 * the Game, such as the speech queue, the skin entries or the light list. Steps that can fail
 * return an optional error, so std::nullopt is asserted before results are compared. Case tables
 * build a new Game per case because the steps change it in place.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/game/players/upkeep.hpp"
#include "zef/formats/audio_table.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;

// The horizontal part is reduced to a direction and a length, and the length is capped at half the
// speed. The vertical part acts as a factor on that length, not as a distance of its own, so a
// push without horizontal length vanishes altogether.
TEST(DecayPush, CapsByHalfTheSpeedAndKeepsTwoThirds) {
  struct Case {
    Vec3 pending;
    float speed;
    Vec3 push;
    Vec3 left;
  };
  // {3, 2, 4} has horizontal length 5 and direction (0.6, 0.8). Speed 20 allows 10, so 5 stays:
  // the vertical push is 2 x 5 = 10 and 5 x 0.667 = 3.335 is left. Speed 4 caps the length at 2,
  // giving 1.2 and 1.6, and the remainder comes from the capped length: 2 x 0.667 = 1.334.
  const std::vector<Case> cases = {
      {{3, 2, 4}, 20.0F, {3, 10, 4}, {0.6F * 3.335F, 2 * 3.335F, 0.8F * 3.335F}},
      {{3, 0, 4}, 4.0F, {1.2F, 0, 1.6F}, {0.6F * 1.334F, 0, 0.8F * 1.334F}},
      {{0, 5, 0}, 20.0F, {0, 0, 0}, {0, 0, 0}},            // no horizontal length
      {{0.012F, 0, 0}, 20.0F, {0.012F, 0, 0}, {0, 0, 0}},  // below 0.01 after x 0.667
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    PlayerRecord& p = game.players[0];
    p.set_f32(pf::kSpeed, c.speed);
    record::write_vec3(p, pf::kPendingPush, c.pending);
    ASSERT_EQ(doplayers::decay_push(game, 0), std::nullopt);
    const Vec3 push = record::read_vec3(p, pf::kPush);
    const Vec3 left = record::read_vec3(p, pf::kPendingPush);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(push[k], c.push[k], 1e-5) << k;
      EXPECT_NEAR(left[k], c.left[k], 1e-5) << k;
    }
  }
}

// The error must come before anything is written back, so the pending push survives unchanged.
// Infinity equals itself, which lets the last check use plain equality; a NaN would fail it even
// if kept.
TEST(DecayPush, ANonFinitePushFailsAndIsKept) {
  Game game = testkit::make_game();
  PlayerRecord& p = game.players[0];
  p.set_f32(pf::kSpeed, 10.0F);
  const Vec3 bad{std::numeric_limits<float>::infinity(), 0, 1};
  record::write_vec3(p, pf::kPendingPush, bad);
  EXPECT_TRUE(doplayers::decay_push(game, 0).has_value());
  EXPECT_EQ(record::read_vec3(p, pf::kPendingPush), bad);
}

// The history is five consecutive 32-bit words, newest first. Reach is measured horizontally and
// excludes 4.5 itself, while height has a separate limit between 3.4 and 3.5.
TEST(Milestones, RecordedOnceInsideTheReachAndNotAtIt) {
  Game game = testkit::make_game();
  game.milestones = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  PlayerRecord& p = game.players[0];
  // -1 marks an empty slot; 0 would not do, as it is the index of the first milestone.
  for (std::size_t k = 0; k < 5; ++k) p.set_i32(pf::kMilestones + 4 * k, -1);
  auto history = [&] {
    std::vector<std::int32_t> h;
    for (std::size_t k = 0; k < 5; ++k) h.push_back(p.i32_at(pf::kMilestones + 4 * k));
    return h;
  };
  record::write_vec3(p, pf::kTranslation, {14.5F, 0, 0});  // exactly 4.5 from milestone 1
  ASSERT_EQ(doplayers::track_milestones(game, 0), std::nullopt);
  EXPECT_EQ(history(), (std::vector<std::int32_t>{-1, -1, -1, -1, -1}));
  // Now 4.4 away horizontally and 3.4 up. The straight-line distance would be about 5.6, so this
  // passes only because height is tested apart. Three calls in a row must still record milestone 1
  // once.
  record::write_vec3(p, pf::kTranslation, {14.4F, 3.4F, 0});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(doplayers::track_milestones(game, 0), std::nullopt);
  // Milestone 2 is one unit away; it enters at the front and pushes milestone 1 back a slot.
  record::write_vec3(p, pf::kTranslation, {20, 0, 1});
  ASSERT_EQ(doplayers::track_milestones(game, 0), std::nullopt);
  EXPECT_EQ(history(), (std::vector<std::int32_t>{2, 1, -1, -1, -1}));
  record::write_vec3(p, pf::kTranslation, {10, 3.5F, 0});  // too high
  ASSERT_EQ(doplayers::track_milestones(game, 0), std::nullopt);
  EXPECT_EQ(history(), (std::vector<std::int32_t>{2, 1, -1, -1, -1}));
}

// Sounds 0x10000 and 0x10001 in bank 1, a second and half a second long.
std::shared_ptr<const formats::AudioTable> streak_sounds() {
  formats::AudioTable t;
  t.banks.resize(2);
  // With bank 1 starting at sound 0, handles 0x10000 and 0x10001 land on the two entries below in
  // order.
  t.banks[1].first_sound = 0;
  t.sounds = {{.name = "LONG", .length = 1.0F}, {.name = "SHORT", .length = 0.5F}};
  return std::make_shared<const formats::AudioTable>(std::move(t));
}

// At time 5.0 the last hit at 2.9 is 2.1 seconds old, past the two-second window, so the streak
// ends and both of its fields are zeroed, line or no line. Counts 30 to 44 queue the short sound
// and 45 upwards the long one. Queued lengths are seconds times 60: 0.5 becomes 30.
TEST(HitStreak, LongStreaksGetALineAndEveryStreakEnds) {
  struct Case {
    std::int32_t count;
    std::int32_t line;  // -1: none
    float length;
  };
  for (const Case c : {Case{29, -1, 0}, Case{30, 0x10001, 30}, Case{44, 0x10001, 30},
                       Case{45, 0x10000, 60}}) {
    Game game = testkit::GameBuilder().sound_on().build();
    game.sound.tables->audio_table = streak_sounds();
    // Indexed by player, so player 1 is expected at pan 60.
    game.sound.tables->player_pan = {10, 60, 100, 127};
    game.globals.time = 5.0F;
    PlayerRecord& p = game.players[1];
    p.set_i32(pf::kStreakCount, c.count);
    p.set_f32(pf::kStreakTime, 2.9F);
    ASSERT_EQ(doplayers::announce_hit_streak(game, 1), std::nullopt);
    const std::vector<QueuedSound>& row = game.sound.queue.rows[kSpeechRow];
    if (c.line < 0) {
      EXPECT_TRUE(row.empty()) << c.count;
    } else {
      EXPECT_EQ(row, (std::vector<QueuedSound>{{.handle = c.line,
                                                .volume = 224,
                                                .pan = 60,
                                                .priority = 2,
                                                .length = c.length}}))
          << c.count;
    }
    // The line belongs in the speech row alone.
    EXPECT_TRUE(game.sound.queue.rows[kVoiceRow].empty());
    EXPECT_EQ(p.i32_at(pf::kStreakCount), 0);
    EXPECT_EQ(p.f32_at(pf::kStreakTime), 0.0F);
  }
  // Beyond the pan table the pan is 127; without the sound's length, -1.
  Game plain = testkit::GameBuilder().sound_on().build();
  plain.globals.time = 5.0F;
  plain.players[2].set_i32(pf::kStreakCount, 50);
  plain.players[2].set_f32(pf::kStreakTime, 2.9F);
  ASSERT_EQ(doplayers::announce_hit_streak(plain, 2), std::nullopt);
  EXPECT_EQ(plain.sound.queue.rows[kSpeechRow],
            (std::vector<QueuedSound>{
                {.handle = 0x10000, .volume = 224, .pan = 127, .priority = 2, .length = -1.0F}}));
  // Within two seconds of the last hit the streak goes on.
  Game game = testkit::GameBuilder().sound_on().build();
  // The gap is exactly 2.0 seconds, which still counts as within the window. A count of 50 would
  // otherwise earn a line and be reset.
  game.globals.time = 4.0F;
  game.players[0].set_i32(pf::kStreakCount, 50);
  game.players[0].set_f32(pf::kStreakTime, 2.0F);
  ASSERT_EQ(doplayers::announce_hit_streak(game, 0), std::nullopt);
  EXPECT_TRUE(game.sound.queue.rows[kSpeechRow].empty());
  EXPECT_EQ(game.players[0].i32_at(pf::kStreakCount), 50);
}

// The step subtracts vb_elapsed, so 10 becomes 7 when nothing blocks it. A running message timer
// blocks the countdown in the tower world and is ignored elsewhere.
TEST(StartDisplay, CountsDownUnlessPausedOrAHubMessageOrTriggerCameraRuns) {
  struct Case {
    const char* what;
    std::int32_t world;
    float message_timer;
    std::int32_t trig_cam;
    std::int32_t paused;
    std::int16_t after;
  };
  const Case cases[] = {
      {"counts down", 2, 0.0F, 0, 0, 7},
      {"a hub message runs", kTowerWorld, 1.0F, 0, 0, 10},
      {"the hub without a message", kTowerWorld, 0.0F, 0, 0, 7},
      {"a message timer outside the hub", 2, 1.0F, 0, 0, 7},
      {"trigger camera", 2, 0.0F, 1, 0, 10},
      {"paused", 2, 0.0F, 0, 1, 10},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    game.globals.cur_world = c.world;
    game.globals.vb_elapsed = 3;
    game.globals.trig_cam_active = c.trig_cam;
    game.globals.paused = c.paused;
    game.tower.message_timer = c.message_timer;
    game.players[0].set_i16(pf::kStartDisplay, 10);
    doplayers::tick_start_display(game, 0);
    EXPECT_EQ(game.players[0].i16_at(pf::kStartDisplay), c.after) << c.what;
  }
}

// The heartbeat callback captures nothing and counts through this global, so it has to be reset
// before each case.
int g_beats = 0;

// The countdown of 2 is used up by vb_elapsed 2, so a beat is due. The next interval shrinks with
// health: 120 at 200, 60 at 99, 30 at 24. Outside 1 to 200 the countdown is not touched at all.
// With resistance bit 0x10 the beat is silent but the countdown still restarts.
TEST(Heartbeat, BeatsByHealthBetweenOneAndTwoHundred) {
  struct Case {
    float health;
    std::uint8_t resistance;
    int beats;
    std::int16_t next;  // countdown after the step
  };
  const std::vector<Case> cases = {
      {200.0F, 0, 1, 120}, {99.0F, 0, 1, 60}, {24.0F, 0, 1, 30},
      {0.9F, 0, 0, 2},     {201.0F, 0, 0, 2}, {50.0F, 0x10, 0, 60},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    game.globals.vb_elapsed = 2;
    PlayerRecord& p = game.players[0];
    p.set_f32(pf::kHealth, c.health);
    p.set_u8(pf::kResistanceByte2, c.resistance);
    p.set_i16(pf::kHeartbeatCountdown, 2);
    g_beats = 0;
    doplayers::play_heartbeat(game, 0, [](Game&, std::size_t) { ++g_beats; });
    EXPECT_EQ(g_beats, c.beats) << c.health;
    EXPECT_EQ(p.i16_at(pf::kHeartbeatCountdown), c.next) << c.health;
  }
}

// The glow loses a tenth per update, and the shown value is the old glow times 255 without a
// clamp, so 2.0 shows 510. A tiny glow is dropped first: 0.05 shows 0, not 12.
TEST(PlayerSkin, GlowDecaysAndShowsTheValueBeforeIt) {
  struct Case {
    float glow;
    float after;
    std::int32_t shown;
  };
  for (const Case c : {Case{1.0F, 0.9F, 255}, Case{0.05F, 0.0F, 0}, Case{2.0F, 1.8F, 510}}) {
    Game game = testkit::make_game();
    game.players[0].set_f32(pf::kGlow, c.glow);
    ASSERT_EQ(skin::update_player_skin(game, 0), std::nullopt);
    EXPECT_FLOAT_EQ(game.players[0].f32_at(pf::kGlow), c.after);
    EXPECT_EQ(game.player_state.skin.players[0].value, c.shown);
  }
}

// With these arguments one pass lasts a single update, so no repeats show the effect once and one
// repeat shows it twice. The later updates must give the default entry and not start it again.
TEST(SkinEffect, RepeatsRunExtraCyclesThenTheEffectEndsOnce) {
  for (const float repeats : {0.0F, 1.0F}) {
    Game game = testkit::make_game();
    game.globals.vb_elapsed = 2;
    PlayerRecord& p = game.players[0];
    skin::set_effect(p, pf::kSkinBlock, 1.0F, 3, 1, repeats);
    std::vector<SkinDrawEntry> shown;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(skin::update_player_skin(game, 0), std::nullopt);
      shown.push_back(game.player_state.skin.players[0]);
    }
    const SkinDrawEntry running{.kind = 3, .time = 0, .value = 999, .flags = -3};
    std::vector<SkinDrawEntry> expected(5, SkinDrawEntry{});
    expected[0] = running;
    if (repeats == 1.0F) expected[1] = running;
    EXPECT_EQ(shown, expected) << repeats;
    EXPECT_EQ(p.f32_at(pf::kSkinBlock), 0.0F);
  }
}

TEST(SkinEffect, ABlockClearedFromOutsideGivesTheNoEffectEntry) {
  Game game = testkit::make_game();
  game.globals.vb_elapsed = 2;
  PlayerRecord& p = game.players[0];
  skin::set_effect(p, pf::kSkinBlock, 0.5F, 1, 10, 0.0F);
  ASSERT_EQ(skin::update_player_skin(game, 0), std::nullopt);
  EXPECT_EQ(game.player_state.skin.players[0].flags, -4);
  // Zeroing the first float of the block is enough to cancel a running effect; the next update
  // resets the draw entry and the active word.
  p.set_f32(pf::kSkinBlock, 0.0F);
  ASSERT_EQ(skin::update_player_skin(game, 0), std::nullopt);
  EXPECT_EQ(game.player_state.skin.players[0], SkinDrawEntry{});
  EXPECT_EQ(p.u16_at(pf::kSkinActive), 0);
}

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so repeats are
// bounded first: NaN gives 0 and 3e9 the largest 32-bit value. A new effect stores its time
// negated, 0.5 as -0.5.
TEST(SkinEffect, SetEffectSaturatesRepeatsAndKeepsTheKindsLowByte) {
  ByteRecord r(24);
  skin::set_effect(r, 0, 0.5F, 0x14, 10, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(r.i32_at(skin::kRepeats), 0);
  skin::set_effect(r, 0, 0.5F, 0x14, 10, 3e9F);
  EXPECT_EQ(r.i32_at(skin::kRepeats), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(r.f32_at(skin::kTime), -0.5F);
  EXPECT_EQ(r.f32_at(skin::kValue), 999.0F);
}

TEST(PlayerLight, OneLightPerPlayerOnDarkLevelsBlackPastTheColourTable) {
  ByteRecord dark(kLevelRecordSize);
  // Bit 0x8 in the first byte of the level record is what turns player lights on.
  dark.set_u8(0, 0x8);
  Game game = testkit::GameBuilder().level_record(dark).build();
  PlayerLightTables& t = game.lighting.player_light;
  t = PlayerLightTables{.colours = {{1, 0, 0}}, .attenuation = 2, .radius = 30, .height_offset = 1};
  record::write_vec3(game.players[0], pf::kPosition, {1, 2, 3});
  // Slot 3 lies past the one-entry colour table, so this player still gets a light, but a black
  // one.
  game.players[1].set_u32(pf::kColourSlot, 3);
  ASSERT_EQ(doplayers::add_player_light(game, 0), std::nullopt);
  ASSERT_EQ(doplayers::add_player_light(game, 1), std::nullopt);
  ASSERT_EQ(game.player_state.lights.size(), 2U);
  EXPECT_EQ(
      game.player_state.lights[0],
      (LightEntry{.radius = 30, .attenuation = 2, .position = {1, 3, 3}, .colour = {1, 0, 0}}));
  EXPECT_EQ(game.player_state.lights[1].colour, (std::array<float, 3>{0, 0, 0}));

  // With the bit off the call succeeds and adds nothing. It does not empty the list either, so the
  // two earlier lights remain.
  game.level_record.set_u8(0, 0);
  ASSERT_EQ(doplayers::add_player_light(game, 0), std::nullopt);
  EXPECT_EQ(game.player_state.lights.size(), 2U);
}

// Item state 2 lets the glow act. The holder's quest word goes from 1 to 2 with a glow of 2.0,
// another player gets 0.8, and in state 1 the glow is left alone.
TEST(QuestGlow, TheLegendHolderAwakensAndClearsTheWorldBit) {
  Game game = testkit::GameBuilder().world(3).build();
  game.globals.quest_item_state = 2;
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kCharacter, 15);
  // Progress blocks are indexed by character, not by player row. World 3 maps to bit 3, so 0xFFFF
  // becomes 0xFFF7.
  const std::size_t bits = 3316 + pf::kProgressSize * 15;
  p.set_u16(bits, 0xFFFF);
  p.set_i32(pf::kQuestItem, 1);
  doplayers::update_quest_glow(game, 0);
  EXPECT_EQ(p.i32_at(pf::kQuestItem), 2);
  EXPECT_EQ(p.u16_at(bits), 0xFFF7);
  EXPECT_EQ(p.f32_at(pf::kGlow), 2.0F);
  doplayers::update_quest_glow(game, 1);
  EXPECT_EQ(game.players[1].f32_at(pf::kGlow), 0.8F);
  game.globals.quest_item_state = 1;
  game.players[2].set_f32(pf::kGlow, 0.3F);
  doplayers::update_quest_glow(game, 2);
  EXPECT_EQ(game.players[2].f32_at(pf::kGlow), 0.3F);
}

// One step of 2 takes display from 4 to 2 and help from 3 to 1, while second stops at 0 instead of
// going to -1. The hidden item is shown again.
TEST(MessageBox, CountsDownHidesUnderTheTriggerCameraAndEnds) {
  Game game = testkit::GameBuilder().player(0, 1).build();
  game.globals.vb_elapsed = 2;
  game.globals.help = 3;
  HudItem hidden;
  hidden.flags = kHudItemHidden;
  game.hud.items = {HudItem{}, hidden};
  MessageBox& box = game.hud.message_box;
  box = MessageBox{.active = 1, .item = 1, .display = 4, .second = 1, .hide = 0};
  hud::tick_message_box(game);
  EXPECT_EQ(box.display, 2);
  EXPECT_EQ(box.second, 0);
  EXPECT_EQ(game.globals.help, 1);
  EXPECT_EQ(game.hud.items[1]->flags, 0U);

  // The trigger camera freezes the display time and hides the item, whereas the pause below
  // freezes the time but leaves the item visible.
  game.globals.trig_cam_active = 2;
  hud::tick_message_box(game);
  EXPECT_EQ(box.display, 2);
  EXPECT_EQ(game.hud.items[1]->flags, kHudItemHidden);

  game.globals.trig_cam_active = 0;
  game.globals.paused = 1;
  hud::tick_message_box(game);
  EXPECT_EQ(box.display, 2);
  EXPECT_EQ(game.hud.items[1]->flags, 0U);

  game.globals.paused = 0;
  // The remaining 2 run out here, which empties the item's slot and returns the box to its
  // defaults.
  hud::tick_message_box(game);
  EXPECT_FALSE(game.hud.items[1].has_value());
  EXPECT_EQ(box, (MessageBox{}));
  EXPECT_EQ(game.globals.help, 0);

  // Nobody in play: the box's display time is dropped.
  game.players[0].set_i32(pf::kPlayState, 4);
  // Play state 4 does not count as in play. The 50 goes straight to 0 rather than down by the
  // elapsed 2.
  box = MessageBox{};
  box.display = 50;
  hud::tick_message_box(game);
  EXPECT_EQ(box.display, 0);
}

}  // namespace
}  // namespace zef::core
