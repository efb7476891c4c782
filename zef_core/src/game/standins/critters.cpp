// Stand-ins for the hit reactions until they are built, and for the other
// modules' operations the critter attacks call: a move's effect is not
// ended.

#include "zef/core/game/critters.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace critter_ai {

void kill_move_effect(Game&, std::int32_t) {}

}  // namespace critter_ai

}  // namespace zef::core
