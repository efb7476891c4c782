// Level setup with critter sets: linking and the boss's spawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "critter_fixture.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

using critter_test::ogre_set;

// The synthetic level built with `set` as its critter source.
auto build_with(const testkit::CritterSetBuilder& set) {
  // The set is appended to a complete synthetic input, so linking sees the level's own data as
  // well. The input is moved into the build and must not be read after that call.
  SetupInput in = testkit::SyntheticLevel().input();
  in.critter_sources.push_back(set.source());
  return setup::build_game(std::move(in));
}

TEST(CritterSetup, TheBossSpawnsInSlotZero) {
  testkit::CritterSetBuilder set = ogre_set(4);
  // The builder calls the type "BOSS", while the linked type checked below is named "OGRE".
  set.type({.name = "BOSS", .foot_offset = 0.5F});
  auto built = build_with(set);
  ASSERT_TRUE(built.has_value()) << built.error().display();
  const Game& game = *built;
  ASSERT_EQ(game.critters.types.size(), 1U);
  EXPECT_EQ(game.critters.types[0].name, "OGRE");
  // The first index repeats the 4 given to ogre_set.
  EXPECT_EQ(game.critters.spawns[4][0], (CritterSpawn{0, 0}));
  EXPECT_EQ(game.extra.boss_crit_inst, 1);
  ASSERT_EQ(game.critters.table.size(), 1U);
  const CritterRecord& rec = critters::get_live_critter(game, 0).record;
  // Only the floats at +0 and +8 are compared with the locator; the middle one at +4 is left out.
  EXPECT_EQ(rec.f32_at(critter_field::kPosition), testkit::kSyntheticBossLocator[0]);
  EXPECT_EQ(rec.f32_at(critter_field::kPosition + 8), testkit::kSyntheticBossLocator[2]);
}

TEST(CritterSetup, LinkingErrorsFailTheSetup) {
  testkit::CritterSetBuilder set = ogre_set(4);
  set.type({.name = "BOSS", .desc = 3});
  auto built = build_with(set);
  ASSERT_FALSE(built.has_value());
  // The linking message arrives behind the prefix "critter types: ", and its 3 is the desc set
  // above.
  EXPECT_EQ(built.error().display(), "critter types: critter DESC 3");
}

TEST(CritterSetup, SfxxEffectsFallBackOnTheEffectTrees) {
  // The set's own animation has no tree "GLOW"; the level's POWERUPS set has.
  testkit::CritterSetBuilder set = ogre_set(4);
  // Head 0 starts a chain: record 0 names 1 as next, and record 1 ends it with -1.
  set.type({.name = "BOSS", .sfxx_heads = {0, -1}});
  set.sfxx({.next = 1, .effect_name = "GLOW"});
  set.sfxx({.next = -1, .effect_name = "NOSUCH"});
  auto built = build_with(set);
  ASSERT_TRUE(built.has_value()) << built.error().display();
  const Game& game = *built;
  const auto& trees = game.effects.tables.trees;
  const auto glow = std::ranges::find(trees, std::string("GLOW"), &EffectTree::name);
  ASSERT_NE(glow, trees.end());
  // After linking, offset 8 holds an index into the effect headers.
  const std::int32_t h = game.critters.types[0].sfxxs[0].i32_at(8);
  ASSERT_GE(h, 97);
  const EffectHeader want{.tree = glow->tree,
                          .frames = glow->frames,
                          .timing = glow->timing,
                          .repeat = glow->repeat,
                          .source = glow->source};
  EXPECT_EQ(game.effects.tables.headers[static_cast<std::size_t>(h)], want);
  // A name found nowhere becomes -1 and does not fail the setup.
  EXPECT_EQ(game.critters.types[0].sfxxs[1].i32_at(8), -1);
}

}  // namespace
}  // namespace zef::core
