// What the move-logic handlers share: the hand-over checks that open them,
// the logic-state initialisation on a change, and the probe point ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemy_ai::detail {

// Set when the handler handed the enemy over: the other handler's result.
using HandOver = std::optional<StepError>;

// Runs the move logic again as `logic` for this frame.
StepError run_as(Game& game, std::size_t slot, std::uint16_t logic);
// To logic 24 when the charging bomber is near.
HandOver bomber_check(Game& game, std::size_t slot);
// To wandering (5 for an even slot, 6 for an odd one) when unaware or
// without target.
HandOver awareness_check(Game& game, std::size_t slot);
// The logic-state initialisation when the logic differs from last frame's.
void init_if_changed(Game& game, std::size_t slot);
// One step of `speed` from the position along `heading`, at the height of
// the radius plus 0.1 above it.
std::expected<Vec3, std::string> probe_point(const EnemyRecord& e, float heading, float speed);

}  // namespace zef::core::enemy_ai::detail
