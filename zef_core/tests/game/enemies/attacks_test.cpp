/*
 * Checks how resolve_attacks turns an enemy's pending strike bits into blows and missiles.
 * strike_game sets up enemy 3 having just struck player 1, and Recorder supplies the AttackOps
 * callbacks, which note their arguments instead of acting on the game. A test adjusts the enemy
 * record, makes one call, then compares the recorded calls with what is left in the record. The
 * bits are the shared state: they are spent once the attack succeeds and stay pending when it is
 * dropped or fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/enemies/action_machine.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace pf = player_field;

constexpr std::size_t kSlot = 3;

// The arguments of one damage_player call, in the order they are compared in the strike table.
struct Blow {
  float amount;
  std::size_t player;
  std::int32_t pain;
  std::uint32_t flags;
  HitVector dir;
};

struct Missile {
  Vec3 aim;
  Vec3 from;
};

// Records what the attacks start.
struct Recorder {
  std::vector<Blow> blows;
  std::vector<Missile> missiles;
  std::vector<std::string> sounds;
  // The callbacks capture this, so the Recorder must stay alive and in place for as long as the
  // returned ops are used.
  enemy_ai::AttackOps ops() {
    return {
        .damage_player = [this](Game&, float amount, std::size_t p, std::int32_t pain,
                                std::uint32_t flags,
                                const HitVector& dir) -> std::expected<bool, std::string> {
          blows.push_back({amount, p, pain, flags, dir});
          // A successful call whose answer is false; a failure would be an unexpected value, as in
          // the last test.
          return false;
        },
        .play_enemy_attack = [this](Game&, std::size_t) -> StepError {
          sounds.emplace_back("enemy attack");
          return std::nullopt;
        },
        .play_player_damage = [this](Game&, std::size_t, std::int32_t kind) -> StepError {
          // The kind becomes part of the text, so comparing the sounds also checks which kind was
          // chosen.
          sounds.push_back("player damage " + std::to_string(kind));
          return std::nullopt;
        },
        .launch_enemy_missile = [this](Game&, std::size_t, const Vec3& aim,
                                      const Vec3& from) -> StepError {
          missiles.push_back({aim, from});
          return std::nullopt;
        },
    };
  }
};

// Enemy 3 (fight 4.0, collision point (0, 1, 0)) has struck player 1, whose
// body centre is at (3, 3, 4).
Game strike_game() {
  Game game = testkit::GameBuilder().build();
  game.globals.enemy_shrink = 1.0F;
  PlayerRecord& p = game.players[1];
  p.set_i32(pf::kPlayState, 1);
  record::write_vec3(p, pf::kCentre, {3.0F, 3.0F, 4.0F});
  EnemyRecord& e = game.enemies.records[kSlot];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, 6);
  e.set_f32(ef::kFight, 4.0F);
  // Tall enough to count as a large enemy; the strike table uses 2.0 and 1.0 for small ones.
  e.set_f32(ef::kHeight, 2.5F);
  e.set_i16(ef::kTarget, 1);
  // Contact is separate from the struck player below. Here a player has been struck but none is in
  // contact, which is what lets the ranged logics fire.
  e.set_i32(ef::kContactPlayer, -1);
  e.set_i16(ef::kStruckPlayer, 1);
  e.set_u32(ef::kStrikeFlags, 1);
  e.set_u16(ef::kLogic, 0);
  record::write_vec3(e, ef::kCollPos, {0.0F, 1.0F, 0.0F});
  return game;
}

struct StrikeCase {
  const char* what;
  std::int32_t type;
  float height;
  std::uint32_t strike;
  float shrink;
  float amount;
  std::uint32_t flags;
  bool blow;
  std::int32_t pain;
};

TEST(ResolveAttacks, AStrikeDealsTheFightValueByItsKind) {
  // The fight value is 4.0. A strong strike deals 4 x 1.5 = 6, from a small enemy too, but with
  // shrink 0.5 it deals 4 x 0.5 = 2 without the 1.5. The flags combine: type 29's 0x20 and the
  // small flag 0x40000000 give 0x40000020 for a small type 29.
  const std::vector<StrikeCase> cases = {
      {"a plain strike", 6, 2.5F, 1, 1.0F, 4.0F, 0, false, 1},
      {"shrunk enemies deal half, flagged small, never strong", 6, 2.5F, 2, 0.5F, 2.0F, 0x40000000U,
       false, 1},
      {"a large enemy's strong strike deals 1.5 times with a blow", 6, 2.5F, 2, 1.0F, 6.0F, 0x10,
       true, 1},
      {"a small enemy's strong strike is flagged small only", 6, 2.0F, 2, 1.0F, 6.0F, 0x40000000U,
       false, 0},
      {"type 29 always strikes with a blow", 29, 2.5F, 1, 1.0F, 4.0F, 0x20, true, 1},
      {"a small type 29 is flagged small too", 29, 1.0F, 1, 1.0F, 4.0F, 0x40000020U, true, 0},
      {"a small type 31 is silent, with the player's own pain", 31, 1.0F, 1, 1.0F, 4.0F,
       0x40000000U, false, 1},
      {"types 4, 5 and 10 sound the player's damage", 4, 2.5F, 1, 1.0F, 4.0F, 0, false, 0},
  };
  for (const StrikeCase& c : cases) {
    Game game = strike_game();
    EnemyRecord& e = game.enemies.records[kSlot];
    e.set_i32(ef::kType, c.type);
    e.set_f32(ef::kHeight, c.height);
    // The missile bit is added to each strike, so one call has to deliver both a blow and a
    // missile and then clear both bits.
    e.set_u32(ef::kStrikeFlags, c.strike | 0x10U);
    game.globals.enemy_shrink = c.shrink;
    Recorder rec;
    ASSERT_EQ(enemy_ai::resolve_attacks(game, kSlot, rec.ops()), std::nullopt) << c.what;
    ASSERT_EQ(rec.blows.size(), 1U) << c.what;
    const Blow& b = rec.blows[0];
    EXPECT_EQ(b.amount, c.amount) << c.what;
    EXPECT_EQ(b.player, 1U) << c.what;
    EXPECT_EQ(b.flags, c.flags) << c.what;
    EXPECT_EQ(b.pain, c.pain) << c.what;
    EXPECT_EQ(b.dir.present, c.blow ? 1 : 0) << c.what;
    // The length of (3, 2, 4) is the root of 9 + 4 + 16 = 29, about 5.385, so the expected
    // direction is about (0.557, -0.371, 0.743).
    if (c.blow) {
      // From (0, 1, 0) to (3, 3, 4): (3, 2, 4) with its height negated.
      const float n = std::sqrt(29.0F);
      EXPECT_NEAR(b.dir.x, 3.0F / n, 1e-6F) << c.what;
      EXPECT_NEAR(b.dir.y, -2.0F / n, 1e-6F) << c.what;
      EXPECT_NEAR(b.dir.z, 4.0F / n, 1e-6F) << c.what;
    }
    EXPECT_EQ(game.activity_flag, 1) << c.what;
    EXPECT_EQ(e.u16_at(ef::kTouchCount), 1) << c.what;
    EXPECT_EQ(e.u32_at(ef::kStrikeFlags), 0U) << c.what << ": strike and missile spent";
    EXPECT_EQ(e.i16_at(ef::kStruckPlayer), -1) << c.what;
    EXPECT_EQ(rec.missiles.size(), 1U) << c.what;
  }
}

TEST(ResolveAttacks, StrikeSounds) {
  // Type 5 plays the player's damage sound of kind 4, type 2 the enemy's own attack sound, and
  // type 6 nothing.
  const std::vector<std::pair<std::int32_t, std::vector<std::string>>> cases = {
      {5, {"player damage 4"}}, {2, {"enemy attack"}}, {6, {}}};
  for (const auto& [type, sounds] : cases) {
    Game game = strike_game();
    game.enemies.records[kSlot].set_i32(ef::kType, type);
    Recorder rec;
    ASSERT_EQ(enemy_ai::resolve_attacks(game, kSlot, rec.ops()), std::nullopt);
    EXPECT_EQ(rec.sounds, sounds) << type;
  }
  Game game = strike_game();
  game.enemies.records[kSlot].set_i32(ef::kType, 10);
  // With variant 2, type 10 plays kind 3 instead of the 4 that type 5 gives.
  game.enemies.records[kSlot].set_u16(ef::kVariant, 2);
  Recorder rec;
  ASSERT_EQ(enemy_ai::resolve_attacks(game, kSlot, rec.ops()), std::nullopt);
  EXPECT_EQ(rec.sounds, std::vector<std::string>{"player damage 3"});
}

TEST(ResolveAttacks, AStrikeOnAPlayerOutOfPlayIsDroppedWithItsBitsKept) {
  Game game = strike_game();
  // Any hit on this player has to be ignored: the struck player is forgotten, but the bits stay,
  // so the strike is still armed for a later touch.
  game.players[1].set_i32(pf::kPlayState, 8);
  Recorder rec;
  ASSERT_EQ(enemy_ai::resolve_attacks(game, kSlot, rec.ops()), std::nullopt);
  const EnemyRecord& e = game.enemies.records[kSlot];
  EXPECT_TRUE(rec.blows.empty());
  EXPECT_EQ(e.i16_at(ef::kStruckPlayer), -1);
  EXPECT_EQ(e.u32_at(ef::kStrikeFlags), 1U);
  EXPECT_EQ(e.u16_at(ef::kTouchCount), 0);
  EXPECT_EQ(game.activity_flag, 0);
}

struct RangedCase {
  const char* what;
  std::uint16_t logic;
  std::uint32_t strike;
  std::int32_t contact;
  std::size_t missiles;
  std::size_t blows;
};

TEST(ResolveAttacks, RangedLogicsFireTheirStrikesUnlessTouched) {
  // Logics 28 and 30 turn a plain strike into a missile when the contact player is -1. Logic 31
  // does so for strike 2 but deals strike 1 as a blow. A row yields either a missile or a blow,
  // not both, since no row sets the 0x10 bit.
  const std::vector<RangedCase> cases = {
      {"logic 30 fires its strike", 30, 1, -1, 1, 0},
      {"logic 30 in contact strikes instead", 30, 1, 1, 0, 1},
      {"logics 28 and 29 fire too", 28, 1, -1, 1, 0},
      {"logic 31 fires only strong strikes", 31, 2, -1, 1, 0},
      {"logic 31's plain strike is a blow", 31, 1, -1, 0, 1},
      {"other logics strike", 7, 1, -1, 0, 1},
  };
  for (const RangedCase& c : cases) {
    Game game = strike_game();
    EnemyRecord& e = game.enemies.records[kSlot];
    e.set_u16(ef::kLogic, c.logic);
    e.set_u32(ef::kStrikeFlags, c.strike);
    e.set_i32(ef::kContactPlayer, c.contact);
    Recorder rec;
    ASSERT_EQ(enemy_ai::resolve_attacks(game, kSlot, rec.ops()), std::nullopt) << c.what;
    EXPECT_EQ(rec.missiles.size(), c.missiles) << c.what;
    EXPECT_EQ(rec.blows.size(), c.blows) << c.what;
    EXPECT_EQ(e.u32_at(ef::kStrikeFlags), 0U) << c.what;
    // The aim is player 1's body centre and the start is the enemy's collision point, both from
    // strike_game.
    if (c.missiles == 1) {
      EXPECT_EQ(rec.missiles[0].aim, (Vec3{3.0F, 3.0F, 4.0F})) << c.what;
      EXPECT_EQ(rec.missiles[0].from, (Vec3{0.0F, 1.0F, 0.0F})) << c.what;
      EXPECT_EQ(e.i32_at(ef::kLogicA), 0) << c.what << ": only an armed missile marks logic A";
    }
  }
}

TEST(ResolveAttacks, WithoutATargetAMissileFliesTwentyAhead) {
  Game game = strike_game();
  EnemyRecord& e = game.enemies.records[kSlot];
  // Without a target there is nothing to aim at, and without a struck player no blow can mix with
  // the missile.
  e.set_i16(ef::kTarget, -1);
  e.set_i16(ef::kStruckPlayer, -1);
  e.set_u32(ef::kStrikeFlags, 0x10);
  e.set_f32(ef::kFacing, 1.5707964F);  // along +x
  Recorder rec;
  ASSERT_EQ(enemy_ai::resolve_attacks(game, kSlot, rec.ops()), std::nullopt);
  ASSERT_EQ(rec.missiles.size(), 1U);
  // The aim is the collision point (0, 1, 0) plus 20 units along the facing: 20 x sin = 20 in x
  // and 20 x cos = 0 in z, with the height kept at 1. The tolerance is needed because the float
  // for a quarter turn is not exact.
  EXPECT_NEAR(rec.missiles[0].aim[0], 20.0F, 1e-5F);
  EXPECT_EQ(rec.missiles[0].aim[1], 1.0F);
  EXPECT_NEAR(rec.missiles[0].aim[2], 0.0F, 1e-5F);
  EXPECT_EQ(e.i32_at(ef::kLogicA), 1);
  EXPECT_EQ(e.u32_at(ef::kStrikeFlags), 0U);
}

TEST(ResolveAttacks, AFailedDamageKeepsThePendingBits) {
  Game game = strike_game();
  Recorder rec;
  // A copy of the ops with only the damage replaced; the other callbacks still write to rec.
  enemy_ai::AttackOps ops = rec.ops();
  ops.damage_player = [](Game&, float, std::size_t, std::int32_t, std::uint32_t,
                         const HitVector&) -> std::expected<bool, std::string> {
    return std::unexpected(std::string("damage failed"));
  };
  EXPECT_EQ(enemy_ai::resolve_attacks(game, kSlot, ops), "damage failed");
  // The error returns before the bits are cleared or the touch is counted, so the strike is still
  // pending.
  EXPECT_EQ(game.enemies.records[kSlot].u32_at(ef::kStrikeFlags), 1U);
  EXPECT_EQ(game.enemies.records[kSlot].u16_at(ef::kTouchCount), 0);
}

}  // namespace
}  // namespace zef::core
