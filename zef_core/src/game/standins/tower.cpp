// Stand-in for the tower hub's welcome step until the hub messages are
// built: it does none of the step's work.

#include "zef/core/game/tower.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::tower {

void hub_messages(Game&) {}

}  // namespace zef::core::tower
