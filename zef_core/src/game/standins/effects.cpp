// Stand-ins for the effects module's later work: every operation succeeds
// with empty or default results and does none of the module's work (effects
// hit nothing).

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

// The effects' hit tests find nothing and no world object breaks.
const EffectHitOps& default_effect_hit_ops() {
  static const EffectHitOps ops = [] {
    const HitTest none = [](Game&, EffectFrame&, std::int32_t code) {
      return std::expected<HitOutcome, std::string>(HitOutcome{.code = code, .decided = false});
    };
    return EffectHitOps{
        .players = none,
        .enemies = none,
        .critters = none,
        .items = none,
        .break_world_object = [](Game&, std::uint64_t, const Vec3&) { return StepError{}; }};
  }();
  return ops;
}

}  // namespace effects

namespace effects {

StepError node_loop_effect(Game&, std::size_t, const Mat4&) {
  return std::nullopt;
}

}  // namespace effects

}  // namespace zef::core
