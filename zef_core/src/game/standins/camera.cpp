// Stand-ins for the boss camera operations not built yet: the boss camera
// state is default and its update succeeds without moving the camera.

#include "zef/core/game/camera.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::camera {

std::expected<BossCamConsts, SetupError> load_boss_cam_consts(const formats::ElfFile&) {
  return BossCamConsts{};
}

BossCamState new_cam(const BossCamConsts&, std::optional<std::vector<std::uint8_t>>, std::int32_t,
                     std::int32_t) {
  return BossCamState{};
}

std::expected<bool, std::string> BossCameraUpdate(Game&, BossCamState&, CameraState&, std::int32_t&,
                                                  std::int32_t&) {
  return true;
}

}  // namespace zef::core::camera
