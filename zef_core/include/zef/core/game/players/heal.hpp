// Rewards of experienced characters: a life-draining hit heals the attacker
// and the players near it (level 75 and up), and a player's item-changing
// effect upgrades the item it touches by the character's class family and
// level (chests to treasure, food to apples or chickens, timers restarted,
// doors opened, traps disarmed).
//
// The operations of other modules are called through `HealOps`, whose
// defaults are the real ones, so that tests can watch and fail them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace pickups {
// Adds `amount` health to player `row` up to its cap: 0 full, 1 capped, 2 added.
std::expected<std::int32_t, std::string> add_health(Game& game, float amount, std::size_t row);
}  // namespace pickups

namespace heal {

struct HealOps {
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::size_t)> add_health;
  std::function<void(Game&, std::uint32_t, std::uint64_t, std::optional<Vec3>)> new_help;
  // Starts EffectHeader `header` at `position`.
  std::function<StepError(Game&, std::int32_t header, const Vec3& position)> start_effect_at;
  std::function<std::expected<std::int32_t, std::string>(
      Game&, float, std::size_t item, std::uint32_t flags, std::int32_t attacker)>
      damage_item;
  std::function<void(Game&, std::size_t item)> remove_item;
};

// The real operations.
const HealOps& default_heal_ops();

// A life-draining hit of `amount` by player `row`; `position` is where the
// healing effect starts.
StepError heal_player(Game& game, float amount, std::size_t row, const Vec3& position,
                      const HealOps& ops = default_heal_ops());

// `heal_player` for the attacker of a life-draining hit; nothing when the
// attacker is no player row (0-3).
StepError heal_attacker(Game& game, float amount, std::int32_t attacker, const Vec3& position);

// Player `row`'s item-changing effect touches item `item`.
StepError eat_food_item(Game& game, std::size_t item, std::size_t row,
                        const HealOps& ops = default_heal_ops());

// "item " followed by the name.
std::string missing_item_text(std::string_view name);

}  // namespace heal

}  // namespace zef::core
