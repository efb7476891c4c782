// The boss camera: its smoothing of angles, distance and target, its three
// placement phases (start, players, boss fight) and its tick. The phases work
// on the boss camera's own Cam record and the level's BCAM record; the tick
// places the eye behind the target and hands the pose to the view.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/geometry.hpp"

namespace zef::core::camera {

// Positions of the ten boss camera constants in `BossCamConsts::values`.
namespace boss_const {
inline constexpr std::size_t kMinFlipAngle = 0;
inline constexpr std::size_t kDistFactor = 1;
inline constexpr std::size_t kMaxYawVel = 2;
inline constexpr std::size_t kYawAccel = 3;
inline constexpr std::size_t kMaxPitchVel = 4;
inline constexpr std::size_t kPitchAccel = 5;
inline constexpr std::size_t kMaxDistVel = 6;
inline constexpr std::size_t kDistAccel = 7;
inline constexpr std::size_t kMaxDirVel = 8;
inline constexpr std::size_t kDirAccel = 9;
}  // namespace boss_const

// Byte offsets of the BCAM record (84 bytes).
namespace bcam_field {
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kConeAngle = 4;
inline constexpr std::size_t kConeCos = 8;
inline constexpr std::size_t kBossClosest = 12;
inline constexpr std::size_t kPlayerClosest = 16;
inline constexpr std::size_t kBossDistance = 20;
inline constexpr std::size_t kPlayerDistance = 24;
inline constexpr std::size_t kNearPitch = 28;
inline constexpr std::size_t kFarPitch = 32;
inline constexpr std::size_t kNearOffset = 36;
inline constexpr std::size_t kFarOffset = 48;
inline constexpr std::size_t kEventOffset = 60;
inline constexpr std::size_t kWizardOffset = 72;
inline constexpr std::size_t kSize = 84;
}  // namespace bcam_field

// BCAM flag bits.
namespace bcam_flag {
inline constexpr std::uint32_t kBossPosition = 0x1;
inline constexpr std::uint32_t kNoSecondSide = 0x2;
inline constexpr std::uint32_t kNoFirstSide = 0x4;
inline constexpr std::uint32_t kIncludeBoss = 0x8;
inline constexpr std::uint32_t kCentreFocus = 0x10;
inline constexpr std::uint32_t kSideFromCentre = 0x20;
inline constexpr std::uint32_t kShrunk = 0x100;
inline constexpr std::uint32_t kGrown = 0x200;
}  // namespace bcam_flag

// Cam record bytes the boss camera uses besides `cam_field`.
namespace boss_cam_field {
inline constexpr std::size_t kTargetBase = 176;
inline constexpr std::size_t kMoveDirection = 188;
inline constexpr std::size_t kMoveDirectionStep = 200;
inline constexpr std::size_t kMoveDistance = 212;
inline constexpr std::size_t kMoveDistanceStep = 216;
inline constexpr std::size_t kFraction = 252;
inline constexpr std::size_t kMargin = 256;
}  // namespace boss_cam_field

// Boss critter record bytes read by the boss camera.
namespace boss_record_field {
inline constexpr std::size_t kPosition = 80;
inline constexpr std::size_t kFacingX = 1088;
inline constexpr std::size_t kFacingZ = 1096;
inline constexpr std::size_t kFocus = 1120;
inline constexpr std::size_t kMinSize = 1132;
}  // namespace boss_record_field

inline constexpr std::string_view kNoBcam = "boss camera without BCAM";
inline constexpr std::string_view kNoStartTransmitter = "BossCamStartCalc without StartTransmitter";
inline constexpr std::string_view kNoBossRecord = "BossCamBossCalc without BossCritInst";
inline constexpr std::string_view kAvgVecNoBoss = "GetActualAvgVec without BossCritInst";
inline constexpr std::string_view kPastTransmitterTable =
    "transmitter index past the Transmitters table";

// What the camera step gathers of the Game for one boss camera tick.
struct BossCamInputs {
  bool good_wizard_present = false;
  Vec3 good_wizard_pos{};
  std::uint8_t event_point_set = 0;
  Vec3 event_point{};
  std::span<const PlayerRecord, 4> players;
  std::optional<std::span<const std::uint8_t>> boss{};  // the boss critter's record
  float boss_radius = 0.0F;
  float spf = 0.0F;
  std::int32_t game_mode = 0;
  std::int32_t boss_active = 0;
  std::int32_t hold_word = 0;
  std::int32_t good_wizard = 0;
};

// The Globals words of the tick that the boss camera reads or updates.
struct BossCamWords {
  std::int32_t paused = 0;
  std::int32_t help = 0;
  std::int32_t vb_elapsed = 0;
  std::int32_t& cam_wait;
  std::int32_t& start_of_stage;
};

// The direction of the subjects and how many were counted (0 = none found).
struct AvgVec {
  Vec3 direction{};
  float count = 0.0F;
  bool operator==(const AvgVec&) const = default;
};

// One value moved toward `target` with a velocity in [lo, hi] changed by
// `accel` per second, slowing in time to stop there; a positive `stop`
// fraction stops it short inside the band spf × hi × stop. With `angle` the
// difference is wrapped. Writes `velocity` and returns the new value.
std::expected<float, std::string> approach(float spf, float current, float target, float lo,
                                           float hi, float accel, float stop, float& velocity,
                                           bool angle);

// Yaw, distance and pitch of the boss Cam toward the targets.
std::expected<void, std::string> boss_cam_move(BossCamState& boss, float spf, float yaw,
                                               float distance, float pitch);

// The boss Cam's target toward `focus` along a smoothed direction.
std::expected<void, std::string> move_boss_target(BossCamState& boss, float spf, const Vec3& focus);

// Start phase: the eye on the current transmitter, aimed at the players.
std::expected<void, std::string> BossCamStartCalc(CamRecord& cam, const CameraState& state,
                                                  std::span<const PlayerRecord, 4> players,
                                                  std::int32_t& start_of_stage);

// Player phase: the players' centre framed from the nearest ordinary transmitter.
std::expected<void, std::string> BossCamPlayerCalc(BossCamState& boss, const CameraState& state,
                                                   std::span<const PlayerRecord, 4> players,
                                                   float spf, const ViewCone& cone,
                                                   std::int32_t& start_of_stage);

// Boss phase: the fight framed inside the cone around the boss's facing.
std::expected<void, std::string> BossCamBossCalc(BossCamState& boss, const CameraState& state,
                                                 const BossCamInputs& in, const ViewCone& cone,
                                                 std::int32_t& start_of_stage);

// The horizontal direction of the subjects seen from `reference`.
std::expected<AvgVec, std::string> GetActualAvgVec(
    const BossCamState& boss, std::span<const PlayerRecord, 4> players,
    std::optional<std::span<const std::uint8_t>> boss_record, const Vec3& reference,
    bool include_boss);

// "<phase>: <text>".
std::string wrap_phase_error(std::string_view phase, std::string_view text);

// What the camera step gathers of the Game for the boss camera.
BossCamInputs boss_cam_inputs(const Game& game);

// The boss camera's tick: true once placed, false for a level without BCAM.
std::expected<bool, std::string> BossCameraUpdate(BossCamState& boss, CameraState& state,
                                                  const BossCamInputs& in, BossCamWords words);

}  // namespace zef::core::camera
