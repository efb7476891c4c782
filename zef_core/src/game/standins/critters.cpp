// Stand-ins for the critter module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no critter is linked or spawned).

#include "zef/core/game/critters.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::critters {

StepError link_critter_types(Game&) {
  return std::nullopt;
}

std::expected<std::optional<std::size_t>, std::string> spawn_child_critter(Game&, std::size_t,
                                                                           const Mat4&) {
  return std::optional<std::size_t>{};
}

}  // namespace zef::core::critters
