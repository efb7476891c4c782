// Stand-ins for the enemy behaviours and the boss module until they are
// built: attacks change nothing, the action state machine keeps the current
// action, and the stand-off, ranged and bomber logics only turn and move.

#include "zef/core/game/enemies.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/move_logic.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace enemy_ai {

StepError resolve_attacks(Game&, std::size_t) {
  return std::nullopt;
}
std::expected<std::int32_t, std::string> update_action(Game& game, std::size_t slot) {
  return game.enemies.records.at(slot).i32_at(enemy_field::kAction);
}
StepError move_logic_standoff(Game& game, std::size_t slot) {
  return standard_tail(game, slot);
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
