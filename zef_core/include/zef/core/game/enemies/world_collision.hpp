// One enemy's step against the collision world.
//
// `collide_world` (declared with the enemy update) sweeps the enemy's
// collision point along its step and slides it along walls, hurts the enemy
// on hazardous surfaces, looks for floor ahead and stops it at drops beyond
// its reach (a knocked-back enemy goes over), links it to the object it
// stands on, runs the blocked reaction of its logic when the step was used
// up, then settles it towards the floor (at most 16 units a second down) and
// kills it when it has fallen more than 5 units below its floor. An enemy
// standing still on static ground skips the sweep and the probes.
//
// The wall contact kinds it answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core {

namespace enemy_wall {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kSlid = 1;
inline constexpr std::int32_t kStopped = 2;  // the horizontal step cancelled
}  // namespace enemy_wall

namespace enemies {

// The flags of collision object `object` OR-ed with its ancestors'; more
// than 128 links is "object parent chain policy exceeded".
std::expected<std::uint32_t, std::string> chain_flags(const CollisionWorld& world,
                                                      std::uint64_t object);

// The shadow's ground basis from the contact of `hit`, unless the slot has
// no shadow or the basis fails.
void store_shadow_contact(Game& game, std::size_t slot, const SweepHit& hit);

}  // namespace enemies

namespace enemy_ai {

// The damage of touching hazardous object `object` at `hit` from (x, z):
// 5 (kind 0 or 16) or 15 (kind 32) by the hazard level of the object chain.
StepError hazard_damage(Game& game, std::size_t slot, std::uint64_t object, float x, float z,
                        const Vec3& hit);

// x*x + y*y + z*z, console-exact.
std::expected<float, std::string> length_sq(const Vec3& v);

}  // namespace enemy_ai

}  // namespace zef::core
