/*
 * Checks how the frame rate switch is parsed, how long pace_frame sleeps, and when it writes the
 * frame count file. Time comes from a fake clock that the tests step by hand and that each sleep
 * moves forward by exactly the requested length, so expected sleeps can be compared to the
 * nanosecond. A FramePacing object carries the deadline and the frame count between calls, so each
 * scenario starts with a new one.
 */
#include "zef/client/app/frame_pacing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harness_fixture.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using test::file_text;

// A clock that only moves when the test or a sleep moves it.
struct FakeClock {
  PacingInstant t{};
  std::vector<nanoseconds> sleeps;
  // Both callbacks hold a pointer to this object, so it must stay in place and outlive the
  // returned clock.
  PacingClock clock() {
    return PacingClock{[this] { return t; },
                       [this](nanoseconds d) {
                         sleeps.push_back(d);
                         t += d;
                       }};
  }
};

// The whole text must be a number: spaces on either side, a hex prefix or a second sign give no
// value. Overflow is not a failure, as 1e999 becomes infinity.
TEST(FramePacing, RateSwitchParsesWholeDecimalText) {
  const struct {
    const char* text;
    std::optional<double> rate;
  } cases[] = {
      {"60", 60.0},
      {"144.5", 144.5},
      {"+5", 5.0},
      {"-3", -3.0},
      {"0", 0.0},
      {"1e2", 100.0},
      {"inf", INFINITY},
      {"fast", std::nullopt},
      {" 60", std::nullopt},
      {"60 ", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"+-1", std::nullopt},
      {"1e999", INFINITY},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_render_fps(c.text), c.rate) << c.text;
  // NaN never equals itself, so it cannot sit in the table above and needs isnan.
  const auto nan = parse_render_fps("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(FramePacing, SleepsOfThreeQuickFramesFollowTheRate) {
  // The cast drops the fraction: 1e9 / 144.5 gives 6920415 ns.
  const nanoseconds period144(static_cast<std::int64_t>(1e9 / 144.5));
  const struct {
    const char* name;
    std::optional<const char*> env;
    std::uint32_t fps_cap;
    std::optional<nanoseconds> period;  // none: never sleeps
  } cases[] = {
      {"no cap", std::nullopt, 0, std::nullopt},
      {"fps_cap 60", std::nullopt, 60, nanoseconds(16'666'666)},
      {"switch 0 wins over fps_cap", "0", 60, std::nullopt},
      {"negative switch", "-30", 60, std::nullopt},
      {"not a number leaves fps_cap", "nan", 60, nanoseconds(16'666'666)},
      {"a word leaves fps_cap", "fast", 50, nanoseconds(20'000'000)},
      {"144.5", "144.5", 60, period144},
      {"period past the clock", "1e-300", 60, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeClock fake;
    // Moves now away from the default time point, so the results cannot depend on the clock
    // starting at zero.
    fake.t += std::chrono::hours(1);
    FramePacing state;
    const PacingClock clock = fake.clock();
    for (int frame = 0; frame < 3; ++frame) {
      pace_frame(state, TestHarness{}, c.fps_cap,
                 c.env ? std::optional<std::string_view>(*c.env) : std::nullopt, clock);
      fake.t += milliseconds(1);  // the frame's own work
    }
    if (!c.period) {
      EXPECT_TRUE(fake.sleeps.empty()) << c.name;
      continue;
    }
    // The first paced frame waits a whole period, the later ones the period
    // less the frame's work.
    const std::vector<nanoseconds> expected{*c.period, *c.period - milliseconds(1),
                                            *c.period - milliseconds(1)};
    EXPECT_EQ(fake.sleeps, expected) << c.name;
  }
}

TEST(FramePacing, ALateFrameDoesNotShortenTheNextAndAPauseLeavesNoDebt) {
  FakeClock fake;
  FramePacing state;
  const PacingClock clock = fake.clock();
  pace_frame(state, TestHarness{}, 50, std::nullopt, clock);  // sleeps 20 ms
  fake.t += milliseconds(35);                                 // late by 15 ms
  // The deadline was 40 ms but the clock reads 55, so there is no sleep and the next deadline
  // becomes 55 + 20 = 75. The third call, at 60, sleeps 15.
  pace_frame(state, TestHarness{}, 50, std::nullopt, clock);  // no sleep
  fake.t += milliseconds(5);
  pace_frame(state, TestHarness{}, 50, std::nullopt, clock);  // 15 ms: from the late end
  EXPECT_EQ(fake.sleeps, (std::vector<nanoseconds>{milliseconds(20), milliseconds(15)}));

  // Unpaced frames keep the deadline; it is past when pacing resumes.
  fake.sleeps.clear();
  pace_frame(state, TestHarness{}, 50, "0", clock);
  fake.t += milliseconds(100);
  // The clock reads 175 ms, far past the kept deadline of 75. The missed periods are not made up:
  // the next deadline is 195, and the call at 177 sleeps 18.
  pace_frame(state, TestHarness{}, 50, std::nullopt, clock);
  fake.t += milliseconds(2);
  pace_frame(state, TestHarness{}, 50, std::nullopt, clock);
  EXPECT_EQ(fake.sleeps, (std::vector<nanoseconds>{milliseconds(18)}));
}

TEST(FramePacing, FramesFileAfterThirtyFramesInOneAndAHalfSeconds) {
  const testkit::TempDir dir;
  TestHarness harness;
  harness.state_out = dir / "state.json";
  FakeClock fake;
  FramePacing state;
  const PacingClock clock = fake.clock();
  for (int frame = 1; frame <= 30; ++frame) {
    pace_frame(state, harness, 0, std::nullopt, clock);
    if (frame == 29) {
      EXPECT_FALSE(file_text(dir / "state.frames"));
    }
    // Thirty calls have 29 gaps between them. Integer division makes each gap 51724137 ns, 27 ns
    // short of 1.5 s in total, which still prints as 1.500.
    if (frame < 30) fake.t += nanoseconds(1'500'000'000) / 29;
  }
  EXPECT_EQ(file_text(dir / "state.frames"), "30 1.500\n");
}

}  // namespace
}  // namespace zef::play
