// Player animation selection: when a player's clip may be left, which motion
// code follows for the few codes with fixed successions, and which clip goes
// with the new code. The players update calls `select_motion` once per player
// and acts on the change it reports.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "zef/core/errors.hpp"

namespace zef::core {

// One animation clip of a player's model, as far as the selection reads it.
struct MotionClip {
  std::int16_t repeat = 0;
  std::uint16_t frames = 0;
  bool operator==(const MotionClip&) const = default;
};

// The motion part of a player's simulation state.
struct PlayerMotion {
  std::vector<MotionClip> clips;
  std::vector<std::int64_t> clip_for_code;  // per motion code; negative: no clip
  std::uint64_t clip = 0;
  std::uint32_t code = 0;
  std::uint32_t request = 0;
  std::uint32_t last_request = 0;
  float phase = 0.0F;  // progress through the clip, in repeats
  float speed = 0.0F;
  std::uint32_t shown_code = 0;
  bool changed = false;
  std::uint32_t changed_from = 0;
  std::uint32_t changed_to = 0;
  std::int32_t word_a = 0;
  std::int32_t word_b = 0;
  std::int32_t word_c = 0;
  std::uint16_t word_d = 0;
  bool operator==(const PlayerMotion&) const = default;
};

struct MotionDecision {
  std::uint32_t code = 0;
  std::uint32_t mode = 0;  // 0 or 2
  float step = 0.0F;
  float rate = 1.0F;
  std::uint16_t restart = 0;
  bool operator==(const MotionDecision&) const = default;
};

struct MotionChange {
  std::uint32_t old_code = 0;
  std::uint32_t request = 0;
  float phase = 0.0F;
  std::int32_t word_a = 0;
  std::int32_t word_b = 0;
  std::int32_t word_c = 0;
  std::uint16_t word_d = 0;
  std::uint32_t new_code = 0;
  MotionDecision decision;
  bool restart_or_wrap = false;
  bool operator==(const MotionChange&) const = default;
};

namespace player_animation {

// Seconds of a clip: rate x (frames x 1/30) x speed for frames of 1 or more,
// rate x speed otherwise, console-exact. Fails when rate or speed is not
// above 0 or a step fails.
std::expected<float, UnsupportedNumericDomain> clip_duration(std::int16_t frames, float rate,
                                                             float speed);

// Runs the clip timer and settles the motion code for this tick; answers the
// change when a fixed succession decided it.
std::optional<MotionChange> select_motion(PlayerMotion& m);

// The fixed succession from `code` on `request`, if there is one.
std::optional<MotionDecision> next_motion(std::uint32_t code, std::uint32_t request, float phase,
                                          std::int32_t word_a, std::uint16_t word_d);

}  // namespace player_animation
}  // namespace zef::core
