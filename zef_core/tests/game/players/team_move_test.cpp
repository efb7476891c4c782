/*
 * Checks the two-player team move, the use of power charges, and the hits that players land on
 * enemies and items. team() builds a starter and a partner, and repeated teammove::team_move calls
 * on row 0 take them through linking, attaching, release and unlinking, with the motion, channel
 * time and countdown set by hand between ticks. Partner words hold row + 1, so 0 means no partner.
 * The hit tests replace the damage and reward routines in HitOps with recorders, so they see what
 * a hit would deal without running those routines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rig_fixture.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/players/teammove.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
namespace mf = motion_field;

// Two players with rigs, the starter in row 0 and its wanted partner in row 1.
Game team(std::int32_t kind) {
  // Player 1 stands 3 units along x from the starter. The loop writes the same places into the
  // records, together with an identity matrix, so each test starts from a known pose.
  Game game =
      testkit::GameBuilder().mode(0x4010).player(0, 1, {0, 0, 0}).player(1, 1, {3, 0, 0}).build();
  for (std::size_t row = 0; row < 2; ++row) {
    PlayerRecord& p = game.players[row];
    for (std::size_t k = 0; k < 16; ++k) p.set_f32(pf::kMatrix + 4 * k, kIdentity4[k]);
    record::write_vec3(p, pf::kTranslation, {row == 0 ? 0.0F : 3.0F, 0, 0});
    p.set_i32(pf::kNumber, static_cast<std::int32_t>(row));
    p.set_i32(pf::kAttachNode, 2);
    game.player_state.rigs[row] = chain_rig(2);
  }
  game.players[0].set_i32(pf::kClassKind, kind);
  // Row 1 is written as 2, because partner words count from 1.
  game.players[0].set_i32(pf::kWantedPartner, 2);
  // Motion 88 is one of the two in which a wanted partner gets linked; a test that needs no link
  // overrides it.
  game.players[0].set_i32(pf::kMotion, 88);
  // The clock value comes back as the partner time in the kind-zero test and as the start of the
  // cooldown in the enemy test.
  game.globals.time = 7.0F;
  return game;
}

bool has(const PlayerRecord& p, std::uint16_t bit) {
  return (p.u16_at(pf::kMotionBits) & bit) != 0;
}

// A linked pair reads {2, 1}: the starter names row 1 and the partner names row 0. {0, 0} means
// unlinked.
std::pair<std::int32_t, std::int32_t> partners(const Game& game) {
  return {game.players[0].i32_at(pf::kPartner), game.players[1].i32_at(pf::kPartner)};
}

TEST(TeamMove, TheWantedPartnerIsLinkedOnlyInTheTeamMoveMotions) {
  struct Case {
    std::int32_t motion;
    std::pair<std::int32_t, std::int32_t> linked;
  };
  // Motions 88 and 89 link, while 87 and 1 do not. The wanted partner is cleared in all four
  // cases, so a request made in another motion is lost and does not wait for the right one.
  const std::vector<Case> cases = {{1, {0, 0}}, {87, {0, 0}}, {88, {2, 1}}, {89, {2, 1}}};
  for (const Case& c : cases) {
    Game game = team(3);
    game.players[0].set_i32(pf::kMotion, c.motion);
    ASSERT_EQ(teammove::team_move(game, 0), std::nullopt) << c.motion;
    EXPECT_EQ(game.players[0].i32_at(pf::kWantedPartner), 0) << c.motion;
    EXPECT_EQ(partners(game), c.linked) << c.motion;
    EXPECT_EQ(has(game.players[1], motion_bit::kHeld), c.linked.first != 0) << c.motion;
  }
}

TEST(TeamMove, TheTurboCostIsChargedOnceWhenThePartnersAreLinked) {
  Game game = team(2);
  game.players[0].set_f32(pf::kTurbo, 100.0F);
  game.players[0].set_f32(mf::kTurboCost, 25.0F);
  // The cost is zeroed when it is paid, so three ticks take 100 to 75 and not to 25.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_EQ(game.players[0].f32_at(pf::kTurbo), 75.0F);
  EXPECT_EQ(game.players[0].f32_at(mf::kTurboCost), 0.0F);
}

TEST(TeamMove, KindZeroAttachesWithinItsWindowAndFreesAfterTheRecovery) {
  struct Case {
    float anim_time;
    bool attached;
  };
  // 29.9 and 30.0 fix the end of the window: 30 itself is already outside.
  for (const Case& c : std::vector<Case>{{10.0F, true}, {29.9F, true}, {30.0F, false}}) {
    Game game = team(0);
    game.players[0].set_f32(pf::kChannelTime, c.anim_time);
    ASSERT_EQ(teammove::team_move(game, 0), std::nullopt) << c.anim_time;
    EXPECT_EQ(has(game.players[1], motion_bit::kAttached), c.attached) << c.anim_time;
    EXPECT_EQ(game.player_state.player_parents[1].set, c.attached ? 1 : 0) << c.anim_time;
    // An attached partner is stamped with the game clock, which team() set to 7; otherwise the
    // field stays 0.
    EXPECT_EQ(game.players[1].f32_at(mf::kPartnerTime), c.attached ? 7.0F : 0.0F) << c.anim_time;
    // Outside the window the partner is let go with the release mark.
    EXPECT_EQ(has(game.players[1], motion_bit::kReleased), !c.attached) << c.anim_time;
  }

  // The second half follows one pair through the whole course: a first tick, release at time 30
  // with a countdown of 240, and unlinking once the countdown is 0.
  Game game = team(0);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  game.players[0].set_f32(pf::kChannelTime, 30.0F);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_FALSE(has(game.players[1], motion_bit::kAttached));
  EXPECT_FALSE(has(game.players[1], motion_bit::kHeld));
  EXPECT_TRUE(has(game.players[1], motion_bit::kReleased));
  EXPECT_EQ(game.players[0].i16_at(pf::kTeamCountdown), 240);
  // Release and unlinking are separate steps: the partner is no longer held or attached, yet both
  // partner words stay until the countdown has run out.
  EXPECT_EQ(partners(game), (std::pair{2, 1}));
  // A countdown of 1 still keeps the link; only 0 ends it and clears the release mark.
  game.players[0].set_i16(pf::kTeamCountdown, 1);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_EQ(partners(game), (std::pair{2, 1}));
  game.players[0].set_i16(pf::kTeamCountdown, 0);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_EQ(partners(game), (std::pair{0, 0}));
  EXPECT_FALSE(has(game.players[1], motion_bit::kReleased));
}

TEST(TeamMove, KindSevenReleasesOnTheTickAfterAttaching) {
  Game game = team(7);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_TRUE(has(game.players[1], motion_bit::kAttached));
  // The partner started at (3, 0, 0), so finding it at (0, 0, 3) after the release proves that the
  // position came from this field.
  record::write_vec3(game.players[1], pf::kSavedPosition, {0, 0, 3});
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_FALSE(has(game.players[1], motion_bit::kAttached));
  EXPECT_FALSE(has(game.players[1], motion_bit::kHeld));
  EXPECT_EQ(partners(game), (std::pair{0, 0}));
  EXPECT_EQ(record::read_vec3(game.players[1], pf::kTranslation), (Vec3{0, 0, 3}));
}

// Unlike in kind seven, the link outlasts the partner's release here. The starter carries the
// attached and carrying bits itself, and they go only when its countdown reaches 0.
TEST(TeamMove, KindFourCarriesUntilTheStartersRecoveryRunsOut) {
  Game game = team(4);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_TRUE(has(game.players[0], motion_bit::kAttached));
  EXPECT_TRUE(has(game.players[0], motion_bit::kCarrying));
  EXPECT_EQ(game.players[0].i16_at(pf::kTeamCountdown), 240);
  // The partner turned about the vertical by the starter's direction + pi.
  EXPECT_NEAR(game.players[1].f32_at(pf::kFacingYaw), 1.5707964F, 1e-6F);
  // The yaw is pi / 2, so the forward vector lies along the x axis: its x has size 1 and its z is
  // 0. fabs leaves the sign open.
  EXPECT_NEAR(std::fabs(game.players[1].f32_at(pf::kForward)), 1.0F, 1e-5F);
  EXPECT_NEAR(game.players[1].f32_at(pf::kForward + 8), 0.0F, 1e-5F);

  // Motion 1 is outside the team-move motions, so the partner is released at once while the
  // starter stays attached until its countdown ends.
  game.players[0].set_i32(pf::kMotion, 1);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_TRUE(has(game.players[1], motion_bit::kReleased));
  EXPECT_TRUE(has(game.players[0], motion_bit::kAttached));
  game.players[0].set_i16(pf::kTeamCountdown, 0);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_FALSE(has(game.players[0], motion_bit::kAttached));
  EXPECT_FALSE(has(game.players[0], motion_bit::kCarrying));
  EXPECT_EQ(partners(game), (std::pair{0, 0}));
}

// 0x400 is bit ten. While it is set and no partner is linked, the countdown stays 0; with the bit
// cleared, kind four starts its countdown of 240 even without a partner.
TEST(TeamMove, FlagBitTenWithoutAPartnerLeavesTheKindRulesOut) {
  Game game = team(4);
  game.players[0].set_i32(pf::kWantedPartner, 0);
  game.players[0].set_u32(pf::kFlags, 0x400);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_EQ(game.players[0].i16_at(pf::kTeamCountdown), 0);
  game.players[0].set_u32(pf::kFlags, 0);
  ASSERT_EQ(teammove::team_move(game, 0), std::nullopt);
  EXPECT_EQ(game.players[0].i16_at(pf::kTeamCountdown), 240);
}

TEST(PowerCharge, ChargesAreUsedUpExceptNegativeOnesAndInWorld13) {
  struct Case {
    const char* what;
    float charges;
    std::uint32_t mask;
    std::int32_t world;
    std::int32_t answer;
    float left;
    bool active;
  };
  // The answer is the number of charges before one is used: 3.0 gives 3 and leaves 2.0. A negative
  // count answers 1 and is never reduced, a mask with no bit in common with the slot's 0x3 answers
  // 0, and a count too large for 32 bits answers the largest int32.
  const std::vector<Case> cases = {
      {"three charges", 3.0F, 0x2, 1, 3, 2.0F, true},
      {"the last charge", 1.0F, 0x2, 1, 1, 0.0F, false},
      {"negative charges", -2.0F, 0x2, 1, 1, -2.0F, true},
      {"world 13", 3.0F, 0x2, 13, 3, 3.0F, true},
      {"no shared mask bit", 3.0F, 0x4, 1, 0, 3.0F, true},
      {"huge charges saturate", 3.0e9F, 0x2, 13, 2147483647, 3.0e9F, true},
  };
  for (const Case& c : cases) {
    Game game = team(0);
    game.globals.cur_world = c.world;
    PlayerRecord& p = game.players[0];
    // The test uses the third slot. Its first word is nonzero while the slot is active, followed
    // by the kind at +4, the charges at +8 and the mask at +12.
    const std::size_t slot = mf::kPowerSlots + 2 * mf::kPowerSlotSize;
    p.set_i32(mf::kPowerSlots + 4, 9);  // an inactive slot of the same kind comes first
    p.set_f32(slot, 5.0F);
    p.set_i32(slot + 4, 9);
    p.set_f32(slot + 8, c.charges);
    p.set_u32(slot + 12, 0x3);
    EXPECT_EQ(pmotion::use_power_charge(game, 0, 9, c.mask), c.answer) << c.what;
    EXPECT_EQ(p.f32_at(slot + 8), c.left) << c.what;
    // Using the last charge also zeroes the first word, which frees the slot.
    EXPECT_EQ(p.f32_at(slot) != 0.0F, c.active) << c.what;
  }
}

// The damage routine's calls, recorded.
struct Damage {
  float amount = 0.0F;
  HitVector push;
  std::size_t enemy = 0;
};

// Starts from the default operations and replaces just the two that the enemy tests reach. The
// lambda keeps a reference to `log`, so the vector must outlive the returned ops.
HitOps recording(std::vector<Damage>& log) {
  HitOps ops = players::default_hit_ops();
  ops.damage_enemy = [&log](Game&, float amount, std::size_t enemy, std::int32_t, std::uint32_t,
                            std::uint32_t, const HitVector& push,
                            std::int32_t) -> std::expected<std::int32_t, std::string> {
    log.push_back({amount, push, enemy});
    return 0;
  };
  ops.reward_enemy_hit = [](Game&, std::size_t, std::size_t, std::int32_t, std::int32_t,
                            std::uint8_t) -> StepError { return std::nullopt; };
  return ops;
}

TEST(HitEnemy, TheCooldownHoldsBackTheSamePlayerOnly) {
  Game game = team(0);
  EnemyRecord& e = game.enemies.records[4];
  e.set_i32(enemy_field::kState, 1);
  e.set_f32(532, 50.0F);
  std::vector<Damage> log;
  const HitOps ops = recording(log);
  // A hit at time 7.0 with a cooldown of 0.5 holds player 0 back until 7.5. That is why 7.4
  // answers -1 and 7.6 lands, while player 1 may still hit at 7.4.
  EXPECT_EQ(players::hit_enemy(game, 5.0F, 0.5F, 0, 4, 0, 0, 0, ops), 0);
  game.globals.time = 7.4F;
  EXPECT_EQ(players::hit_enemy(game, 5.0F, 0.5F, 0, 4, 0, 0, 0, ops), -1);
  EXPECT_EQ(players::hit_enemy(game, 5.0F, 0.5F, 1, 4, 0, 0, 0, ops), 0);
  game.globals.time = 7.6F;
  EXPECT_EQ(players::hit_enemy(game, 5.0F, 0.5F, 0, 4, 0, 0, 0, ops), 0);
  EXPECT_EQ(log.size(), 3U);
  // EXPECT_EQ compares floats exactly, so the expected sum goes through ps2fpu::add; ordinary host
  // addition can round the last bit differently.
  EXPECT_EQ(e.f32_at(716), *ps2fpu::add(7.6F, 0.5F));

  // An enemy that cannot be hurt is skipped, but the cooldown still starts.
  e.set_i32(enemy_field::kState, 7);
  game.globals.time = 20.0F;
  // The answer -1 also stands for a running cooldown. The unchanged log together with the new end
  // time, 20 + 0.5, shows that this was the other case.
  EXPECT_EQ(players::hit_enemy(game, 5.0F, 0.5F, 0, 4, 0, 0, 0, ops), -1);
  EXPECT_EQ(log.size(), 3U);
  EXPECT_EQ(e.f32_at(716), 20.5F);
}

TEST(HitEnemy, DoubledHitsAndThePushCappedAtTwo) {
  struct Case {
    const char* what;
    float amount;
    std::uint32_t flags;
    float dealt;
    float push_y;
  };
  // An amount of 0 means that the player's own attack strength of 10 is used, and flag 0x100
  // doubles it to 20. The upward push is the damage dealt / 20, so 10 gives 0.5 and 20 gives 1.0,
  // while 60 would give 3.0 and is capped at 2.0.
  const std::vector<Case> cases = {
      {"own strength doubled", 0.0F, 0x100, 20.0F, 1.0F},
      {"own strength", 0.0F, 0, 10.0F, 0.5F},
      {"push capped", 60.0F, 0, 60.0F, 2.0F},
  };
  for (const Case& c : cases) {
    Game game = team(0);
    game.players[0].set_f32(mf::kAttackStrength, 10.0F);
    game.players[0].set_u32(pf::kFlags, c.flags);
    EnemyRecord& e = game.enemies.records[2];
    e.set_i32(enemy_field::kState, 6);
    e.set_f32(532, 50.0F);
    std::vector<Damage> log;
    ASSERT_EQ(players::hit_enemy(game, c.amount, 0.0F, 0, 2, 0, 0, 0, recording(log)), 0) << c.what;
    ASSERT_EQ(log.size(), 1U) << c.what;
    EXPECT_EQ(log[0].amount, c.dealt) << c.what;
    EXPECT_EQ(log[0].push, (HitVector{1, 0.0F, c.push_y, 1.0F})) << c.what;
    // A cooldown of 0 writes no end time, although the clock stands at 7.
    EXPECT_EQ(e.f32_at(716), 0.0F) << c.what;
  }
}

// Runs hit_item with a damage result below, at and above zero. Below zero, neither the reward nor
// the help call follows and the activity flag stays 0; at zero, the reward is told that no damage
// was done.
TEST(HitItem, ANegativeDamageResultChangesNothingElse) {
  for (const float result : {-1.0F, 0.0F, 4.0F}) {
    Game game =
        testkit::GameBuilder().item_defs({ItemDef{}}).item(0, {1, 2, 3}).player(0, 1).build();
    ItemDef def;
    def.set_i32(item_field::kDefKind, 10);
    // The definitions are shared as a const list, so a changed one is put in by replacing the
    // whole list.
    game.items.defs = std::make_shared<const std::vector<ItemDef>>(std::vector<ItemDef>{def});
    game.players[0].set_f32(mf::kAttackStrength, 7.0F);
    HitOps ops = players::default_hit_ops();
    std::vector<std::string> log;
    ops.damage_item = [&](Game&, float amount, std::size_t, std::uint32_t,
                          std::int32_t) -> std::expected<std::int32_t, std::string> {
      log.push_back("damage " + std::to_string(amount));
      return static_cast<std::int32_t>(result);
    };
    ops.reward_item_hit = [&](Game&, std::size_t, std::size_t, bool none) -> StepError {
      log.push_back(none ? "after, none" : "after");
      return std::nullopt;
    };
    ops.new_help = [&](Game&, std::uint32_t help, std::uint64_t, std::optional<Vec3>) {
      log.push_back("help " + std::to_string(help));
    };
    ASSERT_EQ(players::hit_item(game, 0, 0.0F, 0, 32, ops), std::nullopt);
    // The order of the log matters: damage, then reward, then help. The amount passed in is 0, so
    // the player's strength of 7 is dealt, and std::to_string prints it with six decimals.
    const std::vector<std::string> want =
        result < 0.0F ? std::vector<std::string>{"damage 7.000000"}
                      : std::vector<std::string>{
                            "damage 7.000000", result == 0.0F ? "after, none" : "after", "help 20"};
    EXPECT_EQ(log, want) << result;
    EXPECT_EQ(game.activity_flag, result < 0.0F ? 0 : 1) << result;
  }
}

}  // namespace
}  // namespace zef::core
