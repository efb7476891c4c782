/*
 * Tests how players are put into the world: directly at a point, in formation beside the first
 * player, on a ring of spots around another player, or at the stored placement point when one
 * player is alone. placement_game supplies a level floor with player 0 already placed on it, and
 * screen_ops supplies a simple projection, so that a spot is accepted or refused by plain
 * arithmetic. try_spot_beside is tested by itself for its height, screen and item checks, and
 * get_player_pos for the order of the spots and for what happens when none is free.
 */
#include <gtest/gtest.h>

#include "zef/core/game/enemies/enemies.hpp"

#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/placement.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;

constexpr std::uint32_t kUnrotatedPoints = 2;  // centre = position + local centre
// Byte offset in the player record of the centre's height. Tests that call try_spot_beside for
// player 1 set it by hand, because placement_game places player 0 alone.
constexpr std::size_t kCentreHeight = 2080;

// A level floor at height `floor_y`, a camera, and player 0 in play at the
// origin with radius 1, height 2 and its centre 1 above its feet.
Game placement_game(float floor_y = 0.0F) {
  testkit::CollisionWorldBuilder b;
  b.floor(b.node(), -32, -32, 32, 32, floor_y);
  Game game = testkit::make_game();
  game.collision.world = b.world();
  game.camera.state = CameraState{};
  game.globals.game_mode = game_mode::kInPlay;
  // The four rows get the same body, but the later rows are not put in play here. A test that
  // needs a second player sets its kPlayState itself.
  for (std::size_t row = 0; row < 4; ++row) {
    PlayerRecord& p = game.players[row];
    p.set_i32(pf::kNumber, static_cast<std::int32_t>(row));
    p.set_u32(pf::kPointFlags, kUnrotatedPoints);
    p.set_f32(pf::kReach, 1.0F);
    p.set_f32(pf::kReach2, 2.0F);
    record::write_vec3(p, pf::kLocalCentre, {0, 1, 0});
    game.player_state.class_trees[row] = {ClassTreeEntry{}};
  }
  // Must come after the floor, the body sizes and the class tree are set, since placing the player
  // reads the world and fills in the fields derived from them, such as the centre and the floor
  // height.
  EXPECT_EQ(doplayers::place_player_at(game, 0, {0, 5, 0}, 0.0F), std::nullopt);
  return game;
}

// Screen positions: x is the world x scaled to 100 + 10 x, y always 200;
// margins (0, 640, 448, 0). `tried` collects the points asked.
PlacementOps screen_ops(std::vector<Vec3>* tried = nullptr) {
  // With these margins the accepted screen range is x 30 to 610 and y 40 to 428. World x 0 gives
  // 100 and x -3 gives 70, so spots near the origin pass the screen test. The pointer is captured
  // by value, so the vector behind it must outlive the ops.
  PlacementOps ops = doplayers::default_placement_ops();
  ops.get_screen_pos = [tried](const CameraState&,
                               const Vec3& at) -> std::expected<std::array<float, 2>, std::string> {
    if (tried != nullptr) tried->push_back(at);
    return std::array<float, 2>{100.0F + 10.0F * at[0], 200.0F};
  };
  ops.screen_margins =
      [](const CameraState&) -> std::expected<std::array<std::int32_t, 4>, std::string> {
    return std::array<std::int32_t, 4>{0, 640, 448, 0};
  };
  return ops;
}

TEST(PlacePlayerAt, OnTheFloorUnderThePoint) {
  Game game = placement_game(0.5F);
  const PlayerRecord& p = game.players[0];
  EXPECT_EQ(record::read_vec3(p, pf::kTranslation), (Vec3{0, 0.5F, 0}));
  EXPECT_EQ(p.i32_at(pf::kPlayState), 1);
  EXPECT_EQ(p.f32_at(pf::kFloorHeight), 0.5F);
  // The placement point keeps the position as it was asked for, with y 5, while the player's own
  // translation takes the floor's 0.5.
  EXPECT_EQ(game.player_state.placement, (PlacementPoint{.position = {0, 5, 0}, .yaw = 0.0F}));
  // Feet at 0.5 plus the local centre of 1 give 1.5.
  EXPECT_EQ(record::read_vec3(p, pf::kCentre), (Vec3{0, 1.5F, 0}));
  EXPECT_EQ(game.player_state.attachments[0].valid, 1);
  // Element 13 is the y translation of the 4x4 matrix, so the attachment matrix has followed the
  // player to the floor.
  EXPECT_EQ(game.player_state.attachments[0].matrix[13], 0.5F);
}

TEST(GetPlayerPos, FormationSlotsBesideTheFirstPlayer) {
  Game game = placement_game();
  for (std::size_t row = 1; row < 4; ++row) game.players[row].set_i32(pf::kPlayState, 1);
  for (std::size_t row = 1; row < 4; ++row) {
    ASSERT_EQ(doplayers::place_joining_player(game, row, screen_ops()), std::nullopt) << row;
  }
  // Slots (0, 2), (-2, 2), (-2, 0) from row 0's, 1.5 units (radius + 0.5) each.
  EXPECT_EQ(record::read_vec3(game.players[1], pf::kTranslation), (Vec3{0, 0, 3}));
  EXPECT_EQ(record::read_vec3(game.players[2], pf::kTranslation), (Vec3{-3, 0, 3}));
  EXPECT_EQ(record::read_vec3(game.players[3], pf::kTranslation), (Vec3{-3, 0, 0}));
  EXPECT_EQ(game.globals.game_mode, game_mode::kInPlay);  // put back
}

TEST(GetPlayerPos, RingOrderAroundARandomAnchor) {
  Game game = placement_game();
  // With two players in play and row 1 being placed, player 0 at the origin is the one possible
  // anchor, which makes the spots predictable although the anchor is drawn at random.
  game.players[1].set_i32(pf::kPlayState, 1);
  std::vector<Vec3> tried;
  PlacementOps ops = screen_ops(&tried);
  // Refuse every spot left of x = 0 (screen x below 30).
  ops.get_screen_pos = [&tried](
                           const CameraState&,
                           const Vec3& at) -> std::expected<std::array<float, 2>, std::string> {
    tried.push_back(at);
    return std::array<float, 2>{at[0] < 0.0F ? 0.0F : 100.0F, 200.0F};
  };
  const std::uint32_t seed = game.rand_seed;
  ASSERT_EQ(get_player_pos(game, 1, false, ops), std::nullopt);
  // One step of the generator from the saved seed: exactly one random number is drawn per
  // placement, however many spots are tried. An extra draw would shift later random results.
  EXPECT_EQ(game.rand_seed, seed * 1103515245U + 12345U);
  std::vector<std::array<float, 2>> order;
  for (const Vec3& at : tried) order.push_back({at[0], at[2]});
  // Pairs are x and z. The x = -3 spots project to screen x 0, below the bound of 30, and are
  // refused; (0, -3) projects to 100 and is taken, which ends the search after four tries.
  EXPECT_EQ(order, (std::vector<std::array<float, 2>>{{-3, -3}, {-3, 0}, {-3, 3}, {0, -3}}));
  EXPECT_EQ(record::read_vec3(game.players[1], pf::kTranslation), (Vec3{0, 0, -3}));
  EXPECT_EQ(game.players[1].i32_at(pf::kRequestCode), 0);
}

TEST(TrySpotBeside, HeightStepsAndScreenBounds) {
  struct Case {
    const char* what;
    float floor_y;
    std::uint32_t anchor_floor_word;
    float screen_x;
    float screen_y;
    bool accepted;
  };
  // Player 1's own floor height is 0, so floor_y is the height of the step. The anchor's floor
  // word picks the limit: 6.0 with bit 0x8 set, 3.0 without it. Both limits and the four screen
  // bounds include their exact value, so each pair of cases sits on a bound and half a unit beyond
  // it.
  const std::vector<Case> cases = {
      {"a step of exactly 6.0 on a 0x38 floor", 6.0F, 0x8, 100, 200, true},
      {"above 6.0", 6.5F, 0x8, 100, 200, false},
      {"exactly 3.0 on another floor", 3.0F, 0, 100, 200, true},
      {"above 3.0 on another floor", 3.5F, 0, 100, 200, false},
      {"screen x exactly m0 + 30", 0, 0, 30, 200, true},
      {"screen x below m0 + 30", 0, 0, 29.5F, 200, false},
      {"screen x exactly m1 - 30", 0, 0, 610, 200, true},
      {"screen x above m1 - 30", 0, 0, 610.5F, 200, false},
      {"screen y exactly m2 - 20", 0, 0, 100, 428, true},
      {"screen y below the bottom bound", 0, 0, 100, 428.5F, false},
      {"screen y exactly m3 + 40", 0, 0, 100, 40, true},
      {"screen y above the top bound", 0, 0, 100, 39.5F, false},
  };
  for (const Case& c : cases) {
    Game game = placement_game(c.floor_y);
    game.players[0].set_u32(pf::kFloorAttributes, c.anchor_floor_word);
    // Moves player 0's centre well away from the tested spot at x 0, z 0, so that its body cannot
    // be the reason for a refusal.
    record::write_vec3(game.players[0], pf::kCentre, {20, c.floor_y + 1, 20});
    PlayerRecord& b = game.players[1];
    b.set_i32(pf::kPlayState, 1);
    b.set_f32(pf::kFloorHeight, 0.0F);
    b.set_f32(kCentreHeight, 1.0F);
    PlacementOps ops = screen_ops();
    ops.get_screen_pos = [c](const CameraState&,
                             const Vec3&) -> std::expected<std::array<float, 2>, std::string> {
      return std::array<float, 2>{c.screen_x, c.screen_y};
    };
    Vec3 spot{0, c.floor_y + 1, 0};
    std::optional<FallbackSpot> fallback;
    const auto r = doplayers::try_spot_beside(game, 0, 1, spot, fallback, ops);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(spot[1], c.floor_y + 1) << c.what;  // raised to the centre height
    }
  }

  Game no_camera = placement_game();
  no_camera.camera.state.reset();
  Vec3 spot{0, 1, 0};
  std::optional<FallbackSpot> fallback;
  EXPECT_EQ(doplayers::try_spot_beside(no_camera, 0, 1, spot, fallback, screen_ops()).error(),
            "get_screen_pos without a camera");
  // With the bypass set, the camera is not needed, and the same call that has just failed gives an
  // answer.
  no_camera.camera.screen_test_bypass = 1;
  EXPECT_TRUE(
      doplayers::try_spot_beside(no_camera, 0, 1, spot, fallback, screen_ops()).has_value());
}

TEST(TrySpotBeside, AnItemAtTheSpotIsTouched) {
  struct Case {
    const char* what;
    std::expected<enemies::ObjectHit, std::string> hit;
    std::uint32_t touch_answer;
    std::expected<bool, std::string> result;
    std::int32_t touched;  // player 1's touched word
  };
  // The touched word holds the item index plus one, so item 4 is recorded as 5. It is written even
  // when the item then refuses the spot, while a failed item test leaves it at 0 and passes its
  // error on.
  const Case cases[] = {
      {"no item", enemies::ObjectHit{}, 0, true, 0},
      {"an item that lets it stand", enemies::ObjectHit{.hit = true, .item = 4}, 0, true, 5},
      {"an item that refuses it", enemies::ObjectHit{.hit = true, .item = 4}, 1, false, 5},
      {"a failed item test", std::unexpected(std::string("bad item")), 0,
       std::unexpected(std::string("bad item")), 0},
  };
  for (const Case& c : cases) {
    Game game = placement_game();
    PlayerRecord& b = game.players[1];
    b.set_i32(pf::kPlayState, 1);
    b.set_f32(kCentreHeight, 1.0F);
    PlacementOps ops = screen_ops();
    std::vector<std::string> asked;
    ops.collide_with_objects = [&](Game&, float radius, const Vec3& a, const Vec3& to, Vec3* out,
                                   bool nearest) {
      // Records the shape of the query: equal end points mean a test at the spot itself and not
      // along a path, and a null output without the nearest flag asks for any first hit.
      asked.push_back(std::to_string(radius) + (a == to ? " at the spot" : " along") +
                      (out == nullptr && !nearest ? " first" : ""));
      return c.hit;
    };
    ops.touch_item = [&](Game&, std::size_t, std::size_t item) {
      asked.push_back("touch " + std::to_string(item));
      return std::expected<std::uint32_t, std::string>(c.touch_answer);
    };
    Vec3 spot{5, 1, 0};  // clear of player 0
    std::optional<FallbackSpot> fallback;
    EXPECT_EQ(doplayers::try_spot_beside(game, 0, 1, spot, fallback, ops), c.result) << c.what;
    // The item test runs once. The touch call follows when it reports a hit, which makes two
    // entries. The result must be checked for a value before it is read, because one case holds an
    // error.
    ASSERT_EQ(asked.size(), c.hit && c.hit->hit ? 2U : 1U) << c.what;
    EXPECT_EQ(asked.front(), "1.000000 at the spot first") << c.what;
    EXPECT_EQ(b.i32_at(pf::kTouched), c.touched) << c.what;
  }
}

TEST(GetPlayerPos, BlockersAreKilledWhenNoSpotIsFree) {
  struct Case {
    const char* what;
    bool critter;
    std::string expected;
  };
  // The two kinds of blocker take different damage amounts, 9999 and 99999, with the same attacker
  // number -2 and source 1.
  const std::vector<Case> cases = {
      {"an enemy", false, "enemy 7 9999.0 by -2 source 1"},
      {"a critter", true, "critter 5 99999.0 by -2 source 1"},
  };
  for (const Case& c : cases) {
    Game game = placement_game();
    game.players[1].set_i32(pf::kPlayState, 1);
    PlacementOps ops = screen_ops();
    if (c.critter) {
      CritterInstance critter;
      // The record carries number 5 while the critter sits at table index 0. The strike below
      // names the index, and the damage call is expected to receive the number 5.
      critter.record.set_i16(0, 5);
      game.critters.table = {critter};
      ops.contacts.attack_critters = [](Game&, float, const Vec3& a, const Vec3&, std::int32_t,
                                        std::optional<std::int16_t>, std::optional<std::size_t>)
          -> std::expected<std::optional<critter_hits::CritterStrike>, std::string> {
        return critter_hits::CritterStrike{.critter = 0, .point = a};
      };
      // The critter has no set: its kind and radius come from the test.
      ops.contacts.critter_kind = [](const Game&, std::size_t) { return 0; };
      ops.contacts.critter_radius = [](const Game&, std::size_t) { return 0.0F; };
    } else {
      // One enemy wide enough to stand on every spot around player 0.
      EnemyRecord& e = game.enemies.records[7];
      // A radius of 50 around the origin covers the whole ring, whose spots lie a few units out,
      // so each one is blocked and the search runs to its end.
      e.set_i32(enemy_field::kState, 1);
      record::write_vec3(e, 96, {0, 1, 0});
      e.set_f32(enemy_field::kRadius, 50.0F);
      e.set_f32(592, 10.0F);
      ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);  // the enemies are found through the grid
    }
    // Each damage call overwrites the text, so the comparison sees the last one.
    std::string damage;
    ops.damage_enemy = [&damage](Game&, float amount, std::size_t enemy, std::int32_t attacker,
                                 std::uint32_t, std::uint32_t, const HitVector&,
                                 std::int32_t source) -> std::expected<std::int32_t, std::string> {
      damage = "enemy " + std::to_string(enemy) + " " + std::to_string(amount).substr(0, 6) +
               " by " + std::to_string(attacker) + " source " + std::to_string(source);
      return 1;
    };
    ops.damage_critter = [&damage](
                             Game&, float amount, std::size_t critter, std::int32_t attacker,
                             std::uint32_t, const std::optional<Vec3>&, const std::optional<Vec3>&,
                             std::int32_t source) -> std::expected<std::int32_t, std::string> {
      damage = "critter " + std::to_string(critter) + " " + std::to_string(amount).substr(0, 7) +
               " by " + std::to_string(attacker) + " source " + std::to_string(source);
      return 1;
    };
    ASSERT_EQ(get_player_pos(game, 1, false, ops), std::nullopt) << c.what;
    EXPECT_EQ(damage, c.expected) << c.what;
    // The last spot of the ring, (2, 1) x 1.5, raised to the centre height.
    EXPECT_EQ(record::read_vec3(game.players[1], pf::kTranslation), (Vec3{3, 1, 1.5F})) << c.what;
  }
}

TEST(GetPlayerPos, ASinglePlayerGoesToThePlacementPoint) {
  struct Case {
    const char* what;
    Vec3 placement;
    Vec3 expected;
  };
  // The floor is at 0. A point at height 1 finds it, a point at height 9 is too far above it, and
  // the fallback point at height 3 is near enough and ends at y 0.
  const std::vector<Case> cases = {
      {"a floor under the point", {5, 1, 5}, {5, 0, 5}},
      {"no floor near it: the game's fallback point", {5, 9, 5}, {1, 0, 2}},
  };
  for (const Case& c : cases) {
    Game game = placement_game();
    game.player_state.placement = PlacementPoint{.position = c.placement, .yaw = 1.0F};
    game.player_start_position = {1, 3, 2};
    ASSERT_EQ(get_player_pos(game, 0, false, screen_ops()), std::nullopt) << c.what;
    const PlayerRecord& p = game.players[0];
    EXPECT_EQ(record::read_vec3(p, pf::kTranslation), c.expected) << c.what;
    // The yaw comes from the placement point in both cases, even when the position comes from the
    // fallback.
    EXPECT_EQ(record::read_vec3(p, pf::kAngles), (Vec3{0, 1.0F, 0})) << c.what;
    EXPECT_EQ(p.f32_at(pf::kFloorHeight), 0.0F) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
