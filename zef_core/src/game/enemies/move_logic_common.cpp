/*
 * Lets a move-logic handler give its enemy to another logic within the same pass, and works out
 * the point that a step would reach. A handler must return at once when a check yields a result,
 * because the enemy has already been run.
 */
#include "move_logic_common.hpp"

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/move_logic.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::enemy_ai::detail {

namespace {

namespace ef = enemy_field;
using collision::detail::Exact;

constexpr std::uint16_t kFleeBomber = 24;
constexpr std::uint16_t kWander = 5;  // + (slot & 1)
constexpr float kProbeRise = 0.1F;

}  // namespace

StepError run_as(Game& game, std::size_t slot, std::uint16_t logic) {
  game.enemies.records.at(slot).set_u16(ef::kLogic, logic);
  return move_logic(game, slot);
}

// The outer optional says whether the enemy was handed over, the inner one whether that failed. A
// set result holding an empty StepError is therefore a successful hand-over.
HandOver bomber_check(Game& game, std::size_t slot) {
  const std::expected<bool, std::string> near = near_bomber(game, slot);
  if (!near) return StepError(near.error());
  if (*near) return run_as(game, slot, kFleeBomber);
  return std::nullopt;
}

HandOver awareness_check(Game& game, std::size_t slot) {
  const EnemyRecord& e = game.enemies.records.at(slot);
  if (e.u16_at(ef::kAware) != 0 && e.i16_at(ef::kTarget) >= 0) return std::nullopt;
  return run_as(game, slot, static_cast<std::uint16_t>(kWander + (slot & 1)));
}

void init_if_changed(Game& game, std::size_t slot) {
  const EnemyRecord& e = game.enemies.records.at(slot);
  if (e.u16_at(ef::kLogic) != e.u16_at(ef::kPrevLogic)) enemies::init_logic_state(game, slot);
}

// Sine goes to x and cosine to z, so heading 0 points along +z: from x = 1, z = 5 with speed 2 the
// point lies at x = 1, z = 7.
std::expected<Vec3, std::string> probe_point(const EnemyRecord& e, float heading, float speed) {
  const ps2fpu::Result s = libm::sinf(heading);
  const ps2fpu::Result c = libm::cosf(heading);
  if (!s || !c) return std::unexpected(errors::numeric_domain());
  const Vec3 pos = record::read_vec3(e, ef::kPos);
  Exact x;
  const Vec3 p{x.add(pos[0], x.mul(*s, speed)),
               x.add(pos[1], x.add(e.f32_at(ef::kRadius), kProbeRise)),
               x.add(pos[2], x.mul(*c, speed))};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return p;
}

}  // namespace zef::core::enemy_ai::detail
