/*
 * Tests blend_request, which takes the current motion state, the code of the other motion, a turn
 * flag and a request, and answers with a blend or with nullopt when it refuses. The tables hold
 * independent rows, so their order does not matter. The rows near a limit come in pairs across the
 * first two tests: what one refuses, the other accepts one step away.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "zef/core/game/frontend/blend.hpp"

namespace zef::core::players {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

// The own code is fixed at 40 so that it can be recognised: eased answers carry it, while plain
// ones carry a code made from the current one.
MotionState state(std::uint32_t code, std::int32_t counter = 0, std::uint16_t flags = 0) {
  return {.code = code, .flags = flags, .counter = counter, .own_code = 40};
}

// The defaults, kind 6 and no extra word, are the accepted values, so a refused row differs in
// just the thing it names.
BlendRequest request(float from, float to, std::uint32_t flags = 0, std::int32_t kind = 6) {
  return {.flags = flags, .from = from, .to = to, .kind = kind, .extra = 0};
}

TEST(BlendRequest, RefusedRequests) {
  struct Case {
    const char* what;
    MotionState state;
    std::uint32_t other;
    BlendRequest request;
  };
  BlendRequest extra = request(0.0F, 1.0F);
  extra.extra = 1;
  // Counter 4 is refused and 3 accepted. Current code 21 is refused while 17 and 18 pass, and
  // other code 93 is refused while 92 and 98 pass.
  const Case cases[] = {
      {"kind 5", state(0), 0, request(0.0F, 1.0F, 0, 5)},
      {"extra word", state(0), 0, extra},
      {"counter 4", state(0, 4), 0, request(0.0F, 1.0F)},
      {"flag bit 7", state(0, 0, 0x80), 0, request(0.0F, 1.0F)},
      {"flag bit 10", state(0, 0, 0x400), 0, request(0.0F, 1.0F)},
      {"request flags", state(0), 0, request(0.0F, 1.0F, 0x100)},
      {"infinite to", state(0), 0, request(0.0F, kInf)},
      {"NaN to", state(0), 0, request(0.0F, std::numeric_limits<float>::quiet_NaN())},
      {"infinite from", state(0), 0, request(-kInf, 1.0F)},
      {"current code 21", state(21), 0, request(0.0F, 1.0F)},
      {"other code 93", state(0), 93, request(0.0F, 1.0F)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blend_request(c.state, c.other, false, c.request), std::nullopt) << c.what;
  }
}

TEST(BlendRequest, Answers) {
  struct Case {
    const char* what;
    MotionState state;
    std::uint32_t other;
    bool turn;
    BlendRequest request;
    BlendAnswer answer;
  };
  // A plain turn subtracts 95 from the current code: 97 gives 2, 0 gives -95, 18 gives -77. Codes
  // 95 and 96 ease instead, with to = to - from - 0.27 held between 0.0 and 0.1. From 0.0 to 1.0
  // that is 0.73, held at 0.1; from 0.1 to 0.3 it is -0.07, held at 0.0. Towards 91 or 92, from is
  // first replaced by the target, so 96 to 91 gives 2.0 - 2.0 - 0.27, also held at 0.0.
  const Case cases[] = {
      {"counter 3 is accepted",
       state(17, 3),
       98,
       false,
       request(0.5F, 2.0F),
       {.form = BlendForm::Plain, .code = 17, .to = 2.0F, .flags = 0, .from = 0.5F}},
      {"the largest finite from",
       state(0),
       0,
       false,
       request(kMax, 1.0F, 0x1000'0000U),
       {.form = BlendForm::Plain, .code = 0, .to = 1.0F, .flags = 0, .from = kMax}},
      {"turn from 97 gives code 2",
       state(97),
       20,
       true,
       request(0.5F, 2.0F),
       {.form = BlendForm::Plain, .code = 2, .to = 2.0F, .flags = 0, .from = 0.5F}},
      {"turn from 0 gives code -95",
       state(0),
       20,
       true,
       request(0.5F, 2.0F),
       {.form = BlendForm::Plain, .code = -95, .to = 2.0F, .flags = 0, .from = 0.5F}},
      {"turn towards 92 starts from the target",
       state(18),
       92,
       true,
       request(0.5F, 2.0F),
       {.form = BlendForm::Plain, .code = -77, .to = 2.0F, .flags = 0, .from = 2.0F}},
      {"turn 96 to 91 eases from the target",
       state(96),
       91,
       true,
       request(0.5F, 2.0F),
       {.form = BlendForm::Eased, .code = 40, .to = 0.0F, .flags = 0x1000'0000U, .from = 2.0F}},
      {"turn 95 eases, held at 0.1",
       state(95),
       0,
       true,
       request(0.0F, 1.0F),
       {.form = BlendForm::Eased, .code = 40, .to = 0.1F, .flags = 0x1000'0000U, .from = 0.0F}},
      {"turn 95 eases, to - from - 0.27",
       state(95),
       0,
       true,
       request(0.0F, 0.3F),
       {.form = BlendForm::Eased,
        .code = 40,
        .to = 0.3F - 0.27F,
        .flags = 0x1000'0000U,
        .from = 0.0F}},
      {"turn 95 eases, held at 0.0",
       state(95),
       0,
       true,
       request(0.1F, 0.3F),
       {.form = BlendForm::Eased, .code = 40, .to = 0.0F, .flags = 0x1000'0000U, .from = 0.1F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blend_request(c.state, c.other, c.turn, c.request), c.answer) << c.what;
  }
}

TEST(BlendRequest, OverflowingEaseIsRefused) {
  // Both ends are finite and pass the input check, but kMax - (-kMax) overflows to infinity. The
  // request is refused and the infinite value is not simply held at 0.1.
  EXPECT_EQ(blend_request(state(95), 0, true, request(-kMax, kMax)), std::nullopt);
}

}  // namespace
}  // namespace zef::core::players
