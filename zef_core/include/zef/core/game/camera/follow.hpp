// The player camera: following the group of players from the level's
// transmitters, with the level-start hold and zoom, the transmitter choice,
// the smoothing over the focus and distance histories and the distance fit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

// A transmitter choice: whether one is in use and its index (-1 the default).
struct TransmitterChoice {
  bool present = false;
  std::int64_t index = -1;
  bool operator==(const TransmitterChoice&) const = default;
};

// Sets the Cam's start values; the matrix rows and distance history stay.
void init_cam(CamRecord& cam, std::int32_t hist_size);

// The camera's tick in play: the level-start hold, the zoom, then following.
StepError player_camera_update(CameraState& state, const PlayerCamInput& input,
                               std::int32_t& cam_wait, std::int32_t& start_of_stage);

// One follow step on `cam`; answers whether anything moved.
std::expected<bool, std::string> player_follow_step(CameraState& state, const PlayerCamInput& input,
                                                    CamRecord& cam);

// Places `cam` at a transmitter looking at the players.
StepError place_at_transmitter(CameraState& state, const PlayerCamInput& input, CamRecord& cam,
                               std::optional<std::int64_t> index);

// Follow steps until the camera rests (at most 100).
StepError settle_camera(CameraState& state, const PlayerCamInput& input, CamRecord& cam);

// The nearest ordinary transmitter to `point`, with hysteresis towards the
// one in use; updates `cur3d_transmitter`.
std::expected<TransmitterChoice, std::string> choose_transmitter(CameraState& state,
                                                                 const Vec3& point);

// Squared distance of a point from a transmitter.
float transmitter_score(const Vec3& point, const Transmitter& t);

// (yaw, pitch) that a transmitter choice looks along.
std::expected<std::pair<float, float>, std::string> transmitter_angles(
    const CameraState& state, const TransmitterChoice& choice, std::int32_t num_in_game_players);

// History slots in summing order: the index first, then onwards, wrapping.
std::vector<std::size_t> history_order(std::int32_t hist_size, std::int32_t index);

std::expected<bool, std::string> smooth_focus(std::int32_t hist_size, CamRecord& cam);
std::expected<bool, std::string> smooth_distance(std::int32_t hist_size, CamRecord& cam);

// The distance that keeps every counting player inside the view's planes.
std::expected<float, std::string> fit_distance(CameraState& state,
                                               std::span<const PlayerRecord, 4> players,
                                               std::int32_t num_in_game_players, CamRecord& cam,
                                               float preferred, const Vec3& point);

}  // namespace zef::core::camera
