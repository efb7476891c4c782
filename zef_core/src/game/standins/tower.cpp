// Stand-ins for the tower hub module until it is built: every operation
// succeeds and does none of the module's work.

#include "zef/core/game/tower.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::tower {

StepError do_tower(Game&, bool) {
  return std::nullopt;
}
void hub_messages(Game&) {}
StepError setup_tower(Game&) {
  return std::nullopt;
}
StepError fade_in_hub_item(Game&, std::size_t) {
  return std::nullopt;
}

}  // namespace zef::core::tower
