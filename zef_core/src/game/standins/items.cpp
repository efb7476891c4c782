// Stand-ins for the wave timer and the thermometer until they are built:
// every operation succeeds with empty or default results and does none of
// the module's work.

#include "zef/core/game/items.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/game/items/runtime.hpp"

namespace zef::core {

namespace thermometer {

void setup_thermometer(Game&, const Vec3&, const Vec3&) {}
void rune_audio(Game&) {}

}  // namespace thermometer

namespace wavetimer {

StepError init_wave_timer(Game&) {
  return std::nullopt;
}
StepError do_wave_timer(Game&) {
  return std::nullopt;
}

}  // namespace wavetimer

}  // namespace zef::core
