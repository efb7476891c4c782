// What a live effect hits: the players, the enemies, the critters and the
// item instances around it. A single-target effect (a missile) sweeps the
// segment from its previous to its new position and stops at the first
// target; an area effect hits every target within its radius, optionally
// only inside a cone in front of it. Hits damage the target, leave
// immunity stamps, credit the owner and start follow-up effects; each test
// answers the death code so far (`HitOutcome`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "zef/core/game/effects/update.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/players/damage.hpp"

namespace zef::core::effects {

// A target hit by a sweep and the point where the segment met it.
struct SweepTarget {
  std::size_t index = 0;
  Vec3 point{};
  bool operator==(const SweepTarget&) const = default;
};

// The first player in play whose body the segment from-to passes within
// `radius` of.
std::expected<std::optional<SweepTarget>, std::string> sweep_hits_player(Game& game, float radius,
                                                                         const Vec3& from,
                                                                         const Vec3& to);

// The first enemy from `first` on (25 records at most) in state 1 or 6 that
// the segment passes within `radius` of; with `check_immunity`, enemies
// immune to owner `owner` are passed over.
std::expected<std::optional<SweepTarget>, std::string> sweep_hits_enemy(
    Game& game, float radius, const Vec3& from, const Vec3& to, std::uint32_t owner,
    bool check_immunity, std::size_t first);

// How an effect meets item `item`.
namespace item_response {
inline constexpr std::int32_t kHit = 0;    // hit and damage
inline constexpr std::int32_t kPass = 1;   // pass over
inline constexpr std::int32_t kTouch = 2;  // touch without damage
}  // namespace item_response
std::int32_t item_hit_response(const Game& game, std::size_t item, std::uint32_t flags,
                               std::uint32_t damage_flags);

// Credits player `player` with `amount` dealt to the first live critter whose
// serial is `critter_id`.
StepError credit_critter_hit(Game& game, std::size_t player, std::int16_t critter_id, float amount);

// The damage the hit tests deal to their targets.
struct HitTargets {
  std::function<std::expected<bool, std::string>(Game&, float amount, std::size_t player,
                                                 std::int32_t reaction, std::uint32_t flags,
                                                 const HitVector& push)>
      damage_player;
  std::function<std::expected<std::int32_t, std::string>(Game&, std::size_t enemy,
                                                         const enemies::EnemyHit&)>
      damage_enemy;
  std::function<std::expected<std::int32_t, std::string>(
      Game&, float amount, std::size_t item, std::uint32_t flags, std::int32_t attacker)>
      damage_item;
};
const HitTargets& default_hit_targets();

// The four hit tests of the effect update.
std::expected<HitOutcome, std::string> hit_players(
    Game& game, EffectFrame& frame, std::int32_t code,
    const HitTargets& targets = default_hit_targets());
std::expected<HitOutcome, std::string> hit_enemies(
    Game& game, EffectFrame& frame, std::int32_t code,
    const HitTargets& targets = default_hit_targets());
std::expected<HitOutcome, std::string> hit_critters(Game& game, EffectFrame& frame,
                                                    std::int32_t code);
std::expected<HitOutcome, std::string> hit_items(Game& game, EffectFrame& frame, std::int32_t code,
                                                 const HitTargets& targets = default_hit_targets());

}  // namespace zef::core::effects
