// Level setup with critter sets: linking and the boss's spawn.
#include <gtest/gtest.h>

#include "critter_fixture.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

using critter_test::ogre_set;

TEST(CritterSetup, TheBossSpawnsInSlotZero) {
  testkit::CritterSetBuilder set = ogre_set(4);
  set.type({.name = "BOSS", .foot_offset = 0.5F});
  testkit::SyntheticLevel level;
  SetupInput in = level.input();
  in.critter_sources.push_back(set.source());
  auto built = setup::build_game(std::move(in));
  ASSERT_TRUE(built.has_value()) << built.error().display();
  const Game& game = *built;
  ASSERT_EQ(game.critters.types.size(), 1U);
  EXPECT_EQ(game.critters.types[0].name, "OGRE");
  EXPECT_EQ(game.critters.spawns[4][0], (CritterSpawn{0, 0}));
  EXPECT_EQ(game.extra.boss_crit_inst, 1);
  ASSERT_EQ(game.critters.table.size(), 1U);
  const CritterRecord& rec = critters::get_live_critter(game, 0).record;
  EXPECT_EQ(rec.f32_at(critter_field::kPosition), testkit::kSyntheticBossLocator[0]);
  EXPECT_EQ(rec.f32_at(critter_field::kPosition + 8), testkit::kSyntheticBossLocator[2]);
}

TEST(CritterSetup, LinkingErrorsFailTheSetup) {
  testkit::CritterSetBuilder set = ogre_set(4);
  set.type({.name = "BOSS", .desc = 3});
  testkit::SyntheticLevel level;
  SetupInput in = level.input();
  in.critter_sources.push_back(set.source());
  auto built = setup::build_game(std::move(in));
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().display(), "critter types: critter DESC 3");
}

}  // namespace
}  // namespace zef::core
