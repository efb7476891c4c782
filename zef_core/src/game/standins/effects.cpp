// Stand-ins for the effects module's later work: every operation succeeds
// with empty or default results and does none of the module's work.

#include "zef/core/game/effects.hpp"
#include "zef/core/game/effects/update.hpp"
#include "zef/core/game/enemies.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core {

namespace effects {

// No enemy magic starts.
StepError start_enemy_magic(Game&, std::size_t, std::size_t) {
  return std::nullopt;
}

}  // namespace effects

namespace effects {

StepError node_loop_effect(Game&, std::size_t, const Mat4&) {
  return std::nullopt;
}

}  // namespace effects

}  // namespace zef::core
