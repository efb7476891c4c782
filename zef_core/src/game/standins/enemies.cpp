// Stand-ins for the enemy and boss module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no enemy moves).

#include "zef/core/game/enemies.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace enemy_ai {

StepError do_enemies(Game&, const EnemyVisibilityTest*) {
  return std::nullopt;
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
