/*
 * Checks how a player's move is stopped or bent by other players, enemies, critters and walls, by
 * staging a small world and calling the pcontact functions directly. Each test starts from
 * contact_game, writes bodies into raw record fields, makes the call and compares the answer and
 * the corrected point. Enemies need one more step: the grid has to be built after they are placed,
 * because the lookup goes through it. Critters are not simulated; critter_ops swaps canned answers
 * into the default operations. In the player and enemy contact calls, -1 means no contact and 0 is
 * a real index.
 */
#include <gtest/gtest.h>

#include "zef/core/game/enemies/enemies.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
using testkit::CollisionWorldBuilder;

// A level floor, and optionally a wall across x = 2 facing the origin.
Game contact_game(bool wall) {
  CollisionWorldBuilder b;
  const std::size_t ground = b.node();
  b.floor(ground, -16, -16, 16, 16, 0.0F);
  if (wall) b.wall(ground, {2, 0, -8}, {2, 0, 8}, 6.0F);
  Game game = testkit::make_game();
  game.collision.world = b.world();
  // The slide test depends on this value: a leftover of 0.5 divided by 1/30 gives the push of 15
  // it expects.
  game.globals.spf = 1.0F / 30.0F;
  for (std::size_t row = 0; row < 4; ++row)
    game.players[row].set_i32(pf::kNumber, static_cast<std::int32_t>(row));
  // Row 0 is the mover in these tests, so it alone is put into play here; place_player adds the
  // others.
  game.players[0].set_i32(pf::kPlayState, 1);
  game.players[0].set_f32(pf::kReach, 1.0F);
  return game;
}

// The reach of 1.0 adds to the mover's radius of 1.0, so two players have to stand 2.0 apart. The
// state is a parameter so that a case can place a record that does not count as a body.
void place_player(Game& game, std::size_t row, const Vec3& centre, std::int32_t state = 1) {
  PlayerRecord& p = game.players[row];
  p.set_i32(pf::kPlayState, state);
  p.set_f32(pf::kReach, 1.0F);
  record::write_vec3(p, pf::kCentre, centre);
}

// The record must already exist, since the index goes through at(). Run enemies::dyn_grid after
// the last enemy is placed, or the grid lookup will not reflect the new position.
void place_enemy(Game& game, std::size_t index, const Vec3& at, float radius) {
  EnemyRecord& e = game.enemies.records.at(index);
  e.set_i32(enemy_field::kState, 1);
  record::write_vec3(e, 96, at);
  e.set_f32(enemy_field::kRadius, radius);
  e.set_f32(592, 2.0F);  // half-height
}

TEST(PlayerContact, SideBySideAndBehind) {
  struct Other {
    std::size_t row;
    Vec3 centre;
    std::int32_t state = 1;
    std::uint16_t motion_bits = 0;
  };
  // Also the starting value of out, so a case without contact proves that the point was left
  // alone.
  constexpr Vec3 kUnchanged{9, 9, 9};
  constexpr Vec3 kPushedOut{-1, -1, -1};  // checked by its distance from the player touched
  struct Case {
    const char* what = "";
    std::vector<Other> others;
    bool stop_at_first;
    std::int32_t answer;
    Vec3 out;
  };
  // The move runs from (0, 1, 0) to (1, 1, 0). A player ahead at x = 2.5 stops it at 2.5 - 2.0 =
  // 0.5, while one at x = -1.5 is ignored although it is only 1.5 from the start, because the move
  // leads away from it. In "nearest wins" row 1's centre is 1.3 from both ends of the move and row
  // 2's is 2.5 and 1.5, yet row 2 is expected, so the choice does not rest on plain centre
  // distance.
  const std::vector<Case> cases = {
      {"ahead on the line", {{1, {2.5F, 1, 0}}}, false, 1, {0.5F, 1, 0}},
      {"behind the move", {{1, {-1.5F, 1, 0}}}, false, -1, kUnchanged},
      {"side by side", {{1, {0, 1, 1.5F}}}, false, 1, kPushedOut},
      {"centre on the wanted point", {{1, {1, 1, 0}}}, false, 1, {0, 1, 0}},
      {"attached players are no bodies", {{1, {2.5F, 1, 0}, 1, 0x20}}, false, -1, kUnchanged},
      {"state 2 is no body", {{1, {2.5F, 1, 0}, 2}}, false, -1, kUnchanged},
      {"nearest wins", {{1, {0.5F, 1, 1.2F}}, {2, {2.5F, 1, 0}}}, false, 2, {0.5F, 1, 0}},
      {"first one with stop-at-first",
       {{1, {0.5F, 1, 1.2F}}, {2, {2.5F, 1, 0}}},
       true,
       1,
       kPushedOut},
  };
  for (const Case& c : cases) {
    Game game = contact_game(false);
    for (const Other& o : c.others) {
      place_player(game, o.row, o.centre, o.state);
      game.players[o.row].set_u16(pf::kMotionBits, o.motion_bits);
    }
    Vec3 out = kUnchanged;
    const auto r =
        pcontact::player_contact(game, 1.0F, 2.0F, 0, {0, 1, 0}, {1, 1, 0}, out, c.stop_at_first);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.answer) << c.what;
    // kPushedOut is a marker and not a position: the exact point is left open and only its
    // distance is checked, on x and z without height.
    if (c.out != kPushedOut) {
      EXPECT_EQ(out, c.out) << c.what;
    } else {
      // Pushed out to the sum of the radii from the touched player's centre.
      const Vec3 o = record::read_vec3(game.players[static_cast<std::size_t>(*r)], pf::kCentre);
      EXPECT_NEAR(std::hypot(out[0] - o[0], out[2] - o[2]), 2.0, 1e-5) << c.what;
    }
  }
}

// What the critter half of the enemy contact answers in a test.
struct CritterAnswer {
  // Empty means that no critter was struck, which is what a case gets unless it fills this in.
  std::optional<critter_hits::CritterStrike> strike;
  std::int32_t kind = 3;
  float radius = 1.5F;
};

// Starts from the default operations and replaces just the critter hooks, so the rest of
// enemy_contact runs for real. The lambdas copy the answer and the list, so the result does not
// depend on the lifetime of the arguments.
ContactOps critter_ops(const CritterAnswer& answer,
                       std::optional<std::vector<std::size_t>> listed = std::nullopt) {
  ContactOps ops = pcontact::default_contact_ops();
  ops.attack_critters = [answer](Game&, float, const Vec3&, const Vec3&, std::int32_t,
                                 std::optional<std::int16_t>, std::optional<std::size_t>)
      -> std::expected<std::optional<critter_hits::CritterStrike>, std::string> {
    return answer.strike;
  };
  ops.critter_kind = [answer](const Game&, std::size_t) { return answer.kind; };
  ops.critter_radius = [answer](const Game&, std::size_t) { return answer.radius; };
  // Without a list the default lookup stays in place and finds enemies through the grid. A list
  // fixes the order in which they are offered, which the tie cases need.
  if (listed) {
    ops.find_enemies_near = [listed](const Game&, float, const Vec3&)
        -> std::expected<std::vector<std::size_t>, std::string> { return *listed; };
  }
  return ops;
}

TEST(EnemyContact, TargetsAndPushOut) {
  struct Enemy {
    std::size_t index;
    Vec3 at;
    float radius;
  };
  struct Case {
    const char* what = "";
    std::vector<Enemy> enemies{};
    bool wall = false;
    std::int32_t setting = 0;  // pad word 14
    CritterAnswer critter{};
    std::uint32_t hit_flags = 0;
    std::optional<std::vector<std::size_t>> listed{};
    std::int32_t answer = -1;
    Vec3 out{};
  };
  const Vec3 a{0, 1, 0};
  const Vec3 b{0.5F, 1, 0};
  // The strike names the critter by its place in the table, 0, while the expected answer carries
  // the number from its record, 5, added to 0x10000.
  const critter_hits::CritterStrike strike{.critter = 0, .point = {0.5F, 1, 0.2F}};
  // The point is worked out from whole radii. An enemy of radius 2.7 at x = 3 counts as 2, so the
  // player is put 1 + 2 = 3 away, at x = 0; a critter of radius 1.5 at x = 1.5 counts as 1 and
  // gives -0.5. The two cases that answer -1 still expect out to be a, not the b it started with,
  // so out cannot be used to tell whether there was a contact.
  const std::vector<Case> cases = {
      {.what = "radius 2.7 enters whole",
       .enemies = {{3, {3, 1, 0}, 2.7F}},
       .answer = 3,
       .out = {0, 1, 0}},
      {.what = "the contact setting keeps the contact point",
       .enemies = {{3, {3, 1, 0}, 2.7F}},
       .setting = 1,
       .answer = 3,
       .out = b},
      {.what = "equidistant: the first listed",
       .enemies = {{2, {3, 1, 1}, 2.7F}, {4, {3, 1, -1}, 2.7F}},
       .listed = std::vector<std::size_t>{2, 4},
       .answer = 2,
       .out = a},
      {.what = "equidistant in another list order",
       .enemies = {{2, {3, 1, 1}, 2.7F}, {4, {3, 1, -1}, 2.7F}},
       .listed = std::vector<std::size_t>{4, 2},
       .answer = 4,
       .out = a},
      {.what = "through a wall",
       .enemies = {{3, {3, 1, 0}, 2.7F}},
       .wall = true,
       .answer = -1,
       .out = a},
      {.what = "through a wall beside a critter: two contacts",
       .enemies = {{3, {3, 1, 0}, 2.7F}},
       .wall = true,
       .critter = {.strike = strike},
       .answer = 0x10000 + 5,
       .out = a},
      {.what = "a critter alone: 1 + whole 1.5 from its centre",
       .critter = {.strike = strike},
       .answer = 0x10000 + 5,
       .out = {-0.5F, 1, 0}},
      {.what = "a kind-4 critter is passed through",
       .critter = {.strike = strike, .kind = 4},
       .answer = -1,
       .out = a},
      {.what = "unless hit flag 0x8000 is set",
       .critter = {.strike = strike, .kind = 4},
       .hit_flags = 0x8000,
       .answer = 0x10000 + 5,
       .out = {-0.5F, 1, 0}},
  };
  for (const Case& c : cases) {
    Game game = contact_game(c.wall);
    for (const Enemy& e : c.enemies) place_enemy(game, e.index, e.at, e.radius);
    // An empty result means success here, as the call returns an error only when it fails.
    ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);  // the enemies are found through the grid
    game.player_state.pads.records[0].set_i32(pad_word::kSetting14, c.setting);
    game.players[0].set_u32(pf::kHitFlags, c.hit_flags);
    CritterInstance critter;
    critter.record.set_i16(0, 5);  // the critter's number
    record::write_vec3(critter.record, 96, {1.5F, 1, 0});
    game.critters.table = {critter};
    // Seeded with the wanted point, so the cases that expect a show that the call moved it back.
    Vec3 out = b;
    const auto r =
        pcontact::enemy_contact(game, 1.0F, 2.0F, 0, a, b, out, critter_ops(c.critter, c.listed));
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.answer) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
}

TEST(EnemyContact, DistanceFromTheEnemyIsTheWholeRadiusSum) {
  // Player radius 1.0 against enemy radius 2.7: pushed out to 3.0, not 3.7.
  Game game = contact_game(false);
  place_enemy(game, 0, {3, 1, 0}, 2.7F);
  ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);
  game.player_state.pads.records[0].set_i32(pad_word::kSetting14, 0);
  Vec3 out{};
  // Uses the default operations, with no critter hooks replaced. The expected 0 is the enemy's
  // index and so a contact.
  ASSERT_EQ(*pcontact::enemy_contact(game, 1.0F, 2.0F, 0, {0, 1, 0}, {0.5F, 1, 0}, out), 0);
  EXPECT_EQ(3.0F - out[0], 3.0F);
}

TEST(ContactSlide, ClipsTowardsTheContactOrPushes) {
  Game game = contact_game(false);
  Vec3 d{1, 5, -1};
  // On x the move of 1 is cut to the contact's 0.5, and on z the move of -1 is cut to 0, which
  // makes two clipped axes. The height of 5 passes through untouched.
  const auto s = pcontact::contact_slide(game, 0, d, {1, 5, -1}, {0.5F, 0, 0});
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->clipped, 2);
  EXPECT_EQ(d, (Vec3{0.5F, 5, 0}));

  Vec3 away{0.5F, 0, 0.5F};
  // Here the contact lies 0.5 beyond the move on x, so nothing is clipped. The move is cancelled
  // and the 0.5 is stored on the player as a pending push instead.
  const auto p = pcontact::contact_slide(game, 0, away, {0.5F, 0, 0.5F}, {1.0F, 0, 0.5F});
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->clipped, 0);
  EXPECT_EQ(away, (Vec3{0, 0, 0}));
  EXPECT_NEAR(game.players[0].f32_at(pf::kPendingPush), 15.0F, 1e-4F);  // 0.5 x 1/spf

  // With spf at zero the push has no finite value, so the call must return an error. The rfind at
  // position 0 tests that the text begins with this prefix, leaving the rest free to change.
  game.globals.spf = 0.0F;
  const auto bad = pcontact::contact_slide(game, 0, d, d, d);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().rfind("numeric domain", 0), 0U);
}

TEST(SweepBlocked, WallsOnlyAndItsErrors) {
  Game game = contact_game(true);
  // The path crosses the wall at x = 2. The reported point may be up to 0.2 off the wall plane.
  const auto through = pcontact::sweep_blocked(game, {0, 1, 0}, {3, 1, 0}, 0);
  ASSERT_TRUE(through.has_value());
  EXPECT_TRUE(through->blocked);
  EXPECT_NEAR(through->point[0], 2.0F, 0.2F);
  const auto along = pcontact::sweep_blocked(game, {0, 1, 0}, {0, 1, 3}, 0);
  ASSERT_TRUE(along.has_value());
  EXPECT_FALSE(along->blocked);  // the floor under the path does not block
  // A coordinate that is not a number has to come back as an error, not as an unblocked path.
  const auto bad = pcontact::sweep_blocked(game, {0, 1, 0}, {NAN, 1, 0}, 0);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().rfind("unsupported collision path: ", 0), 0U) << bad.error();
}

}  // namespace
}  // namespace zef::core
