#include "zef/core/game/enemies/steering.hpp"

#include "zef/base/fault.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;

constexpr std::int32_t kFirstAttack = 12;  // ATTACK1
constexpr std::int32_t kLastAttack = 20;   // ATTACK5
constexpr std::int32_t kFirstThrow = 24;   // THROW1
constexpr std::int32_t kLastThrow = 26;    // THROWF

bool waits_for_cooldown(std::int32_t action) {
  return (action >= kFirstAttack && action <= kLastAttack) ||
         (action >= kFirstThrow && action <= kLastThrow);
}

}  // namespace

void request_action(Game& game, std::size_t slot, std::int32_t action) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  EnemyRecord& e = game.enemies.records[slot];
  if (e.f32_at(ef::kAttackCooldown) > 0.0F && waits_for_cooldown(action)) return;
  const std::vector<std::int32_t>& pri = game.e_actpri;
  const auto in_table = [&](std::int32_t a) {
    return a >= 0 && static_cast<std::size_t>(a) < pri.size();
  };
  const std::int32_t current = e.i32_at(ef::kActionRequest);
  const std::int32_t old = in_table(current) ? pri[static_cast<std::size_t>(current)] : 0;
  const std::int32_t wanted = in_table(action) ? pri[static_cast<std::size_t>(action)] : 0;
  if (old < wanted) e.set_i32(ef::kActionRequest, action);
}

}  // namespace zef::core::enemy_ai
