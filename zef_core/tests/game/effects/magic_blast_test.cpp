/*
 * Tests effects::magic_blast in three modes: 0 an area blast, 1 a shield and 2 a thrown bolt. The
 * low four bits of the flags choose the magic type, which picks a header from the table of that
 * mode; the call then fills a new effect slot, from which the tests read back header, damage and
 * radius. Strength and the player's record drive the numbers, and a high player level adds a flag
 * and later an aura as a second effect.
 */
#include <gtest/gtest.h>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = effect_field;

// Byte offset of a float in the player record.
constexpr std::size_t kMagicPower = 288;

// Magic headers 60-64, shields 70-74, bolts 80-84, aura 51; magic type t
// has colour index t and colour (t, 0, 0). Player 0 has magic power 10.
Game magic_game() {
  Game game = testkit::make_game();
  EffectTables t;
  t.headers.assign(kEffectHeaders, std::nullopt);
  t.header_words.assign(kEffectHeaders, {0, 0});
  for (std::uint32_t i = 0; i < 5; ++i) {
    t.magic[i] = 60 + i;
    t.shield[i] = 70 + i;
    t.throw_magic[i] = 80 + i;
    t.magic_colours[i] = static_cast<std::int32_t>(i);
    t.light_colours[i] = {static_cast<float>(i), 0.0F, 0.0F};
    for (const std::uint32_t h : {60 + i, 70 + i, 80 + i}) {
      t.headers[h] = EffectHeader{.frames = 10, .timing = 30};
    }
  }
  t.headers[51] = EffectHeader{.frames = 10, .timing = 30};
  game.effects = effects::new_effect_state(std::move(t));
  for (PlayerRecord& p : game.players) p.set_f32(kMagicPower, 10.0F);
  return game;
}

StepError blast(Game& game, float strength, std::int32_t player, std::int32_t flags,
                std::int32_t mode) {
  return effects::magic_blast(game, strength, player, {1.0F, 2.0F, 3.0F}, flags, mode);
}

TEST(MagicBlast, AreaBlastStrengthDamageAndFavouredPlayers) {
  struct Case {
    const char* what;
    float strength;
    std::int32_t player;
    std::int32_t flags;
    float damage;
    float radius;
    std::uint32_t want_flags;
  };
  // With power 10 the player's damage is 40 whatever the strength, and the favoured type adds a
  // tenth: 44. The radius does follow strength: 10 x 0.5 x 1.1 = 5.5 in the last row.
  const Case cases[] = {
      {"a potion breaking", 0.5F, -1, 2, 32.0F, 10.0F, 0x202},
      {"player 0 with type 2 (not favoured)", 1.0F, 0, 2, 40.0F, 10.0F, 0x202},
      {"player 0 is type 3's favoured", 1.0F, 0, 3, 44.0F, 11.0F, 0x203},
      {"player 2 is type 1's favoured", 0.5F, 2, 1, 44.0F, 5.5F, 0x201},
  };
  for (const Case& c : cases) {
    Game game = magic_game();
    ASSERT_EQ(blast(game, c.strength, c.player, c.flags, 0), std::nullopt) << c.what;
    ASSERT_EQ(game.effects.used_slots, 1U) << c.what;
    const EffectSlot& r = game.effects.records[0];
    EXPECT_EQ(r.i32_at(ef::kHeader), 60 + (c.flags & 0xF)) << c.what;
    EXPECT_FLOAT_EQ(r.f32_at(ef::kDamage), c.damage) << c.what;
    EXPECT_FLOAT_EQ(r.f32_at(ef::kBlastRadius), c.radius) << c.what;
    EXPECT_EQ(r.u32_at(ef::kDamageFlags), c.want_flags) << c.what;
    // Owner 0 is nobody, so player -1 is stored as 0 and player 2 as 3.
    EXPECT_EQ(r.u16_at(ef::kOwner), c.player + 1) << c.what;
    // Word 0 holds the first part of the light colour, which magic_game made equal to the type.
    EXPECT_EQ(r.f32_at(0), static_cast<float>(c.flags & 0xF)) << c.what << ": the light colour";
  }
}

TEST(MagicBlast, TypeZeroCyclesThroughTheFourTypes) {
  // The five calls share one game; the type goes 1, 2, 3, 4 and back to 1, so header 60 is left
  // out.
  Game game = magic_game();
  std::vector<std::int32_t> headers;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(blast(game, 1.0F, -1, 0, 0), std::nullopt);
    headers.push_back(game.effects.records[game.effects.used_slots - 1].i32_at(ef::kHeader));
  }
  EXPECT_EQ(headers, (std::vector<std::int32_t>{61, 62, 63, 64, 61}));
}

TEST(MagicBlast, HighLevelsMarkTheFlagsAndStartTheAura) {
  struct Case {
    std::int32_t level;
    std::vector<std::int32_t> headers;
    bool marked;
  };
  // The rows sit on both sides of the two limits: the mark starts at level 25, the aura, header
  // 51, at 75.
  for (const Case& c : {Case{24, {61}, false}, Case{25, {61}, true}, Case{74, {61}, true},
                        Case{75, {61, 51}, true}}) {
    Game game = magic_game();
    game.players[1].set_i32(player_field::kLevel, c.level);
    ASSERT_EQ(blast(game, 1.0F, 1, 1, 0), std::nullopt);
    std::vector<std::int32_t> headers;
    for (std::size_t s = 0; s < game.effects.used_slots; ++s) {
      headers.push_back(game.effects.records[s].i32_at(ef::kHeader));
    }
    EXPECT_EQ(headers, c.headers) << c.level;
    EXPECT_EQ((game.effects.records[0].u32_at(ef::kDamageFlags) & 0x800000U) != 0, c.marked)
        << c.level;
    if (c.headers.size() == 2) {
      EXPECT_EQ(game.effects.nodes[1].parent_player, 1U);
      // The aura's size comes from magic power: 10 x 0.03125 = 0.3125.
      EXPECT_FLOAT_EQ(game.effects.nodes[1].scale, 10.0F * 0.03125F);
    }
  }
}

TEST(MagicBlast, ShieldBoltAndAMissingHeader) {
  Game game = magic_game();
  ASSERT_EQ(blast(game, 1.0F, 0, 4, 1), std::nullopt);
  EXPECT_EQ(game.effects.records[0].i32_at(ef::kHeader), 74);
  EXPECT_FLOAT_EQ(game.effects.records[0].f32_at(ef::kBlastRadius), 2.5F);
  EXPECT_FLOAT_EQ(game.effects.records[0].f32_at(ef::kDamage), 25.0F);
  EXPECT_EQ(game.effects.nodes[0].axis_scales, (Vec3{0.33F, 1.0F, 0.33F}));

  Game thrown = magic_game();
  ASSERT_EQ(blast(thrown, 1.0F, 0, 2, 2), std::nullopt);
  const EffectSlot& b = thrown.effects.records[0];
  EXPECT_EQ(b.i32_at(ef::kHeader), 82);
  // The bolt carries the area blast of its own type as follow-up: type 2 gives bolt 82 and then
  // 62.
  EXPECT_EQ(b.i16_at(ef::kFollowUp), 62);
  EXPECT_EQ(b.i32_at(ef::kHitSound), 9);
  EXPECT_FLOAT_EQ(b.f32_at(ef::kBlastRadius), 7.5F);

  Game missing = magic_game();
  // Type 3 in mode 0 needs header 63; without it the call names the number in its error.
  missing.effects.tables.headers[63].reset();
  EXPECT_EQ(blast(missing, 1.0F, -1, 3, 0), StepError("magic effect header 63"));
}

}  // namespace
}  // namespace zef::core
