// Player collision: the body's points and its sweeps.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/types.hpp"

namespace zef::core::player_collision {

// p + o, with o turned by the orientation `m` unless flag bit 1 is set; p
// itself with flag bit 0. Fails with "numeric domain".
std::expected<Vec3, std::string> offset_point(const Vec3& p, const Vec3& o, std::uint32_t flags,
                                              const Mat3& m);

}  // namespace zef::core::player_collision
