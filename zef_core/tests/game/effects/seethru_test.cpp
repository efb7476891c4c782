/*
 * Checks seethru::update_player_powerups, the per-frame step that runs down a player's inventory
 * timers and derives power words, glow, shield and the see-through chest view from them. Tests
 * write inventory slots directly with set_slot, run the step for one player and read the player
 * record, the event list or game.seethru. The step is called once per player, and the order
 * matters for chests, since the first player to claim a view keeps it. Several tests call it
 * repeatedly on one Game to follow state from frame to frame.
 */
#include "zef/core/game/effects/seethru.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace pf = player_field;
using testkit::ItemDefBuilder;

constexpr std::size_t kPowerWord = 304;
constexpr std::size_t kGlowFlags = 308;
constexpr std::size_t kShieldGate = 128;
constexpr std::size_t kShieldNow = 316;
constexpr std::size_t kShieldSlot = 1808;

void set_slot(PlayerRecord& p, std::size_t k, float time, std::int32_t subtype, std::uint32_t flags,
              float level = 0.0F) {
  // An inventory slot takes 16 bytes: time, subtype, level and flags, four bytes each. A time of
  // -1 makes the power permanent; k is not checked here.
  const std::size_t s = pf::kInventory + 16 * k;
  p.set_f32(s, time);
  p.set_i32(s + 4, subtype);
  p.set_f32(s + 8, level);
  p.set_u32(s + 12, flags);
}

Game power_game() {
  Game game = testkit::GameBuilder().player(0, 1).player(1, 1).build();
  // Half a second per frame makes the timer changes exact in binary, so the tests can compare
  // floats with EXPECT_EQ.
  game.globals.spf = 0.5F;
  game.globals.boss_type = -1;
  game.globals.cur_world = 1;
  for (auto& [lo, hi] : game.player_state.class_tables.ranges) hi = 1000.0F;
  // The field holds an effect slot index, for which 0 is valid, so "no shield effect" has to be
  // written as -1.
  for (std::size_t r = 0; r < 4; ++r) game.players[r].set_i32(kShieldSlot, -1);
  return game;
}

TEST(PowerupStep, TimersRunByTheBossState) {
  struct Case {
    const char* what;
    std::int32_t world;
    std::int32_t boss_type;
    std::int32_t boss_active;
    float after;
  };
  // One frame is 0.5 s. Outside boss levels 10.0 drops to 9.5; with an active boss the timer runs
  // three times as fast, 10.0 - 3 * 0.5 = 8.5. A waiting boss and the tower stop it.
  const Case cases[] = {
      {"outside boss levels", 1, -1, 0, 9.5F},
      {"a boss level with the boss waiting", 1, 3, 0, 10.0F},
      {"a boss level with the boss active", 1, 3, 1, 8.5F},
      {"the tower", kTowerWorld, -1, 0, 10.0F},
  };
  for (const Case& c : cases) {
    Game game = power_game();
    game.globals.cur_world = c.world;
    game.globals.boss_type = c.boss_type;
    game.globals.boss_active = c.boss_active;
    set_slot(game.players[0], 0, 10.0F, 8, 0);
    set_slot(game.players[0], 1, -1.0F, 8, 0);
    set_slot(game.players[0], 2, 0.25F, 8, 0);
    ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt) << c.what;
    EXPECT_EQ(game.players[0].f32_at(pf::kInventory), c.after) << c.what;
    EXPECT_EQ(game.players[0].f32_at(pf::kInventory + 16), -1.0F) << c.what << ": permanent";
  }
  Game game = power_game();
  // The 0.25 s left is less than the frame's 0.5 s, so the timer must stop at 0. A negative result
  // could be mistaken for a permanent power.
  set_slot(game.players[0], 0, 0.25F, 8, 0);
  ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
  EXPECT_EQ(game.players[0].f32_at(pf::kInventory), 0.0F) << "ends at 0, not below";
}

TEST(PowerupStep, PowerWordsAndTheMeter) {
  Game game = power_game();
  PlayerRecord& p = game.players[0];
  // The low nibble comes from the slot with more time, here 2 from the 10 s slot rather than 3
  // from the 4 s one. The higher bits are joined: 0x200 | 0x100 = 0x300, which gives 0x302.
  set_slot(p, 0, 4.0F, 5, 0x203);
  set_slot(p, 1, 10.0F, 5, 0x102);
  // Flag 0x80000 on subtype 9 fills the turbo meter to 100 and ends its own slot in the same step,
  // although 5 s were left. The flag itself still appears in kFlags for this frame.
  set_slot(p, 2, 5.0F, 9, 0x80000);
  set_slot(p, 3, 5.0F, 6, 0x20);
  p.set_f32(pf::kTurbo, 30.0F);
  // These stale bits belong to no slot, so they must be gone after the step.
  p.set_u32(pf::kFlags, 0xFFFF);
  ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
  EXPECT_EQ(game.players[0].u32_at(kPowerWord), 0x302U) << "the longer-running nibble";
  EXPECT_EQ(game.players[0].u32_at(pf::kFlags), 0x80000U) << "rebuilt from the slots";
  EXPECT_EQ(game.players[0].u32_at(kGlowFlags), 0x20U);
  EXPECT_EQ(game.players[0].f32_at(pf::kTurbo), 100.0F);
  EXPECT_EQ(game.players[0].f32_at(pf::kInventory + 32), 0.0F) << "used up at once";
}

TEST(PowerupStep, TheGlowBlinksNearItsEnd) {
  struct Case {
    float time;  // the glow slot's time before the frame
    float spf;
    bool shown;
  };
  // 2.9 s: trunc(23.2) is odd; 2.75 s: 22 is even; a glow run out to 0.0 s
  // is never shown; above 3 s and permanent glows always are.
  for (const Case c : {Case{2.9F, 0.0F, true}, Case{2.75F, 0.0F, false}, Case{0.25F, 0.5F, false},
                       Case{5.0F, 0.0F, true}, Case{-1.0F, 0.0F, true}}) {
    Game game = power_game();
    // With spf 0 the timer stands still and the blink is judged on exactly the time given; only
    // the 0.25 s case uses a real frame, to let the glow run out.
    game.globals.spf = c.spf;
    set_slot(game.players[0], 0, c.time, 6, 0x10000);
    ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
    const ByteRecord& p = game.players[0];
    bool any = false;
    // The glow counts as shown when at least one of the 24 bytes of the skin block is non-zero.
    for (std::size_t b = 0; b < 24; ++b) any = any || p.u8_at(pf::kSkinBlock + b) != 0;
    EXPECT_EQ(any, c.shown) << c.time;
  }
}

TEST(PowerupStep, ShieldAndItsLoop) {
  Game game = testkit::GameBuilder().player(0, 1).sound_on().build();
  game.players[0].set_i32(kShieldSlot, -1);
  game.players[0].set_i32(kShieldGate, 1);
  game.effects.tables.headers.resize(97);
  game.effects.tables.headers[95] = EffectHeader{.frames = 4, .timing = 1};
  game.globals.atime = 1.0F;
  game.players[0].set_u32(kShieldNow, 1);
  ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
  const std::int32_t slot = game.players[0].i32_at(kShieldSlot);
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(game.sound.tables->active_loops.contains(102));
  EXPECT_TRUE(std::ranges::any_of(game.events, [](const GameEvent& e) {
    return std::holds_alternative<event::LoopSound>(e) && std::get<event::LoopSound>(e).id == 102;
  }));

  // kShieldNow is not set again, so this step runs without a shield. Clearing the events first
  // lets the exact comparison below prove that stopping the loop is the only event.
  game.events.clear();
  ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
  EXPECT_FALSE(game.sound.tables->active_loops.contains(102));
  EXPECT_EQ(game.events, (std::vector<GameEvent>{event::StopSound{.id = 102}}));
  EXPECT_EQ(game.players[0].i32_at(kShieldSlot), slot) << "held for half a second";
  // A full second has passed since the shield was last on at 1.0, more than the half second hold,
  // so the effect slot is released.
  game.globals.atime = 2.0F;
  ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
  EXPECT_EQ(game.players[0].i32_at(kShieldSlot), -1);
}

// Definitions: 0 a chest, 1 a key, 2 a random choice of 1 or 3, 3 "APPLE".
Game chest_view_game() {
  Game game = testkit::GameBuilder()
                  .player(0, 1, {0, 0, 0})
                  .player(1, 1, {1, 0, 0})
                  .item_defs({ItemDefBuilder().kind(2).subtype(3).name("CHEST").build(),
                              ItemDefBuilder().kind(1).subtype(2).name("KEY").build(),
                              ItemDefBuilder().kind(-1).alternatives({1, 3}).build(),
                              ItemDefBuilder().kind(1).subtype(3).name("APPLE").build()})
                  .item(0, {3, 0, 0})
                  .item(0, {30, 0, 0})
                  .sound_on()
                  .build();
  game.players[0].set_i32(kShieldSlot, -1);
  game.players[1].set_i32(kShieldSlot, -1);
  for (ItemInstance& it : game.items.instances) {
    it.set_u16(item_field::kStatus, 0);
    it.set_u8(item_field::kStateNow, 0);
    // Content 2 is the random choice, so what is shown depends on random_counter.
    it.set_i16(240, 2);
  }
  // The entry alone gives APPLE a model, even with no words in it. KEY gets none, which one of the
  // cases below relies on.
  game.tree_words["APPLE"] = {};
  return game;
}

TEST(SeeThrough, TheNearestChestShowsItsContentToOnePlayer) {
  Game game = chest_view_game();
  for (std::size_t r = 0; r < 2; ++r) set_slot(game.players[r], 0, 10.0F, 9, 0x2);
  // For chest 0 this is (0 + 1) mod 2 = 1, the second alternative: definition 3, APPLE, which has
  // a model.
  game.items.setup.random_counter = 32;  // picks (slot + 1) mod 2
  ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
  ASSERT_EQ(seethru::update_player_powerups(game, 1), std::nullopt);
  EXPECT_EQ(game.seethru[0], (SeeThruRecord{.active = 1,
                                            .container = 0,
                                            .view_kind = seethru::kViewModel,
                                            .shown_def = 3,
                                            .content = 3}));
  // Player 1 stands closer to the chest, yet player 0 was updated first; the claim goes by update
  // order, not by distance.
  EXPECT_EQ(game.seethru[1].active, 0) << "the first player keeps the view";
  EXPECT_EQ(game.seethru[1].view_kind, seethru::kViewNone);
  EXPECT_EQ(game.items.setup.random_counter, 32U) << "looking does not step the counter";
  const std::size_t sounds =
      static_cast<std::size_t>(std::ranges::count_if(game.events, [](const GameEvent& e) {
        return std::holds_alternative<event::Sound>(e) && std::get<event::Sound>(e).id == 81;
      }));
  EXPECT_EQ(sounds, 1U);

  game.events.clear();
  ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
  EXPECT_TRUE(game.events.empty()) << "the same view makes no sound again";

  // Emptying the slot takes away the see-through flag 0x2, so the next step has to close the view.
  set_slot(game.players[0], 0, 0.0F, 0, 0);
  ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt);
  EXPECT_EQ(game.seethru[0].active, 0) << "the power ended";
}

TEST(SeeThrough, ContentsThatCannotBeShownClearTheView) {
  struct Case {
    const char* what;
    std::function<void(Game&)> change;
  };
  // Counter 0 picks alternative 0, the KEY. Content 9 lies past the four definitions. Counter 40 *
  // 32 picks (0 + 40) mod 60 = 40, beyond what the record can hold. The step must succeed in these
  // cases and show nothing.
  const std::vector<Case> cases = {
      {"a key without a model", [](Game& g) { g.items.setup.random_counter = 0; }},
      {"a content past the table", [](Game& g) { g.items.instances[0].set_i16(240, 9); }},
      {"a random choice past the record",
       [](Game& g) {
         ItemDef& d = g.items.defs.write()[2];
         d.set_i32(4, 60);  // 60 alternatives: the pick reaches byte 80 and beyond
         g.items.setup.random_counter = 40 * 32;
       }},
  };
  for (const Case& c : cases) {
    Game game = chest_view_game();
    game.items.setup.random_counter = 32;
    set_slot(game.players[0], 0, 10.0F, 9, 0x2);
    // The change runs after the default setup, so a case can replace the counter that would
    // otherwise pick APPLE.
    c.change(game);
    ASSERT_EQ(seethru::update_player_powerups(game, 0), std::nullopt) << c.what;
    EXPECT_EQ(game.seethru[0].active, 0) << c.what;
    EXPECT_EQ(game.seethru[0].content, -1) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
