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

// No enemy missile or magic starts.
StepError start_enemy_missile(Game&, std::size_t, const Vec3&, const Vec3&) {
  return std::nullopt;
}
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

// A small attack test: the nearest active enemy (state word not 0) within
// reach of `point` in x and z, its distance the centres' minus the enemy's
// radius. Items and critters are not looked at.
std::expected<float, std::string> apply_player_attack(Game& game, std::size_t, const Vec3& point,
                                                      const Vec3&, const Vec3&,
                                                      std::int32_t& target, std::int32_t&) {
  constexpr float kReach = 10.0F;
  constexpr std::size_t kBody = 96;  // f32 x3: the enemy's body position
  float best = 999999.0F;
  target = -1;
  for (std::size_t i = 0; i < game.enemies.records.size(); ++i) {
    const EnemyRecord& e = game.enemies.records[i];
    if (e.i32_at(enemy_field::kState) == 0) continue;
    const ps2fpu::Result dx = ps2fpu::add(e.f32_at(kBody), -point[0]);
    const ps2fpu::Result dz = ps2fpu::add(e.f32_at(kBody + 8), -point[2]);
    if (!dx || !dz) return std::unexpected(std::string("attack test: numeric domain"));
    const ps2fpu::Result h = ps2fpu::hypot(*dx, *dz);
    if (!h) return std::unexpected(std::string("attack test: numeric domain"));
    const ps2fpu::Result d = ps2fpu::add(*h, -e.f32_at(enemy_field::kRadius));
    if (!d) return std::unexpected(std::string("attack test: numeric domain"));
    if (*d <= kReach && *d < best) {
      best = *d;
      target = static_cast<std::int32_t>(i);
    }
  }
  return best;
}

}  // namespace effects

namespace psfx {
StepError play_damage_chain(Game&, std::int32_t, float, float, std::size_t, std::int32_t,
                            std::size_t, const Vec3&) {
  return std::nullopt;
}
}  // namespace psfx

namespace effects {

StepError node_loop_effect(Game&, std::size_t, const Mat4&) {
  return std::nullopt;
}

}  // namespace effects

}  // namespace zef::core
