/*
 * Tests how a critter rates players, picks or lists its targets, and lets old damage fade from
 * memory. Most cases build a fresh game with one beast in slot 0 and place players relative to its
 * aim point, so the expected scores follow from plain distances. A lower score is better, and
 * facing, a running cooldown and the damage exchanged all scale it. Choosing then works on the
 * list stored in the record and may walk up to the critter's head.
 */
#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "critter_ai_fixture.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;
using critter_ai::TargetRequest;

constexpr std::uint16_t kFighter = 3;

Game plain_beast() {
  return beast_game(beast_set(kFighter, {move_of(0), move_of(32)}), kFighter);
}

// Reads the centre from the live record, so the goals do not depend on where the beast spawned.
Vec3 aim_point(Game& game) {
  return record::read_vec3(beast(game), cf::kCentre);
}

Vec3 offset(const Vec3& p, float dx, float dy, float dz) {
  return {p[0] + dx, p[1] + dy, p[2] + dz};
}

struct RateCase {
  const char* name;
  std::int32_t kind;
  TargetRequest request;
  Vec3 delta;  // from the aim point
  float score;
  float cosine;
};

TEST(CritterTargets, RateTargetScoresAndRejections) {
  // An accepted score is the distance times 1 straight ahead and times 2 beside or behind. Height
  // is left out of the distance: {4, 3, 0} scores 4 x 2 = 8, not 10. Each rejection has its own
  // score above 1e21, which loses to any real distance, and leaves the cosine at 0. A maximum of 0
  // means no limit, and a cone of -2 lies below every cosine, so neither can reject.
  const RateCase cases[] = {
      {"at the aim point, minimum 1", 1, {1, 0, 0, -2, 0, 0, 0, 0}, {0, 0, 0}, 1.01e21F, 0.0F},
      {"beside, cosine 0", 1, {0, 0, 0, -2, 0, 0, 0, 0}, {4, 0, 0}, 8.0F, 0.0F},
      {"straight ahead", 1, {0, 0, 0, -2, 0, 0, 0, 0}, {0, 0, 7}, 7.0F, 1.0F},
      {"past the maximum", 1, {0, 5, 0, -2, 0, 0, 0, 0}, {0, 0, 7}, 1.02e21F, 0.0F},
      {"too high", 1, {0, 0, 0, -2, 0, 0, 0, 1}, {0, 3, 7}, 1.03e21F, 0.0F},
      {"outside the cone", 1, {0, 0, 0, 0.5F, 0, 0, 0, 0}, {4, 0, 0}, 1.1e21F, 0.0F},
      {"wound level below the window", 1, {0, 0, 0, -2, 1, 0, 0, 0}, {0, 0, 7}, 1.2e21F, 0.0F},
      {"plain rating ignores the limits", 0, {9, 1, 0, 0.5F, 1, 0, 0, 1}, {4, 3, 0}, 8.0F, 0.0F},
      {"behind: twice the distance", 1, {0, 0, 0, -2, 0, 0, 0, 0}, {0, 0, -3}, 6.0F, -1.0F},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = plain_beast();
    const Vec3 goal = offset(aim_point(game), c.delta[0], c.delta[1], c.delta[2]);
    const auto r = critter_ai::rate_target(game.critters.table, 0, c.kind, c.request, goal);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->score, c.score);
    EXPECT_EQ(r->cosine, c.cosine);
  }
}

TEST(CritterTargets, SingleTargetTakesTheLowerScoreAndTheLowerIndexOnTies) {
  struct Case {
    const char* name;
    std::array<Vec3, 2> players;
    std::array<float, 2> cooldown_end;
    std::int32_t chosen;
  };
  // Both players stand straight ahead, so the scores are 9 and 4. A cooldown ending at 10.5 is
  // still running and turns 4 into 4000, so player 0 wins; one ending at 10.0 no longer counts.
  const Case cases[] = {
      {"nearer wins", {{{0, 0, 9}, {0, 0, 4}}}, {0, 0}, 1},
      {"tie keeps the lower index", {{{0, 0, 4}, {0, 0, 4}}}, {0, 0}, 0},
      {"cooldown scales by 1000", {{{0, 0, 9}, {0, 0, 4}}}, {0, 10.5F}, 0},
      {"cooldown over", {{{0, 0, 9}, {0, 0, 4}}}, {0, 10.0F}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = plain_beast();
    for (std::size_t p = 0; p < 2; ++p) {
      place_player(game, p, offset(aim_point(game), c.players[p][0], 0, c.players[p][2]));
      game.players[p].set_f32(2240, c.cooldown_end[p]);
    }
    // Set to a nonzero value so that the reset checked below can be seen.
    beast(game).set_i32(cf::kLookout, 3);
    ASSERT_EQ(critter_ai::choose_single_target(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kTargetCount), 1);
    EXPECT_EQ(beast(game).i32_at(cf::kTargets), c.chosen);
    EXPECT_EQ(beast(game).i32_at(cf::kLookout), 0);  // a chosen target ends the path
    EXPECT_EQ(game.critters.targeted[static_cast<std::size_t>(c.chosen)], 1.0F);
  }
}

TEST(CritterTargets, TargetListWeighsTheHitBalance) {
  Game game = plain_beast();
  const Vec3 aim = aim_point(game);
  place_player(game, 0, offset(aim, 0, 0, 4));  // hurt the critter by 100, took 5
  place_player(game, 1, offset(aim, 0, 0, 4));  // never hurt it
  place_player(game, 2, offset(aim, 0, 0, 2));  // hit by the critter just now
  place_player(game, 3, offset(aim, 0, 0, 3));  // hurt it by 10, took 1000
  // Each player has 16 bytes here: damage dealt to the player at +0 and damage taken from the
  // player at +8. The offsets 48 and 56 therefore belong to player 3.
  beast(game).set_f32(cf::kPlayerDamage + 0, 5.0F);
  beast(game).set_f32(cf::kPlayerDamage + 8, 100.0F);
  beast(game).set_f32(cf::kPlayerDamage + 48, 1000.0F);
  beast(game).set_f32(cf::kPlayerDamage + 56, 10.0F);
  game.players[2].set_f32(2240, 10.1F);
  ASSERT_EQ(critter_ai::build_target_list(game, 0), std::nullopt);

  struct Entry {
    std::int32_t player;
    float weight;
    float score;
  };
  // The weight is damage dealt over damage taken: 5 / 100 = 0.05 for player 0, and 1000 / 10 = 100
  // capped at 10 for player 3. Without damage taken it is 11, above the cap. The score is weight
  // times distance, and player 2's running cooldown adds the factor 1000: 11 x 2 x 1000 = 22000.
  const Entry expected[] = {
      {0, 0.05F, 0.05F * 4.0F},
      {1, 11.0F, 44.0F},
      {3, 10.0F, 30.0F},
      {2, 11.0F, 22000.0F},
  };
  ASSERT_EQ(beast(game).i16_at(cf::kTargetCount), 4);
  // Sorted by score: 0.2, 30, 44, 22000.
  const std::array<std::size_t, 4> order{0, 2, 1, 3};
  for (std::size_t k = 0; k < 4; ++k) {
    const Entry& e = expected[order[k]];
    const std::size_t at = cf::kTargets + cf::kTargetSize * k;
    EXPECT_EQ(beast(game).i32_at(at), e.player) << k;
    EXPECT_FLOAT_EQ(beast(game).f32_at(at + cf::kEntryWeight), e.weight) << k;
    EXPECT_FLOAT_EQ(beast(game).f32_at(at + cf::kEntryScore), e.score) << k;
  }
  EXPECT_EQ(game.critters.targeted, (std::array<float, 4>{1, 1, 1, 1}));
  // This is the largest plain distance in the list, not the largest score.
  EXPECT_EQ(critter_ai::max_target_distance(game.critters.table, 0), 4.0F);

  // A dead critter lists nobody.
  beast(game).set_f32(cf::kHealth, 0.0F);
  ASSERT_EQ(critter_ai::build_target_list(game, 0), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(cf::kTargetCount), 0);
}

TEST(CritterTargets, WoundLevelFollowsTheLife) {
  struct Case {
    float life;
    float wound;
  };
  // Full life is 100 x the level's factor 1 + 1.
  const Case cases[] = {{101.0F, 0.5F}, {50.5F, 2.75F}, {0.0F, 5.0F}};
  for (const Case& c : cases) {
    Game game = plain_beast();
    beast(game).set_f32(cf::kHealth, c.life);
    ASSERT_EQ(critter_ai::update_wound_level(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).f32_at(cf::kWoundLevel), c.wound) << c.life;
    EXPECT_FLOAT_EQ(beast(game).f32_at(cf::kWoundInverse), 1.0F / c.wound) << c.life;
  }
}

TEST(CritterTargets, ChooseTargetAsksTheHeadOnlyWithTheFallbackAndEndsOnAHeadLoop) {
  Game game = plain_beast();
  // Slot 1 becomes a copy of the beast with slot 0 as its head. Its own target count is cleared,
  // so a player found from there must come from the head.
  game.critters.table.push_back(game.critters.table[0]);
  game.critters.table[1]->parent = 0;
  critters::live_record(game, 1).set_i16(cf::kTargetCount, 0);
  give_target(game, 2, 10.5F);
  const TargetRequest within10{0, 10, 0, -2, 0, 0, 0, 0};
  const TargetRequest any{0, 0, 0, -2, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::size_t slot;
    TargetRequest request;
    bool fallback;
    std::int32_t player;
  };
  // The fallback does two things: it accepts a target that the request rejected, as 10.5 is past
  // the maximum of 10, and it lets a member without targets ask its head.
  const Case cases[] = {
      {"head in range", 0, any, false, 2},
      {"head rejected", 0, within10, false, -1},
      {"head rejected, fallback takes it", 0, within10, true, 2},
      {"member without fallback", 1, any, false, -1},
      {"member asks its head", 1, any, true, 2},
  };
  for (const Case& c : cases) {
    const auto p = critter_ai::choose_target(game, c.slot, 1, c.request, c.fallback);
    ASSERT_TRUE(p.has_value()) << c.name;
    EXPECT_EQ(*p, c.player) << c.name;
  }
  // Heads that lead back to themselves: the walk ends with -1.
  beast(game).set_i16(cf::kTargetCount, 0);
  // Slots 0 and 1 now name each other as parent and neither has a target, so a walk without an end
  // check would not return.
  game.critters.table[0]->parent = 1;
  const auto p = critter_ai::choose_target(game, 1, 1, any, true);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, -1);
}

TEST(CritterTargets, OldHitsAreForgotten) {
  struct Case {
    const char* name;
    float last_hit;
    std::int32_t code;
    bool cleared;
  };
  // The clock stands at 30. The reaction is forgotten once the last hit is old enough, with the
  // limit between 2 and 3.5 seconds, or at once when the current move is a flinch or reaction
  // move, even 0.1 seconds after the hit.
  const Case cases[] = {
      {"3.5 s ago", 26.5F, 32, true},     {"2 s ago", 28.0F, 32, false},
      {"flinch move", 29.9F, 34, true},   {"reaction move", 29.9F, 100, true},
      {"attack move", 29.9F, 127, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = beast_game(beast_set(kFighter, {move_of(c.code)}), kFighter);
    game.globals.time = 30.0F;
    // Points the beast at the only move of its set, so the code under test is the one that counts.
    beast(game).set_i16(cf::kMoveIndex, 0);
    beast(game).set_f32(cf::kLastHitTime, c.last_hit);
    beast(game).set_f32(cf::kReactionDamage, 40.0F);
    beast(game).set_u32(cf::kReactionFlags, 0x10);
    // The time of each amount sits 4 bytes after it. These entries age by themselves, whatever the
    // move: 30 - 14 = 16 seconds is forgotten together with its time, while 30 - 20 = 10 seconds
    // is kept in every case.
    beast(game).set_f32(cf::kPlayerDamage + 16, 7.0F);  // dealt to player 1 16 s ago
    beast(game).set_f32(cf::kPlayerDamage + 20, 14.0F);
    beast(game).set_f32(cf::kPlayerDamage + 40, 9.0F);  // taken from player 2 10 s ago
    beast(game).set_f32(cf::kPlayerDamage + 44, 20.0F);
    ASSERT_EQ(critter_ai::forget_old_hits(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).f32_at(cf::kReactionDamage), c.cleared ? 0.0F : 40.0F);
    EXPECT_EQ(beast(game).u32_at(cf::kReactionFlags), c.cleared ? 0U : 0x10U);
    EXPECT_EQ(beast(game).f32_at(cf::kPlayerDamage + 16), 0.0F);
    EXPECT_EQ(beast(game).f32_at(cf::kPlayerDamage + 20), 0.0F);
    EXPECT_EQ(beast(game).f32_at(cf::kPlayerDamage + 40), 9.0F);
    EXPECT_EQ(beast(game).f32_at(cf::kPlayerDamage + 44), 20.0F);
  }
}

}  // namespace
}  // namespace zef::core::critter_test
