/*
 * Checks what touch_player does when an enemy's record names a touching player, by enemy type: 30
 * drains, 31 passes the tag, and type 5 stands for those that ask for an attack. Draining and
 * killing go through a TouchOps table, which the tests fill with fakes that note their arguments
 * in g_calls. A test builds touch_game, changes the fields of its case, makes one call and then
 * reads the record, the game and g_calls. The fakes change nothing in the game, so each change
 * seen there was made by touch_player itself.
 */
#include "zef/core/game/enemies/touch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace pf = player_field;

// Not 0, so a call that passes a default slot in place of the toucher's shows up in the recorded
// kills.
constexpr std::size_t kToucher = 6;
// Byte offset of an i16 in the player record. kHoldTime below is one of an f32 in the effect
// record.
constexpr std::size_t kTagFlag = 2348;
constexpr std::size_t kHoldTime = 112;

// What the fake operations saw and answer.
struct Calls {
  std::vector<float> drains;
  std::vector<std::size_t> progress;
  std::vector<std::pair<std::size_t, std::int32_t>> kills;
  bool drain_kills = false;
};
// The fakes capture nothing, so a global is their way of reporting back.
Calls g_calls;

enemy_ai::TouchOps fake_ops(bool drain_kills = false) {
  // Making the table also clears the notes, so g_calls covers only what came after the latest
  // fake_ops call.
  g_calls = Calls{};
  g_calls.drain_kills = drain_kills;
  return {
      .drain_health = [](Game&, float amount, std::size_t) -> std::expected<bool, std::string> {
        // The answer tells whether the drain killed the player, which touch_player acts on.
        g_calls.drains.push_back(amount);
        return g_calls.drain_kills;
      },
      .drain_progress = [](Game&, std::size_t row) -> StepError {
        g_calls.progress.push_back(row);
        return std::nullopt;
      },
      .kill_enemy = [](Game&, std::size_t slot, std::int32_t killer) -> StepError {
        g_calls.kills.emplace_back(slot, killer);
        return std::nullopt;
      },
  };
}

// Player 1 touched by the enemy in kToucher; sound on, glow header 95 present.
Game touch_game(std::int32_t type) {
  Game game = testkit::GameBuilder().sound_on().player(1, 1, {2.0F, 0.0F, 2.0F}).build();
  game.globals.it = -1;
  // Two blanks pass per call, and the touch timer falls by that much.
  game.globals.vb_elapsed = 2;
  game.globals.atime = 4.0F;
  game.e_actpri.resize(33);
  // Gives each of the 33 actions its own number as its entry.
  std::iota(game.e_actpri.begin(), game.e_actpri.end(), 0);
  // Header 95 is the glow, so the table needs at least 96 entries.
  game.effects.tables.headers.resize(96);
  game.effects.tables.headers[95] = EffectHeader{};
  EnemyRecord& e = game.enemies.records[kToucher];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, type);
  e.set_i32(ef::kContactPlayer, 1);
  // No glow yet. The first one made lands in effect slot 0, which the tests look for.
  e.set_i32(ef::kEffectSlot, -1);
  // One drain takes the fight value from the enemy's own health as well: 10 - 4 = 6.
  e.set_f32(ef::kFight, 4.0F);
  e.set_f32(ef::kHealth, 10.0F);
  e.set_u16(ef::kVariant, 1);
  return game;
}

// Looks through all events, since a sound need not be the first or only one.
bool played(const Game& game, std::int32_t id) {
  for (const GameEvent& ev : game.events) {
    if (const auto* s = std::get_if<event::Sound>(&ev); s != nullptr && s->id == id) return true;
  }
  return false;
}

// Timer 1 less 2 blanks is -1, so it drains and restarts at 2, which is 3 less the blank overshot.
// Timer 3 less 2 leaves 1 and waits. The attack request, 12, is made either way.
TEST(TouchPlayer, DrainerDrainsEveryThreeVerticalBlanks) {
  struct Case {
    const char* what;
    std::int32_t timer;
    std::int32_t timer_after;
    bool drained;
  };
  const std::vector<Case> cases = {
      {"timer 1 with 2 blanks drains at once", 1, 2, true},
      {"timer 3 waits", 3, 1, false},
  };
  for (const Case& c : cases) {
    Game game = touch_game(30);
    game.enemies.records[kToucher].set_i32(ef::kTouchTimer, c.timer);
    ASSERT_EQ(enemy_ai::touch_player(game, kToucher, fake_ops()), std::nullopt) << c.what;
    const EnemyRecord& e = game.enemies.records[kToucher];
    EXPECT_EQ(e.i32_at(ef::kTouchTimer), c.timer_after) << c.what;
    EXPECT_EQ(e.i32_at(ef::kActionRequest), 12) << c.what;
    EXPECT_EQ(g_calls.drains.size(), c.drained ? 1U : 0U) << c.what;
    if (!c.drained) continue;
    EXPECT_EQ(g_calls.drains[0], -4.0F);
    EXPECT_EQ(e.f32_at(ef::kHealth), 6.0F);
    EXPECT_EQ(e.u16_at(ef::kTouchCount), 1);
    EXPECT_EQ(game.activity_flag, 1);
    EXPECT_EQ(game.enemies.drain_flag, 1);
    EXPECT_TRUE(g_calls.kills.empty());
    // The glow of header 95, held half a second.
    ASSERT_EQ(e.i32_at(ef::kEffectSlot), 0);
    EXPECT_EQ(game.effects.records[0].i32_at(effect_field::kHeader), 95);
    // The clock stands at 4.0, plus the half second.
    EXPECT_EQ(game.effects.records[0].f32_at(kHoldTime), 4.5F);
  }
}

// A drainer ends in two ways. With health 3 its own drain takes it to -1. When the player dies,
// health ends at -4 and not 46, which fits a fall to 0 before the 4 is taken.
TEST(TouchPlayer, DrainerEnds) {
  struct Case {
    const char* what;
    float health;
    bool player_dies;
    float health_after;
  };
  const std::vector<Case> cases = {
      {"its fight above its health", 3.0F, false, -1.0F},
      {"the drain killed the player", 50.0F, true, -4.0F},
  };
  for (const Case& c : cases) {
    Game game = touch_game(30);
    EnemyRecord& e0 = game.enemies.records[kToucher];
    e0.set_f32(ef::kHealth, c.health);
    ASSERT_EQ(enemy_ai::touch_player(game, kToucher, fake_ops(c.player_dies)), std::nullopt);
    const EnemyRecord& e = game.enemies.records[kToucher];
    EXPECT_EQ(e.f32_at(ef::kHealth), c.health_after) << c.what;
    EXPECT_EQ(e.i32_at(ef::kLogicB), 1) << c.what;
    EXPECT_TRUE(played(game, 104)) << c.what;
    // The kill is credited to player 1, the one touched.
    EXPECT_EQ(g_calls.kills, (std::vector<std::pair<std::size_t, std::int32_t>>{{kToucher, 1}}))
        << c.what;
    // The glow is made only when the player outlives the drain.
    EXPECT_EQ(e.i32_at(ef::kEffectSlot), c.player_dies ? -1 : 0) << c.what << ": the glow";
    EXPECT_EQ(game.enemies.drain_flag, 0) << c.what;
  }
}

// Variant 2 calls the progress operation in place of the health one, with the touched player's
// row.
TEST(TouchPlayer, DrainerVariant2TakesProgress) {
  Game game = touch_game(30);
  game.enemies.records[kToucher].set_u16(ef::kVariant, 2);
  ASSERT_EQ(enemy_ai::touch_player(game, kToucher, fake_ops()), std::nullopt);
  EXPECT_EQ(g_calls.progress, std::vector<std::size_t>{1});
  EXPECT_TRUE(g_calls.drains.empty());
}

TEST(TouchPlayer, DrainerWaitsOrLeavesAlone) {
  struct Case {
    const char* what;
    void (*setup)(Game&);
  };
  const std::vector<Case> cases = {
      {"a protected player", [](Game& g) { g.players[1].set_u8(pf::kResistanceByte2, 0x8); }},
      {"held", [](Game& g) { g.enemies.records[kToucher].set_i32(ef::kHoldTimer, 3); }},
      {"no player", [](Game& g) { g.enemies.records[kToucher].set_i32(ef::kContactPlayer, -1); }},
  };
  for (const Case& c : cases) {
    Game game = touch_game(30);
    c.setup(game);
    // Copied after the setup, so the comparison covers only what the call changed, which must be
    // nothing.
    const Game before = game;
    ASSERT_EQ(enemy_ai::touch_player(game, kToucher, fake_ops()), std::nullopt);
    EXPECT_EQ(game, before) << c.what;
  }
  Game game = touch_game(30);
  game.enemies.records[kToucher].set_i16(ef::kTouchDelay, 2);
  ASSERT_EQ(enemy_ai::touch_player(game, kToucher, fake_ops()), std::nullopt);
  // This delay drops by one per call, although two blanks have passed, and no attack is asked for
  // meanwhile.
  EXPECT_EQ(game.enemies.records[kToucher].i16_at(ef::kTouchDelay), 1);
  EXPECT_EQ(game.enemies.records[kToucher].i32_at(ef::kActionRequest), 0);
}

// Covers a tag held by nobody, by the touched player and by someone else. All flags start at 1 so
// that a cleared one shows: only an old holder other than the touched player loses it.
TEST(TouchPlayer, TagPassesToTheTouchedPlayer) {
  for (const std::int32_t holder : {-1, 1, 2}) {
    Game game = touch_game(31);
    game.globals.it = holder;
    for (std::size_t p = 0; p < 4; ++p) game.players[p].set_i16(kTagFlag, 1);
    ASSERT_EQ(enemy_ai::touch_player(game, kToucher, fake_ops()), std::nullopt);
    EXPECT_EQ(game.globals.it, 1);
    EXPECT_EQ(game.players[1].i16_at(kTagFlag), 1) << "holder " << holder;
    EXPECT_EQ(game.players[2].i16_at(kTagFlag), holder == 2 ? 0 : 1) << "holder " << holder;
    EXPECT_EQ(g_calls.kills, (std::vector<std::pair<std::size_t, std::int32_t>>{{kToucher, 1}}));
    // The help message has to come before any other event, such as a sound.
    const auto* help = std::get_if<event::Help>(&game.events.front());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->id, 50);
  }
}

// The call counts its own touch first: 15 becomes 16, a multiple of eight, and asks for 16, while
// 0 becomes 1 and asks for 12. Request 0 means none was made. A cooldown holds back the request
// but not the strike; logic 31 gets neither.
TEST(TouchPlayer, OthersAskForAnAttack) {
  struct Case {
    const char* what;
    std::uint16_t touches;
    float cooldown;
    std::uint16_t logic;
    std::int32_t request;
    std::int16_t struck;
  };
  const std::vector<Case> cases = {
      {"ATTACK1", 0, 0.0F, 0, 12, 1},
      {"ATTACK3 on every eighth touch", 15, 0.0F, 0, 16, 1},
      {"cooldown: no request, still struck", 0, 0.5F, 0, 0, 1},
      {"logic 31 ignores touches", 0, 0.0F, 31, 0, -1},
  };
  for (const Case& c : cases) {
    Game game = touch_game(5);
    EnemyRecord& e = game.enemies.records[kToucher];
    e.set_u16(ef::kTouchCount, c.touches);
    e.set_f32(ef::kAttackCooldown, c.cooldown);
    e.set_u16(ef::kLogic, c.logic);
    // Set to nobody, so a 1 afterwards must come from this touch.
    e.set_i16(ef::kStruckPlayer, -1);
    ASSERT_EQ(enemy_ai::touch_player(game, kToucher, fake_ops()), std::nullopt);
    EXPECT_EQ(e.i32_at(ef::kActionRequest), c.request) << c.what;
    EXPECT_EQ(e.i16_at(ef::kStruckPlayer), c.struck) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
