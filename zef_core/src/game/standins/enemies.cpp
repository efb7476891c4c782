// Stand-ins for the enemy behaviours and the boss module until they are
// built: targeting, attacks, hit reactions and the mover change nothing, the
// think step never stops a slot, the action state machine keeps the current
// action, turning keeps the facing, and the world collision meets no wall.

#include "zef/core/game/enemies.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace enemy_ai {

StepError select_target(Game&, std::size_t) {
  return std::nullopt;
}
StepError resolve_attacks(Game&, std::size_t) {
  return std::nullopt;
}
StepError hit_reaction(Game&, std::size_t) {
  return std::nullopt;
}
std::expected<bool, std::string> think_enemy(Game&, std::size_t) {
  return false;
}
std::expected<std::int32_t, std::string> update_action(Game& game, std::size_t slot) {
  return game.enemies.records.at(slot).i32_at(enemy_field::kAction);
}
std::expected<float, std::string> turn_facing(Game& game, float, std::size_t slot) {
  return game.enemies.records.at(slot).f32_at(enemy_field::kFacing);
}
StepError move_enemy(Game&, std::size_t) {
  return std::nullopt;
}
std::expected<std::int32_t, std::string> collide_world(Game&, float, std::size_t) {
  return 0;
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
