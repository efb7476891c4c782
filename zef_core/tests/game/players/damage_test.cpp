/*
 * Drives damage::damage_player on a one-hit setup and checks both what it writes to the player
 * record and which callbacks it fires, in which order. hit_game prepares the state, and
 * recording_ops supplies callbacks that append a short note to a string instead of playing
 * anything. The table test gives each row a new game and a new log, so rows don't affect one
 * another. The later tests cover what a single row can't show: a cooldown that lasts into a second
 * hit, the bookkeeping of a kill, and hits that must leave the whole game unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
namespace df = damage_field;

// Operations that write what they were asked into `log`.
damage::DamageOps recording_ops(std::string& log) {
  // The lambda holds a reference to the caller's string, so that string must outlive the returned
  // operations. The callbacks below capture the lambda itself by value, because this local is gone
  // once the function returns.
  auto note = [&log](const std::string& s) { log += (log.empty() ? "" : ", ") + s; };
  return {
      .play_player_death = [note](Game&, std::size_t) -> StepError {
        note("death");
        return {};
      },
      .announce_low_health = [note](Game&, std::int32_t kind, std::size_t) -> StepError {
        note("announce " + std::to_string(kind));
        return {};
      },
      .queue_player_pain = [note](Game&, std::size_t) -> StepError {
        note("pain");
        return {};
      },
      .play_player_severe = [note](Game&, std::size_t) -> StepError {
        note("severe");
        return {};
      },
      .play_player_damage = [note](Game&, std::size_t, std::int32_t kind) -> StepError {
        note("damage sound " + std::to_string(kind));
        return {};
      },
      .queue_player_poisoned = [note](Game&, std::size_t) -> StepError {
        note("poison");
        return {};
      },
      .start_guard_effect = [note](Game&, std::size_t, float s) -> StepError {
        // to_string prints six decimals, so a third of a second comes out as 0.333333 and is cut
        // to "0.333", the form the expected logs use.
        note("guard " + std::to_string(s).substr(0, 5));
        return {};
      },
      .new_help_at_player = [note](Game&, std::uint32_t help,
                                   std::uint64_t) { note("help " + std::to_string(help)); },
      .start_vibration =
          [note](Game&, std::size_t, std::int32_t kind, std::int32_t frames) {
            note("vibrate " + std::to_string(kind) + " " + std::to_string(frames));
          },
  };
}

// Sets up the neutral case: no boss, a level damage factor of 1 so that amounts reach the player
// unscaled, and player 0 in play state 1, without which a hit is ignored.
Game hit_game(float health) {
  Game game = testkit::make_game();
  game.globals.boss_type = -1;
  game.level_record.set_f32(164, 1.0F);  // the level's damage factor
  game.players[0].set_i32(pf::kPlayState, 1);
  game.players[0].set_f32(pf::kHealth, health);
  return game;
}

TEST(DamagePlayer, HitTable) {
  // Fields a row leaves out keep these defaults, so a row names only what differs from a plain
  // hit. Designated initialisers must follow declaration order, so where a new field stands
  // decides where rows can name it.
  struct Case {
    const char* what = "";
    float health = 0.0F;
    float amount = 0.0F;
    std::uint32_t flags = 0;
    std::int32_t reaction = 0;
    std::int32_t options = 0;
    float armour = 0.0F;
    std::uint32_t resistance = 0;
    std::uint16_t motion_bits = 0;
    bool boss = false;
    std::int32_t itime = 0;
    // expected
    float health_after = 0.0F;
    float accumulated = 0.0F;
    std::uint32_t hit_flags = 0;
    std::string log{};
    bool killed = false;
  };
  // The vibration follows the hit flags that remain: 0x20 gives kind 2 for 20 frames, 0x10000
  // gives kind 3 for 30, and a plain hit gives kind 0 for 10. Full guard turns 0x40 into 0x10,
  // which gives kind 1 for 15. The kill row leaves 10 - 9.1 = 0.9, and since that is below 1 the
  // player dies and the health is stored as 0.
  const std::vector<Case> cases = {
      {.what = "options 1 feeds the reaction only",
       .health = 500,
       .amount = 30,
       .flags = 0x20,
       .options = 1,
       .health_after = 500,
       .accumulated = 30,
       .hit_flags = 0x20,
       .log = "vibrate 2 20"},
      {.what = "options 1 with exactly -1.0",
       .health = 500,
       .amount = -1.0F,
       .flags = 0,
       .options = 1,
       .health_after = 499,
       .accumulated = 1,
       .log = "vibrate 0 10"},
      {.what = "options 2 leaves no trace",
       .health = 500,
       .amount = 30,
       .flags = 0x40,
       .options = 2,
       .health_after = 500,
       .accumulated = 30},
      {.what = "options 3 ignores the hit",
       .health = 500,
       .amount = 30,
       .flags = 0x40,
       .options = 3,
       .health_after = 500},
      {.what = "a forced hit is never ignored",
       .health = 500,
       .amount = 30,
       .flags = 0x8040,
       .options = 3,
       .health_after = 500,
       .accumulated = 30},
      {.what = "a forced hit keeps the health",
       .health = 500,
       .amount = 30,
       .flags = 0x8000,
       .health_after = 500,
       .accumulated = 30,
       .hit_flags = 0x8000,
       .log = "vibrate 0 10"},
      {.what = "armour 5 against 4",
       .health = 500,
       .amount = 4,
       .flags = 0,
       .armour = 5,
       .health_after = 500},
      {.what = "armour 5 against -4",
       .health = 500,
       .amount = -4,
       .flags = 0,
       .armour = 5,
       .health_after = 496,
       .accumulated = 4,
       .log = "vibrate 0 10"},
      {.what = "weak element with a boss",
       .health = 500,
       .amount = 10,
       .flags = 1,
       .resistance = 0x2,
       .boss = true,
       .health_after = 485,
       .accumulated = 15,
       .hit_flags = 1,
       .log = "vibrate 0 10"},
      {.what = "weak element without a boss",
       .health = 500,
       .amount = 10,
       .flags = 1,
       .resistance = 0x2,
       .health_after = 480,
       .accumulated = 20,
       .hit_flags = 1,
       .log = "vibrate 0 10"},
      {.what = "full guard halves",
       .health = 500,
       .amount = 10,
       .flags = 0x40,
       .motion_bits = 0x400,
       .health_after = 495,
       .accumulated = 5,
       .hit_flags = 0x10,
       .log = "guard 0.333, vibrate 1 15"},
      {.what = "directional guard without a vector absorbs",
       .health = 500,
       .amount = 10,
       .flags = 0,
       .motion_bits = 0x200,
       .health_after = 500,
       .log = "guard 0.333"},
      {.what = "health 152 hit by 2",
       .health = 152,
       .amount = 2,
       .flags = 0,
       .reaction = 1,
       .health_after = 150,
       .accumulated = 2,
       .log = "vibrate 0 10, help 13, announce 1, damage sound 0"},
      {.what = "health 51 hit by 1, even tick",
       .health = 51,
       .amount = 1,
       .flags = 0,
       .health_after = 50,
       .accumulated = 1,
       .log = "vibrate 0 10, announce 2"},
      {.what = "health 51 hit by 1, odd tick",
       .health = 51,
       .amount = 1,
       .flags = 0,
       .itime = 7,
       .health_after = 50,
       .accumulated = 1,
       .log = "vibrate 0 10, announce 3"},
      {.what = "a kill at 0.9",
       .health = 10,
       .amount = 9.1F,
       .flags = 0,
       .health_after = 0,
       .accumulated = 9.1F,
       .log = "vibrate 0 10, death",
       .killed = true},
      {.what = "severe cry",
       .health = 500,
       .amount = 100,
       .flags = 0x10000,
       .reaction = 3,
       .health_after = 400,
       .accumulated = 100,
       .hit_flags = 0x10000,
       .log = "vibrate 3 30, severe"},
  };
  for (const Case& c : cases) {
    Game game = hit_game(c.health);
    game.globals.options = c.options;
    game.globals.itime = c.itime;
    PlayerRecord& p = game.players[0];
    p.set_f32(df::kArmour, c.armour);
    p.set_u32(pf::kResistance, c.resistance);
    p.set_u16(pf::kMotionBits, c.motion_bits);
    // Boss type, boss index and the state of the enemy record at that index are set together. The
    // same weak-element hit of 10 then costs 15 instead of 20.
    if (c.boss) {
      game.globals.boss_type = 0;
      game.globals.boss_index = 0;
      game.enemies.records.at(0).set_i32(enemy_field::kState, 1);
    }
    std::string log{};
    // The empty HitVector gives the hit no direction, which the directional guard row relies on to
    // absorb it whole.
    const auto killed = damage::damage_player(game, c.amount, 0, c.reaction, c.flags, HitVector{},
                                              recording_ops(log));
    // The streamed text is evaluated only when the assertion fails, so error() isn't called on a
    // result that holds a value.
    ASSERT_TRUE(killed.has_value()) << c.what << ": " << killed.error();
    EXPECT_EQ(*killed, c.killed) << c.what;
    // The comparisons are exact. The amounts are chosen so that the float arithmetic gives the
    // expected value with no rounding difference.
    EXPECT_EQ(p.f32_at(pf::kHealth), c.health_after) << c.what;
    EXPECT_EQ(p.f32_at(df::kAccumulator), c.accumulated) << c.what;
    EXPECT_EQ(p.u32_at(pf::kHitFlags), c.hit_flags) << c.what;
    EXPECT_EQ(log, c.log) << c.what;
  }
}

TEST(DamagePlayer, GuardCooldownAndKill) {
  Game game = hit_game(500);
  PlayerRecord& p = game.players[0];
  p.set_u16(pf::kMotionBits, 0x400);
  std::string log;
  ASSERT_TRUE(damage::damage_player(game, 10, 0, 0, 0, {}, recording_ops(log)).has_value());
  // The guarded hit starts the cooldown and sets the kGuardShown bit among the motion bits; both
  // stay in the record for the next call.
  EXPECT_EQ(p.i16_at(pf::kGuardCooldown), 19);
  EXPECT_NE(p.u16_at(pf::kMotionBits) & df::kGuardShown, 0);
  log.clear();
  // This hit uses the same game on purpose: the player still guards, but the running cooldown
  // holds back the guard callback and leaves just the vibration.
  ASSERT_TRUE(damage::damage_player(game, 10, 0, 0, 0, {}, recording_ops(log)).has_value());
  EXPECT_EQ(log, "vibrate 0 10");  // no second guard effect while the cooldown runs

  Game dying = hit_game(10);
  // Player 0 holds "it" before dying, so the -1 expected below shows that the kill releases it.
  dying.globals.it = 0;
  // The dereference takes the bool out of the result, so this asserts that the player was killed,
  // not merely that the call succeeded as in the checks above.
  ASSERT_TRUE(*damage::damage_player(dying, 9.1F, 0, 1, 0, {}, recording_ops(log)));
  const PlayerRecord& d = dying.players[0];
  EXPECT_EQ(d.i32_at(pf::kPlayState), 8);
  EXPECT_EQ(d.i32_at(pf::kDyingRepeats), 4);
  EXPECT_EQ(dying.globals.it, -1);
  ASSERT_FALSE(dying.events.empty());
  // The death must be the last event queued; anything pushed after it would fail this check.
  EXPECT_EQ(dying.events.back(), GameEvent(event::PlayerDied{.player = 0}));
}

TEST(DamagePlayer, IgnoredHitsChangeNothing) {
  struct Case {
    const char* what = "";
    std::int32_t state;
    std::uint32_t flags;
    std::int32_t motion;
  };
  // Each row departs from an ordinary hit in one respect only, so a failing row points to the
  // condition that no longer stops the hit.
  const std::vector<Case> cases = {
      {"not in play", 4, 0, 0},
      {"flag 0x200", 1, 0x200, 0},
      {"motion code 89", 1, 0, 89},
  };
  for (const Case& c : cases) {
    Game game = hit_game(500);
    game.players[0].set_i32(pf::kPlayState, c.state);
    game.players[0].set_i32(pf::kMotion, c.motion);
    // A full copy taken before the call lets the comparison below catch a change in any part of
    // the state that Game's equality covers, not just in health.
    const Game before = game;
    std::string log{};
    const auto r = damage::damage_player(game, 50, 0, 1, c.flags, {}, recording_ops(log));
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_FALSE(*r) << c.what;
    EXPECT_TRUE(game == before) << c.what;
    EXPECT_EQ(log, "") << c.what;
  }
}

}  // namespace
}  // namespace zef::core
