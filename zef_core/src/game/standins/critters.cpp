// Stand-ins for the hit reactions until they are built, and for the other
// modules' operations the critter attacks call: a move's effect is not
// ended and the arena trigger does nothing.

#include "zef/core/game/critters.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace critter_ai {

void kill_move_effect(Game&, std::int32_t) {}

}  // namespace critter_ai

namespace psfx {
StepError find_big_dirt_object(Game&) {
  return std::nullopt;
}
}  // namespace psfx

}  // namespace zef::core
