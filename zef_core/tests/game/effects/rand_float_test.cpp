/*
 * Checks effects::rand_float against known seeds: the seed stored in the game must step to an
 * exact next value, the result must lie between 0 and x, and an infinite x must give an error.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

TEST(RandFloat, EachDrawAdvancesTheSeedAndScalesItsLow15Bits) {
  struct Case {
    std::uint32_t seed;
    float x;
    std::uint32_t next_seed;
    float value;
  };
  // The draw is the low 15 bits of the new seed, scaled as x * draw / 32767. Seed 0 steps to
  // 12345, which is also its draw.
  const std::vector<Case> cases = {
      {15134, 2.0F, 0x69507FFF, 2.0F},  // the largest draw gives x itself
      {15134, 0.5F, 0x69507FFF, 0.5F},
      {0, 0.0F, 12345, 0.0F},
      {12345, 1.0F, 3554416254U, 5758.0F / 32767.0F},  // low bits 0x167E
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    game.rand_seed = c.seed;
    const std::expected<float, std::string> r = effects::rand_float(game, c.x);
    ASSERT_TRUE(r.has_value()) << c.seed;
    EXPECT_EQ(game.rand_seed, c.next_seed) << c.seed;
    EXPECT_NEAR(*r, c.value, 1e-6F) << c.seed;
    EXPECT_GE(*r, 0.0F);
    EXPECT_LE(*r, c.x);
  }
  Game game = testkit::make_game();
  EXPECT_FALSE(effects::rand_float(game, std::numeric_limits<float>::infinity()).has_value());
}

}  // namespace
}  // namespace zef::core
