// The player move step: one tick of pad input turned into motion.
//
// `player_collision::move_player` reads the stick from the pad table, picks
// the motion code (`choose_motion_code`), the target facing and displacement
// (`motion_request`), moves the body (`move_body`), turns towards the target
// at a limited rate (`turn_toward`) and rebuilds the orientation. Branches
// whose console behaviour is not reproduced are refused. A failure ends the
// step; the fields written before it stay written.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "zef/core/errors.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::player_collision {

// The stick table: a direction index (0..6) per 4-bit nibble, then angle and
// magnitude by 7 x index[high nibble] + index[low nibble].
struct StickTable {
  std::array<std::int32_t, 16> direction_index{};
  std::array<float, 49> angles{};
  std::array<float, 49> magnitudes{};
  bool operator==(const StickTable&) const = default;
};

// A player's motion state as the move step reads and writes it.
struct PlayerMoveState {
  std::optional<std::uint64_t> standing;
  float max_speed = 0.0F;  // per second
  float speed_scale = 0.0F;
  float input_scale = 0.0F;
  float radius = 0.0F;
  float reach = 0.0F;
  float turn_rate = 0.0F;
  Vec3 position{};
  Mat3 orientation{};  // times `scale`
  float scale = 0.0F;
  float facing = 0.0F;
  Vec3 centre_offset{};
  std::uint32_t offset_flags = 0;
  float rest_y = 0.0F;
  std::uint32_t ground_flags = 0;
  std::int32_t ground_state = 0;
  float move_time = 0.0F;  // seconds spent moving
  std::int32_t motion_code = 0;
  std::int32_t motion_state = 0;
  std::int32_t action_code = 0;
  std::uint32_t code_flags = 0;
  std::uint32_t code_hold = 0;
  std::uint32_t request_flags = 0;
  std::int32_t request_level = 0;
  float view_x = 0.0F;
  float view_z = 0.0F;
  float dt = 0.0F;
  float fallback_y = 0.0F;  // must lie below the player
  std::int32_t link_index = -1;
  std::int32_t link_mode = 0;
  std::uint16_t pose_bits = 0;
  std::uint16_t pose_hold = 0;
  StickTable pad_table;
  bool operator==(const PlayerMoveState&) const = default;
};

struct MotionCodeInput {
  std::uint32_t held = 0;
  std::uint32_t pressed = 0;
  float magnitude = 0.0F;
  float zero = 0.0F;  // must be 0.0
  std::uint32_t code_flags = 0;
  std::uint32_t code_hold = 0;
  std::int32_t motion_state = 0;
  std::int32_t link_index = -1;
  float move_time = 0.0F;
  float dt = 0.0F;
  std::uint16_t pose_bits = 0;
  std::uint16_t pose_hold = 0;
};

struct MotionCodeChoice {
  std::int32_t code = 0;    // selects the action code
  std::int32_t second = 0;  // becomes `motion_code`
  float move_time = 0.0F;
  bool operator==(const MotionCodeChoice&) const = default;
};

struct MotionRequestInput {
  float view_x = 0.0F;
  float view_z = 0.0F;
  float stick_angle = 0.0F;
  float magnitude = 0.0F;
  float zero = 0.0F;  // must be 0.0
  std::int32_t motion_code = 0;
  std::int32_t motion_state = 0;
  float facing = 0.0F;
  float max_speed = 0.0F;
  float speed_scale = 0.0F;
  float input_scale = 0.0F;
  float push_x = 0.0F;  // must be 0.0
  float push_z = 0.0F;  // must be 0.0
  Vec3 extra{};         // per second; must be zeros
  std::uint32_t request_flags = 0;
  std::int32_t request_level = 0;
  float player_y = 0.0F;
  float orientation_y = 0.0F;  // row 2 y
  std::int32_t link_mode = 0;
  std::int32_t link_index = -1;
  float dt = 0.0F;
  float fallback_y = 0.0F;
  std::uint16_t pose_bits = 0;
};

struct MotionRequest {
  float view = 0.0F;
  float target = 0.0F;
  Vec3 displacement{};
  float speed = 0.0F;
  bool operator==(const MotionRequest&) const = default;
};

struct FacingInput {
  float row2_x = 0.0F;
  float row2_z = 0.0F;
  float target = 0.0F;
  float turn_rate = 0.0F;
  float dt = 0.0F;
};

struct MoveStepResult {
  std::int32_t motion_code = 0;
  std::int32_t action_code = 0;
  std::int32_t ground_code = 0;
  std::int32_t sweep_outcome = 0;
  bool operator==(const MoveStepResult&) const = default;
};

// The move step's errors; an owned text names a motion code without an
// action pair.
using MoveStepError = std::variant<UnsupportedMotionCode, UnsupportedMotionRequest,
                                   UnsupportedCollision, UnsupportedNumericDomain, std::string>;

std::expected<MoveStepResult, MoveStepError> move_player(PlayerMoveState& p, CollisionWorld& world,
                                                         std::uint32_t held, std::uint32_t pressed);

std::optional<MotionCodeChoice> choose_motion_code(const MotionCodeInput& in);
std::optional<MotionRequest> motion_request(const MotionRequestInput& in);
std::optional<float> turn_toward(const FacingInput& in);

// (k v.x, k v.y, k v.z), each with its own failure.
std::array<ps2fpu::Result, 3> scale_vector(const Vec3& v, float k);

}  // namespace zef::core::player_collision
