// Stand-ins for the effects that the player attacks and the legend finale
// steer, until the effects module builds them: a started effect keeps its
// record as it is, except that its position is written.

#include "zef/core/game/game.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core {

namespace effects {

void set_effect_position(Game& game, std::int32_t slot, float value, const Vec3& v) {
  EffectSlot& e = game.effects.records.at(static_cast<std::size_t>(slot));
  record::write_vec3(e, 0, v);
  e.set_f32(16, value);
}

void attach_side_entry(Game&, std::int32_t, std::size_t, std::size_t) {}

}  // namespace effects

}  // namespace zef::core
