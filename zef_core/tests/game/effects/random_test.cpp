/*
 * Checks the effects helpers that draw random floats and build item object names. The draw cases
 * compare exact float bits and also require the seed to advance when the call fails, so later
 * draws do not depend on success. The name cases fill the slot name list and one item instance,
 * then read the composed name.
 */
#include "zef/core/game/effects/random.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "zef/core/game/state/game.hpp"

namespace zef::core {
namespace {

// The seed before one whose low 15 bits are 32767: any seed s with
// s * 1103515245 + 12345 = 0x7FFF (mod 2^32).
std::uint32_t seed_before_max_draw() {
  // 1103515245 is odd: invert it modulo 2^32 by Newton steps.
  std::uint32_t inv = 1103515245U;
  // An odd number is its own inverse modulo 8, so inv starts with 3 correct low bits. Each step
  // doubles them: 6, 12, 24, 48, which covers all 32 bits by the fourth step.
  for (int i = 0; i < 5; ++i) inv *= 2U - 1103515245U * inv;
  return (0x7FFFU - 12345U) * inv;
}

TEST(GameRandom, RandFloat) {
  struct Case {
    std::uint32_t seed;
    float x;
    std::optional<float> want;  // none: the numeric-domain error
  };
  const float first = static_cast<float>(12345.0 / 32767.0);
  const Case cases[] = {
      {0, 1.0F, first},
      {0, 0.0F, 0.0F},
      {0, -2.0F, static_cast<float>(-2.0 * 12345 / 32767.0)},
      {seed_before_max_draw(), 1.0F, 1.0F},  // r = 32767
      {0, 3.0e38F, std::nullopt},            // the product leaves the float range
      {0, INFINITY, std::nullopt},
      {0, NAN, std::nullopt},
  };
  for (const Case& c : cases) {
    Game game;
    game.rand_seed = c.seed;
    const std::expected<float, std::string> r = effects::rand_float(game, c.x);
    EXPECT_EQ(game.rand_seed, c.seed * 1103515245U + 12345U) << "the seed advances even on failure";
    if (!c.want) {
      ASSERT_FALSE(r.has_value()) << c.x;
      EXPECT_TRUE(r.error().starts_with("numeric domain: UnsupportedNumericDomain at "));
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*r), std::bit_cast<std::uint32_t>(*c.want)) << c.x;
  }
}

TEST(GameRandom, ItemObjectNames) {
  struct Case {
    std::int16_t key;
    std::uint8_t number;
    std::string want;
  };
  const Case cases[] = {
      {-2, 3, "GEN_SPECIAL3"},
      {17, 0, "GEN_BARREL0"},
      {99, 0, "GEN_(null)0"},
      {-1, 12, "GEN_NONE12"},
  };
  for (const Case& c : cases) {
    Game game;
    // Key 17 appears twice and the first entry wins. Key -2 has no entry yet gives SPECIAL, and
    // the unlisted key 99 gives (null).
    game.enemy_slot_names = {{17, "BARREL"}, {-1, "NONE"}, {17, "OTHER"}};
    game.items.instances.resize(1);
    game.items.instances[0].set_i16(240, c.key);
    game.items.instances[0].set_u8(246, c.number);
    EXPECT_EQ(effects::item_object_name(game, 0), c.want);
  }
  Game game;
  effects::set_item_name(game, 4, "A");
  effects::set_item_name(game, 4, "B");
  EXPECT_EQ(game.effects.item_names.at(4), "B");
}

}  // namespace
}  // namespace zef::core
