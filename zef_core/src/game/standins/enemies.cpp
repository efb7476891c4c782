// Stand-ins for the enemy and boss module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no tables are read, no enemy moves, matrices are the identity), except the
// sine and cosine, which are whole.

#include <cmath>

#include "zef/core/game/animation/skeletal.hpp"
#include "zef/core/game/enemies.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core {

namespace enemies {

std::expected<EnemyTables, std::string> load_enemy_tables(const formats::ElfFile&) {
  return EnemyTables{};
}

StepError dyn_grid(Game&) {
  return std::nullopt;
}

}  // namespace enemies

namespace enemy_ai {

StepError do_enemies(Game&, const EnemyVisibilityTest*) {
  return std::nullopt;
}

std::expected<Mat4, std::string> object_matrix(const PlacedObject&) {
  return kIdentity4;
}

std::expected<Mat4, std::string> rotation_matrix(float, float, float) {
  return kIdentity4;
}

// The sine and cosine are complete: the world object animations rotate by them.
std::expected<float, std::string> ffsin(float x) {
  constexpr int kMaxTurns = 128;
  if (!std::isfinite(x)) return std::unexpected(errors::numeric_domain());
  int turns = 0;
  while (x < 0.0F || x >= animation::kTwoPi) {
    if (++turns > kMaxTurns) return std::unexpected(std::string("ffsin range"));
    const ps2fpu::Result r = ps2fpu::add(x, x < 0.0F ? animation::kTwoPi : -animation::kTwoPi);
    if (!r) return std::unexpected(errors::numeric_domain());
    x = *r;
  }
  const std::optional<float> s = animation::sin_angle(x);
  if (!s) return std::unexpected(errors::numeric_domain());
  return *s;
}

std::expected<float, std::string> ffcos(float x) {
  const ps2fpu::Result shifted = ps2fpu::add(x, animation::kHalfPi);
  if (!shifted) return std::unexpected(errors::numeric_domain());
  return ffsin(*shifted);
}

}  // namespace enemy_ai

namespace boss {

StepError update_good_wizard(Game&) {
  return std::nullopt;
}
StepError update_quest_item(Game&) {
  return std::nullopt;
}

}  // namespace boss

}  // namespace zef::core
