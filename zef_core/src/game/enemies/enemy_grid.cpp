/*
 * Sorts enemies with a nonzero state into the cells of a grid over x and z, and answers which
 * slots lie in the cells around a point. The lists are threaded through the records: the grid
 * holds one head slot per cell, each record holds the next slot, and a negative value ends a
 * chain. The search reads the lists as the last rebuild left them, so an enemy that has moved
 * since is still found in its old cell.
 */
#include <string>
#include <vector>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/dyn_grid.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core::enemies {

using enemy_field::kGridNext;
using enemy_field::kPos;

// A count of zero or less means the whole table, not an empty one. With 200 records, a count of 50
// gives 50, 0 gives 200 and 300 is cut to 200.
std::size_t processed_slots(const Game& game) {
  const std::size_t table = game.enemies.records.size();
  const std::int32_t n = game.globals.num_enemies;
  if (n <= 0) return table;
  return std::min(table, static_cast<std::size_t>(n));
}

StepError dyn_grid(Game& game) {
  EnemyGrid& grid = game.enemies.grid;
  if (auto items = item_collision::rebuild_item_grid(grid, game.items); !items)
    return std::move(items.error());
  const std::size_t n = processed_slots(game);
  for (std::size_t i = 0; i < n; ++i) {
    EnemyRecord& e = game.enemies.records[i];
    if (e.i32_at(enemy_field::kState) == 0) continue;
    const auto cx = item_collision::cell_range(grid.inv_cell_size, e.f32_at(kPos), grid.origin_x);
    if (!cx) return cx.error();
    const auto cz =
        item_collision::cell_range(grid.inv_cell_size, e.f32_at(kPos + 8), grid.origin_z);
    if (!cz) return cz.error();
    const std::size_t cell = *cx + EnemyGrid::kSide * *cz;
    // The old head must be saved as this record's next before the head is replaced, or the rest of
    // the chain is lost. If slots 3 and 9 share a cell, the head becomes 9 and 9 points to 3, so
    // higher slots come first.
    e.set_i16(kGridNext, grid.enemy_heads[cell]);
    grid.enemy_heads[cell] = static_cast<std::int16_t>(i);
  }
  if (StepError objects = collision::update_dyn_grid(game.collision.world))
    return "CreateDynobjGrid: " + *objects;
  return std::nullopt;
}

std::expected<std::vector<std::size_t>, std::string> find_enemies_near(const Game& game,
                                                                       float radius,
                                                                       const Vec3& point) {
  const EnemyGrid& grid = game.enemies.grid;
  collision::detail::Exact x;
  float r = 0.0F;
  // Only a positive radius is widened by the grid's margin. A negative one asks for its bare size:
  // -5 searches 5 units each way.
  if (radius > 0.0F) {
    r = x.add(radius, grid.enemy_margin);
    if (x.failed) return std::unexpected(errors::numeric_domain());
  } else {
    r = -radius;
  }
  const float lo_x = x.sub(point[0], r);
  const float lo_z = x.sub(point[2], r);
  const float hi_x = x.add(point[0], r);
  const float hi_z = x.add(r, point[2]);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  std::uint64_t cells[4];
  const float coords[4] = {lo_x, lo_z, hi_x, hi_z};
  const float origins[4] = {grid.origin_x, grid.origin_z, grid.origin_x, grid.origin_z};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto c = item_collision::cell_range(grid.inv_cell_size, coords[k], origins[k]);
    if (!c) return std::unexpected(c.error());
    cells[k] = *c;
  }
  const auto [x0, z0, x1, z1] = cells;
  // No distance is tested here: the result holds each slot in the touched cells, so a caller that
  // needs a true circle must measure for itself.
  std::vector<std::size_t> found;
  if (z0 > z1 || x0 > x1) return found;
  const std::vector<EnemyRecord>& records = game.enemies.records;
  ZEF_ASSERT(grid.enemy_heads.size() == EnemyGrid::kCells, "enemy grid heads");
  for (std::uint64_t cz = z0; cz <= z1; ++cz) {
    for (std::uint64_t cx = x0; cx <= x1; ++cx) {
      std::size_t walked = 0;
      for (std::int32_t e = grid.enemy_heads[cx + EnemyGrid::kSide * cz]; e >= 0;) {
        const auto slot = static_cast<std::size_t>(e);
        ZEF_ASSERT(slot < records.size(), "enemy grid slot " + std::to_string(slot));
        // A sound chain visits a slot at most once, so more steps than records proves a loop.
        if (++walked > records.size()) return std::unexpected(std::string("enemy grid cycle"));
        found.push_back(slot);
        e = records[slot].i16_at(kGridNext);
      }
    }
  }
  return found;
}

}  // namespace zef::core::enemies
