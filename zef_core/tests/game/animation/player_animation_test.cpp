#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "zef/base/numeric.hpp"
#include "zef/core/game/animation/player_animation.hpp"

namespace zef::core {
namespace {

TEST(ClipDuration, ConsoleExactProductOfBaseTicksAndScale) {
  struct Case {
    std::int16_t ticks;
    std::uint32_t base;
    std::uint32_t scale;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {1, float_bits(1.0F), float_bits(1.0F), 0x3D088889},  // one thirtieth as stored
      {3, float_bits(1.0F), float_bits(1.0F), 0x3DCCCCCD},  // 3/30, truncated
      {4, float_bits(0.5F), float_bits(2.0F), 0x3E088889},
      {3, 0x3F8CCCCD, 0x3F333333, 0x3D9DB22C},  // 1.1 x (3/30) x 0.7, each product truncated
      {0, float_bits(1.5F), float_bits(2.0F), float_bits(3.0F)},  // below one tick: base x scale
      {-3, float_bits(1.5F), float_bits(1.0F), float_bits(1.5F)},
  };
  for (const Case& c : cases) {
    const auto t =
        player_animation::clip_duration(c.ticks, bits_float(c.base), bits_float(c.scale));
    ASSERT_TRUE(t.has_value()) << c.ticks;
    EXPECT_EQ(float_bits(*t), c.expected) << c.ticks;
  }
}

TEST(ClipDuration, FailsForNonPositiveInputsAndOverflow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::int16_t ticks;
    float base;
    float scale;
  };
  const Case cases[] =
      {
          {1, 0.0F, 1.0F}, {1, -0.0F, 1.0F}, {1, -1.0F, 1.0F},
          {1, 1.0F, 0.0F}, {0, 1.0F, -2.0F}, {1, nan, 1.0F},
          {1, 1.0F, nan},  {1, inf, 1.0F},   {1, 3.0e38F, 100.0F},  // the last product overflows
      };
  for (const Case& c : cases) {
    EXPECT_FALSE(player_animation::clip_duration(c.ticks, c.base, c.scale).has_value())
        << c.base << " " << c.scale;
  }
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

using player_animation::next_motion;
using player_animation::select_motion;

constexpr float kReturnStep = bits_float(0x3D88'88B5U);

TEST(NextMotion, DecisionTable) {
  struct Case {
    std::uint32_t code;
    std::uint32_t request;
    float phase;
    std::optional<MotionDecision> expected;
  };
  const auto d = [](std::uint32_t code, std::uint32_t mode, float step, std::uint16_t restart) {
    return std::optional<MotionDecision>(
        MotionDecision{.code = code, .mode = mode, .step = step, .rate = 1.0F, .restart = restart});
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0, 19, 0.0F, d(19, 2, 0.0F, 1)},
      {0, 0, 0.0F, d(0, 2, 0.0F, 1)},
      {17, 17, 0.0F, d(18, 0, 0.0F, 0)},
      {18, 17, 0.0F, d(17, 0, 0.0F, 0)},
      {18, 0, 0.0F, d(0, 0, kReturnStep, 0)},
      {17, 20, 0.0F, d(20, 0, 0.0F, 0)},
      {18, 18, 0.0F, d(18, 0, 0.0F, 0)},
      {17, 92, 0.0F, d(92, 2, 0.0F, 0)},
      {19, 19, 0.0F, d(20, 0, 0.0F, 0)},
      {20, 19, 0.0F, d(19, 0, 0.0F, 0)},
      {20, 0, 0.0F, d(0, 0, kReturnStep, 0)},
      {19, 17, 0.0F, d(17, 0, 0.0F, 0)},
      {19, 91, 0.0F, d(91, 2, 0.0F, 0)},
      {91, 0, 2.5F, d(95, 2, 0.0F, 0)},
      {92, 17, 2.0F, d(95, 2, 0.0F, 0)},
      {91, 0, 1.0F, d(95, 0, 0.0F, 0)},
      {95, 0, 0.0F, d(97, 0, 0.0F, 0)},
      {96, 18, 0.0F, d(98, 0, 0.0F, 0)},
      {97, 20, 0.0F, d(20, 0, 0.0F, 0)},
      {98, 0, -0.0F, d(0, 0, 0.0F, 0)},
      // No decision: an unknown code or request, or a bad phase.
      {0, 5, 0.0F, std::nullopt},
      {40, 17, 0.0F, std::nullopt},
      {17, 95, 0.0F, std::nullopt},
      {17, 17, -0.5F, std::nullopt},
      {17, 17, nan, std::nullopt},
      {17, 17, std::numeric_limits<float>::infinity(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_motion(c.code, c.request, c.phase, 0, 0), c.expected)
        << c.code << " " << c.request << " " << c.phase;
  }
}

TEST(NextMotion, RateFactor) {
  struct Case {
    std::int32_t word_a;
    std::uint16_t word_d;
    float rate;
  };
  for (const Case c :
       {Case{0x10000, 0, 0.75F}, Case{0x10000, 0x10, 1.0F}, Case{0x10000, 0x40, 1.0F},
        Case{0x10000, 0x80, 1.0F}, Case{0x10000, 0x20, 0.75F}, Case{0, 0, 1.0F}}) {
    EXPECT_EQ(next_motion(17, 17, 0.0F, c.word_a, c.word_d)->rate, c.rate)
        << c.word_a << " " << c.word_d;
  }
}

// A motion with a 30-frame clip of repeat 1 for every code below 100 (clip 0),
// and a second clip for code 18.
PlayerMotion motion(std::uint32_t code, std::uint32_t request, std::uint32_t last_request) {
  PlayerMotion m;
  m.clips = {{.repeat = 1, .frames = 30}, {.repeat = 2, .frames = 60}};
  m.clip_for_code.assign(100, 0);
  m.clip_for_code[18] = 1;
  m.clip_for_code[20] = -1;
  m.code = code;
  m.request = request;
  m.last_request = last_request;
  m.speed = 1.0F;
  return m;
}

TEST(SelectMotion, TimedCodeWrapsEveryCall) {
  PlayerMotion m = motion(40, 40, 40);
  EXPECT_EQ(select_motion(m), std::nullopt);  // 40 has no decision
  EXPECT_TRUE(m.changed);
  EXPECT_EQ(m.changed_from, 40U);
  EXPECT_EQ(m.changed_to, 40U);
  EXPECT_EQ(m.phase, 0.0F);
  EXPECT_EQ(m.shown_code, 40U);
}

TEST(SelectMotion, TimerBelowTheLimitKeepsTheCode) {
  PlayerMotion m = motion(17, 17, 17);
  m.clip = 1;  // repeat 2, 60 frames: half a repeat per call
  m.phase = 0.25F;
  EXPECT_EQ(select_motion(m), std::nullopt);
  EXPECT_EQ(m.phase, 0.75F);
  EXPECT_FALSE(m.changed);
  EXPECT_EQ(m.code, 17U);
  EXPECT_EQ(m.shown_code, 17U);
}

TEST(SelectMotion, NewRequestOutsideTheTimedCodesIsDecidedAtOnce) {
  PlayerMotion m = motion(17, 17, 0);
  m.phase = 0.25F;
  const auto change = select_motion(m);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->old_code, 17U);
  EXPECT_EQ(change->new_code, 18U);
  EXPECT_EQ(change->phase, 0.25F);  // untouched by the timer
  EXPECT_TRUE(change->restart_or_wrap);
  EXPECT_EQ(m.code, 18U);
  EXPECT_EQ(m.clip, 1U);
  EXPECT_EQ(m.phase, 0.0F);
  EXPECT_TRUE(m.changed);
  EXPECT_EQ(m.changed_from, 17U);
  EXPECT_EQ(m.changed_to, 18U);
  EXPECT_EQ(m.last_request, 17U);

  // The same request again now runs the timer: 60 frames at repeat 2 do not wrap.
  EXPECT_EQ(select_motion(m), std::nullopt);
  EXPECT_EQ(m.code, 18U);
}

TEST(SelectMotion, RequestWithoutDecisionBecomesTheCode) {
  PlayerMotion m = motion(0, 5, 0);
  EXPECT_EQ(select_motion(m), std::nullopt);
  EXPECT_EQ(m.code, 5U);
  EXPECT_EQ(m.shown_code, 5U);
  EXPECT_TRUE(m.changed);

  // A code whose clip index is negative keeps the clip.
  PlayerMotion keep = motion(19, 20, 19);
  keep.clip = 1;
  const auto change = select_motion(keep);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(keep.code, 20U);
  EXPECT_EQ(keep.clip, 1U);
}

TEST(SelectMotion, InvalidClipReadsAsThirtyFramesOfOneRepeat) {
  PlayerMotion m = motion(40, 40, 40);
  m.clip = 7;
  m.speed = 2.0F;  // duration 2 s: one whole repeat per call, which wraps
  EXPECT_EQ(select_motion(m), std::nullopt);
  EXPECT_EQ(m.phase, 0.0F);
  EXPECT_TRUE(m.changed);
  EXPECT_EQ(m.changed_to, 40U);
}

}  // namespace
}  // namespace zef::core
