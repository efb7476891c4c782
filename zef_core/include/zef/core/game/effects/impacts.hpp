// Ready-made effect starters for hits, drops and explosions: the impact of a
// damage type at a hit level, the dropped bag that flies to the nearest
// player, an enemy's suicide explosion, the debris of a broken world object,
// the guard and enemy auras, a player's throw, and the test whether an item
// stands between two points. Each starts effects through the effect table
// and fills the started records with its own constants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/effects/effects.hpp"

namespace zef::core::effects {

// The impact effect of `damage_type` at hit level `level` (low four bits;
// levels above 4 use the last column), the second column with `variant`.
// Answers the slot, or -1 when the chosen header does not exist.
std::expected<std::int32_t, std::string> start_hit_effect(Game& game, float strength,
                                                          const Vec3& position,
                                                          const std::optional<Mat3>& rotation,
                                                          std::uint32_t level, bool variant,
                                                          std::uint32_t damage_type);

// The bag dropped for item `item` at `position`, thrown toward the nearest
// player in play within 30 units (else straight up). Answers the slot.
std::expected<std::int32_t, std::string> start_bag_effect(Game& game, const Vec3& position,
                                                          std::int32_t item);

// The explosion of an enemy that blows itself up with `damage`.
StepError suicide_explosion(Game& game, float damage, const Vec3& position);

// An effect broke world node `node` at `point`: the blast, the break sound,
// and the node and its ancestors marked broken and hidden.
StepError break_world_object(Game& game, std::uint64_t node, const Vec3& point);

// The guard glow on player `player` for `duration` seconds: the slot or -1.
std::expected<std::int32_t, std::string> start_header66_effect(Game& game, std::size_t player,
                                                               float duration);

// The aura effect (header 87) hanging on enemy `enemy` (start_enemy_magic).
StepError start_header87_effect(Game& game, std::size_t enemy);

// The first item instance that blocks the segment a-b for a body of
// `radius`, no farther from `a` than `reference` is (any distance without
// one); -1 when none does.
std::expected<std::int32_t, std::string> segment_blocked_by_item(
    Game& game, float radius, const Vec3& a, const Vec3& b, const std::optional<Vec3>& reference);

}  // namespace zef::core::effects
