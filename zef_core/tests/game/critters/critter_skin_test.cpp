/*
 * Steps the skin effects of critters and enemies one update at a time and compares the draw entry
 * left by each. The timers live at raw offsets in the live record, while the results go to a skin
 * entry per critter slot or per enemy. Updates build on one another: each call starts from the
 * timers the last one left, so the expected rows depend on their order. The elapsed vb count in
 * the globals sets how far a call advances and must be set before the first one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "critter_fixture.hpp"
#include "zef/core/game/enemies/skin_effects.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

using critter_test::ogre_set;
using critter_test::spawned_game;

constexpr std::int16_t kLit = static_cast<std::int16_t>(0xFFFC);

Game skin_critter(std::int16_t node_blocks) {
  testkit::CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS"});
  Game game = spawned_game(set);
  // The inner name hides the builder: from here on it is a linked type. The count is patched after
  // the spawn, and it sets how many node flags an update yields: 2 gives two, 0 gives none.
  for (CritterType& set : game.critters.types)
    for (ByteRecord& t : set.types) t.set_i16(280, node_blocks);
  game.globals.vb_elapsed = 2;
  return game;
}

TEST(CritterSkin, FlashBlinkFadeAndNodeFlags) {
  Game game = skin_critter(2);
  CritterRecord& r = critters::live_record(game, 0);
  r.set_i16(2884, 2);        // flash
  r.set_i16(2886, 40);       // fade
  r.set_i16(2892, -1);       // no blink
  r.set_i32(1428, 1);        // node block 0 flashes one more update
  // Node blocks lie 96 bytes apart, and -1 marks an idle one.
  r.set_i32(1428 + 96, -1);  // node block 1 idle
  struct Step {
    SkinDrawEntry state;
    std::int16_t fade;
    std::vector<std::uint8_t> flags;
  };
  // With 2 vb elapsed the fade drops by 16 per update: 40, 24, 8, then 0 instead of -8. The entry
  // carries the value from before the drop, but turns neutral as soon as the fade reaches 0.
  const std::vector<Step> steps = {
      {{1, 0, 40, kLit}, 24, {1, 0}},
      {{1, 0, 24, kLit}, 8, {0, 0}},
      {{0, 0, 0, -1}, 0, {0, 0}},
      {{0, 0, 0, -1}, 0, {0, 0}},
  };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    ASSERT_EQ(skin::update_critter_skin(game, 0), std::nullopt) << k;
    const CritterSkin& s = game.critters.skins.at(0);
    EXPECT_EQ(s.state, steps[k].state) << k;
    EXPECT_EQ(s.node_flags, steps[k].flags) << k;
    EXPECT_EQ(r.i16_at(2886), steps[k].fade) << k;
  }
  // Finished counters rest at -1, the idle value, not at 0.
  EXPECT_EQ(r.i16_at(2884), -1);
  EXPECT_EQ(r.i32_at(1428), -1);
}

TEST(CritterSkin, BlinkAlternatesBelow180) {
  Game game = skin_critter(0);
  CritterRecord& r = critters::live_record(game, 0);
  r.set_i16(2884, -1);
  r.set_i16(2892, 200);
  // Each update takes 2 off the 200, so left is the value after the call, from 198 down to 2.
  for (int left = 198; left > 0; left -= 2) {
    ASSERT_EQ(skin::update_critter_skin(game, 0), std::nullopt);
    const SkinDrawEntry& s = game.critters.skins.at(0).state;
    // Bit 8 of the remaining count switches the entry every four updates: 174 to 168 give -1, 166
    // to 160 give kLit. From 180 up it stays lit.
    const bool all = left < 180 && (left & 8) != 0;
    EXPECT_EQ(s.flags, all ? -1 : kLit) << left;
    if (!all) {
      EXPECT_EQ(s.kind, 0) << left;
    }
    EXPECT_TRUE(game.critters.skins.at(0).node_flags.empty());
  }
  ASSERT_EQ(skin::update_critter_skin(game, 0), std::nullopt);
  EXPECT_EQ(game.critters.skins.at(0).state.flags, -1);
  EXPECT_EQ(r.i16_at(2892), 0);
}

TEST(CritterSkin, FailingEffectLeavesNoEntry) {
  Game game = skin_critter(1);
  CritterRecord& r = critters::live_record(game, 0);
  skin::set_effect_raw(r, 236, INFINITY, 2, 10, 0);
  // An entry is planted first, so the last check proves that a failing update removes it.
  game.critters.skins[0] = CritterSkin{};
  EXPECT_TRUE(skin::update_critter_skin(game, 0).has_value());
  EXPECT_FALSE(game.critters.skins.contains(0));
}

TEST(EnemySkin, EffectRunsRepeatsAndIsKeptPerEnemy) {
  struct Case {
    const char* what;
    std::int32_t vb;
    std::int32_t repeats;
    std::vector<std::int32_t> phases;  // -1: the neutral entry
  };
  const std::vector<Case> cases = {
      {"vb 2 steps one", 2, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}},
      {"one repeat restarts once", 2, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0,
                                          1, 2, 3, 4, 5, 6, 7, 8, 9, -1}},
      {"vb 1 advances nothing", 1, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder().build();
    game.globals.vb_elapsed = c.vb;
    skin::set_effect_raw(game.enemies.records[3], 504, 1.0F, 3, 10, c.repeats);
    for (std::size_t k = 0; k < c.phases.size(); ++k) {
      ASSERT_TRUE(*skin::update_enemy_effect(game, 3)) << c.what << k;
      const SkinDrawEntry& e = game.enemies.skins[3];
      // Here the effect stays active with its own flags, so the -1 phases of this case serve only
      // to count two calls.
      if (c.vb == 1) {
        EXPECT_EQ(e, (SkinDrawEntry{3, -1, 999, static_cast<std::int16_t>(0xFFFD)})) << c.what;
      } else if (c.phases[k] < 0) {
        EXPECT_EQ(e, skin::kNoEffect) << c.what;
      } else {
        EXPECT_EQ(e.time, c.phases[k]) << c.what << k;
        EXPECT_EQ(e.flags, static_cast<std::int16_t>(0xFFFD)) << c.what;
      }
    }
    // The update that writes the neutral entry still returns true; the one after it returns false.
    if (c.vb == 2) {
      EXPECT_FALSE(*skin::update_enemy_effect(game, 3)) << c.what;
    }
  }
}

}  // namespace
}  // namespace zef::core
