// Whether a motion blend that the players' update asks for may start, and
// in which form: not at all, plainly, or eased with a short ramp.
#pragma once

#include <cstdint>
#include <optional>

namespace zef::core::players {

// The motion state the check reads.
struct MotionState {
  std::uint32_t code = 0;     // current motion code
  std::uint16_t flags = 0;    // bits 7 and 10 refuse every blend
  std::int32_t counter = 0;   // above 3 refuses every blend
  std::int32_t own_code = 0;  // the eased form's code
  bool operator==(const MotionState&) const = default;
};

struct BlendRequest {
  std::uint32_t flags = 0;
  float from = 0.0F;
  float to = 0.0F;
  std::int32_t kind = 0;
  std::int32_t extra = 0;
  bool operator==(const BlendRequest&) const = default;
};

enum class BlendForm : std::uint8_t { Plain, Eased };

struct BlendAnswer {
  BlendForm form = BlendForm::Plain;
  std::int32_t code = 0;
  float to = 0.0F;
  float rate = 1.0F;
  std::int32_t count = 1;
  std::uint32_t flags = 0;
  float from = 0.0F;
  bool operator==(const BlendAnswer&) const = default;
};

// The answer to a blend request between the current motion and motion code
// `other`; nothing when the blend may not start or a float step fails.
std::optional<BlendAnswer> blend_request(const MotionState& state, std::uint32_t other, bool turn,
                                         const BlendRequest& request);

}  // namespace zef::core::players
