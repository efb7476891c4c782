// Stand-ins for the enemy and boss module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no enemy moves). The enemy step runs the critters first.

#include "zef/core/game/enemies.hpp"
#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace enemy_ai {

StepError do_enemies(Game& game, const EnemyVisibilityTest*) {
  return critter_ai::update_critters(game);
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
