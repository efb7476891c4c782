// Stand-ins for the hit reactions until they are built, and for the other
// modules' operations the critter attacks call: a move's effect is not
// ended and no item stands between two points.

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

}  // namespace zef::core
