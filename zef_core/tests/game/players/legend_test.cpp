/*
 * Follows the legend item from its awakening to the blow against the boss, driven by the holder's
 * kLegendState. The item step takes state 2 to 3 while a countdown runs, then to 4, where it asks
 * for a finale motion that depends on the boss type. The finale acts in state 4 on an attack
 * request, clears both and then damages the boss. LegendWorld supplies the player, the boss
 * critter and a damage operation that records its calls, so a test sets just the fields it is
 * about.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
namespace mf = motion_field;
namespace af = action_field;
namespace cf = critter_field;

struct Damage {
  float amount;
  std::size_t critter;
  // Lets whole vectors of damage be compared; the amounts must match exactly, without a tolerance.
  bool operator==(const Damage&) const = default;
};

// Player 0 holding the legend item in a fight with a boss of `boss_type`;
// the boss critter in slot 0 with `health`.
struct LegendWorld {
  Game game;
  AttackOps ops = pmotion::default_attack_ops();
  std::vector<Damage> damage;

  explicit LegendWorld(std::int32_t boss_type, float health = 1000.0F) {
    game = testkit::GameBuilder().mode(0x4010).player(0, 1).build();
    game.globals.boss_type = boss_type;
    // Slot 1 stays empty here; the chain test fills it with the critter linked to the boss.
    game.critters.table.resize(2);
    game.critters.table[0] = CritterInstance{};
    game.critters.table[0]->record.set_f32(cf::kHealth, health);
    // Counts from one: 1 means slot 0 of the table, and 0 means that there is no boss critter.
    game.extra.boss_crit_inst = 1;
    // The lambda captures `this`, so a LegendWorld has to stay where it was built; a copied or
    // moved one would still record into the old object.
    ops.damage_critter = [this](Game&, float amount, std::size_t critter, std::int32_t,
                                std::uint32_t, const std::optional<Vec3>&,
                                const std::optional<Vec3>&, std::int32_t) {
      damage.push_back({amount, critter});
      return std::expected<std::int32_t, std::string>(0);
    };
  }

  PlayerRecord& player() { return game.players[0]; }
  CritterInstance& boss() { return *game.critters.table[0]; }

  // Sets up the two conditions the finale needs, state 4 and bit 0x2 of the attack request, and
  // runs it once.
  StepError finale() {
    player().set_i32(mf::kLegendState, 4);
    player().set_u32(af::kAttackRequest, 0x2);
    return pmotion::legend_finale(game, 0, ops);
  }
};

TEST(LegendItem, TheAwakeningRunsFromState2To4OverSixtyFramesAndForcesTheFinaleMotion) {
  LegendWorld w(40);
  w.player().set_i32(mf::kLegendState, 2);
  w.player().set_i32(pf::kMotion, 17);
  ASSERT_EQ(pmotion::legend_item_step(w.game, 0, w.ops), std::nullopt);
  EXPECT_EQ(w.player().i32_at(mf::kLegendState), 3);
  EXPECT_EQ(w.player().i16_at(pf::kTeamCountdown), 60);
  // The per-player update counts the countdown down by two frames a tick.
  for (int tick = 0; tick < 29; ++tick) {
    w.player().set_i16(pf::kTeamCountdown,
                       static_cast<std::int16_t>(w.player().i16_at(pf::kTeamCountdown) - 2));
    ASSERT_EQ(pmotion::legend_item_step(w.game, 0, w.ops), std::nullopt);
    ASSERT_EQ(w.player().i32_at(mf::kLegendState), 3) << tick;
  }
  w.player().set_i16(pf::kTeamCountdown, 0);
  ASSERT_EQ(pmotion::legend_item_step(w.game, 0, w.ops), std::nullopt);
  EXPECT_EQ(w.player().i32_at(mf::kLegendState), 4);
  EXPECT_EQ(w.player().i32_at(pf::kMotion), 0);
  EXPECT_EQ(w.player().i32_at(pf::kRequestedMotion), 115);
}

// A holder in another motion, here 17, is reset to 0 and gets the boss's finale as its request: 99
// for type 34, 107 for 36, 115 for 40. A holder already in a finale motion, such as 100 for type
// 35, is left to play on.
TEST(LegendItem, TheFinaleMotionFollowsTheBossType) {
  struct Case {
    std::int32_t boss;
    std::int32_t current;
    std::int32_t motion;     // byte 480 after the step
    std::int32_t requested;  // byte 484 after the step
  };
  const std::vector<Case> cases = {
      {34, 17, 0, 99},    {36, 17, 0, 107},   {40, 17, 0, 115},   {33, 17, 0, 115},
      {35, 100, 100, -1}, {41, 116, 116, -1}, {37, 107, 107, -1},
  };
  for (const Case& c : cases) {
    LegendWorld w(c.boss);
    w.player().set_i32(mf::kLegendState, 4);
    w.player().set_i32(pf::kMotion, c.current);
    // -1 is no motion code, so finding it afterwards proves that the step made no request.
    w.player().set_i32(pf::kRequestedMotion, -1);
    ASSERT_EQ(pmotion::legend_item_step(w.game, 0, w.ops), std::nullopt) << c.boss;
    EXPECT_EQ(w.player().i32_at(pf::kMotion), c.motion) << c.boss;
    EXPECT_EQ(w.player().i32_at(pf::kRequestedMotion), c.requested) << c.boss;
  }
}

TEST(LegendItem, TheGlowStartsOnlyInABossFightAndHangsOnItsHolder) {
  struct Case {
    std::int32_t boss;
    std::int32_t glow;
    float height;  // of the pin above the holder
    std::int32_t state_after;
  };
  for (const Case& c : std::vector<Case>{{-1, -1, 0.0F, 2}, {36, 0, 0.0F, 3}, {40, 0, 8.0F, 3}}) {
    LegendWorld w(c.boss);
    // The glow uses effect header 92, so the table needs 93 entries for that index to exist.
    w.game.effects.tables.headers.resize(93);
    w.game.effects.tables.headers[92] = EffectHeader{};
    w.player().set_i32(pf::kNumber, 0);
    w.player().set_i32(mf::kLegendState, 2);
    ASSERT_EQ(pmotion::legend_item_step(w.game, 0, w.ops), std::nullopt) << c.boss;
    EXPECT_EQ(w.game.player_state.legend.glow, c.glow) << c.boss;
    EXPECT_EQ(w.player().i32_at(mf::kLegendState), c.state_after) << c.boss;
    // Without a boss, type -1, no effect is made and the state stays at 2, so there is no node to
    // look at.
    if (c.glow >= 0) {
      const EffectNode& e = w.game.effects.nodes[0];
      EXPECT_EQ(e.parent_kind, 2U) << c.boss;
      EXPECT_EQ(e.local_offset, (Vec3{0.0F, c.height, 0.0F})) << c.boss;
      EXPECT_EQ(w.game.effects.records[0].i32_at(effect_field::kHeader), 92) << c.boss;
    }
  }
}

// The amount goes by type, not by health: type 40 takes 500 with 1000 health and with 90000. Types
// 34 and 43 take nothing, yet the state and the request are cleared for them too.
TEST(LegendItem, TheFinaleDamagesTheBossByItsType) {
  struct Case {
    std::int32_t boss;
    float health;
    std::vector<Damage> damage;
  };
  const std::vector<Case> cases = {
      {40, 1000.0F, {{500.0F, 0}}},
      {40, 90000.0F, {{500.0F, 0}}},
      {42, 1000.0F, {{100.0F, 0}}},
      {41, 1000.0F, {{250.0F, 0}}},
      {37, 1000.0F, {{100.0F, 0}}},
      {34, 1000.0F, {}},
      {43, 1000.0F, {}},
  };
  for (const Case& c : cases) {
    LegendWorld w(c.boss, c.health);
    ASSERT_EQ(w.finale(), std::nullopt) << c.boss;
    EXPECT_EQ(w.damage, c.damage) << c.boss;
    EXPECT_EQ(w.player().i32_at(mf::kLegendState), 0) << c.boss;
    EXPECT_EQ(w.player().u32_at(af::kAttackRequest), 0U) << c.boss;
  }
  LegendWorld w(40);
  ASSERT_EQ(w.finale(), std::nullopt);
  EXPECT_EQ(w.boss().record.f32_at(2896), 0.25F);
}

// The order matters here: state and request are cleared before the boss is looked up, so the
// failed finale is not tried again on the next tick.
TEST(LegendItem, AFinaleWithoutTheBossCritterFailsAfterClearingTheState) {
  LegendWorld w(40);
  w.game.extra.boss_crit_inst = 0;
  EXPECT_EQ(w.finale(), "legend item finale without BossCritInst");
  EXPECT_EQ(w.player().i32_at(mf::kLegendState), 0);
  EXPECT_EQ(w.player().u32_at(af::kAttackRequest), 0U);
  // Nothing happens without a hit request.
  LegendWorld idle(40);
  idle.game.extra.boss_crit_inst = 0;
  idle.player().set_i32(mf::kLegendState, 4);
  // Request 1 lacks bit 0x2, so the finale returns before it looks for the boss, and the missing
  // critter raises no error.
  idle.player().set_u32(af::kAttackRequest, 1);
  EXPECT_EQ(pmotion::legend_finale(idle.game, 0, idle.ops), std::nullopt);
  EXPECT_EQ(idle.player().i32_at(mf::kLegendState), 4);
}

// The walk looks for the entry that equals the node and goes on from that entry's position until
// no entry matches. Node 5 in {9, 5, 1} is found at 1, then 1 is found at 2, and nothing holds 2,
// so it ends. Node 2 in {7, 8, 2} is found at 2 and would repeat for ever; such a cycle is
// reported like a missing node.
TEST(LegendItem, TheChainedCrittersNodeWalkStopsOnACycle) {
  struct Case {
    const char* what;
    std::optional<std::size_t> node;
    std::vector<std::int32_t> list;
    StepError result;
  };
  const StepError no_node = std::string("BossType 0x23 without +0xd4 node");
  const std::vector<Case> cases = {
      {"a node no entry names", 3, {0, 1, 2}, std::nullopt},
      {"a chain of entries", 5, {9, 5, 1}, std::nullopt},
      {"an entry equal to its own position", 2, {7, 8, 2}, no_node},
      {"two entries naming each other", 0, {1, 0}, no_node},
      {"no node", std::nullopt, {}, no_node},
  };
  for (const Case& c : cases) {
    LegendWorld w(35);
    // The child is a plain slot index, unlike boss_crit_inst, which counts from one.
    w.boss().child = 1;
    w.game.critters.table[1] = CritterInstance{};
    w.game.critters.table[1]->linked_nodes[0] = c.node;
    w.game.critters.table[1]->parent_nodes = c.list;
    EXPECT_EQ(w.finale(), c.result) << c.what;
  }
  // Without a child the boss of type 35 (0x23) fails one step earlier, with an error of its own;
  // type 38 (0x26) needs a different node.
  LegendWorld alone(35);
  EXPECT_EQ(alone.finale(), "BossType 0x23 without its chained critter");
  LegendWorld no_d8(38);
  EXPECT_EQ(no_d8.finale(), "BossType 0x26 without +0xd8 node");
}

}  // namespace
}  // namespace zef::core
