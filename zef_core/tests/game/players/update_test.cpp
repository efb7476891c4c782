/*
 * Checks the order and the gates of doplayers::update_players by replacing its operations with
 * recorders. Each replacement writes its name and row through rec() into the Recorder that g_rec
 * points to, and the Spine fixture rebuilds the game, runs one update and compares the recorded
 * calls. One chosen call can be made to fail, which shows where an update stops. The last test
 * uses no recorders: it runs doplayers::players_step inside whole frames and compares the
 * resulting games.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/update.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
using doplayers::PlayerOps;

// The calls of one update as "name row" texts; the call named `fail` fails.
struct Recorder {
  std::vector<std::string> calls;
  std::string fail;
  std::vector<std::string> power_ups;
};
// The recording lambdas capture nothing and reach the recorder through this pointer. Spine sets it
// and clears it again, so rec() may be called only while a Spine object is alive.
Recorder* g_rec = nullptr;

// The call is logged before the failure is decided, so a failing call is the last entry in the
// log. `fail` must match the whole text, row included, as in "move_player 2".
StepError rec(const char* name, std::int64_t row) {
  std::string call = std::string(name) + " " + std::to_string(row);
  g_rec->calls.push_back(call);
  if (call == g_rec->fail) return "failed " + call;
  return std::nullopt;
}

// #name turns the operation's name into the logged text, so the log always matches the member that
// the macro is assigned to.
#define OP1(name) \
  [](Game&, std::size_t r) -> StepError { return rec(#name, static_cast<std::int64_t>(r)); }
// For operations without a result. The answer of rec() is dropped, so naming one of these in
// `fail` has no effect on the update.
#define VOP1(name) [](Game&, std::size_t r) { rec(#name, static_cast<std::int64_t>(r)); }

PlayerOps recording_ops() {
  PlayerOps ops;
  // Operations that take no row are logged with row -1.
  ops.tick_message_box = [](Game&) { rec("tick_message_box", -1); };
  ops.team_parent = OP1(team_parent);
  ops.update_panels = [](Game&, std::int32_t r) -> StepError { return rec("update_panels", r); };
  ops.player_panel = VOP1(player_panel);
  ops.inventory_icons = [](Game&) { rec("inventory_icons", -1); };
  ops.decay_push = OP1(decay_push);
  ops.tick_player_timers = VOP1(tick_player_timers);
  ops.add_level_time = OP1(add_level_time);
  ops.add_player_light = OP1(add_player_light);
  ops.update_quest_glow = VOP1(update_quest_glow);
  ops.tick_start_display = VOP1(tick_start_display);
  ops.track_milestones = OP1(track_milestones);
  ops.announce_hit_streak = OP1(announce_hit_streak);
  ops.tick_cycle_counter = VOP1(tick_cycle_counter);
  ops.play_heartbeat = VOP1(play_heartbeat);
  ops.update_player_powers = OP1(update_player_powers);
  // A failure from rec() has to be wrapped as std::unexpected because this operation returns a
  // bool on success. The answer is false in all tests that use the recorders.
  ops.find_floor = [](Game&, std::size_t r) -> std::expected<bool, std::string> {
    if (StepError e = rec("find_floor", static_cast<std::int64_t>(r))) return std::unexpected(*e);
    return false;
  };
  ops.move_player = OP1(move_player);
  ops.do_player_action = OP1(do_player_action);
  ops.update_player_skin = OP1(update_player_skin);
  ops.update_weapon_trail = OP1(update_weapon_trail);
  ops.attach_to_floor_object = [](Game&, std::size_t r, std::int32_t) -> StepError {
    return rec("attach", static_cast<std::int64_t>(r));
  };
  // The arguments are kept in a list of their own, as "level seconds kind flags", so that the call
  // log stays a plain list of names and rows.
  ops.give_power_up = [](Game&, float level, float seconds, std::size_t r, std::int32_t kind,
                         std::uint32_t flags, const ClassData&) -> StepError {
    g_rec->power_ups.push_back(std::to_string(level) + " " + std::to_string(seconds) + " " +
                               std::to_string(kind) + " " + std::to_string(flags));
    return rec("give_power_up", static_cast<std::int64_t>(r));
  };
  // The item index comes before the row: "pick_up_item 7 3" is item 7 taken by row 3.
  ops.pick_up_item = [](Game&, std::size_t r, std::size_t item, const ClassData&) -> StepError {
    return rec(("pick_up_item " + std::to_string(item)).c_str(), static_cast<std::int64_t>(r));
  };
  ops.common_exit_code = [](const Game&) {
    rec("common_exit_code", -1);
    return 0;
  };
  ops.do_exit = [](Game&, std::size_t r, std::int32_t) -> StepError {
    return rec("do_exit", static_cast<std::int64_t>(r));
  };
  ops.finish_dying = OP1(finish_dying);
  ops.remove_player = VOP1(remove_player);
  ops.queue_player_announcement = [](Game&, float, std::int32_t, std::size_t r, std::int32_t,
                                     std::int32_t) {
    rec("announce", static_cast<std::int64_t>(r));
  };
  return ops;
}

// Holds the recorder and the game for one test. Most tests assign a freshly built game to game_,
// which discards the globals set in the constructor; a test that depends on them has to set them
// again.
class Spine : public ::testing::Test {
 protected:
  Spine() {
    g_rec = &rec_;
    game_.globals.active_players = 1;
    game_.globals.auto_exit_flag = 1;
  }
  ~Spine() override { g_rec = nullptr; }

  // Clears the calls but not the power-ups, which pile up over several runs within a test.
  StepError run() {
    rec_.calls.clear();
    return doplayers::update_players(game_, recording_ops());
  }
  // The calls between two texts (exclusive); to the end when `to` is absent.
  std::vector<std::string> between(const std::string& from, const std::string& to) const {
    // The search for `to` begins at the place where `from` was found, so earlier calls with that
    // text are passed over. The two texts must differ.
    auto a = std::ranges::find(rec_.calls, from);
    auto b = std::ranges::find(a, rec_.calls.end(), to);
    // A missing start gives a marker text and not an empty list, so it can't pass for a row that
    // had no work.
    if (a == rec_.calls.end()) return {"<missing " + from + ">"};
    return {a + 1, b};
  }
  bool called(const std::string& c) const {
    return std::ranges::find(rec_.calls, c) != rec_.calls.end();
  }

  Recorder rec_;
  Game game_ = testkit::GameBuilder().mode(0x4010).build();
};

// The work of a row in state 1 or 4, in the order required. The two states differ only in the
// heartbeat, which belongs to state 1.
std::vector<std::string> in_play_calls(const std::string& r, bool heartbeat) {
  std::vector<std::string> v = {
      "add_level_time " + r,      "add_player_light " + r,    "update_quest_glow " + r,
      "tick_start_display " + r,  "track_milestones " + r,    "update_player_powers " + r,
      "move_player " + r,         "announce_hit_streak " + r, "update_player_skin " + r,
      "update_weapon_trail " + r, "tick_cycle_counter " + r};
  if (heartbeat) v.push_back("play_heartbeat " + r);
  return v;
}

TEST_F(Spine, EachPlayStateRunsItsWorkAndRecordsTheState) {
  const std::vector<std::string> none;
  const std::vector<std::string> dying = {"update_player_powers 1", "find_floor 1",
                                          "do_player_action 1",     "update_player_skin 1",
                                          "update_weapon_trail 1",  "finish_dying 1"};
  // Indexed by play state, 0 to 12. The states listed as `none` get no call of their own beyond
  // the timer tick that each row receives.
  const std::array<std::vector<std::string>, 13> work = {none,
                                                         in_play_calls("1", true),
                                                         {"find_floor 1"},
                                                         {"find_floor 1", "give_power_up 1"},
                                                         in_play_calls("1", false),
                                                         none,
                                                         none,
                                                         none,
                                                         dying,
                                                         none,
                                                         none,
                                                         none,
                                                         none};
  for (std::int32_t s = 0; s <= 12; ++s) {
    game_ = testkit::GameBuilder().mode(0x4010).player(1, s).build();
    game_.globals.active_players = 1;
    // -7 is no play state, so finding `s` there afterwards proves that the update wrote it.
    game_.players[1].set_i32(pf::kPreviousState, -7);
    ASSERT_EQ(run(), std::nullopt) << s;
    // Timers are ticked for row 1 and then for row 2 whatever their state, so these two calls
    // enclose exactly the work of row 1.
    EXPECT_EQ(between("tick_player_timers 1", "tick_player_timers 2"), work[s]) << "state " << s;
    EXPECT_EQ(game_.players[1].i32_at(pf::kPreviousState), s);
    // State 3 enters play during the update and ends as 1, yet the previous state above is 3: the
    // state the row had when its turn began is the one recorded.
    EXPECT_EQ(game_.players[1].i32_at(pf::kPlayState), s == 3 ? 1 : s);
    EXPECT_EQ(rec_.calls.back(), "inventory_icons -1");
  }
}

TEST_F(Spine, ModeGatesSkipThePhases) {
  struct Case {
    std::uint32_t mode;
    bool pre_phase;
    bool timers;  // the loop runs row 0 (state 1)
    bool panels_at_end;
  };
  // The three gates are independent. Mode 0x400B runs the first phase and the final panels but not
  // the player loop, and 0x400F runs only the panels.
  const std::vector<Case> cases = {
      {0x4010, true, true, true},   {0x400B, true, false, true},   {0x400D, false, false, false},
      {0x400F, false, false, true}, {0x4012, false, false, false}, {0x4016, false, false, false},
      {0x4013, true, true, true},   {0x4017, true, true, true},
  };
  for (const Case& c : cases) {
    game_ = testkit::GameBuilder().mode(c.mode).player(0, 1).build();
    ASSERT_EQ(run(), std::nullopt);
    EXPECT_EQ(called("tick_message_box -1"), c.pre_phase) << std::hex << c.mode;
    EXPECT_EQ(called("common_exit_code -1"), c.pre_phase) << std::hex << c.mode;
    EXPECT_EQ(called("tick_player_timers 0"), c.timers) << std::hex << c.mode;
    EXPECT_EQ(called("inventory_icons -1"), c.panels_at_end) << std::hex << c.mode;
  }
}

TEST_F(Spine, PausedAndHelpOnlyMoveRidersAndReturnFalse) {
  // The paused and help flags must have the same effect, so both go through the same checks.
  for (const bool paused : {true, false}) {
    game_ = testkit::GameBuilder().mode(0x4010).player(0, 1).player(1, 2).player(2, 4).build();
    game_.globals.active_players = 1;
    (paused ? game_.globals.paused : game_.globals.help) = 1;
    // Starts as true, so the false expected below must have been written by the update.
    game_.player_state.players_done = true;
    record::write_vec3(game_.players[2], pf::kTranslation, {1, 2, 3});
    ASSERT_EQ(run(), std::nullopt);
    // Rows 0 and 2, in states 1 and 4, are moved with their team partner; row 1 in state 2 is
    // passed over. The panels are the last call, and no timers run.
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"tick_message_box -1", "team_parent 0",
                                                    "team_parent 2", "update_panels -1"}));
    EXPECT_EQ(record::read_vec3(game_.players[2], pf::kPreviousPosition), (Vec3{1, 2, 3}));
    EXPECT_FALSE(game_.player_state.players_done);
  }
}

TEST_F(Spine, OnlyTriggerCameraOneHoldsThePlayers) {
  for (const std::int32_t trig : {1, 2}) {
    game_ = testkit::GameBuilder().mode(0x4010).player(0, 1).build();
    game_.globals.trig_cam_active = trig;
    game_.globals.spf = 0.5F;
    for (PlayerRecord& p : game_.players) p.set_f32(pf::kCameraTime, 1.0F);
    ASSERT_EQ(run(), std::nullopt);
    const float expected = trig == 1 ? 1.5F : 1.0F;
    for (const PlayerRecord& p : game_.players) EXPECT_EQ(p.f32_at(pf::kCameraTime), expected);
    EXPECT_EQ(called("move_player 0"), trig == 2);
  }
}

TEST_F(Spine, StageStartHoldsPlayersInPlayAtTheirPose) {
  struct Case {
    std::int32_t start;
    std::int32_t motion;
    std::int32_t requested;
    bool pose_bit;
  };
  // The pose is motion 124. A player in another motion gets it requested, and one already in it
  // gets no request. Bit 0x1000 is set only when the pose is reached and start_of_stage is 2.
  const std::vector<Case> cases = {{2, 124, 0, true}, {2, 5, 124, false}, {1, 124, 0, false}};
  for (const Case& c : cases) {
    game_ = testkit::GameBuilder().mode(0x4010).player(0, 1).player(1, 4).build();
    game_.globals.start_of_stage = c.start;
    game_.players[0].set_i32(pf::kMotion, c.motion);
    game_.players[0].set_i32(pf::kPreviousState, -7);
    ASSERT_EQ(run(), std::nullopt);
    const PlayerRecord& p = game_.players[0];
    EXPECT_EQ(p.i32_at(pf::kRequestedMotion), c.requested);
    EXPECT_EQ((p.u16_at(pf::kMotionBits) & 0x1000) != 0, c.pose_bit);
    // The held row skips the normal loop, so its previous state is not updated. The call list
    // shows the same: no timers, no level time and no movement, and row 1 in state 4 gets nothing
    // but team_parent.
    EXPECT_EQ(p.i32_at(pf::kPreviousState), -7);
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"tick_message_box -1", "team_parent 0",
                                                    "team_parent 1", "update_player_powers 0",
                                                    "do_player_action 0", "update_player_skin 0",
                                                    "update_weapon_trail 0", "attach 0"}));
  }
}

TEST_F(Spine, CameraWaitAtTheStageStartSettlesEveryRowThenHolds) {
  game_ = testkit::GameBuilder().mode(0x4010).player(0, 1).player(3, 2).build();
  game_.globals.cam_wait = 1;
  game_.globals.start_of_stage = 1;
  game_.player_state.class_trees[0] = {ClassTreeEntry{}};
  game_.player_state.players_done = true;
  // A nonzero request in each row, empty ones included, shows that settling clears all four.
  for (PlayerRecord& p : game_.players) p.set_i32(pf::kRequestedMotion, 7);
  ASSERT_EQ(run(), std::nullopt);
  // Settling falls between the team moves and the hold, whose first call is update_player_powers
  // 0. All four rows are attached to the floor, whether or not a player is in them.
  EXPECT_EQ(between("team_parent 0", "update_player_powers 0"),
            (std::vector<std::string>{"do_player_action 0", "attach 0", "attach 1", "attach 2",
                                      "attach 3", "update_panels -1"}));
  for (const PlayerRecord& p : game_.players) EXPECT_EQ(p.i32_at(pf::kRequestedMotion), 0);
  EXPECT_EQ(game_.players[0].i32_at(pf::kJoined), 1);
  EXPECT_TRUE(called("find_floor 3"));  // joining rows still run in the hold
  EXPECT_FALSE(game_.player_state.players_done);
}

TEST_F(Spine, AJoiningPlayerEntersPlayWithTheOthersExitAndAShortPower) {
  game_ = testkit::GameBuilder().mode(0x4010).player(0, 1).player(2, 3).build();
  game_.players[0].set_i32(pf::kExitWord, 0x305);
  game_.players[2].set_i32(pf::kExitWord, 0x101);
  // Every enemy record is marked while num_enemies is 0, so the later check proves that the whole
  // table is reset and not just the enemies in use.
  for (EnemyRecord& e : game_.enemies.records) e.set_i32(832, 9);
  game_.globals.num_enemies = 0;
  PadRecord& pad = game_.player_state.pads.records[2];
  pad.set_u32(pad_word::kNewlyPressed, 0x40001);
  ASSERT_EQ(run(), std::nullopt);
  const PlayerRecord& p = game_.players[2];
  EXPECT_EQ(p.i32_at(pf::kPlayState), 1);
  // The joining player's own exit word, 0x101, gives way to that of the player already in play.
  EXPECT_EQ(p.i32_at(pf::kExitWord), 0x305);
  // Level 0 for 5 seconds, kind 9, flags 4.
  EXPECT_EQ(rec_.power_ups, (std::vector<std::string>{"0.000000 5.000000 9 4"}));
  for (const EnemyRecord& e : game_.enemies.records) EXPECT_EQ(e.i32_at(832), 0);
  // Only bit 0x40000 is taken out of the newly pressed buttons; the other bit set in 0x40001
  // stays.
  EXPECT_EQ(pad.u32_at(pad_word::kNewlyPressed), 1U);

  // At the end of a stage the new player leaves with those at the exit.
  game_ = testkit::GameBuilder().mode(0x4010).player(0, 4).player(2, 3).build();
  game_.globals.end_of_stage = 1;
  game_.players[0].set_i32(pf::kExitWord, 0x402);
  ASSERT_EQ(run(), std::nullopt);
  // With end_of_stage set, the joining player goes to state 5 and not to 1, and takes over the
  // exit word of the player in state 4.
  EXPECT_EQ(game_.players[2].i32_at(pf::kPlayState), 5);
  EXPECT_EQ(game_.players[2].i32_at(pf::kExitWord), 0x402);
}

TEST_F(Spine, PickUpsStartAtTheTurningRowAndServeAnItemOnce) {
  game_ = testkit::GameBuilder().mode(0x4010).player(1, 1).player(3, 1).build();
  game_.globals.firstgetidx = 6;  // starts at row 2
  // The pick-up word holds the item index + 1, so 8 means item 7 and 0 means none.
  game_.players[1].set_i32(pf::kPickUp, 8);
  game_.players[3].set_i32(pf::kPickUp, 8);
  ASSERT_EQ(run(), std::nullopt);
  // The rows are taken in the order 2, 3, 0, 1, so row 3 comes before row 1 and gets the item. The
  // request of row 1 is cleared without a pick-up.
  EXPECT_TRUE(called("pick_up_item 7 3"));
  EXPECT_FALSE(called("pick_up_item 7 1"));
  EXPECT_EQ(game_.players[1].i32_at(pf::kPickUp), 0);
  EXPECT_EQ(game_.players[3].i32_at(pf::kPickUp), 0);
  // The start index goes up by one per update, so a different row has the first claim next time.
  EXPECT_EQ(game_.globals.firstgetidx, 7);
}

TEST_F(Spine, AWaitingPlayerIsAnnouncedEvery540FramesWhileAnotherDies) {
  game_ = testkit::GameBuilder().mode(0x4010).player(0, 4).player(1, 8).build();
  game_.players[0].set_i16(pf::kExitWait, 600);
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_TRUE(called("announce 0"));
  EXPECT_TRUE(called("move_player 0"));
  // The counter falls by 540 and not to zero: 600 becomes 60. It therefore needs another 540 to
  // reach 600 again, and at 599 there is no announcement yet.
  EXPECT_EQ(game_.players[0].i16_at(pf::kExitWait), 60);
  game_.players[0].set_i16(pf::kExitWait, 599);
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_FALSE(called("announce 0"));
}

TEST_F(Spine, AnErrorEndsTheUpdateAndLeavesTheFlagClear) {
  game_ = testkit::GameBuilder()
              .mode(0x4010)
              .player(0, 1)
              .player(1, 1)
              .player(2, 1)
              .player(3, 1)
              .build();
  game_.globals.active_players = 15;
  // The new game replaced the one that the constructor had prepared, so its globals are set again
  // here; the run after the failure has to finish with players_done true.
  game_.globals.auto_exit_flag = 1;
  for (PlayerRecord& p : game_.players) p.set_i32(pf::kPreviousState, -7);
  game_.player_state.players_done = true;
  rec_.fail = "move_player 2";
  EXPECT_EQ(run(), "failed move_player 2");
  EXPECT_EQ(rec_.calls.back(), "move_player 2");
  // A row records its previous state only after its work is done. Rows 0 and 1 had finished, row 2
  // stopped at its failing call and row 3 was never started, so the last two keep -7.
  EXPECT_EQ(game_.players[0].i32_at(pf::kPreviousState), 1);
  EXPECT_EQ(game_.players[1].i32_at(pf::kPreviousState), 1);
  EXPECT_EQ(game_.players[2].i32_at(pf::kPreviousState), -7);
  EXPECT_EQ(game_.players[3].i32_at(pf::kPreviousState), -7);
  EXPECT_FALSE(called("tick_player_timers 3"));
  // The flag is cleared early in the update and set only by a run that gets to its end, so an
  // error can't leave the old true behind.
  EXPECT_FALSE(game_.player_state.players_done);

  rec_.fail.clear();
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_TRUE(game_.player_state.players_done);
}

// Two equal games must stay equal over ten frames, and a copy taken after five must reach the same
// end as its source. State kept outside Game, or shared between copies, would break one of the
// two.
TEST(PlayersStep, TenTicksAreDeterministicFromEqualGamesAndAMidwayCopy) {
  Game game = testkit::GameBuilder().mode(0x4010).player(0, 1, {1, 2, 3}).player(2, 4).build();
  game.player_state.controls = Controls{};
  game.globals.vb_elapsed = 2;
  game.globals.spf = 1.0F / 30.0F;
  // 5 is bits 0 and 2, the two rows that hold players.
  game.globals.active_players = 5;
  game.players[0].set_f32(pf::kGlow, 1.0F);
  game.players[0].set_f32(pf::kSpeed, 10.0F);
  record::write_vec3(game.players[0], pf::kPendingPush, {3, 0, 4});
  game.milestones = {{1, 2, 3}};
  const std::array<PadStatus, kPorts> input{};
  const PlayersCallback players = [&](Game& g) { return doplayers::players_step(g, input); };

  Game a = game;
  Game b = game;
  std::optional<Game> midway;
  for (int i = 0; i < 10; ++i) {
    // Copied before the sixth frame, so the copy needs just the five further frames run below.
    if (i == 5) midway = a;
    mod::do_frame(a, nullptr, players);
    mod::do_frame(b, nullptr, players);
  }
  for (int i = 5; i < 10; ++i) mod::do_frame(*midway, nullptr, players);
  // The games are taken by value because `profile` is emptied before the comparison; it is left
  // out of what must match.
  auto same = [](Game x, Game y) {
    x.profile.clear();
    y.profile.clear();
    return x == y;
  };
  EXPECT_TRUE(same(a, b));
  EXPECT_TRUE(same(a, *midway));
  EXPECT_EQ(a.players[0].i32_at(pf::kMilestones), 0);
  // Shows that the ten frames did change the player, so the equality above does not come from an
  // update that did nothing.
  EXPECT_NE(a.players[0], game.players[0]);
}

}  // namespace
}  // namespace zef::core
