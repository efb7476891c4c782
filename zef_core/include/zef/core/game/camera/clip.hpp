// Keeping a player inside the view: a movement that would carry the player
// out through one of the view's side planes is stopped, or turned into a
// slide along the plane that is tested once more against the world.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

// Answers whether the move from `from` to `to` is blocked.
using MoveTest = std::function<std::expected<bool, std::string>(const Vec3& from, const Vec3& to)>;

struct ClipResult {
  std::int32_t code = 1;  // 1 inside every plane, 5 outside at least one
  bool slid = false;
  bool operator==(const ClipResult&) const = default;
};

// (position + movement) - point, per component.
std::expected<Vec3, std::string> offset_from_eye(const Vec3& point, const Vec3& position,
                                                 const Vec3& movement);

// Clips `movement` against the side planes in `cam` (filled just before).
std::expected<ClipResult, std::string> clip_player_move(const CameraState& state,
                                                        const CamRecord& cam,
                                                        const PlayerRecord& player, Vec3& movement,
                                                        bool slide, const MoveTest& blocked);

}  // namespace zef::core::camera
