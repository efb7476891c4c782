/*
 * Runs enemy_ai::update_action on one enemy and checks the action it returns, the clip it leaves
 * on the clock, and the clip flag and strike bits it writes to the record. action_game builds the
 * active enemy, and action_fixture::give_clips then attaches the model, the clock and the current
 * action. The tests set the request and other inputs before the call. The call returns the new
 * action without storing it as the current one, which is left to the caller.
 */
#include "zef/core/game/enemies/action_machine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "action_fixture.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace a = enemy_ai::action;

constexpr std::size_t kSlot = 0;

// Gives the enemy neutral inputs, so a test changes only what it is about: a contact player of -1
// means nobody is touching it, and the throw rate and the level's throw factor at offset 192 are
// both 1.
Game action_game() {
  Game game = testkit::GameBuilder().build();
  game.globals.anim_time_scale = 1.0F;
  EnemyRecord& e = game.enemies.records[kSlot];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, 5);
  e.set_i32(ef::kContactPlayer, -1);
  e.set_f32(ef::kThrowRate, 1.0F);
  game.level_record.set_f32(192, 1.0F);
  return game;
}

struct Step {
  const char* what;
  std::int32_t type;
  std::int32_t current;
  std::int32_t request;
  // Actions whose clip index is set to -1 for this row, which forces the fallback choices.
  std::vector<std::int32_t> missing;
  bool clip_ended;
  std::int32_t contact;
  // Kept apart from the clip because a fallback may play another action's clip: DEATH without its
  // own returns DEATH while the clock runs HIT2's.
  std::int32_t result;
  std::int16_t clip;  // the clip the clock plays afterwards
  std::int16_t clip_flag;
  // Expected bits: 1 for an ordinary release, 2 for the strong one of ATTACK3, 0x10 for a missile.
  std::uint32_t strike;
};

// Each row: the current action, the request and the model; the action now
// current, the clip on the clock, the clip flag and the strike bits armed.
TEST(UpdateAction, FollowsTheActionTable) {
  // Several rows differ in a single input to isolate it. ATTACK1 with its clip ended moves to
  // ATTACK1R and arms bit 1, while with the clip running it stays and arms nothing. ATTACK4R goes
  // to ATTACK1 with player 2 in contact and to READY with -1. The HIT1 and DEATH rows leave the
  // clip unfinished to show that these requests do not wait for it.
  const std::vector<Step> steps = {
      {"HIT1 interrupts an ATTACK2 wind-up at once, unarmed",
       5,
       a::kAttack2,
       a::kHit1,
       {},
       false,
       -1,
       a::kHit1,
       a::kHit1,
       1,
       0},
      {"ATTACK2 without its clip plays ATTACK1",
       5,
       a::kReady,
       a::kAttack2,
       {a::kAttack2},
       true,
       -1,
       a::kAttack1,
       a::kAttack1,
       1,
       0},
      {"no clip at all: READY's clip, the chosen action reported",
       5,
       a::kReady,
       a::kTaunt,
       {a::kTaunt},
       true,
       -1,
       a::kTaunt,
       a::kReady,
       1,
       0},
      {"DEATH without its clip plays HIT2's",
       5,
       a::kWalk,
       a::kDeath,
       {a::kDeath},
       false,
       -1,
       a::kDeath,
       a::kHit2,
       1,
       0},
      {"READY asked to WALK goes through READYTOWALK",
       5,
       a::kReady,
       a::kWalk,
       {},
       true,
       -1,
       a::kReadyToWalk,
       a::kReadyToWalk,
       1,
       0},
      {"READYTOWALK ends in WALK",
       5,
       a::kReadyToWalk,
       a::kWalk,
       {},
       true,
       -1,
       a::kWalk,
       a::kWalk,
       0,
       0},
      {"READYTOWALK without a WALK clip runs",
       5,
       a::kReadyToWalk,
       a::kWalk,
       {a::kWalk},
       true,
       -1,
       a::kRun,
       a::kRun,
       0,
       0},
      {"ATTACK4R with a player in contact goes back to ATTACK1 at once",
       5,
       a::kAttack4R,
       a::kReady,
       {},
       false,
       2,
       a::kAttack1,
       a::kAttack1,
       1,
       0},
      {"ATTACK4R alone goes back to READY",
       5,
       a::kAttack4R,
       a::kReady,
       {},
       false,
       -1,
       a::kReady,
       a::kReady,
       1,
       0},
      {"a wind-up that ended releases and arms a strike",
       5,
       a::kAttack1,
       a::kReady,
       {},
       true,
       -1,
       a::kAttack1R,
       a::kAttack1R,
       0,
       1},
      {"ATTACK3 releases a strong strike",
       5,
       a::kAttack3,
       a::kReady,
       {},
       true,
       -1,
       a::kAttack3R,
       a::kAttack3R,
       0,
       2},
      {"a wind-up still running keeps its clip",
       5,
       a::kAttack1,
       a::kReady,
       {},
       false,
       -1,
       a::kAttack1,
       a::kAttack1,
       0,
       0},
      {"RUNATTACK1 held becomes RUNATTACK2 and arms a missile",
       5,
       a::kRunAttack1,
       a::kRunAttack1,
       {},
       true,
       -1,
       a::kRunAttack2,
       a::kRunAttack2,
       0,
       0x10},
      {"THROW1 without its clip is reported as THROW2",
       5,
       a::kThrow1,
       a::kThrow1,
       {a::kThrow1},
       false,
       -1,
       a::kThrow2,
       a::kThrow1,
       0,
       0},
      {"types 1, 4, 7 and 10 walk out of START",
       4,
       a::kStart,
       a::kReady,
       {},
       true,
       -1,
       a::kWalk,
       a::kWalk,
       0,
       0},
      {"other types leave START by their request",
       5,
       a::kStart,
       a::kTaunt,
       {},
       true,
       -1,
       a::kTaunt,
       a::kTaunt,
       0,
       0},
      {"type 29 leaves READY with the clip flag clear",
       29,
       a::kReady,
       a::kTaunt,
       {},
       true,
       -1,
       a::kTaunt,
       a::kTaunt,
       0,
       0},
      {"THROWF asked to READY without ATTTOREADY returns to READY",
       5,
       a::kThrowF,
       a::kReady,
       {a::kAttToReady},
       true,
       -1,
       a::kReady,
       a::kReady,
       0,
       0},
      {"HIT2 gets up", 5, a::kHit2, a::kReady, {}, true, -1, a::kGetUp, a::kGetUp, 0, 0},
  };
  for (const Step& s : steps) {
    // A fresh game per row, since the call changes the clock, the clip flag and the strike bits.
    Game game = action_game();
    EnemyRecord& e = game.enemies.records[kSlot];
    e.set_i32(ef::kType, s.type);
    // Must come before the loop below: give_clips writes a clip index for all 33 actions and would
    // undo the -1 entries. It also starts the clock on the current action's clip, even where the
    // row then removes that clip from the record.
    action_fixture::give_clips(game, kSlot, s.current, {}, s.clip_ended);
    for (std::int32_t n : s.missing)
      e.set_i32(ef::kActionClips + 8 * static_cast<std::size_t>(n), -1);
    e.set_i32(ef::kActionRequest, s.request);
    e.set_i32(ef::kContactPlayer, s.contact);
    const std::expected<std::int32_t, std::string> r = enemy_ai::update_action(game, kSlot);
    // Stops here on an error, because reading *r without a value is undefined.
    ASSERT_TRUE(r.has_value()) << s.what << ": " << r.error();
    EXPECT_EQ(*r, s.result) << s.what;
    EXPECT_EQ(game.enemy_anims[kSlot]->sequence, s.clip) << s.what;
    EXPECT_EQ(e.i16_at(ef::kClipFlag), s.clip_flag) << s.what;
    EXPECT_EQ(e.u32_at(ef::kStrikeFlags), s.strike) << s.what;
  }
}

TEST(UpdateAction, ArmsOneStrikePerRelease) {
  Game game = action_game();
  EnemyRecord& e = game.enemies.records[kSlot];
  action_fixture::give_clips(game, kSlot, a::kAttack2, {}, true);
  // Only the clock has moved to the release clip; the record's current action is still ATTACK2.
  ASSERT_EQ(enemy_ai::update_action(game, kSlot), a::kAttack2R);
  EXPECT_EQ(e.u32_at(ef::kStrikeFlags), 1U);
  // Cleared by hand, so the zero checked at the end shows that the second call armed nothing, not
  // that it merely left the first strike alone.
  e.set_u32(ef::kStrikeFlags, 0);
  // The caller has not stored the release yet: the clock keeps playing it.
  ASSERT_EQ(enemy_ai::update_action(game, kSlot), a::kAttack2);
  EXPECT_EQ(e.u32_at(ef::kStrikeFlags), 0U);
}

struct Throw {
  float carry;
  float factor;
  float new_carry;
  float cooldown;
};

TEST(UpdateAction, AThrowSetsTheCooldownFromTheCarry) {
  // Four frames at one tick each, a thirtieth of a second per tick: about 0.133 seconds.
  const float clip_seconds = static_cast<float>(action_fixture::kClipFrames) * 0.033333335F;
  // The factor is added to the carry, and whole units turn into cooldown seconds on top of the
  // clip's length. 0.25 + 0.5 = 0.75 holds no whole unit, so the carry is 0.75 and the cooldown 0.
  // 0.5 + 2 = 2.5 leaves a carry of 0.5 and a cooldown of 2 plus the clip, about 2.133. -3 + 1 =
  // -2 is not positive, so both fields keep their values.
  const std::vector<Throw> throws = {
      {0.25F, 0.5F, 0.75F, 0.0F},
      {0.5F, 2.0F, 0.5F, clip_seconds + 2.0F},
      {-3.0F, 1.0F, -3.0F, 7.0F},  // s <= 0 stores nothing
  };
  for (const Throw& t : throws) {
    Game game = action_game();
    EnemyRecord& e = game.enemies.records[kSlot];
    action_fixture::give_clips(game, kSlot, a::kThrow1, {}, true);
    e.set_f32(ef::kThrowCarry, t.carry);
    // A marker value: the third row expects it back untouched, while the other two must overwrite
    // it.
    e.set_f32(ef::kAttackCooldown, 7.0F);
    game.level_record.set_f32(192, t.factor);
    ASSERT_EQ(enemy_ai::update_action(game, kSlot), a::kThrowF) << t.carry;
    EXPECT_EQ(e.u32_at(ef::kStrikeFlags), 0x10U) << t.carry;
    EXPECT_EQ(e.f32_at(ef::kThrowCarry), t.new_carry) << t.carry;
    EXPECT_FLOAT_EQ(e.f32_at(ef::kAttackCooldown), t.cooldown) << t.carry;
  }
}

TEST(UpdateAction, AHugeThrowCarryFailsInsteadOfHanging) {
  // From 2^24 (16777216) upwards a float cannot hold every whole number. 16777216 + 1 rounds back
  // to 16777216, and 33554432 - 1 rounds back to 33554432, so taking off one unit at a time would
  // make no progress. The call has to report an error for such a carry.
  for (const float carry : {16777216.0F, 33554432.0F, 1.0e30F}) {
    Game game = action_game();
    EnemyRecord& e = game.enemies.records[kSlot];
    action_fixture::give_clips(game, kSlot, a::kThrow1, {}, true);
    e.set_f32(ef::kThrowCarry, carry);
    const std::expected<std::int32_t, std::string> r = enemy_ai::update_action(game, kSlot);
    ASSERT_FALSE(r.has_value()) << carry;
    EXPECT_EQ(r.error(), "throw cooldown policy exceeded") << carry;
    EXPECT_EQ(e.f32_at(ef::kThrowCarry), carry) << "the carry stays";
  }
}

// A type-27 enemy's new clip hangs its magic on it: header 86 for ATTACK1,
// the strong aura 87 for ATTACK3.
TEST(UpdateAction, TypeTwentySevenAttacksHangTheirMagicOnTheEnemy) {
  for (const auto& [attack, header] : {std::pair{a::kAttack1, 86}, std::pair{a::kAttack3, 87}}) {
    Game game = action_game();
    EffectTables t;
    // All headers have the same contents, so the header number stored in the effect record is what
    // tells the two attacks apart.
    t.headers.assign(kEffectHeaders, EffectHeader{.frames = 10, .timing = 30});
    t.header_words.assign(kEffectHeaders, {0, 0});
    game.effects = effects::new_effect_state(std::move(t));
    EnemyRecord& e = game.enemies.records[kSlot];
    e.set_i32(ef::kType, 27);
    // READY's clip has ended, so the requested attack starts its clip within this one call, and
    // that start creates the effect.
    action_fixture::give_clips(game, kSlot, a::kReady, {}, true);
    e.set_i32(ef::kActionRequest, attack);
    ASSERT_EQ(enemy_ai::update_action(game, kSlot), attack);
    ASSERT_EQ(game.effects.used_slots, 1U) << attack;
    EXPECT_EQ(game.effects.records[0].i32_at(effect_field::kHeader), header);
    EXPECT_EQ(game.effects.nodes[0].parent_kind, 1U);
    EXPECT_EQ(game.effects.nodes[0].parent_enemy, kSlot);
  }
}

TEST(UpdateAction, WithoutAClockFails) {
  Game game = action_game();
  // Empties the whole table instead of one entry, so slot 0 itself is out of range; the call must
  // notice this before indexing and return the error.
  game.enemy_anims.clear();
  EXPECT_EQ(enemy_ai::update_action(game, kSlot).error(), "enemy animation clock not initialised");
}

}  // namespace
}  // namespace zef::core
