/*
 * Checks how an enemy slot is chosen, filled and given back when spawning. The model loader and
 * the placement are stubs passed in through the spawn operations, so a test decides whether a spot
 * is free and can read which directions were tried. The stubs share two globals, which test_ops
 * resets; it has to run before a spawn whose attempts are counted. A full table is imitated by
 * lowering the number of enemies to the number of filled slots.
 */
#include "zef/core/game/enemies/spawning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/base/numeric.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace sr = enemies::spawn_result;

// The placements a spawn asked for: the yaw and offset of each.
struct Tried {
  float yaw;
  Vec3 offset;
};
std::vector<Tried> g_tried;
std::int32_t g_place_answer = 1;

// An empty StepError means success, so no model data is needed.
StepError no_model(Game&, std::size_t, std::int32_t, std::int32_t) {
  return std::nullopt;
}

// Reads the yaw from the record, so the spawn has to write it there before it asks for a
// placement. A missing offset is logged as zero and cannot be told from a real zero offset.
std::expected<std::int32_t, std::string> recording_place(Game& game, const Vec3&,
                                                         const std::optional<Vec3>& offset,
                                                         std::size_t slot) {
  g_tried.push_back({game.enemies.records[slot].f32_at(ef::kSpawnYaw), offset.value_or(Vec3{})});
  return g_place_answer;
}

// An answer of 1 accepts the spot and 0 refuses it.
enemies::SpawnOps test_ops(std::int32_t place_answer = 1) {
  g_tried.clear();
  g_place_answer = place_answer;
  return {.load_enemy_anim = no_model, .place_enemy = recording_place};
}

Game spawn_game() {
  testkit::CollisionWorldBuilder b;
  b.floor(b.node(), -16, -16, 16, 16, 0.0F);
  // The item gives the spawns with generator number 1 a generator to refer to.
  Game game = testkit::GameBuilder().item(0).build();
  game.collision.world = b.world();
  game.enemies.records.assign(kEnemyRecords, EnemyRecord{});
  enemies::size_side_tables(game);
  EnemyTables& t = game.enemies.tables;
  for (auto* v : {&t.height, &t.width, &t.attn, &t.coll, &t.speed, &t.fight, &t.health}) {
    v->assign(kTunedEnemyTypes, 1.0F);
  }
  // Must follow the loop, which has just filled height and health with 1.
  t.height.assign(kTunedEnemyTypes, 2.0F);
  t.health.assign(kTunedEnemyTypes, 30.0F);
  t.armor.assign(kTunedEnemyTypes, 0.0F);
  for (auto* v : {&t.logic_num, &t.damage_type, &t.armor_type}) v->assign(kTunedEnemyTypes, 0);
  t.cathedral_rand_enemy = {3, 6, 9, 12};
  t.cathedral_rand_ai = {2, 4, 2, 4};
  // 0 stands for a model that is present; a test sets -1 to take it away.
  game.enemies.load.model.assign(kTunedEnemyTypes, 0);
  game.level_record.set_f32(172, 1.0F);
  game.level_record.set_f32(180, 1.0F);
  game.level_record.set_f32(188, 1.0F);
  game.globals.boss_type = -1;
  game.rand_seed = 12345;
  return game;
}

// The default operations are built anew at each call that leaves them out, which also empties the
// log of the call before.
std::expected<std::int32_t, std::string> spawn(Game& game, std::int32_t type,
                                               std::int32_t variant = 1, std::int32_t generator = 0,
                                               std::int16_t recycle = 1, std::int32_t logic = 0,
                                               const enemies::SpawnOps& ops = test_ops()) {
  return enemies::spawn_enemy(game, 2.0F, {1, 0.5F, 1}, type, variant, {0, 0, 1}, logic, generator,
                              recycle, ops);
}

// Fills the first `n` slots with live enemies of the given distance, state and near flag.
struct Occupant {
  float dist;
  std::int32_t state;
  std::uint16_t near;
};
void fill(Game& game, const std::vector<Occupant>& slots) {
  // Caps the slots the spawn may use, so two or three occupants fill the table although more
  // records exist.
  game.globals.num_enemies = static_cast<std::int32_t>(slots.size());
  for (std::size_t k = 0; k < slots.size(); ++k) {
    EnemyRecord& e = game.enemies.records[k];
    e.set_i32(ef::kType, 1);
    e.set_i32(ef::kState, slots[k].state);
    e.set_f32(ef::kTargetDist, slots[k].dist);
    e.set_u16(ef::kNear, slots[k].near);
    // Without -1 the links would name slot 0, and recycling an occupant could then touch an
    // unrelated enemy.
    e.set_i32(ef::kGenPrev, -1);
    e.set_i32(ef::kGenNext, -1);
    e.set_i32(ef::kEffectSlot, -1);
  }
}

TEST(SpawnEnemy, RefusalsTouchNothing) {
  Game game = spawn_game();
  game.globals.game_mode = 0x8007;
  // The refusal must come before the first write, so the whole game is compared and not just the
  // slots.
  const Game before = game;
  const auto r = spawn(game, 1);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, sr::kNoSpawnMode);
  EXPECT_EQ(game, before);

  struct Case {
    const char* what;
    std::int32_t type, variant;
    std::vector<std::int32_t> loaded;
    std::int32_t result;
  };
  // The loaded list holds 4 for type 5: variant 4 spawns and variant 3 is refused. Types 33 and 30
  // both have their model removed, but only 33 depends on it.
  const std::vector<Case> cases = {
      {"variant 4 of a disabled type spawns", 5, 4, {0, 0, 0, 0, 0, 4}, 0},
      {"variant 3 of a disabled type is refused", 5, 3, {0, 0, 0, 0, 0, 4}, sr::kBadType},
      {"a type without model", 33, 1, {}, sr::kBadType},
      {"type 30 needs no model", 30, 1, {}, 0},
  };
  for (const Case& c : cases) {
    Game g = spawn_game();
    g.enemies.load.loaded = c.loaded;
    g.enemies.load.model[33] = -1;
    g.enemies.load.model[30] = -1;
    const auto s = spawn(g, c.type, c.variant);
    ASSERT_TRUE(s.has_value()) << c.what << ": " << s.error();
    EXPECT_EQ(*s, c.result) << c.what;
  }
}

TEST(SpawnEnemy, RandomCathedralTypeFollowsTheSeed) {
  for (const std::uint32_t seed : {1U, 2U, 77U, 4096U}) {
    Game game = spawn_game();
    game.rand_seed = seed;
    const auto r = spawn(game, -2, 1);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(*r, 0);
    // One step of the random generator with unsigned wraparound; the low two bits pick one of four
    // entries. Seed 1 gives 1103527590, index 2, hence type 9 with logic 2.
    const std::size_t i = (seed * 1103515245U + 12345U) & 3U;
    const EnemyRecord& e = game.enemies.records[0];
    EXPECT_EQ(e.i32_at(ef::kType), game.enemies.tables.cathedral_rand_enemy[i]) << seed;
    EXPECT_EQ(e.u16_at(ef::kLogic), game.enemies.tables.cathedral_rand_ai[i]) << seed;
    // Variant 1 was asked for, but the random type comes out as variant 2.
    EXPECT_EQ(e.u16_at(ef::kVariant), 2) << seed;
    EXPECT_EQ(e.i32_at(ef::kState), enemy_state::kActive) << seed;
  }
}

TEST(SpawnEnemy, FullTableRecyclesTheLeastValuable) {
  struct Case {
    const char* what;
    std::vector<Occupant> slots;
    std::int32_t type;
    std::int16_t recycle;
    std::int32_t result;
  };
  // The highest score is recycled. In the first case the scores are 50, 1000 / 100 = 10 and 5 +
  // 10000 = 10005, so slot 2 goes; in the second they are 20, 30 and 10, so slot 1 goes. A tie
  // goes to the lowest slot. At level 0 or below a near victim is spared for type 5 but not for
  // type 28.
  const std::vector<Case> cases = {
      {"out of sight adds 10000", {{50, 1, 1}, {1000, 8, 1}, {5, 1, 0}}, 1, 1, 2},
      {"dying counts a hundredth", {{20, 1, 1}, {3000, 8, 1}, {10, 1, 1}}, 1, 1, 1},
      {"all at distance 0: slot 0", {{0, 1, 1}, {0, 1, 1}, {0, 1, 1}}, 1, 1, 0},
      {"victim near, level 0, type 5: refused", {{50, 1, 1}, {20, 1, 1}}, 5, 0, sr::kNoSlot},
      {"victim near, level -1, type 5: refused", {{50, 1, 1}, {20, 1, 1}}, 5, -1, sr::kNoSlot},
      {"victim near, level 0, type 28: recycled", {{50, 1, 1}, {20, 1, 1}}, 28, 0, 0},
  };
  for (const Case& c : cases) {
    Game game = spawn_game();
    fill(game, c.slots);
    const auto r = spawn(game, c.type, 1, 0, c.recycle);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.result) << c.what;
    // The flag is set on a refusal too, not just when a slot was recycled.
    EXPECT_EQ(game.enemies.table_full, 1) << c.what;
    if (c.result >= 0) {
      EXPECT_EQ(game.enemies.records[static_cast<std::size_t>(c.result)].i32_at(ef::kType), c.type)
          << c.what;
    }
  }
}

TEST(SpawnEnemy, TriggerCameraKeepsTheVictim) {
  Game game = spawn_game();
  // Slot 0 scores 10050 against 10020, so it would be the victim; the checks below show that it
  // keeps its type, item and state.
  fill(game, {{50, 1, 0}, {20, 1, 0}});
  game.enemies.records[0].set_u32(ef::kCarriedItem, 1);
  game.globals.trig_cam_active = 1;
  const auto r = spawn(game, 1);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, sr::kNoSlot);
  EXPECT_EQ(game.enemies.records[0].i32_at(ef::kType), 1);
  EXPECT_EQ(game.enemies.records[0].u32_at(ef::kCarriedItem), 1U);
  EXPECT_EQ(game.enemies.records[0].i32_at(ef::kState), enemy_state::kActive);
}

TEST(SpawnEnemy, GeneratorDirections) {
  // Given as bits because the yaws are compared exactly; the two other patterns below are minus
  // and plus a quarter of this value.
  const float pi = bits_float(0x4049'0FDBU);
  struct Case {
    const char* what;
    std::int32_t type, logic;
    std::vector<float> yaws;  // sorted
    bool centred;
  };
  const std::vector<Case> cases = {
      {"type 18: ahead and behind", 18, 0, {0.0F, pi}, false},
      {"logic 12: straight ahead only", 1, 12, {0.0F}, false},
      {"blocked directions: 0, 4 and 5 only",
       1,
       0,
       {bits_float(0xBF49'0FDBU), 0.0F, bits_float(0x3F49'0FDBU)},
       false},
      {"type 17 at the centre", 17, 0, {}, true},
  };
  for (const Case& c : cases) {
    Game game = spawn_game();
    // Refusing the spots makes the spawn go through its whole list of directions, so the log shows
    // them all.
    const auto r = spawn(game, c.type, 1, 1, 1, c.logic, test_ops(0));
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, sr::kNoSpot) << c.what;
    // The slot was taken before the attempts and has to be given back when none succeeds.
    EXPECT_EQ(game.enemies.records[0].i32_at(ef::kState), enemy_state::kFree) << c.what;
    std::vector<float> yaws;
    for (const Tried& t : g_tried) yaws.push_back(t.yaw);
    // The order of the attempts is left open; only the set of directions is checked.
    std::ranges::sort(yaws);
    if (c.centred) {
      // Type 17 still makes eight attempts, but with no offset from the spawn point.
      EXPECT_EQ(g_tried.size(), 8U) << c.what;
      for (const Tried& t : g_tried) EXPECT_EQ(t.offset, (Vec3{0, 0, 0})) << c.what;
    } else {
      EXPECT_EQ(yaws, c.yaws) << c.what;
    }
  }
}

TEST(SpawnEnemy, PlacedGeneratorSpawnKeepsItsGenerator) {
  Game game = spawn_game();
  // Logic 12 allows only the direction straight ahead, which is why exactly one attempt is
  // expected.
  const auto r = spawn(game, 1, 1, 1, 1, 12, test_ops(1));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 0);
  ASSERT_EQ(g_tried.size(), 1U);
  // Spawn radius 2 plus the enemy radius 1, straight along the direction.
  EXPECT_EQ(g_tried[0].offset, (Vec3{0, 0, 3}));
  const EnemyRecord& e = game.enemies.records[0];
  EXPECT_EQ(e.i32_at(ef::kGenerator), 1);
  EXPECT_EQ(e.i32_at(ef::kAction), enemy_action::kStart);
  EXPECT_EQ(e.i32_at(ef::kState), enemy_state::kActive);
}

TEST(SpawnEnemy, AFailureAfterTheSlotWasTakenFreesIt) {
  Game game = spawn_game();
  game.enemies.tables.speed.resize(5);  // type 6 has no speed entry
  const auto r = spawn(game, 6);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "enemy type 6 table");
  // If the slot stayed taken, each failed spawn would cost the table one place.
  EXPECT_EQ(game.enemies.records[0].i32_at(ef::kState), enemy_state::kFree);
  // The next spawn takes the same slot.
  game.enemies.tables.speed.assign(kTunedEnemyTypes, 1.0F);
  const auto again = spawn(game, 6);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(*again, 0);
}

TEST(RotateSpawnOffset, EightDirections) {
  const Vec3 v{1.0F, 2.0F, 0.0F};
  const float c = 0.707F;
  struct Case {
    std::int32_t k;
    Vec3 out;
  };
  // Height is kept. Direction 1 turns the offset round, 2 and 3 are quarter turns and 4 to 7 the
  // diagonals. The expected factor is 0.707 itself, not the exact root of one half, because the
  // comparison is exact. -0.0 equals 0.0, so the sign of a zero is not checked.
  const std::vector<Case> cases = {
      {0, {1, 2, 0}},  {1, {-1, 2, -0.0F}}, {2, {-0.0F, 2, 1}}, {3, {0, 2, -1}},
      {4, {c, 2, -c}}, {5, {c, 2, c}},      {6, {-c, 2, -c}},   {7, {-c, 2, c}},
  };
  for (const Case& t : cases) {
    const auto r = enemies::rotate_spawn_offset(v, t.k);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->first, t.out) << t.k;
  }
}

}  // namespace
}  // namespace zef::core
