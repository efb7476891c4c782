/*
 * Decides whether a motion blend request can be answered and, if so, works out its flags, start,
 * target and code. Requests outside the accepted kind, flags or motion codes get no answer, as
 * does arithmetic that ps2fpu cannot carry out. What remains takes an eased form, with a short
 * clamped target, or a plain one.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "zef/core/game/frontend/blend.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::players {

namespace {

constexpr std::int32_t kBlendKind = 6;
constexpr std::int32_t kMaxCounter = 3;
constexpr std::uint16_t kNoBlendFlags = 0x480;
constexpr std::uint32_t kEasedMark = 0x1000'0000U;
constexpr std::uint32_t kKeptFlags = 0xEFFF'0000U;
constexpr std::uint32_t kEasedBits = 0x0000'FF00U;
constexpr std::uint32_t kTurnEased = 0x100;
constexpr std::uint32_t kFromTarget = 0x1;  // start from the target
constexpr float kLead = 0.27F;              // 0x3E8A3D71
constexpr float kMaxRamp = 0.1F;            // 0x3DCCCCCD
constexpr std::uint32_t kTurnBase = 95;

constexpr std::array<std::uint32_t, 11> kBlendable = {0, 17, 18, 19, 20, 91, 92, 95, 96, 97, 98};

bool blendable(std::uint32_t code) {
  return std::ranges::find(kBlendable, code) != kBlendable.end();
}

}  // namespace

// `other` is a second motion code that must be blendable too; on a turn, 91 or 92 there makes the
// blend start from its target.
std::optional<BlendAnswer> blend_request(const MotionState& state, std::uint32_t other, bool turn,
                                         const BlendRequest& request) {
  if (request.kind != kBlendKind || request.extra != 0 || state.counter > kMaxCounter ||
      (state.flags & kNoBlendFlags) != 0 || (request.flags != 0 && request.flags != kEasedMark) ||
      !std::isfinite(request.to) || !std::isfinite(request.from)) {
    return std::nullopt;
  }
  if (!blendable(state.code) || !blendable(other)) return std::nullopt;

  BlendAnswer answer{.flags = request.flags, .from = request.from};
  float to = request.to;
  if (turn) {
    if (state.code == 95 || state.code == 96) answer.flags |= kTurnEased;
    if (other == 91 || other == 92) answer.flags |= kFromTarget;
  }
  if ((answer.flags & kFromTarget) != 0) answer.from = to;

  // Accepted request flags have no bits in this mask, so this branch is reached just on a turn
  // from code 95 or 96.
  if ((answer.flags & kEasedBits) != 0) {
    const ps2fpu::Result d = ps2fpu::add(to, -answer.from);
    if (!d) return std::nullopt;
    const ps2fpu::Result lead = ps2fpu::add(*d, -kLead);
    if (!lead) return std::nullopt;
    // Keeps the result in 0..0.1: 0.2 to 0.5 leaves 0.3 - 0.27 = 0.03, while 0.2 to 0.6 leaves
    // 0.13 and is cut to 0.1. When `from` was set to the target, the result is 0.
    to = *lead < 0.0F ? 0.0F : *lead;
    if (to > kMaxRamp) to = kMaxRamp;
    answer.flags = (answer.flags & kKeptFlags) | kEasedMark;
    answer.code = state.own_code;
    answer.form = BlendForm::Eased;
  } else {
    // The mask lacks bit 28, so a request's eased mark is dropped here.
    answer.flags &= kKeptFlags;
    // On a turn the code counts from 95, so 97 becomes 2.
    answer.code = static_cast<std::int32_t>(turn ? state.code - kTurnBase : state.code);
    answer.form = BlendForm::Plain;
  }
  answer.to = to;
  return answer;
}

}  // namespace zef::core::players
