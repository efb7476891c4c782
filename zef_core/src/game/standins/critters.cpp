// Stand-ins for the hit reactions until they are built, and for the other
// modules' operations the critter attacks call: a move's effect is not
// ended, no item stands between two points and the arena trigger does
// nothing.

#include "zef/core/game/critters.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace critter_ai {

void kill_move_effect(Game&, std::int32_t) {}

}  // namespace critter_ai

namespace effects {
std::expected<std::int32_t, std::string> item_between(Game&, const Vec3&, const Vec3&, float) {
  return -1;
}
}  // namespace effects

namespace psfx {
StepError find_big_dirt_object(Game&) {
  return std::nullopt;
}
}  // namespace psfx

}  // namespace zef::core
