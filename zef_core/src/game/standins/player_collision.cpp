// Stand-in for the player collision module until it is built: the point is
// the position itself.

#include "zef/core/game/collision/player_collision.hpp"

namespace zef::core::player_collision {

std::expected<Vec3, std::string> offset_point(const Vec3& p, const Vec3&, std::uint32_t,
                                              const Mat3&) {
  return p;
}

}  // namespace zef::core::player_collision
