// Stand-ins for the camera operations not built yet: every operation
// succeeds with empty or default results and does none of the module's work
// (no tables are read, the camera never moves). A stand-in camera has a zero
// look direction, so the real view update fails on it.

#include "zef/core/game/camera.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::camera {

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

StepError do_camera(Game&) {
  return std::nullopt;
}

}  // namespace zef::core::camera
