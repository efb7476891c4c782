// A player's shot: the aim toward a chosen target and the launch of one
// missile or a volley with its trailing weapon-trail effects.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zef/core/game/effects/effects.hpp"

namespace zef::core {
struct Game;
}

namespace zef::core::effects {

// Turns `aim` (toward the target, or along `facing`) into the launch
// direction of player `player`'s shot; answers the lob range 15 + 200 x
// `strength`. `target` negative and `locked` zero: no target.
std::expected<float, std::string> aim_player_missile(Game& game, float strength, std::size_t player,
                                                     const Vec3& facing, Vec3& aim,
                                                     std::uint32_t launch_flags,
                                                     std::int32_t target, std::int32_t locked);

// Launches player `player`'s shot along `direction` (changed in place):
// `lob` above 0 lobs it that far, `factor` scales its damage and size, and
// `origin` 1 or 2 picks the class's launch offset. Answers the missiles
// attempted (0-5), or -1 when a wall or an item right in front took it.
std::expected<std::int32_t, std::string> launch_missile(Game& game, float lob, float factor,
                                                        std::size_t player, Vec3& direction,
                                                        std::uint32_t launch_flags,
                                                        std::int32_t origin);

// The WEAPONS tree named exactly `name` (10 bytes) as a tree source.
std::expected<EffectSourceRef, std::string> find_weapon_anim_tree(std::span<const EffectTree> trees,
                                                                  std::string_view name);

}  // namespace zef::core::effects
