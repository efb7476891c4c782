/*
 * Checks the ZEF_DEBUG_ switches: how their values are parsed, at which step they act and what
 * they change in the game. SwitchRun keeps one game over several calls of run_debug_switches, with
 * a step number and a map in place of the environment, and gathers the lines that come back.
 * Placing a player, setting the saver countdown and killing the boss go through HarnessOps, whose
 * callbacks here record the calls instead of acting on the game.
 */
#include "zef/client/app/debug_switches.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "harness_fixture.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::play {
namespace {

using test::env_of;
namespace pf = core::player_field;

struct SwitchRun {
  core::Game game = testkit::make_game();
  bool hints = false;
  std::optional<std::string> error;
  std::vector<std::string> lines;
  std::vector<core::Vec3> placed;
  std::vector<std::int32_t> saver;
  std::int32_t boss_kills = 0;
  HarnessOps ops;

  // The callbacks capture this, so a SwitchRun must stay where it was built: a copy would go on
  // recording into the first one's members.
  SwitchRun() {
    ops.place_player_at = [this](core::Game&, std::size_t, const core::Vec3& at, float) {
      placed.push_back(at);
      return core::StepError{};
    };
    ops.set_saver_countdown = [this](core::Game&, std::int32_t v) { saver.push_back(v); };
    // The second call fails and the others succeed, so one run shows both printed results. The
    // quotes in the message show that texts are escaped when printed.
    ops.kill_boss = [this](core::Game&) -> std::expected<std::int32_t, std::string> {
      ++boss_kills;
      if (boss_kills == 2) return std::unexpected("no \"boss\"");
      return 0;
    };
  }

  // Runs the switches for step n on the same game. hints is changed through the struct passed in,
  // so its new value can be read here after the call, and the lines add up from call to call.
  void at(std::uint64_t n, std::map<std::string, std::string> env) {
    auto out = run_debug_switches(game, n, {hints, error}, env_of(std::move(env)), ops);
    lines.insert(lines.end(), out.begin(), out.end());
  }
};

// Looks through the events still queued in the game; an event of another type gives a null pointer
// and is passed over.
bool has_help(const core::Game& game, std::uint32_t id) {
  return std::ranges::any_of(game.events, [id](const core::GameEvent& e) {
    const auto* help = std::get_if<core::event::Help>(&e);
    return help != nullptr && static_cast<std::uint32_t>(help->id) == id;
  });
}

TEST(DebugSwitchValues, ParseForms) {
  // One leading plus is taken, but blanks or a second sign make the whole value void. A number
  // outside its type gives no result instead of wrapping round: 4294967296 is one more than the
  // largest u32, and 2147483648 one more than the largest i32.
  EXPECT_EQ(parse_debug_u64("+25"), 25u);
  EXPECT_EQ(parse_debug_u64("25 "), std::nullopt);
  EXPECT_EQ(parse_debug_u64("-3"), std::nullopt);
  EXPECT_EQ(parse_debug_u32("4294967296"), std::nullopt);
  EXPECT_EQ(parse_debug_i32("-2147483648"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(parse_debug_i32("+7"), 7);
  EXPECT_EQ(parse_debug_i32("2147483648"), std::nullopt);
  EXPECT_EQ(parse_debug_i32("--1"), std::nullopt);
  EXPECT_EQ(parse_debug_hex("1a"), 0x1Au);
  EXPECT_EQ(parse_debug_hex("+FFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(parse_debug_hex("000000001"), 1u);  // leading zeros are not significant
  EXPECT_EQ(parse_debug_hex("100000000"), std::nullopt);
  EXPECT_EQ(parse_debug_hex("0x1"), std::nullopt);
  EXPECT_EQ(parse_debug_float("2.5e1"), 25.0F);
  EXPECT_EQ(parse_debug_float("+1"), 1.0F);
  EXPECT_EQ(parse_debug_float("-0.5"), -0.5F);
  EXPECT_EQ(parse_debug_float(" 1"), std::nullopt);
  EXPECT_EQ(parse_debug_float("1x"), std::nullopt);
  EXPECT_EQ(parse_debug_float("+-1"), std::nullopt);
}

TEST(DebugSwitches, HelpShowsAtStepSixtyWithOrWithoutPrefix) {
  // All three mean 26. A 0x is taken off as often as it stands in front, before the digits reach
  // parse_debug_hex, which takes no prefix itself.
  for (const char* value : {"0x1A", "1a", "0x0x1a"}) {
    SwitchRun r;
    r.at(59, {{"ZEF_DEBUG_HELP", value}});
    EXPECT_FALSE(has_help(r.game, 26)) << value;
    r.at(60, {{"ZEF_DEBUG_HELP", value}});
    EXPECT_TRUE(has_help(r.game, 26)) << value;
  }
}

TEST(DebugSwitches, HintsStep) {
  const struct {
    const char* value;
    std::uint64_t step;
  } cases[] = {{"1", 60}, {"x", 60}, {"0", 60}, {"300", 300}, {"2", 2}};
  // 300 and 2 name their step, while 0, 1 and a text that is no number fall back to step 60. The
  // run is built anew for each pair, as hints would stay set from an earlier step.
  for (const auto& c : cases) {
    for (const std::uint64_t n : {std::uint64_t{2}, std::uint64_t{60}, std::uint64_t{300}}) {
      SwitchRun r;
      r.at(n, {{"ZEF_DEBUG_HINTS", c.value}});
      EXPECT_EQ(r.hints, n == c.step) << c.value << " at " << n;
    }
  }
}

TEST(DebugSwitches, ExperienceAndLevelAtTheirStep) {
  SwitchRun r;
  // The value is amount:step, so 5000:120 acts at step 120 and not at 119. The level is brought
  // into line with the new experience. A third part makes the value void.
  r.at(119, {{"ZEF_DEBUG_EXP", "5000:120"}});
  EXPECT_EQ(r.game.players[0].i32_at(pf::kExperience), 0);
  r.at(120, {{"ZEF_DEBUG_EXP", "5000:120"}});
  EXPECT_EQ(r.game.players[0].i32_at(pf::kExperience), 5000);
  EXPECT_EQ(r.game.players[0].i32_at(pf::kLevel), core::player_class::level_from_exp(5000));
  SwitchRun bad;
  bad.at(120, {{"ZEF_DEBUG_EXP", "5000:120:1"}});
  EXPECT_EQ(bad.game.players[0].i32_at(pf::kExperience), 0);
}

TEST(DebugSwitches, PowerSlotsAndSaverAtStepSixHundred) {
  SwitchRun r;
  const std::map<std::string, std::string> env = {{"ZEF_DEBUG_SHIELD", "ff:2.5"},
                                                  {"ZEF_DEBUG_POWERUP", "3:10:4"},
                                                  {"ZEF_DEBUG_SAVER", "35000"}};
  r.at(599, env);
  EXPECT_EQ(r.game.players[0].i32_at(pf::kInventory + 4), 0);
  r.at(600, env);
  const auto& p = r.game.players[0];
  // The shield value ff:2.5 is hexadecimal bits and an amount, the power-up value 3:10:4 a kind,
  // hexadecimal bits and an amount. The second slot lies 16 bytes behind the first: the amounts
  // are at 324 and 340, the kinds at 328 and 344, the bits at 336 and 352. The 10 is read as 0x10.
  EXPECT_EQ(p.f32_at(324), 2.5F);
  EXPECT_EQ(p.i32_at(328), 6);
  EXPECT_EQ(p.u32_at(336), 0xFFu);
  EXPECT_EQ(p.f32_at(340), 4.0F);
  EXPECT_EQ(p.i32_at(344), 3);
  EXPECT_EQ(p.u32_at(352), 0x10u);
  EXPECT_EQ(r.saver, std::vector<std::int32_t>{1000});

  SwitchRun two_parts;
  // All three parts are needed; with the amount missing the slot stays empty.
  two_parts.at(600, {{"ZEF_DEBUG_POWERUP", "3:10"}});
  EXPECT_EQ(two_parts.game.players[0].i32_at(344), 0);
}

TEST(DebugSwitches, TeleportListsOfExactlyThreeNumbers) {
  const struct {
    const char* value;
    bool moves;
  } cases[] = {{" 1 , 2 ,3 ", true}, {"1,2", false}, {"1,2,3,4", false}, {"1,x,2,3", true}};
  // Blanks round a number are dropped, and parts that are no numbers are left out before counting.
  // So 1,x,2,3 has three numbers and moves the player to (1, 2, 3), while 1,2,3,4 has four and
  // does nothing.
  for (const auto& c : cases) {
    SwitchRun r;
    r.at(600, {{"ZEF_DEBUG_TELEPORT", c.value}});
    const std::vector<core::Vec3> moved = {{1.0F, 2.0F, 3.0F}};
    EXPECT_EQ(r.placed, c.moves ? moved : std::vector<core::Vec3>{}) << c.value;
  }
}

TEST(DebugSwitches, BossKillEverySixtyStepsFromItsStepWhileTheBossLives) {
  SwitchRun r;
  // Within 230 steps the switch is due at 100, 160 and 220, hence three lines. The failure at 160
  // is reported but does not end the series.
  for (std::uint64_t n = 1; n <= 230; ++n) r.at(n, {{"ZEF_DEBUG_BOSS_KILL", "100"}});
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"ZEF_DEBUG_BOSS_KILL at 100: Ok(0)",
                                      "ZEF_DEBUG_BOSS_KILL at 100: Err(\"no \\\"boss\\\"\")",
                                      "ZEF_DEBUG_BOSS_KILL at 100: Ok(0)"}));
  // Step 280 would be the next one due, 220 + 60, so it is the dead boss alone that holds back a
  // fourth call.
  r.game.globals.boss_is_dead = 1;
  r.at(280, {{"ZEF_DEBUG_BOSS_KILL", "100"}});
  EXPECT_EQ(r.boss_kills, 3);
}

TEST(DebugSwitches, WeaponLineAndEffectsTrace) {
  SwitchRun r;
  r.at(600, {{"ZEF_DEBUG_WEAPON", "2:1.5"}});
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "ZEF_DEBUG_WEAPON: type 2 for 1.5 s; WeapThrowFx [0, 0, 0, 0, 0]");

  SwitchRun fx;
  fx.at(10, {{"ZEF_DEBUG_FX", ""}});
  EXPECT_TRUE(fx.lines.empty());  // no live effects
  // Slot 2 lies within the 3 used slots and has a value above 0 at 104, which makes it the one
  // live effect; slots 0 and 1 are not printed. Step 11 gives no line and step 20 does, so the
  // trace is not written at each step.
  fx.game.effects.used_slots = 3;
  fx.game.effects.records[2].set_f32(104, 1.0F);
  fx.at(11, {{"ZEF_DEBUG_FX", ""}});
  fx.at(20, {{"ZEF_DEBUG_FX", ""}});
  EXPECT_EQ(fx.lines, std::vector<std::string>{
                          "FX 20 2:Some(Missile { player: 0 })/None/Some([0.0, 0.0, 0.0])"});
}

TEST(DebugSwitches, NonUnicodeValuesDoNothing) {
  SwitchRun r;
  // The byte 0xff cannot occur in UTF-8, so these values are not valid text. They are passed over
  // altogether, whereas an ordinary text that is no number, such as x, would turn the hints on at
  // step 60.
  r.at(60, {{"ZEF_DEBUG_HINTS", "6\xff"}, {"ZEF_DEBUG_HELP", "1\xff"}});
  EXPECT_FALSE(r.hints);
}

}  // namespace
}  // namespace zef::play
