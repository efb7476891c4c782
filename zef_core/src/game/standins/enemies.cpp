// Stand-ins for the boss module until it is built: the good-wizard sequence
// and the quest-item sequence do nothing.

#include "zef/core/game/enemies.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace boss {

StepError update_good_wizard(Game&) {
  return std::nullopt;
}
StepError update_quest_item(Game&) {
  return std::nullopt;
}

}  // namespace boss

}  // namespace zef::core
