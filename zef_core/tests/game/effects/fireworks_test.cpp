/*
 * Starts fireworks of several kinds through start_firework and reads back what landed in the
 * effect slots and nodes. Each game comes from firework_game, whose tables hold plain headers for
 * 0 to 29 only, so a higher number, or one reset by a test, exercises the error path. Slots fill
 * in the order the effects start, which is why the tests can compare an ordered list of header
 * numbers. The world number matters because kind 24 adds extra effects on world 10.
 */
#include <gtest/gtest.h>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = effect_field;

// Every header below 30 exists.
Game firework_game(std::int32_t world = 1) {
  Game game = testkit::make_game();
  EffectTables t;
  t.headers.assign(kEffectHeaders, std::nullopt);
  t.header_words.assign(kEffectHeaders, {0, 0});
  // Entries from 30 up stay empty, and the missing-header test relies on this when it starts kind
  // 30.
  for (std::size_t h = 0; h < 30; ++h) t.headers[h] = EffectHeader{.frames = 10, .timing = 30};
  game.effects = effects::new_effect_state(std::move(t));
  game.globals.cur_world = world;
  return game;
}

// Gives the header number of each used slot in slot order, so one comparison checks both which
// effects started and their order.
std::vector<std::int32_t> headers(const Game& game) {
  std::vector<std::int32_t> out;
  for (std::size_t s = 0; s < game.effects.used_slots; ++s) {
    out.push_back(game.effects.records[s].i32_at(ef::kHeader));
  }
  return out;
}

TEST(Firework, KindsAndTheirRows) {
  struct Case {
    std::uint32_t kind;
    std::vector<std::int32_t> headers;
    std::uint32_t flags;
    float radius;
    Vec3 scales;
    float y;
    float light;
  };
  // Unit scales are what a node is expected to keep when its kind sets none, as for kind 23.
  const Vec3 unchanged{1.0F, 1.0F, 1.0F};
  const Case cases[] = {
      {23, {23}, 17, 4.0F, unchanged, 1.0F, 8.0F},
      {24, {24}, 1057, 12.0F, {1.75F, 1.0F, 1.75F}, 3.0F, 24.0F},
      {25, {25}, 2048, 6.5F, {3.5F, 1.0F, 3.5F}, 1.0F, 0.0F},
      {29, {22, 29}, 1057, 12.0F, {2.5F, 1.0F, 2.5F}, 4.0F, 24.0F},
      {7, {7}, 1057, 6.0F, {1.5F, 1.0F, 1.5F}, 1.0F, 12.0F},
  };
  for (const Case& c : cases) {
    Game game = firework_game();
    ASSERT_EQ(effects::start_firework(game, 15.0F, {0.0F, 1.0F, 0.0F}, c.kind), std::nullopt)
        << c.kind;
    EXPECT_EQ(headers(game), c.headers) << c.kind;
    // Slot 0 is the first effect started. For kind 29 that is the one with header 22, so the row's
    // flags, radius and scales describe that slot and not the one with header 29.
    const EffectSlot& r = game.effects.records[0];
    EXPECT_EQ(r.u32_at(ef::kDamageFlags), c.flags) << c.kind;
    EXPECT_EQ(r.f32_at(ef::kDamage), 15.0F) << c.kind;
    EXPECT_EQ(r.f32_at(ef::kBlastRadius), c.radius) << c.kind;
    EXPECT_EQ(r.f32_at(ef::kLightRadius), c.light) << c.kind;
    EXPECT_EQ(r.i32_at(ef::kHitSound), 4) << c.kind;
    EXPECT_EQ(game.effects.nodes[0].axis_scales, c.scales) << c.kind;
    // The firework starts at height 1, so kind 24 is raised by 2 and kind 29 by 3, while the
    // others stay put.
    EXPECT_EQ(game.effects.nodes[0].world_position[1], c.y) << c.kind;
    EXPECT_EQ(r.i16_at(ef::kSequence + 2), c.kind == 25 ? 27 : 0) << c.kind;
  }
}

TEST(Firework, SparksOnlyForTheBarrelOnWorldTen) {
  for (const std::int32_t world : {10, 9}) {
    Game game = firework_game(world);
    ASSERT_EQ(effects::start_firework(game, 1.0F, {}, 24), std::nullopt);
    const std::vector<std::int32_t> want =
        world == 10 ? std::vector<std::int32_t>{24, 0, 0, 0} : std::vector<std::int32_t>{24};
    EXPECT_EQ(headers(game), want) << world;
    // Slot 0 is the firework itself and the sparks follow it. On world 9 the list has one entry,
    // so this loop does not run.
    for (std::size_t s = 1; s < want.size(); ++s) {
      const EffectSlot& r = game.effects.records[s];
      EXPECT_EQ(r.i16_at(ef::kHits), 180);
      EXPECT_EQ(r.f32_at(ef::kBlastRadius), 6.0F);
      // Vectors are stored as three consecutive floats, so four bytes past the start is the y
      // component.
      const float vy = r.f32_at(ef::kVelocity + 4);
      EXPECT_GT(vy, 0.0F) << "sparks fly upward";
    }
  }
  Game no_spark = firework_game(10);
  no_spark.effects.tables.headers[0].reset();
  EXPECT_EQ(effects::start_firework(no_spark, 1.0F, {}, 24),
            StepError("effect header 0 for a firework"));
}

TEST(Firework, AMissingHeaderNamesItInHex) {
  Game game = firework_game();
  EXPECT_EQ(effects::start_firework(game, 1.0F, {}, 30), StepError("effect header 0x1e"));
  game.effects.tables.headers[22].reset();
  // Kind 29 needs header 22 as well as 29. With 22 gone the error names 0x16, which is 22, and the
  // slot count below shows that neither failed start left an effect behind.
  EXPECT_EQ(effects::start_firework(game, 1.0F, {}, 29), StepError("effect header 0x16"));
  EXPECT_EQ(game.effects.used_slots, 0U);
}

}  // namespace
}  // namespace zef::core
