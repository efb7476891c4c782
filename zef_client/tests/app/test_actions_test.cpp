/*
 * Runs JSON test actions against a small game and checks what each one changed or called.
 * ActionFixture supplies the game operations as functions that log their arguments as text and
 * then return success or the failure a test has chosen. run() hands over the harness, the error
 * line and, for saving, a store; all of them outlive the call, so effects of several actions can
 * be seen together. Simple actions are checked in the player records, the others by the log, whose
 * order matters, or by the harness fields. Malformed input is mostly ignored, but a bad level or
 * save slot sets the error.
 */
#include "zef/client/app/test_actions.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using nlohmann::json;
namespace pf = core::player_field;

// The harness, the play state's error line and a log of the game calls.
struct ActionFixture {
  // Later tests derive their expected positions from this point: x 10, height 20, z 30.
  core::Game game = testkit::GameBuilder().player(0, 1, {10.0F, 20.0F, 30.0F}).build();
  TestHarness harness;
  std::optional<std::string> error;
  std::vector<std::string> calls;
  HarnessOps ops;

  // The functions capture this fixture by address, so it must stay where it was built and not be
  // copied or moved.
  ActionFixture() {
    // Like the game's placement: the player stands at the point, which
    // becomes the level's placement point.
    ops.place_player_at = [this](core::Game& g, std::size_t row, const core::Vec3& at, float yaw) {
      calls.push_back(fmt_call("place", row, at));
      // Written even when a failure is set. A gather that follows a teleport in the same action
      // reads player 0's position from here.
      core::record::write_vec3(g.players[row], pf::kTranslation, at);
      // Overwrites the level's placement point on each call, which gives the gather test something
      // to notice if the old point is not kept.
      g.player_state.placement = {at, yaw};
      // A default StepError means success; a test assigns a text to make the call fail.
      return place_error;
    };
    ops.place_joining_player = [this](core::Game&, std::size_t row) {
      calls.push_back("join " + std::to_string(row));
      return join_error;
    };
    ops.kill_boss = [this](core::Game&) -> std::expected<std::int32_t, std::string> {
      calls.push_back("kill_boss");
      if (fail) return std::unexpected("boss gone");
      return 1;
    };
    ops.kill_critter = [this](core::Game&,
                              std::uint64_t n) -> std::expected<std::int32_t, std::string> {
      calls.push_back("kill_critter " + std::to_string(n));
      if (fail) return std::unexpected("no critter");
      return 1;
    };
    // Does not look at the fail flag: a position is returned each time.
    ops.next_coin_position =
        [this](core::Game&) -> std::expected<std::optional<core::Vec3>, std::string> {
      calls.push_back("next_coin");
      return core::Vec3{1.0F, 2.0F, 3.0F};
    };
    ops.damage_item = [this](core::Game&, float amount, std::size_t item, std::uint32_t flags,
                             std::int32_t row) -> std::expected<std::int32_t, std::string> {
      // The log puts the item before the amount, the reverse of the parameters: "damage 1
      // 10.000000 0 0" is item 1, amount 10, flags 0, row 0.
      calls.push_back("damage " + std::to_string(item) + " " + std::to_string(amount) + " " +
                      std::to_string(flags) + " " + std::to_string(row));
      if (fail) return std::unexpected("no item");
      return 0;
    };
    ops.spawn_enemy = [this](core::Game& g, float radius, const core::Vec3& at, std::int32_t type,
                             std::int32_t variant, const core::Vec3&, std::int32_t logic,
                             std::int32_t generator,
                             std::int16_t recycle) -> std::expected<std::int32_t, std::string> {
      // Logged in the order type, position, variant, logic, radius, generator, recycle, which is
      // not the order of the parameters.
      calls.push_back(fmt_call("spawn", type, at) + " " + std::to_string(variant) + " " +
                      std::to_string(logic) + " " + std::to_string(radius) + " " +
                      std::to_string(generator) + " " + std::to_string(recycle));
      // Moves the enemy away from the requested point, one up in x and one down in z. The later
      // placement can then be seen to use the record and not the request. Record 4 matches the
      // default of the returned index.
      g.enemies.records[4].set_f32(64, at[0] + 1.0F);
      g.enemies.records[4].set_f32(72, at[2] - 1.0F);
      return spawned;
    };
    ops.try_place_enemy = [this](core::Game&, const core::Vec3& at,
                                 const std::optional<core::Vec3>&,
                                 std::size_t slot) -> std::expected<std::int32_t, std::string> {
      calls.push_back(fmt_call("try_place", slot, at));
      return 0;
    };
  }

  // std::to_string prints a float with six decimals, which is why the expected texts say
  // 10.000000.
  static std::string fmt_call(const char* name, std::int64_t n, const core::Vec3& at) {
    return std::string(name) + " " + std::to_string(n) + " (" + std::to_string(at[0]) + ", " +
           std::to_string(at[1]) + ", " + std::to_string(at[2]) + ")";
  }

  // The targets are made anew for each call but refer to the fixture's own harness and error, so a
  // failure from one action is still there when the next one runs.
  void run(std::string_view action_text, const core::SaveStore* saves = nullptr) {
    ActionTargets targets{harness, error, saves, {}};
    run_test_action(json::parse(action_text), game, targets, ops);
  }

  // Makes the boss, critter and damage calls fail. Placing and joining have error values of their
  // own, so a test can fail one without the other.
  bool fail = false;
  core::StepError place_error;
  core::StepError join_error;
  // The index the spawn reports. A negative one means that no enemy was made.
  std::int32_t spawned = 4;
};

TEST(TestActions, HealthAndGoldForms) {
  // A player index is clamped to 0 to 3, so 9 hits player 3 and -1 player 0. Gold must be an
  // integer: 2.5 leaves it alone, while 4294967297, which is 2^32 + 1, keeps its low 32 bits and
  // gives 1.
  const struct {
    const char* action;
    std::size_t player;
    float health;
    std::int32_t gold;
  } cases[] = {
      {R"({"at": 0, "health": 50})", 0, 50.0F, 0},
      {R"({"at": 0, "health": 50, "player": 9})", 3, 50.0F, 0},
      {R"({"at": 0, "health": 0.1, "player": 1})", 1, 0.1F, 0},
      {R"({"at": 0, "health": 5, "player": -1})", 0, 5.0F, 0},
      {R"({"at": 0, "gold": -5})", 0, 0.0F, -5},
      {R"({"at": 0, "gold": 2.5})", 0, 0.0F, 0},
      {R"({"at": 0, "gold": 4294967297})", 0, 0.0F, 1},
      {R"({"at": 0, "gold": 9223372036854775808})", 0, 0.0F, 0},
  };
  for (const auto& c : cases) {
    ActionFixture f;
    f.run(c.action);
    EXPECT_EQ(f.game.players[c.player].f32_at(pf::kHealth), c.health) << c.action;
    // Gold is read from player 0 in all cases, so a health action for another player must leave it
    // at zero.
    EXPECT_EQ(f.game.players[0].i32_at(pf::kGold), c.gold) << c.action;
    EXPECT_FALSE(f.error);
  }
}

// The turbo meter takes any number; the potion count 0 to 8, else it stays.
TEST(TestActions, TurboAndPotionForms) {
  const struct {
    const char* action;
    float turbo;
    std::int32_t potions;
  } cases[] = {
      {R"({"at": 0, "turbo": 100})", 100.0F, 3},
      {R"({"at": 0, "turbo": "full"})", 7.0F, 3},
      {R"({"at": 0, "potions": 8})", 7.0F, 8},
      {R"({"at": 0, "potions": 0, "turbo": 40.5})", 40.5F, 0},
      {R"({"at": 0, "potions": 9})", 7.0F, 3},
      {R"({"at": 0, "potions": -1})", 7.0F, 3},
      {R"({"at": 0, "potions": 1.5})", 7.0F, 3},
  };
  for (const auto& c : cases) {
    ActionFixture f;
    // The starting values 7 and 3 differ from all accepted ones, so a refused value is told apart
    // from one that was stored.
    f.game.players[0].set_f32(pf::kTurbo, 7.0F);
    f.game.players[0].set_i32(pf::kPotions, 3);
    f.run(c.action);
    EXPECT_EQ(f.game.players[0].f32_at(pf::kTurbo), c.turbo) << c.action;
    EXPECT_EQ(f.game.players[0].i32_at(pf::kPotions), c.potions) << c.action;
    EXPECT_FALSE(f.error);
  }
}

// Experience takes a value of the record's signed word, and nothing else.
TEST(TestActions, ExperienceForms) {
  // The accepted range is 0 to 2147483647. One above it is refused and not wrapped, and a negative
  // number is refused although it would fit the word.
  const struct {
    const char* action;
    std::int32_t exp;
  } cases[] = {
      {R"({"at": 0, "exp": 11700})", 11700},
      {R"({"at": 0, "exp": 2147483647})", 2147483647},
      {R"({"at": 0, "exp": 2147483648})", 7},
      {R"({"at": 0, "exp": -1})", 7},
      {R"({"at": 0, "exp": 1.5})", 7},
  };
  for (const auto& c : cases) {
    ActionFixture f;
    f.game.players[0].set_i32(pf::kExperience, 7);
    f.run(c.action);
    EXPECT_EQ(f.game.players[0].i32_at(pf::kExperience), c.exp) << c.action;
    EXPECT_FALSE(f.error);
  }
}

TEST(TestActions, CallsAndTheirFailureTexts) {
  // Where no call is expected, fail is mostly true, so an unwanted call would also leave an error.
  // Damage needs an item and an amount at least. Flags of 1e12 saturate at 4294967295, while the
  // text "x" and the row -4 both become 0.
  const struct {
    const char* action;
    bool fail;
    std::vector<std::string> calls;
    std::optional<std::string> error;
  } cases[] = {
      {R"({"boss_kill": false})", true, {}, std::nullopt},
      {R"({"boss_kill": true})", true, {"kill_boss"}, "TEST boss_kill: boss gone"},
      {R"({"critter_kill": 3})", true, {"kill_critter 3"}, "TEST critter_kill: no critter"},
      {R"({"critter_kill": -3})", true, {}, std::nullopt},
      {R"({"damage_item": [7]})", true, {}, std::nullopt},
      {R"({"damage_item": [1, 10]})", false, {"damage 1 10.000000 0 0"}, std::nullopt},
      {R"({"damage_item": [1, 10, 1e12]})",
       false,
       {"damage 1 10.000000 4294967295 0"},
       std::nullopt},
      {R"({"damage_item": [1, 10, "x", -4]})",
       true,
       {"damage 1 10.000000 0 0"},
       "TEST damage_item: no item"},
      {R"({"damage_item": [2, 10]})", true, {}, std::nullopt},  // beyond the instances
      {R"({"teleport": [1, 2]})", false, {}, std::nullopt},
      {R"({"teleport": [1, 2, 3]})",
       false,
       {"place 0 (1.000000, 2.000000, 3.000000)"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    ActionFixture f;
    // Makes items 0 and 1 valid, so index 2 is the first one beyond the end.
    f.game.items.instances.resize(2);
    f.fail = c.fail;
    f.run(c.action);
    EXPECT_EQ(f.calls, c.calls) << c.action;
    EXPECT_EQ(f.error, c.error) << c.action;
  }
}

TEST(TestActions, BossKillOnlyWhileTheBossLives) {
  ActionFixture f;
  // The action is well formed and asks for the kill; the flag alone stops the call.
  f.game.globals.boss_is_dead = 1;
  f.run(R"({"boss_kill": true})");
  EXPECT_TRUE(f.calls.empty());
}

TEST(TestActions, TeleportFailureIsReportedOnlyForExactlyThreeNumbers) {
  for (const auto& [action, reported] :
       {std::pair{R"({"teleport": [1, 2, 3]})", true}, {R"({"teleport": [1, 2, 3, 4]})", false}}) {
    ActionFixture f;
    f.place_error = "blocked";
    f.run(action);
    // The table's flag is compared with whether the error matches, so with four numbers this one
    // text must be absent.
    EXPECT_EQ(f.error == std::optional<std::string>("TEST teleport: blocked"), reported) << action;
  }
}

// Slot 1 is in play, slot 2 waits at an exit and slot 3 is leaving by one,
// which it goes on doing: each other slot named is put at player 0's
// position (after a teleport of the same action), then beside it as a
// joining player; the level's placement point stays.
TEST(TestActions, GatherBringsTheNamedPlayersBesidePlayerZero) {
  const std::string here = "(10.000000, 20.000000, 30.000000)";
  const std::string there = "(1.000000, 2.000000, 3.000000)";
  const struct {
    // Of 0, 9, "x", -1, 1.5 and 2 just the last counts: 0 is the player the others are brought to,
    // and the rest are not valid slots. A value that is not a list does nothing.
    const char* action;
    std::vector<std::string> calls;
  } cases[] = {
      {R"({"gather": [1, 2, 3]})", {"place 1 " + here, "join 1", "place 2 " + here, "join 2"}},
      {R"({"teleport": [1, 2, 3], "gather": [2]})",
       {"place 0 " + there, "place 2 " + there, "join 2"}},
      {R"({"gather": [0, 9, "x", -1, 1.5, 2]})", {"place 2 " + here, "join 2"}},
      {R"({"gather": 1})", {}},
  };
  for (const auto& c : cases) {
    ActionFixture f;
    // States 1 and 4 can be gathered and 5 cannot, so slot 3 appears in no expected list although
    // the first case names it.
    for (const auto& [row, state] : {std::pair{1U, 1}, {2U, 4}, {3U, 5}}) {
      f.game.players[row].set_i32(pf::kPlayState, state);
    }
    // Differs from both positions used in the calls, so a placement point overwritten by the
    // gather would be noticed.
    const core::PlacementPoint start{{5.0F, 6.0F, 7.0F}, 0.5F};
    f.game.player_state.placement = start;
    f.run(c.action);
    EXPECT_EQ(f.calls, c.calls) << c.action;
    EXPECT_EQ(f.error, std::nullopt) << c.action;
    const bool teleported = std::string_view(c.action).contains("teleport");
    // A teleport moves the placement point to its target for good. The placing done by the gather
    // afterwards must leave no trace in it.
    const core::Vec3 placement = teleported ? core::Vec3{1.0F, 2.0F, 3.0F} : start.position;
    EXPECT_EQ(f.game.player_state.placement.position, placement) << c.action;
  }
}

TEST(TestActions, GatherStopsAtTheFirstFailure) {
  for (const bool joining : {false, true}) {
    ActionFixture f;
    // Both players could be gathered, so calls for the second are missing because of the failure
    // and not because of its state.
    for (std::size_t row : {1U, 2U}) f.game.players[row].set_i32(pf::kPlayState, 1);
    (joining ? f.join_error : f.place_error) = "no room";
    f.run(R"({"gather": [1, 2]})");
    // A failed placement also skips the join of that same player; a failed join comes after its
    // placement. Neither goes on to player 2.
    const std::vector<std::string> calls =
        joining ? std::vector<std::string>{"place 1 (10.000000, 20.000000, 30.000000)", "join 1"}
                : std::vector<std::string>{"place 1 (10.000000, 20.000000, 30.000000)"};
    EXPECT_EQ(f.calls, calls);
    EXPECT_EQ(f.error, "TEST gather: no room");
  }
}

TEST(TestActions, NextCoinMovesOnOnlyInTheCoinWorldBelowTheCount) {
  // The move needs world 12 and a count below the one given: 2 is below 3, but 3 is not. A count
  // of -1 is below 0 and moves. The number must be written as an integer, so 3.0 is refused.
  const struct {
    std::int32_t world;
    std::int32_t coins;
    const char* action;
    bool moves;
  } cases[] = {{12, 2, R"({"next_coin": 3})", true},
               {11, 2, R"({"next_coin": 3})", false},
               {12, 3, R"({"next_coin": 3})", false},
               {12, -1, R"({"next_coin": 0})", true},
               {12, 2, R"({"next_coin": 3.0})", false}};
  for (const auto& c : cases) {
    ActionFixture f;
    f.game.globals.cur_world = c.world;
    // The count is read from this offset of player 0's record.
    f.game.players[0].set_i32(2312, c.coins);
    f.run(c.action);
    // The coin's position is asked for first, and player 0 is then placed exactly there.
    const std::vector<std::string> moved = {"next_coin", "place 0 (1.000000, 2.000000, 3.000000)"};
    EXPECT_EQ(f.calls, c.moves ? moved : std::vector<std::string>{}) << c.world << c.action;
  }
}

TEST(TestActions, SpawnBeyondPlayerZeroThenRaisedAboveItsHeight) {
  ActionFixture f;
  f.run(R"({"spawn": [3, 0, 0]})");
  ASSERT_EQ(f.calls.size(), 2u);
  // The point is player 0's with 8 added to z, 30 to 38. The three given numbers supply the type
  // and the variant, and the logic shows as 0.
  EXPECT_EQ(f.calls[0], "spawn 3 (10.000000, 20.000000, 38.000000) 0 0 1.000000 0 1");
  // The enemy's x and z, 2.0 above player 0.
  EXPECT_EQ(f.calls[1], "try_place 4 (11.000000, 22.000000, 37.000000)");

  ActionFixture g;
  // With no enemy made there is no record to raise, so the spawn must be the last call in the log.
  g.spawned = -1;
  // Type and variant saturate at the ends of the signed 32-bit range. The fourth value is the
  // logic, and the fifth moves the point along x, 10 to 10.5.
  g.run(R"({"spawn": [1e20, -1e20, "x", 2, 0.5]})");
  EXPECT_EQ(g.calls, (std::vector<std::string>{
                         "spawn 2147483647 (10.500000, 20.000000, 38.000000) -2147483648 2 "
                         "1.000000 0 1"}));
}

TEST(TestActions, DisconnectStartsTheSequence) {
  ActionFixture f;
  // Left over from an earlier sequence; a new one must start counting at zero.
  f.harness.disconnect_count = 7;
  f.run(R"({"disconnect": 2, "reconnect_after": 30})");
  EXPECT_EQ(f.harness.pending_disconnect, (PendingDisconnect{2, 30}));
  EXPECT_EQ(f.harness.disconnect_count, 0u);
  // Zero is a valid number to disconnect, but a negative wait is replaced by 120.
  f.run(R"({"disconnect": 0, "reconnect_after": -1})");
  EXPECT_EQ(f.harness.pending_disconnect, (PendingDisconnect{0, 120}));
}

TEST(TestActions, SaveWritesSlotPlusOneAndMarksThePlayer) {
  const testkit::TempDir dir;
  const auto store = core::SaveStore::open(dir.path());
  ASSERT_TRUE(store);
  // The number is counted from 0 and the stored slot is one higher, so 0 to 7 fill slots 1 to 8.
  // The last case is the largest unsigned 64-bit value; adding one would wrap it to 0, so it has
  // to be refused.
  const struct {
    const char* action;
    bool saved;
  } cases[] = {{R"({"save": 0})", true},
               {R"({"save": 7})", true},
               {R"({"save": 8})", false},
               {R"({"save": 18446744073709551615})", false}};
  for (const auto& c : cases) {
    ActionFixture f;
    f.game.players[0].set_u8(pf::kWorkingProfile, 'Z');
    f.run(c.action, &*store);
    // The mark in the player's record must appear on success alone, so a failed save leaves it at
    // 0.
    EXPECT_EQ(f.game.players[0].u8_at(2471), c.saved ? 1 : 0) << c.action;
    EXPECT_EQ(f.error, c.saved ? std::nullopt : std::optional<std::string>("TEST save failed"))
        << c.action;
  }
  // The store is shared by all cases, so these checks see what the whole table wrote: both ends of
  // the range exist and the slots just outside it do not.
  EXPECT_TRUE(core::save::load_slot(*store, 1));
  EXPECT_TRUE(core::save::load_slot(*store, 8));
  EXPECT_FALSE(core::save::load_slot(*store, 0));
  EXPECT_FALSE(core::save::load_slot(*store, 9));
}

TEST(TestActions, LaterFailureOfTheStepReplacesTheEarlierOne) {
  ActionFixture f;
  f.fail = true;
  // Nothing clears the error between the two runs, so the second text can be seen to replace the
  // first.
  f.run(R"({"boss_kill": true})");
  f.run(R"({"critter_kill": 1})");
  EXPECT_EQ(f.error, "TEST critter_kill: no critter");
}

TEST(TestActions, EnterAsksTheLevelFlowForTheLevelCode) {
  ActionFixture f;
  f.run(R"({"enter": [1, 2]})");
  // The world is the high byte and the level the low one: 1 * 256 + 2 is 0x102.
  EXPECT_EQ(f.harness.enter, 0x102);
  EXPECT_EQ(f.error, std::nullopt);
  // World 14 is too large, level 256 does not fit its byte, and the other two are not a pair of
  // numbers.
  for (const char* bad : {R"({"enter": [14, 0]})", R"({"enter": [1, 256]})", R"({"enter": [1]})",
                          R"({"enter": "A1"})"}) {
    ActionFixture g;
    g.run(bad);
    EXPECT_EQ(g.error, "TEST enter: not [world, level]") << bad;
    // A refused action must leave no request behind, or the level flow would act on it despite the
    // error.
    EXPECT_EQ(g.harness.enter, std::nullopt) << bad;
  }
}

TEST(TestActions, DumpWritesOnlyWithStateOut) {
  const testkit::TempDir dir;
  ActionFixture f;
  f.run(R"({"dump": "a"})");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The dump's name goes between the stem and a new extension, so "a" with run.txt gives
  // run.a.json in the same folder.
  f.harness.state_out = dir / "run.txt";
  f.run(R"({"dump": 5})");
  f.run(R"({"dump": "a"})");
  EXPECT_TRUE(std::filesystem::exists(dir / "run.a.json"));
}

}  // namespace
}  // namespace zef::play
