/*
 * Checks how enemies are found by position through a grid of cells. Each test writes states and
 * positions straight into the enemy records, lets dyn_grid link the slots into one chain per cell,
 * and then asks find_enemies_near for the slots around a point. The links exist only after
 * dyn_grid has run, so a changed record needs a new call before a query can see it. The cycle test
 * builds its links by hand instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// A 64 x 64 grid of unit cells from (0, 0), no margins but `margin` for enemies.
Game grid_game(float margin = 0.0F) {
  Game game = testkit::GameBuilder().build();
  game.enemies.grid = *item_collision::new_grid({0, 0, 0}, {64, 10, 64}, margin, 0.0F);
  return game;
}

void put(Game& game, std::size_t slot, float x, float z) {
  EnemyRecord& e = game.enemies.records.at(slot);
  e.set_i32(enemy_field::kState, 1);
  record::write_vec3(e, enemy_field::kPos, {x, 0.0F, z});
}

TEST(EnemyGrid, QueriesListCellsByRowsAndChainsLatestFirst) {
  struct Case {
    const char* what;
    float radius;
    Vec3 point;
    std::vector<std::size_t> expected;
  };
  // Slots 3 and 7 share cell (10, 10). From x 10.5 a reach of 5 ends at 15.5, in slot 9's cell,
  // and the margin of 2 extends it to 17.5, in slot 11's. Slot 5 is clamped to x cell 0, z cell
  // 63, so it comes last when z is the outer loop and would come first if x were.
  const std::vector<Case> cases = {
      {"one cell, slot 7 before 3", 0.0F, {10.5F, 0, 10.5F}, {7, 3}},
      {"r = -5 reaches x 15.5 but not the margin", -5.0F, {10.5F, 0, 10.5F}, {7, 3, 9}},
      {"r = 5 adds the margin of 2", 5.0F, {10.5F, 0, 10.5F}, {7, 3, 9, 11}},
      {"border: outside the level is clamped in", 0.0F, {0.2F, 0, 63.9F}, {5}},
      {"rows of z first", -60.0F, {32.0F, 0, 32.0F}, {7, 3, 9, 11, 5}},
  };
  Game game = grid_game(2.0F);
  put(game, 3, 10.2F, 10.7F);
  put(game, 7, 10.9F, 10.1F);
  put(game, 9, 15.5F, 10.5F);
  put(game, 11, 17.5F, 10.5F);
  put(game, 5, -40.0F, 500.0F);
  game.globals.num_enemies = 0;  // the whole table
  ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);
  for (const Case& c : cases) {
    const auto r = enemies::find_enemies_near(game, c.radius, c.point);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.what;
  }
}

// Slot 1 has state 0 and slot 2 lies past the count of 2, so slot 0 alone remains although all
// three share a cell.
TEST(EnemyGrid, OnlyTheCountedLiveSlotsAreLinked) {
  Game game = grid_game();
  put(game, 0, 1.5F, 1.5F);
  put(game, 2, 1.5F, 1.5F);
  put(game, 1, 1.5F, 1.5F);
  game.enemies.records[1].set_i32(enemy_field::kState, 0);
  game.globals.num_enemies = 2;
  ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);
  EXPECT_EQ(*enemies::find_enemies_near(game, 0.0F, {1.5F, 0, 1.5F}),
            (std::vector<std::size_t>{0}));
}

TEST(EnemyGrid, CycleAndBadCoordinatesFail) {
  Game game = grid_game();
  game.enemies.records.resize(2);
  // Head 0 leads to slot 1 and back to slot 0. dyn_grid is left out because it would rebuild these
  // links.
  game.enemies.grid.enemy_heads[0] = 0;
  game.enemies.records[0].set_i16(enemy_field::kGridNext, 1);
  game.enemies.records[1].set_i16(enemy_field::kGridNext, 0);
  EXPECT_EQ(enemies::find_enemies_near(game, 0.0F, {0.5F, 0, 0.5F}).error(), "enemy grid cycle");

  Game bad = grid_game();
  put(bad, 4, NAN, 1.0F);
  const StepError step = enemies::dyn_grid(bad);
  ASSERT_TRUE(step.has_value());
  EXPECT_NE(step->find("numeric domain"), std::string::npos) << *step;
  EXPECT_FALSE(enemies::find_enemies_near(bad, INFINITY, {0, 0, 0}).has_value());
}

}  // namespace
}  // namespace zef::core
