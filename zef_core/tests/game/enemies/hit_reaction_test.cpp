/*
 * Checks how a pending blow on one enemy record turns into an action request, a knock-back and a
 * hit flash. hit_reaction reads the pending damage, flags and direction from the record and writes
 * the outcome back into it; request_action decides by priority and cooldown whether a wanted
 * action replaces the current request. Each test starts from reaction_game, edits the record in
 * kSlot and reads the same slot back from the Game.
 */
#include "zef/core/game/enemies/hit_reaction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace act = enemy_action;

constexpr std::size_t kSlot = 3;

// Priorities rising with the action number, READY and START equal.
Game reaction_game() {
  Game game = testkit::GameBuilder().build();
  // -1 matches no enemy type used here, so the type 5 record gets the ordinary reaction;
  // BossTypeKeepsItsPendingBlow sets 5 to switch that off.
  game.globals.boss_type = -1;
  game.e_actpri.resize(33);
  // Actions 0 to 32 get priorities 0 to 32, which leaves an action such as 40 past the table.
  std::iota(game.e_actpri.begin(), game.e_actpri.end(), 0);
  game.e_actpri[1] = 0;
  EnemyRecord& e = game.enemies.records[kSlot];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, 5);
  e.set_f32(ef::kHeight, 3.0F);
  e.set_f32(ef::kHealth, 50.0F);
  e.set_i32(ef::kActionRequest, act::kReady);
  return game;
}

// A wanted action replaces the request only when its priority is strictly higher. Numbers past the
// table count as 0, so 40 loses against 3, while 3 wins over 40. During the cooldown 12, 20 and 26
// are refused even with the higher priority, but 21, 23 and 29 pass.
TEST(EnemyRequestAction, PriorityAndCooldownFilter) {
  struct Case {
    const char* what;
    std::int32_t current;
    std::int32_t wanted;
    float cooldown;
    std::int32_t result;
  };
  const std::vector<Case> cases = {
      {"higher priority wins", 3, 12, 0.0F, 12},
      {"equal priority keeps the request", 0, 1, 0.0F, 0},
      {"lower priority keeps the request", 12, 3, 0.0F, 12},
      {"ATTACK1 waits for the cooldown", 3, 12, 0.5F, 3},
      {"ATTACK5 waits for the cooldown", 3, 20, 0.5F, 3},
      {"ATTACK5R does not wait", 3, 21, 0.5F, 21},
      {"RUNATTACK2 does not wait", 3, 23, 0.5F, 23},
      {"THROWF waits", 3, 26, 0.5F, 3},
      {"HIT2 does not wait", 3, 29, 0.5F, 29},
      {"an action past the table needs a negative old priority", 3, 40, 0.0F, 3},
      {"a request past the table counts as priority 0", 40, 3, 0.0F, 3},
  };
  for (const Case& c : cases) {
    Game game = reaction_game();
    EnemyRecord& e = game.enemies.records[kSlot];
    e.set_i32(ef::kActionRequest, c.current);
    e.set_f32(ef::kAttackCooldown, c.cooldown);
    enemy_ai::request_action(game, kSlot, c.wanted);
    EXPECT_EQ(game.enemies.records[kSlot].i32_at(ef::kActionRequest), c.result) << c.what;
  }
  Game game = reaction_game();
  // A priority of -1 lies below the 0 that action 40 counts as, so here the request goes through.
  game.e_actpri[5] = -1;
  game.enemies.records[kSlot].set_i32(ef::kActionRequest, 5);
  enemy_ai::request_action(game, kSlot, 40);
  EXPECT_EQ(game.enemies.records[kSlot].i32_at(ef::kActionRequest), 40);
}

// The first row carries 0x20, 0x40 and 0x100, which are heavy in later rows, yet nothing happens
// because 0.5 is under 1.0. A heavy knock is 20 at height 3 and 40 at height 2, but type 31 stays
// at 20 when small and type 29 drops to 2 when large.
TEST(EnemyHitReaction, BlowsByWeightAndType) {
  struct Case {
    const char* what;
    std::int32_t type;
    float height;
    float damage;
    std::uint32_t flags;
    std::int32_t request;
    float knock_x;       // from a pending direction (1, 0, 0)
    bool logic_a;        // logic word A set
    bool still_pending;  // the direction stays pending
  };
  const std::vector<Case> cases = {
      {"below 1.0 no reaction", 5, 3.0F, 0.5F, 0x10160, act::kReady, 0.0F, false, true},
      {"12 with 0x200 is heavy", 5, 3.0F, 12.0F, 0x200, act::kHit2, 20.0F, false, false},
      {"10 with 0x200 is not", 5, 3.0F, 10.0F, 0x200, act::kHit1, 0.0F, false, true},
      {"heavy on a small enemy", 5, 2.0F, 5.0F, 0x40, act::kHit2, 40.0F, false, false},
      {"heavy on a small tag enemy", 31, 2.0F, 5.0F, 0x40, act::kHit2, 20.0F, false, false},
      {"heavy on type 21 only turns it", 21, 3.0F, 5.0F, 0x100, act::kHit2, 0.0F, false, false},
      {"heavy on a small type 29", 29, 2.0F, 5.0F, 0x20, act::kHit2, 40.0F, true, false},
      {"heavy on a large type 29", 29, 3.0F, 5.0F, 0x20, act::kHit2, 2.0F, true, false},
      {"a push", 5, 3.0F, 5.0F, 0x10, act::kHit1, 8.0F, false, false},
      {"a push on type 21", 21, 3.0F, 5.0F, 0x10, act::kReady, 0.0F, true, true},
      {"a plain blow on type 29", 29, 3.0F, 5.0F, 0, act::kReady, 0.0F, true, true},
  };
  for (const Case& c : cases) {
    Game game = reaction_game();
    EnemyRecord& e = game.enemies.records[kSlot];
    e.set_i32(ef::kType, c.type);
    e.set_f32(ef::kHeight, c.height);
    e.set_f32(ef::kPendingDamage, c.damage);
    e.set_u32(ef::kPendingFlags, c.flags);
    record::write_vec3(e, ef::kPendingKnock, {1.0F, 0.0F, 0.0F});
    ASSERT_EQ(enemy_ai::hit_reaction(game, kSlot), std::nullopt) << c.what;
    const EnemyRecord& r = game.enemies.records[kSlot];
    EXPECT_EQ(r.i32_at(ef::kActionRequest), c.request) << c.what;
    EXPECT_EQ(r.f32_at(ef::kKnock), c.knock_x) << c.what;
    // The power is the squared length of the knock, so a knock of 20 gives 400.
    EXPECT_EQ(r.f32_at(ef::kKnockPower), c.knock_x * c.knock_x) << c.what;
    EXPECT_EQ(r.i32_at(ef::kLogicA), c.logic_a ? 1 : 0) << c.what;
    EXPECT_EQ(r.f32_at(ef::kPendingKnock), c.still_pending ? 1.0F : 0.0F) << c.what;
    const bool reacted = c.damage >= 1.0F;
    EXPECT_EQ(r.f32_at(ef::kPendingDamage), reacted ? 0.0F : c.damage) << c.what;
    EXPECT_EQ(r.f32_at(ef::kSkin), reacted ? 1.0F : 0.0F) << c.what << ": the hit flash";
  }
}

TEST(EnemyHitReaction, KnockBackFacesTheBlowAndIsCappedAt40) {
  Game game = reaction_game();
  EnemyRecord& e = game.enemies.records[kSlot];
  record::write_vec3(e, ef::kKnock, {30.0F, 0.0F, 0.0F});
  // The direction is not normalised: its length 2 times the strength 20 adds 40 along z.
  record::write_vec3(e, ef::kPendingKnock, {0.0F, 0.0F, 2.0F});
  e.set_f32(ef::kPendingDamage, 5.0F);
  e.set_u32(ef::kPendingFlags, 0x40);  // heavy, strength 20: knock (30, 0, 40)
  ASSERT_EQ(enemy_ai::hit_reaction(game, kSlot), std::nullopt);
  const EnemyRecord& r = game.enemies.records[kSlot];
  const Vec3 k = record::read_vec3(r, ef::kKnock);
  // The sum (30, 0, 40) has length 50, so the cap scales it by 40 / 50: 30 becomes 24 and 40
  // becomes 32.
  EXPECT_NEAR(k[0], 24.0F, 1e-4F);
  EXPECT_EQ(k[1], 0.0F);
  EXPECT_NEAR(k[2], 32.0F, 1e-4F);
  EXPECT_LE(std::hypot(k[0], k[2]), 40.0F);
  // The blow came along +z: the enemy faces -z.
  EXPECT_NEAR(std::fabs(r.f32_at(ef::kKnockFacing)), 3.1415927F, 1e-6F);
}

TEST(EnemyHitReaction, HealthAtZeroAsksForDeathWithoutFlash) {
  Game game = reaction_game();
  EnemyRecord& e = game.enemies.records[kSlot];
  e.set_f32(ef::kHealth, 0.0F);
  e.set_f32(ef::kPendingDamage, 3.0F);
  ASSERT_EQ(enemy_ai::hit_reaction(game, kSlot), std::nullopt);
  EXPECT_EQ(game.enemies.records[kSlot].i32_at(ef::kActionRequest), act::kDeath);
  EXPECT_EQ(game.enemies.records[kSlot].f32_at(ef::kSkin), 0.0F);
}

TEST(EnemyHitReaction, BossTypeKeepsItsPendingBlow) {
  Game game = reaction_game();
  game.globals.boss_type = 5;
  EnemyRecord& e = game.enemies.records[kSlot];
  e.set_f32(ef::kPendingDamage, 30.0F);
  record::write_vec3(e, ef::kKnock, {3.0F, 0.0F, 4.0F});
  // e refers to the record inside the Game, so the copy has to be taken before the call; otherwise
  // the record would be compared with itself.
  const EnemyRecord before = e;
  ASSERT_EQ(enemy_ai::hit_reaction(game, kSlot), std::nullopt);
  EXPECT_EQ(game.enemies.records[kSlot], before);
}

}  // namespace
}  // namespace zef::core
