// Stand-ins for the enemy and boss module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no tables are read, no enemy moves, object matrices are the identity),
// except the "dyn_grid" step, which rebuilds the collision world's dynamic
// grid.

#include "zef/core/game/enemies.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace enemies {

std::expected<EnemyTables, std::string> load_enemy_tables(const formats::ElfFile&) {
  return EnemyTables{};
}

// Of the step only the dynamic object grid's rebuild is done; no enemy is
// linked and the item half of the grid is not rebuilt.
StepError dyn_grid(Game& game) {
  return collision::update_dyn_grid(game.collision.world);
}

}  // namespace enemies

namespace enemy_ai {

StepError do_enemies(Game&, const EnemyVisibilityTest*) {
  return std::nullopt;
}

std::expected<Mat4, std::string> object_matrix(const PlacedObject&) {
  return kIdentity4;
}

}  // namespace enemy_ai

namespace boss {

StepError update_good_wizard(Game&) {
  return std::nullopt;
}
StepError update_quest_item(Game&) {
  return std::nullopt;
}

}  // namespace boss

}  // namespace zef::core
