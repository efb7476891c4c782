/*
 * Runs the step that turns a player's collected hit flags, damage and push direction into a
 * reaction code, a skin flash, a spark effect, a knock-back and sometimes a new facing. Each table
 * row writes the inputs into a fresh player record, calls the step once and checks both the
 * returned code and the fields left behind. A second test calls it repeatedly on one record,
 * because the held state carries damage over from tick to tick.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
namespace cf = contact_field;
namespace df = damage_field;

struct ReactionLog {
  std::vector<std::int32_t> sparks;
  std::vector<float> hits;
};

// Keeps the default operations and replaces just the two whose calls are checked. They hold a
// reference to `log`, which must outlive the result.
ContactOps reaction_ops(ReactionLog& log) {
  ContactOps ops = pcontact::default_contact_ops();
  ops.start_effect = [&log](Game&, float, std::int32_t header, const std::optional<Vec3>&,
                            std::uint32_t) -> std::expected<std::int32_t, std::string> {
    log.sparks.push_back(header);
    return 0;
  };
  ops.damage_player = [&log](Game&, float amount, std::size_t, std::int32_t, std::uint32_t,
                             const HitVector&) -> std::expected<bool, std::string> {
    log.hits.push_back(amount);
    return false;
  };
  return ops;
}

// The limits and scales show in the rows. A flinch flashes above 1.0 of damage but not at exactly
// 1.0. The push {0, 2, 1} with flag 0x20 loses its y part and the remaining length of 1 becomes
// 32.
TEST(HitReaction, CodesTable) {
  constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBU);
  struct Case {
    const char* what;
    std::uint32_t flags;
    float accumulated;
    Vec3 push;
    std::int32_t code;
    bool flash;
    std::vector<std::int32_t> sparks;
    Vec3 knock_back;
    // 9 lies outside the range from -pi to pi, so it cannot be mistaken for an angle the step
    // wrote.
    float facing;  // 9: not written
  };
  const std::vector<Case> cases = {
      {"a small hit", 0, 0.5F, {1, 0, 0}, 0, false, {}, {}, 9},
      {"flinch at exactly 1.0", 0x80, 1.0F, {}, 2, false, {}, {}, 9},
      {"flinch above 1.0", 0x80, 1.5F, {}, 2, true, {4}, {}, 9},
      {"knocked down without damage", 0x4000000, 0.0F, {}, 200, false, {}, {}, 9},
      {"a plain hit of element 2", 0x2, 5.0F, {}, 1, true, {14}, {}, 9},
      {"stagger of element 7", 0x2007, 5.0F, {}, 3, true, {20}, {}, 9},
      {"no spark", 0x1000000, 5.0F, {}, 1, true, {}, {}, 9},
      {"knock-back from the front", 0x10, 5.0F, {0, 0, 1}, 10, true, {4}, {0, 0, 16}, 0.0F},
      {"knock-back from behind turns round",
       0x40,
       5.0F,
       {0, 0, -1},
       21,
       true,
       {4},
       {0, 0, -100},
       0.0F},
      {"strong knock-back from the side",
       0x10000,
       5.0F,
       {1, 0, 0},
       30,
       true,
       {4},
       {100, 0, 0},
       kHalfPi},
      {"an upward push is dropped", 0x20, 5.0F, {0, 2, 1}, 20, true, {4}, {0, 0, 32}, 0.0F},
      {"thrown", 0x4010, 5.0F, {}, 300, false, {}, {}, 9},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    PlayerRecord& p = game.players[0];
    p.set_u32(pf::kHitFlags, c.flags);
    p.set_f32(df::kAccumulator, c.accumulated);
    record::write_vec3(p, cf::kHitVector, c.push);
    ReactionLog log;
    float facing = 9.0F;
    const auto r = pcontact::hit_reaction(game, 0.0F, 0, facing, reaction_ops(log));
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.code) << c.what;
    // The step zeroes the live flags in the rows below other than 300, so this copy is where the
    // handled flags can still be read.
    EXPECT_EQ(p.u32_at(cf::kHitFlagsBefore), c.flags) << c.what;
    EXPECT_EQ(p.u32_at(skin::kDuration + pf::kSkinBlock) != 0, c.flash) << c.what;
    EXPECT_EQ(log.sparks, c.sparks) << c.what;
    const Vec3 kb = record::read_vec3(p, cf::kKnockBack);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(kb[k], c.knock_back[k], 1e-5F) << c.what;
    if (c.facing == 9.0F) {
      EXPECT_EQ(facing, 9.0F) << c.what;
    } else {
      EXPECT_NEAR(facing, c.facing, 1e-5F) << c.what;
    }
    // The thrown row, code 300, is left out: the test demands nothing of its flags or its
    // accumulator.
    if (c.code != 300) {
      EXPECT_EQ(p.u32_at(pf::kHitFlags), 0U) << c.what;
      EXPECT_EQ(p.f32_at(df::kAccumulator), 0.0F) << c.what;
    }
  }
}

// While flag 0x8000 is set the step answers 301 and deals no damage. Once the flag is gone, the 40
// collected so far goes out as a single hit and the accumulator returns to 0.
TEST(HitReaction, HeldStateThenTheWholeDamage) {
  Game game = testkit::make_game();
  PlayerRecord& p = game.players[0];
  ReactionLog log;
  const ContactOps ops = reaction_ops(log);
  float facing = 0.0F;
  p.set_f32(df::kAccumulator, 40.0F);
  record::write_vec3(p, cf::kHitVector, {3, 0, 4});
  for (int tick = 0; tick < 3; ++tick) {
    p.set_u32(pf::kHitFlags, p.u32_at(pf::kHitFlags) | 0x8000);
    ASSERT_EQ(*pcontact::hit_reaction(game, 0.0F, 0, facing, ops), 301) << tick;
    // Clearing the push after the first tick makes a later copy visible: it would overwrite the
    // knock-back {3, 0, 4} with zeros.
    if (tick == 0) record::write_vec3(p, cf::kHitVector, {0, 0, 0});
  }
  EXPECT_EQ(record::read_vec3(p, cf::kKnockBack),
            (Vec3{3, 0, 4}));  // copied on the first tick only
  EXPECT_TRUE(log.hits.empty());
  p.set_u32(pf::kHitFlags, 0);
  EXPECT_EQ(*pcontact::hit_reaction(game, 0.0F, 0, facing, ops), 0);
  EXPECT_EQ(log.hits, (std::vector<float>{40.0F}));
  EXPECT_EQ(p.f32_at(df::kAccumulator), 0.0F);
}

}  // namespace
}  // namespace zef::core
