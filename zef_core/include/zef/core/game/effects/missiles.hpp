// Missiles: starting a missile effect from a missile row, the ballistic aim
// and the small vector operations the launchers share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/effects/effects.hpp"

namespace zef::core::effects {

// Launch flags of a missile (the low four bits are its damage kind).
namespace launch_flag {
inline constexpr std::uint32_t kVolley3 = 0x0008'0000;
inline constexpr std::uint32_t kStraight = 0x0010'0000;  // no lob, no wall test at launch
inline constexpr std::uint32_t kThroughWall = 0x0020'0000;
inline constexpr std::uint32_t kVolley5 = 0x0040'0000;
inline constexpr std::uint32_t kEnlarged = 0x0200'0000;
}  // namespace launch_flag

// Starts missile `shot` of a volley (0 first) for `owner` (1-4 a player, 0 an
// enemy) from `start` along `direction` x `speed` with row `info`; answers
// the slot. A velocity of squared length below 0.001 takes no slot.
std::expected<std::int32_t, std::string> start_missile(
    Game& game, float speed, float damage, std::int32_t owner, const Vec3& start,
    const Vec3& direction, std::uint32_t launch_flags, const MissileRow& info, std::int32_t shot,
    std::uint32_t extra_flags, const EffectSourceRef& source);

// The contact point of a sphere swept from `from` to `to` against the
// static walls; none without a hit.
std::expected<std::optional<Vec3>, std::string> missile_wall_test(Game& game, float radius,
                                                                  const Vec3& from, const Vec3& to);

// An item a missile's segment touches and the point where it stops.
struct ItemHit {
  std::size_t item = 0;
  Vec3 point{};
  bool operator==(const ItemHit&) const = default;
};

// The items around `to` a missile of `radius` touches on its way from
// `from`: the nearest with `nearest`, else the first in grid order. `player`
// is the owning player (0-3) or -1.
std::expected<std::optional<ItemHit>, std::string> missile_item_test(Game& game, float radius,
                                                                     const Vec3& from,
                                                                     const Vec3& to, bool nearest,
                                                                     std::int32_t player);

// The wall-hit effect of the launch flags' damage kind at `point`, with the
// level's impact sound; the slot, or -1 when the header does not exist.
std::expected<std::int32_t, std::string> start_wall_hit_effect(Game& game, const Vec3& point,
                                                               std::uint32_t launch_flags);

// Turns `offset` (target minus start) into the launch direction whose
// horizontal part is a unit vector and whose vertical part reaches the
// target under `gravity`; answers the vertical part.
std::expected<float, std::string> aim_ballistic(Vec3& offset, float speed, float inverse_speed,
                                                float gravity, float height_offset);

// A piecewise-linear square root: 0 up to 0.0001.
std::expected<float, std::string> approx_sqrt(float x);

std::expected<Vec3, std::string> vec3_sub(const Vec3& a, const Vec3& b);
std::expected<float, std::string> dot_xz(const Vec3& a, const Vec3& b);
std::expected<float, std::string> dot3(const Vec3& a, const Vec3& b);

}  // namespace zef::core::effects
