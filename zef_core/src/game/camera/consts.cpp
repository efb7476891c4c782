// The camera tuning words of the console executable.

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

namespace {

// The order is a contract: load_cam_consts reads symbol i into words[i] and the initialiser picks
// its fields by number, so ZOOM_ADJUST, index 2, must stay third. A name inserted in the middle
// would shift the fields after it.
constexpr std::array<std::string_view, 10> kNames = {
    "CAM_HIST_SIZE",  "MAX_ZOOM_FRAMES",        "ZOOM_ADJUST",    "MAX_ZOOM_ADJUST",
    "ADJUST_SPF",     "ADJUST_MAX_RAD",         "ADJUST_MAX_RAD_1PLAYER", "CAM_ROT_FRAMES",
    "CAM_EPSILON",    "camPerformanceTest"};

constexpr std::int32_t kHistorySize = 9;

}  // namespace

std::expected<CamConsts, SetupError> load_cam_consts(const formats::ElfFile& exe) {
  std::array<std::uint32_t, kNames.size()> words{};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, kNames[i]);
    if (!bytes) return std::unexpected(SetupError{bytes.error()});
    // Only the first four bytes are used: a longer symbol passes, while a shorter one would make
    // the memcpy read past its end.
    if (bytes->size() < 4) return std::unexpected(SetupError{std::string("short camera global")});
    std::array<std::uint8_t, 4> raw{};
    std::memcpy(raw.data(), bytes->data(), raw.size());
    words[i] = std::bit_cast<std::uint32_t>(raw);
  }
  auto i32 = [&](std::size_t i) { return std::bit_cast<std::int32_t>(words[i]); };
  auto f32 = [&](std::size_t i) { return std::bit_cast<float>(words[i]); };
  const CamConsts c{.cam_hist_size = i32(0),
                    .max_zoom_frames = i32(1),
                    .zoom_adjust = f32(2),
                    .max_zoom_adjust = f32(3),
                    .adjust_spf = i32(4),
                    .adjust_max_rad = f32(5),
                    .adjust_max_rad_1player = f32(6),
                    .cam_rot_frames = i32(7),
                    .cam_epsilon = f32(8),
                    .cam_performance_test = i32(9)};
  // Both frame counts are divisors in follow.cpp, in the zoom increments and the rotation steps,
  // so 0 must not get through. The history size has to be exactly 9, since advance_history asserts
  // a slot index below 9.
  if (c.max_zoom_frames <= 0 || c.cam_hist_size != kHistorySize || c.cam_rot_frames <= 0) {
    return std::unexpected(
        SetupError{std::string("camera history/frame constants outside the record layout")});
  }
  return c;
}

}  // namespace zef::core::camera
