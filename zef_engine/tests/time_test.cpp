/*
 * Checks how a step rate becomes a whole number of nanoseconds and how frame time is spent in such
 * steps. Each frame's delta, after a cap, joins the time left over from earlier frames;
 * FixedUpdate runs once for every full step in that sum, and the rest stays as the overstep. The
 * frame tests feed chosen deltas to a headless App and read the results back from a resource that
 * their systems filled.
 */
#include "zef/engine/time.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/app.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;

TEST(FixedClock, RatesBecomeWholeNanosecondSteps) {
  struct Case {
    double hz;
    Duration step;
  };
  // The step is rounded to the nearest nanosecond: 1e9 / 60 is 16,666,666.67 and goes up to
  // 16,666,667, while 1e9 / 30 is 33,333,333.33 and goes down.
  for (const Case& c : {Case{30, 33'333'333ns}, Case{60, 16'666'667ns}, Case{27, 37'037'037ns},
                        Case{64, 15'625'000ns}}) {
    EXPECT_EQ(FixedClock::from_hz(c.hz).step(), c.step) << c.hz;
    FixedClock clock;
    clock.set_hz(c.hz);
    EXPECT_EQ(clock.step(), c.step) << c.hz;
  }
  EXPECT_FLOAT_EQ(FixedClock::from_hz(30).step_secs(), 1.0F / 30.0F);
  EXPECT_DOUBLE_EQ(FixedClock::from_hz(60).step_secs_f64(), 0.016666667);
}

TEST(FixedClockDeathTest, ARateOrStepThatIsNotPositiveIsAFault) {
  EXPECT_DEATH(FixedClock::from_hz(0), "fixed clock: 0 steps a second");
  EXPECT_DEATH(FixedClock::from_hz(-30), "fixed clock: -30 steps a second");
  // NaN compares false with everything, so a plain "hz <= 0" test would let it through. The
  // pattern leaves out how the number is printed.
  EXPECT_DEATH(FixedClock::from_hz(std::numeric_limits<double>::quiet_NaN()), "steps a second");
  EXPECT_DEATH(FixedClock(0ns), "fixed clock: step 0 ns is not positive");
}

// Counts FixedUpdate runs per frame and keeps the overstep seen in PostUpdate.
struct Steps {
  int this_frame = 0;
  std::vector<int> per_frame;
  std::vector<double> overstep_fraction;
};

// Sets up the clock and both recorders; call it before running the app. PostUpdate comes after the
// frame's fixed steps, so the exchange there collects that frame's count and resets it for the
// next.
void count_steps(App& app, double hz) {
  app.insert_resource(Steps{}).insert_resource(FixedClock::from_hz(hz));
  app.add_systems(Stage::kFixedUpdate, [](ResMut<Steps> steps) { ++steps->this_frame; });
  app.add_systems(Stage::kPostUpdate, [](ResMut<Steps> steps, Res<FixedClock> clock) {
    steps->per_frame.push_back(std::exchange(steps->this_frame, 0));
    steps->overstep_fraction.push_back(clock->overstep_fraction_f64());
  });
}

TEST(FixedClock, StepsPerFrameFollowTheAccumulatedTime) {
  struct Case {
    double hz;
    std::vector<Duration> deltas;
    std::vector<int> steps;
    std::vector<double> overstep_fraction;
  };
  // Worked through for 30 Hz: 100 ms less three steps of 33,333,333 ns leaves 1 ns, and 250 ms
  // less seven leaves 16,666,669 ns. At 60 Hz, 50 ms less two steps leaves 16,666,666 ns, and one
  // more nanosecond makes exactly one step, so a sum equal to the step already runs.
  const Case cases[] = {
      // Frames at 60 a second against 30 steps: every other frame steps.
      {30,
       {16'666'667ns, 16'666'667ns, 16'666'667ns, 16'666'667ns},
       {0, 1, 0, 1},
       {16'666'667 / 33'333'333.0, 1 / 33'333'333.0, 16'666'668 / 33'333'333.0, 2 / 33'333'333.0}},
      {30, {100ms}, {3}, {1 / 33'333'333.0}},
      // Three 60 Hz steps are 1 ns longer than 50 ms.
      {60, {50ms, 1ns}, {2, 1}, {16'666'666 / 16'666'667.0, 0.0}},
      // A stalled frame counts as 250 ms.
      {30, {0ns, 5s}, {0, 7}, {0.0, 16'666'669 / 33'333'333.0}},
  };
  for (const Case& c : cases) {
    App app;
    count_steps(app, c.hz);
    run_headless(app, c.deltas);
    const Steps& steps = app.world().resource<Steps>();
    EXPECT_EQ(steps.per_frame, c.steps) << c.hz << " Hz, first delta " << c.deltas[0].count();
    ASSERT_EQ(steps.overstep_fraction.size(), c.overstep_fraction.size());
    for (std::size_t i = 0; i < c.overstep_fraction.size(); ++i) {
      EXPECT_DOUBLE_EQ(steps.overstep_fraction[i], c.overstep_fraction[i]) << i;
    }
  }
}

TEST(FixedClock, RateChangesMidRunTakeEffectFromTheNextStep) {
  App app;
  count_steps(app, 30);
  // Frame 3 switches to 60 steps a second, frame 6 back to 30, in Update
  // (after that frame's fixed steps); a step of frame 9 switches to 60 in the
  // middle of the frame's steps.
  app.add_systems(Stage::kUpdate, [](Local<int> frame, ResMut<FixedClock> clock) {
    ++*frame;
    if (*frame == 3) clock->set_hz(60);
    if (*frame == 6) clock->set_hz(30);
  });
  app.add_systems(Stage::kFixedUpdate, [](Res<Time> time, ResMut<FixedClock> clock) {
    // Inside a fixed step, Time still reports the frame's delta; that is how the 100 ms frame is
    // recognised.
    if (time->delta() == 100ms) clock->set_hz(60);
  });
  std::vector<Duration> deltas(8, 16'666'667ns);
  deltas.push_back(100ms);
  run_headless(app, deltas);
  const Steps& steps = app.world().resource<Steps>();
  // Frame 9 starts with 2 ns over, so it has 100,000,002 ns. The first step takes 33,333,333 and
  // switches the rate; the remaining 66,666,669 holds four steps of 16,666,667 with 1 ns left,
  // five steps in all.
  EXPECT_EQ(steps.per_frame, (std::vector<int>{0, 1, 0, 2, 1, 1, 0, 1, 5}));
  // After the switch in frame 3 the overstep is longer than the new step
  // until frame 4 runs it off.
  EXPECT_DOUBLE_EQ(steps.overstep_fraction[2], 16'666'668 / 16'666'667.0);
  EXPECT_DOUBLE_EQ(steps.overstep_fraction[3], 1 / 16'666'667.0);
  EXPECT_EQ(app.world().resource<FixedClock>().step(), 16'666'667ns);
}

TEST(Time, TheFrameDeltaInBothPrecisions) {
  App app;
  struct Seen {
    std::vector<float> f32;
    std::vector<double> f64;
    double elapsed = 0;
  };
  app.insert_resource(Seen{});
  app.add_systems(Stage::kUpdate, [](Res<Time> time, ResMut<Seen> seen) {
    seen->f32.push_back(time->delta_secs());
    seen->f64.push_back(time->delta_secs_f64());
    seen->elapsed = time->elapsed_secs_f64();
  });
  run_headless(app, std::vector<Duration>{16'666'667ns, 0ns, 1s});
  const Seen& seen = app.world().resource<Seen>();
  // The one-second frame is cut to 0.25 s, and elapsed time adds up the cut deltas, not the real
  // ones.
  EXPECT_EQ(seen.f64, (std::vector<double>{0.016666667, 0.0, 0.25}));
  EXPECT_EQ(seen.f32, (std::vector<float>{0.016666667F, 0.0F, 0.25F}));
  EXPECT_DOUBLE_EQ(seen.elapsed, 0.266666667);

  Time time;
  time.set_max_delta(2s);
  EXPECT_EQ(time.advance(1s), 1s);
  // With the cap raised to 2 s, 1 s passes whole and 3 s is cut to 2, which gives 3 s elapsed.
  EXPECT_EQ(time.advance(3s), 2s);
  EXPECT_EQ(time.elapsed(), 3s);
}

}  // namespace
}  // namespace zef::engine
