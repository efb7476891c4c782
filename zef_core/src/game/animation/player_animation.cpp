#include "zef/core/game/animation/player_animation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "zef/base/numeric.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::player_animation {

namespace {

// One thirtieth of a second as the console stores it.
constexpr float kTickSeconds = bits_float(0x3D08'8889U);
// The step of a decision that returns to code 0.
constexpr float kReturnStep = bits_float(0x3D88'88B5U);  // 0.066667
constexpr float kSlowRate = 0.75F;
constexpr std::uint16_t kDefaultFrames = 30;
// Codes whose clip timer runs even while the request changes.
constexpr std::array<std::uint32_t, 21> kTimedCodes = {33, 39, 40, 41, 44, 45, 48, 49, 52, 53, 56,
                                                       57, 60, 62, 63, 64, 67, 69, 79, 80, 82};
constexpr std::array<std::uint32_t, 11> kDecidedCodes = {0, 17, 18, 19, 20, 91, 92, 95, 96, 97, 98};
constexpr std::array<std::uint32_t, 7> kDecidedRequests = {0, 17, 18, 19, 20, 91, 92};
// word_d bits that keep the full rate, and the word_a bit that slows it.
constexpr std::uint16_t kFullRateBits = 0x10 | 0x40 | 0x80;
constexpr std::int32_t kSlowBit = 0x10000;
// Phase from which a leave of codes 91 and 92 takes mode 2.
constexpr float kLongPhase = 2.0F;

bool one_of(std::uint32_t v, std::span<const std::uint32_t> set) {
  return std::ranges::find(set, v) != set.end();
}

}  // namespace

std::expected<float, UnsupportedNumericDomain> clip_duration(std::int16_t frames, float rate,
                                                             float speed) {
  if (!(rate > 0.0F) || !(speed > 0.0F)) return std::unexpected(UnsupportedNumericDomain{});
  float r = rate;
  if (frames >= 1) {
    const auto per_frame = ps2fpu::mul(static_cast<float>(frames), kTickSeconds);
    if (!per_frame) return per_frame;
    const auto scaled = ps2fpu::mul(*per_frame, rate);
    if (!scaled) return scaled;
    r = *scaled;
  }
  return ps2fpu::mul(r, speed);
}

std::optional<MotionDecision> next_motion(std::uint32_t code, std::uint32_t request, float phase,
                                          std::int32_t word_a, std::uint16_t word_d) {
  if (!one_of(code, kDecidedCodes) || !one_of(request, kDecidedRequests)) return std::nullopt;
  if (!std::isfinite(phase) || phase < 0.0F) return std::nullopt;
  MotionDecision d;
  d.code = request;
  switch (code) {
    case 0:
      d.mode = 2;
      d.restart = 1;
      break;
    case 17:
    case 18:
    case 19:
    case 20: {
      // 17/18 and 19/20 are pairs that toggle on a request of the pair's first code.
      const std::uint32_t first = code <= 18 ? 17 : 19;
      if (request == first) {
        d.code = code == first ? first + 1 : first;
      } else if (request == 0) {
        d.step = kReturnStep;
      } else if (request == 91 || request == 92) {
        d.mode = 2;
      }
      break;
    }
    case 91:
    case 92:
      d.code = 95;
      d.mode = phase >= kLongPhase ? 2 : 0;
      break;
    case 95:
      d.code = 97;
      break;
    case 96:
      d.code = 98;
      break;
    default:  // 97, 98
      break;
  }
  d.rate = (word_d & kFullRateBits) == 0 && (word_a & kSlowBit) != 0 ? kSlowRate : 1.0F;
  return d;
}

std::optional<MotionChange> select_motion(PlayerMotion& m) {
  const bool clip_valid = m.clip < m.clips.size();
  const float limit =
      clip_valid ? static_cast<float>(std::max<std::int16_t>(m.clips[m.clip].repeat, 1)) : 1.0F;
  m.changed = false;

  bool wrapped = false;
  const bool timer_runs = one_of(m.code, kTimedCodes) || m.request == m.last_request;
  if (timer_runs) {
    const std::uint16_t frames = clip_valid ? m.clips[m.clip].frames : kDefaultFrames;
    const std::expected<float, UnsupportedNumericDomain> d =
        clip_duration(static_cast<std::int16_t>(frames), 1.0F, m.speed);
    m.phase = m.phase + m.speed / (d ? *d : m.speed);
    if (!(m.phase >= limit)) {
      m.shown_code = m.code;
      return std::nullopt;
    }
    m.phase = m.phase - limit;
    wrapped = true;
  }

  const float phase = m.phase;
  const std::optional<MotionDecision> decision =
      next_motion(m.code, m.request, phase, m.word_a, m.word_d);
  const std::uint32_t old_code = m.code;
  const std::uint32_t new_code = decision ? decision->code : m.request;
  if (new_code != old_code) {
    m.changed = true;
    m.changed_from = old_code;
    m.changed_to = new_code;
    m.phase = 0.0F;
  } else if (wrapped) {
    m.changed = true;
    m.changed_from = old_code;
    m.changed_to = old_code;
  }
  m.last_request = m.request;
  m.code = new_code;
  if (new_code < m.clip_for_code.size()) {
    const std::int64_t k = m.clip_for_code[new_code];
    if (k >= 0 && static_cast<std::uint64_t>(k) < m.clips.size()) {
      m.clip = static_cast<std::uint64_t>(k);
    }
  }
  m.shown_code = new_code;
  if (!decision) return std::nullopt;
  return MotionChange{.old_code = old_code,
                      .request = m.request,
                      .phase = phase,
                      .word_a = m.word_a,
                      .word_b = m.word_b,
                      .word_c = m.word_c,
                      .word_d = m.word_d,
                      .new_code = new_code,
                      .decision = *decision,
                      .restart_or_wrap = new_code != old_code || wrapped};
}

}  // namespace zef::core::player_animation
