// Stand-ins for the camera module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no tables are read, the camera never moves). The players' centre is
// reported found at the origin, so that a stage start finds its players.

#include "zef/core/game/camera.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::camera {

std::expected<CamConsts, SetupError> load_cam_consts(const formats::ElfFile&) {
  return CamConsts{};
}

std::expected<BossCamConsts, SetupError> load_boss_cam_consts(const formats::ElfFile&) {
  return BossCamConsts{};
}

std::expected<AddTransmitter, std::string> add_transmitters(const formats::World&, std::int32_t) {
  return AddTransmitter{};
}

std::expected<CameraState, std::string> new_camera(const CamConsts&, AddTransmitter,
                                                   const LevelCamera&, const Vec3&, const Vec3&) {
  return CameraState{};
}

BossCamState new_cam(const BossCamConsts&, std::optional<std::vector<std::uint8_t>>, std::int32_t,
                     std::int32_t) {
  return BossCamState{};
}

void link_trigger_cameras(Game&) {}

StepError reset_camera(CameraState&, const PlayerCamInput&, bool) {
  return std::nullopt;
}

StepError update_view(CameraView&, const Window&) {
  return std::nullopt;
}

std::expected<PlayersCentre, std::string> players_centre(const CameraState&,
                                                         std::span<const PlayerRecord, 4>,
                                                         std::uint32_t) {
  return PlayersCentre{.centre = {}, .found = true};
}

StepError do_camera(Game&) {
  return std::nullopt;
}

}  // namespace zef::core::camera
