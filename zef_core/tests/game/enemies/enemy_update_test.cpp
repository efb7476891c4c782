/*
 * Checks one tick of do_enemies: its gates, the stage-start pass, the visibility pass, and the
 * work on each slot with its end-of-frame counters. The steps that belong to other modules are
 * replaced through EnemyOps by small functions that write to the shared g_log, so the tests can
 * see which were called and in what order. A typical test builds a game with enemy_game, fills
 * slots with put, runs the tick and compares records, log or error. recording_ops empties the log,
 * so settings in it have to be made after that call and before the run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zef/base/numeric.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
using enemy_ai::EnemyOps;

// What the recording operations saw, in order.
struct Log {
  std::vector<std::string> calls;
  // No slot has this index, so nothing fails unless a test picks a slot.
  std::size_t failing_slot = SIZE_MAX;
  std::int32_t action_answer = -1;  // -1: keep the current action
  std::vector<std::pair<std::uint32_t, std::uint64_t>> helps;
  std::vector<std::pair<bool, std::size_t>> lines;
};
// Global because the replacement operations receive only the game and their own arguments and need
// a common place to write to.
Log g_log;

std::string at(const char* what, std::size_t k) {
  return std::string(what) + " " + std::to_string(k);
}

StepError critters(Game&) {
  g_log.calls.emplace_back("critters");
  return std::nullopt;
}
StepError select(Game&, std::size_t k) {
  g_log.calls.push_back(at("select", k));
  if (k == g_log.failing_slot) return "slot failed";
  return std::nullopt;
}
std::expected<std::int32_t, std::string> action(Game& game, std::size_t k) {
  g_log.calls.push_back(at("action", k));
  if (g_log.action_answer >= 0) return g_log.action_answer;
  return game.enemies.records[k].i32_at(ef::kAction);
}
// Clears the state as its visible effect, so a state of 0 afterwards tells the tests that the slot
// was removed.
StepError removed(Game& game, std::size_t k) {
  g_log.calls.push_back(at("remove", k));
  game.enemies.records[k].set_i32(ef::kState, 0);
  return std::nullopt;
}
void help(Game&, std::uint32_t h, std::uint64_t row) {
  g_log.helps.emplace_back(h, row);
}
void line(Game&, bool choice, std::size_t row) {
  g_log.lines.emplace_back(choice, row);
}

EnemyOps recording_ops() {
  // Clears what an earlier case recorded, along with its failing slot and action answer.
  g_log = Log{};
  EnemyOps ops;
  ops.update_critters = critters;
  ops.select_target = select;
  // Thinking (the move logics) is tested on its own.
  ops.think_enemy = [](Game&, std::size_t) -> std::expected<bool, std::string> { return false; };
  ops.update_action = action;
  ops.remove_enemy = removed;
  ops.new_help_at_player = help;
  ops.queue_bank1_line = line;
  return ops;
}

Game enemy_game() {
  Game game = testkit::GameBuilder().build();
  game.level_record.set_f32(176, 1.0F);
  game.enemies.tables.speed = {2.0F, 0.5F};
  game.enemies.tables.turnval.assign(kTunedEnemyTypes, 0.0F);
  // No boss. A valid index would make the tick set that slot's state to 1, as the gate test shows
  // with slot 4.
  game.globals.boss_index = -1;
  return game;
}

EnemyRecord& put(Game& game, std::size_t k, std::int32_t state, std::int32_t type = 1) {
  EnemyRecord& e = game.enemies.records.at(k);
  e.set_i32(ef::kState, state);
  e.set_i32(ef::kType, type);
  // An identity matrix, so that the ground steps keep the position.
  for (std::size_t r = 0; r < 4; ++r) e.set_f32(ef::kMatrix + 20 * r, 1.0F);
  return e;
}

StepError run(Game& game, const EnemyOps& ops, const EnemyVisibilityTest* test = nullptr) {
  return enemy_ai::do_enemies(game, test, ops);
}

// A gate stops the work on the enemies but not what comes before it: the critters are still
// updated and the boss slot is still set to state 1. Slot 2 keeps its re-aim count of 5, which
// shows that the slot pass did not run.
TEST(DoEnemies, GatesLeaveTheEnemiesAlone) {
  struct Case {
    const char* what;
    std::int32_t paused, help, cam_wait, start_of_stage;
  };
  const std::vector<Case> cases = {
      {"paused", 1, 0, 0, 0},
      {"help", 0, 1, 0, 0},
      {"camera wait before the stage start", 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    put(game, 2, 1).set_i32(ef::kReaimCount, 5);
    put(game, 4, 0);
    game.globals.boss_index = 4;
    game.globals.paused = c.paused;
    game.globals.help = c.help;
    game.globals.cam_wait = c.cam_wait;
    game.globals.start_of_stage = c.start_of_stage;
    // Copied before the run, then given the one change the tick is allowed to make.
    Game expected = game;
    expected.enemies.records[4].set_i32(ef::kState, 1);
    const EnemyOps ops = recording_ops();
    EXPECT_EQ(run(game, ops), std::nullopt) << c.what;
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"critters"}) << c.what;
    EXPECT_EQ(game, expected) << c.what;
  }
}

TEST(DoEnemies, ACritterErrorEndsTheStepFirst) {
  Game game = enemy_game();
  put(game, 1, 1);
  // With a boss index set, the unchanged game also proves that the boss slot is activated only
  // after the critters have succeeded.
  game.globals.boss_index = 4;
  const Game before = game;
  EnemyOps ops = recording_ops();
  ops.update_critters = [](Game&) -> StepError { return "critter failed"; };
  EXPECT_EQ(run(game, ops), StepError("critter failed"));
  EXPECT_EQ(game, before);
  EXPECT_TRUE(g_log.calls.empty());
}

// With the camera waiting and the stage starting, the tick makes requests by type and ends: type
// 29 gets 1, type 0 gets 3 and type 5 gets 0. Only the animated slots, 0 and 2, go through the
// action update, so slot 1 has its request but keeps action 0.
TEST(DoEnemies, StageStartPassOnlyRequestsStartWalkOrReady) {
  Game game = enemy_game();
  game.globals.cam_wait = 1;
  game.globals.start_of_stage = 1;
  game.globals.boss_type = 7;
  put(game, 0, 1, 29).set_i32(ef::kAnimated, 1);
  put(game, 1, 1, 0);
  put(game, 2, 1, 5).set_i32(ef::kAnimated, 1);
  put(game, 3, 1, 7).set_i32(ef::kActionRequest, 9);  // the boss type is left alone
  put(game, 4, 8, 5).set_i32(ef::kActionRequest, 9);  // not active
  const EnemyOps ops = recording_ops();
  // Has to follow recording_ops, which resets the answer to -1.
  g_log.action_answer = 12;
  ASSERT_EQ(run(game, ops), std::nullopt);
  const std::vector<std::int32_t> requests = {1, 3, 0, 9, 9};
  const std::vector<std::int32_t> actions = {12, 0, 12, 0, 0};
  for (std::size_t k = 0; k < requests.size(); ++k) {
    EXPECT_EQ(game.enemies.records[k].i32_at(ef::kActionRequest), requests[k]) << k;
    EXPECT_EQ(game.enemies.records[k].i32_at(ef::kAction), actions[k]) << k;
  }
  EXPECT_EQ(g_log.calls, (std::vector<std::string>{"critters", "action 0", "action 2"}));
  EXPECT_EQ(game.enemies.records[1].i32_at(ef::kReaimCount), 0);  // no enemy pass
  EXPECT_TRUE(game.enemies.frame_speed.empty());
}

// Each entry is the table speed x 3, so 2.0 gives 6.0 and 0.5 gives 1.5. The result takes the
// length of the speed table, and older entries beyond it are dropped.
TEST(DoEnemies, FrameSpeedFollowsTheSpeedTable) {
  struct Case {
    const char* what;
    std::vector<float> speed;
    std::vector<float> previous;
    std::vector<float> expected;
  };
  // vb_elapsed 2 and a level speed factor of 1.5: m = 3.
  const std::vector<Case> cases = {
      {"grown", {2.0F, 0.5F}, {}, {6.0F, 1.5F}},
      {"cut", {1.0F}, {9.0F, 9.0F, 9.0F}, {3.0F}},
      {"empty table empties it", {}, {9.0F}, {}},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    game.level_record.set_f32(176, 1.5F);
    game.enemies.tables.speed = c.speed;
    game.enemies.frame_speed = c.previous;
    put(game, 0, 1);
    ASSERT_EQ(run(game, recording_ops()), std::nullopt) << c.what;
    // The count rises by the two elapsed frames, from 0 to 2, which shows that the slot was
    // processed even with an empty speed table.
    EXPECT_EQ(game.enemies.frame_speed, c.expected) << c.what;
    // The step goes on to the enemy pass.
    EXPECT_EQ(game.enemies.records[0].i32_at(ef::kReaimCount), 2) << c.what;
  }
}

TEST(DoEnemies, BomberComesFromLastTicksNearFlags) {
  Game game = enemy_game();
  EnemyRecord& bomber = put(game, 5, 1);
  bomber.set_u16(ef::kLogic, 18);
  // Stands for the flag left by the tick before. The bomber search must read it before the
  // visibility pass rewrites it; in the other order slot 5 would no longer be near and no bomber
  // would be found.
  bomber.set_u16(ef::kNear, 1);
  bomber.set_i32(ef::kAction, 4);
  // Slot 2 would match but is not near.
  EnemyRecord& far = put(game, 2, 1);
  far.set_u16(ef::kLogic, 18);
  far.set_i32(ef::kAction, 4);
  // The first value of the pair becomes the visible flag and the second the near flag.
  const EnemyVisibilityTest nothing_near = [](const Game&, std::size_t) {
    return std::pair{true, false};
  };
  ASSERT_EQ(run(game, recording_ops(), &nothing_near), std::nullopt);
  EXPECT_EQ(game.enemies.bomber, 5);
  EXPECT_EQ(game.enemies.records[5].u16_at(ef::kNear), 0);
  EXPECT_EQ(game.enemies.records[5].u16_at(ef::kVisible), 1);
  EXPECT_EQ(game.globals.num_visible_enemies, 2);
  // Nobody is near now: the bomber keeps its value.
  ASSERT_EQ(run(game, recording_ops(), &nothing_near), std::nullopt);
  EXPECT_EQ(game.enemies.bomber, 5);
}

TEST(DoEnemies, DyingGhostFadesRisesAndGoes) {
  struct Case {
    const char* what;
    std::int32_t fade;
    std::int32_t logic_b;
    std::uint16_t variant;
    std::int32_t contact;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> helps;
  };
  // At a fade of 255 or more the ghost is removed. A help is sent only when logic B is 1: 129 with
  // the contact player as its row, or 131 with row 0 in the case without a contact.
  const std::vector<Case> cases = {
      {"first dying tick", 0, 0, 0, -1, {}},
      {"half faded", 100, 1, 2, 3, {}},
      {"gone, freed by player 3", 255, 1, 2, 3, {{129, 3}}},
      {"gone, no contact", 300, 1, 1, -1, {{131, 0}}},
      {"gone by itself", 255, 0, 2, 3, {}},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    EnemyRecord& g = put(game, 6, 8, 30);
    g.set_i32(ef::kFade, c.fade);
    g.set_i32(ef::kLogicB, c.logic_b);
    g.set_u16(ef::kVariant, c.variant);
    g.set_i32(ef::kContactPlayer, c.contact);
    g.set_i32(ef::kEffectSlot, 4);
    g.set_f32(ef::kPos + 4, 1.0F);
    ASSERT_EQ(run(game, recording_ops()), std::nullopt) << c.what;
    const EnemyRecord& after = game.enemies.records[6];
    // The effect slot is given up on the first dying tick already, and also on the tick that
    // removes the ghost.
    EXPECT_EQ(after.i32_at(ef::kEffectSlot), -1) << c.what;
    EXPECT_EQ(g_log.helps, c.helps) << c.what;
    if (c.fade >= 255) {
      EXPECT_EQ(after.i32_at(ef::kState), 0) << c.what;
      continue;
    }
    // The tick shows the old fade and only then raises it by 8 for the next one: 100 is drawn as
    // 100 and stored as 108.
    EXPECT_EQ(game.enemies.alpha[6], c.fade) << c.what;
    EXPECT_EQ(game.enemies.fade[6].i32_at(0), c.fade > 0 ? 1 : 0) << c.what;
    EXPECT_EQ(game.enemies.fade[6].i32_at(4), c.fade) << c.what;
    EXPECT_EQ(after.i32_at(ef::kFade), c.fade + 8) << c.what;
    // 1 + spf x 10, truncated.
    EXPECT_EQ(float_bits(after.f32_at(ef::kPos + 4)), 0x3FAA'AAAAU) << c.what;
    EXPECT_EQ(after.i32_at(ef::kState), 8) << c.what;
  }
}

TEST(DoEnemies, DyingEnemyStaysUntilItsHitEffectEnds) {
  struct Case {
    const char* what;
    std::int32_t type;
    std::int32_t action;
    float duration;
    bool removed;
  };
  // An effect holds the enemy back only during action 28 or 32; while walking, action 3, it is
  // removed in spite of the effect. In every case death, 32, is requested.
  const std::vector<Case> cases = {
      {"death with a running effect", 5, 32, 10.0F, false},
      {"hit with a running effect", 5, 28, 10.0F, false},
      {"death with the effect over", 5, 32, 0.0F, true},
      {"walking with a running effect", 5, 3, 10.0F, true},
      {"type 29 says its line once", 29, 32, 0.0F, true},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    game.rand_seed = 1;
    EnemyRecord& e = put(game, 3, 8, c.type);
    e.set_i32(ef::kAction, c.action);
    e.set_i16(ef::kBlockKind, 2);
    // A duration of 0 sets no effect at all, which stands for one that is over.
    if (c.duration > 0.0F) skin::set_effect_raw(e, ef::kSkin, 1.0F, 1, 1000, 0);
    ASSERT_EQ(run(game, recording_ops()), std::nullopt) << c.what;
    EXPECT_EQ(game.enemies.records[3].i32_at(ef::kState), c.removed ? 0 : 8) << c.what;
    EXPECT_EQ(game.enemies.records[3].i32_at(ef::kActionRequest), 32) << c.what;
    if (c.type == 29) {
      // seed 1 -> 1103527590: even.
      EXPECT_EQ(game.rand_seed, 1103527590U) << c.what;
      // The even draw gives the choice false, and the row 2 is the block kind set above. Other
      // types say nothing and must not draw, or the random sequence would shift for whatever comes
      // next.
      EXPECT_EQ(g_log.lines, (std::vector<std::pair<bool, std::size_t>>{{false, 2}})) << c.what;
    } else {
      EXPECT_TRUE(g_log.lines.empty()) << c.what;
      EXPECT_EQ(game.rand_seed, 1U) << c.what;
    }
  }
}

TEST(DoEnemies, EndOfFrameDecaysKnockBack) {
  struct Case {
    const char* what;
    Vec3 knock;
    Vec3 expected;
  };
  // Each component is multiplied by 0.8, so 1 becomes 0.8 and -2 becomes -1.6. A positive y also
  // loses 3.33 and stops at 0, while a negative y only decays. 0.012 would become 0.0096, which is
  // small enough to be set to 0.
  const std::vector<Case> cases = {
      // 0.5 x 0.8 = 0.4, then max(0, 0.4 - 3.33) = 0.
      {"rising knock falls to 0", {0.0F, 0.5F, 0.0F}, {0.0F, 0.0F, 0.0F}},
      {"falling knock only decays", {0.0F, -0.5F, 0.0F}, {0.0F, bits_float(0xBECC'CCCDU), 0.0F}},
      {"small components rest", {0.012F, 0.0F, -0.012F}, {0.0F, 0.0F, 0.0F}},
      {"x and z decay",
       {1.0F, 0.0F, -2.0F},
       {bits_float(0x3F4C'CCCDU), 0.0F, bits_float(0xBFCC'CCCDU)}},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    // State 0, so the decay is shown to reach slots without a live enemy too.
    EnemyRecord& e = put(game, 0, 0);
    record::write_vec3(e, ef::kKnock, c.knock);
    ASSERT_EQ(run(game, recording_ops()), std::nullopt) << c.what;
    const Vec3 knock = record::read_vec3(game.enemies.records[0], ef::kKnock);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(float_bits(knock[i]), float_bits(c.expected[i])) << c.what << " " << i;
  }
}

TEST(DoEnemies, EveryProcessedSlotGetsItsCountersAndLogicSwap) {
  Game game = enemy_game();
  game.globals.num_enemies = 0;  // the whole table
  for (std::size_t k = 0; k < game.enemies.records.size(); ++k) {
    EnemyRecord& e = game.enemies.records[k];
    e.set_u16(ef::kLogic, 7);
    // Differs from the logic on purpose: if the old request survived into the swap at the end of
    // the slot, the logic would come out as 3.
    e.set_u16(ef::kNextLogic, 3);
    e.set_i32(ef::kReaimPeriod, 8);
    e.set_i32(ef::kReaimCount, 7);
    e.set_f32(ef::kAttackCooldown, 1.0F);
  }
  ASSERT_EQ(run(game, recording_ops()), std::nullopt);
  for (std::size_t k = 0; k < game.enemies.records.size(); ++k) {
    const EnemyRecord& e = game.enemies.records[k];
    EXPECT_EQ(e.u16_at(ef::kPrevLogic), 7) << k;
    EXPECT_EQ(e.u16_at(ef::kLogic), 7) << k;       // next_logic was reset to logic
    EXPECT_EQ(e.i32_at(ef::kReaimCount), 1) << k;  // 7 + 2 wraps by 8
    EXPECT_EQ(float_bits(e.f32_at(ef::kAttackCooldown)), 0x3F77'7778U) << k;  // 1 - 1/30
  }
  // A positive count bounds the slots looked at.
  game.globals.num_enemies = 3;
  ASSERT_EQ(run(game, recording_ops()), std::nullopt);
  EXPECT_EQ(game.enemies.records[2].i32_at(ef::kReaimCount), 3);
  EXPECT_EQ(game.enemies.records[3].i32_at(ef::kReaimCount), 1);
}

// The visibility pass covers the table before the slots are worked through one by one. Slots 0 to
// 2 are therefore finished, and slots 4 and up have nothing new but their flags. Slot 3 stops
// halfway and is not compared.
TEST(DoEnemies, FailingSlotLeavesTheLaterSlotsUnchanged) {
  Game game = enemy_game();
  for (std::size_t k = 0; k < game.enemies.records.size(); ++k) put(game, k, 1);
  const EnemyOps ops = recording_ops();
  g_log.failing_slot = 3;
  Game before = game;
  EXPECT_EQ(run(game, ops), StepError("slot failed"));
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(game.enemies.records[k].i32_at(ef::kReaimCount), 2);
  for (std::size_t k = 4; k < game.enemies.records.size(); ++k) {
    // Only the visibility flags of this tick's pass differ.
    EnemyRecord expected = before.enemies.records[k];
    // Without a visibility test both flags are set to 1.
    expected.set_u16(ef::kVisible, 1);
    expected.set_u16(ef::kNear, 1);
    EXPECT_EQ(game.enemies.records[k], expected) << k;
  }
  EXPECT_EQ(g_log.calls.back(), "select 3");
}

TEST(DoEnemies, OwnArithmeticFailuresNameThisModule) {
  struct Case {
    const char* what;
    float speed_factor;
    float knock_x;
    float cooldown;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Each case puts infinity into one input of the module's own arithmetic and leaves the others
  // valid. The error carries the source file name, so it can be told apart from a numeric error
  // raised in another module.
  const std::vector<Case> cases = {
      {"speed factor", inf, 0.0F, 0.0F},
      {"knock-back", 1.0F, inf, 0.0F},
      {"cooldown", 1.0F, 0.0F, inf},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    game.level_record.set_f32(176, c.speed_factor);
    EnemyRecord& e = put(game, 0, 0);
    e.set_f32(ef::kKnock, c.knock_x);
    e.set_f32(ef::kAttackCooldown, c.cooldown);
    const StepError err = run(game, recording_ops());
    ASSERT_TRUE(err.has_value()) << c.what;
    EXPECT_TRUE(err->starts_with("numeric domain: UnsupportedNumericDomain at ")) << *err;
    EXPECT_NE(err->find("enemy_update.cpp:"), std::string::npos) << *err;
    // Slot 1 is not reached.
    EXPECT_EQ(game.enemies.records[1].i32_at(ef::kReaimCount), 0) << c.what;
  }
}

// While time is stopped, the start times move forward by the length of the tick, 1/30: 2 becomes
// 2.0333 and 1 becomes 1.0333. The time since the start therefore does not grow, and animations go
// on from the same point afterwards. Neither the target choice nor the action update is called.
TEST(DoEnemies, TimeStopPushesTheClocksAndSkipsThinking) {
  Game game = enemy_game();
  game.extra.stop_time = 1;
  put(game, 0, 1).set_f32(ef::kClockStart, 2.0F);
  // The entry is optional and has to be filled before its channel can be set.
  game.enemy_anims[0] = EnemyAnim{};
  game.enemy_anims[0]->channel.start_time = 1.0F;
  ASSERT_EQ(run(game, recording_ops()), std::nullopt);
  EXPECT_EQ(float_bits(game.enemies.records[0].f32_at(ef::kClockStart)), 0x4002'2222U);
  EXPECT_EQ(float_bits(game.enemy_anims[0]->channel.start_time), 0x3F84'4444U);
  EXPECT_EQ(g_log.calls, std::vector<std::string>{"critters"});
}

TEST(DoEnemies, TriggerCameraPlaysReadyWithoutThinking) {
  Game game = enemy_game();
  game.globals.trig_cam_active = 1;
  // Type 0 is the one the stage-start pass gives request 3; under a trigger camera its request is
  // 0. The action update still runs, but no target is selected.
  put(game, 0, 1, 0);
  ASSERT_EQ(run(game, recording_ops()), std::nullopt);
  EXPECT_EQ(game.enemies.records[0].i32_at(ef::kActionRequest), 0);
  EXPECT_EQ(g_log.calls, (std::vector<std::string>{"critters", "action 0"}));
}

}  // namespace
}  // namespace zef::core
