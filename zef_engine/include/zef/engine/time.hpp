// Frame time and the fixed clock.
//
// Time is the frame clock: the loop advances it by each frame's delta before
// the frame's first stage. FixedClock drives the FixedUpdate stage: every
// frame adds its delta to an accumulator, and FixedUpdate runs once for every
// whole step the accumulator holds. What is left is the overstep, the time
// already run towards the next step; presentation code blends by
// overstep_fraction(). The step can change at run time (set_hz); the
// accumulated overstep is kept.
#pragma once

#include <chrono>
#include <cstdint>

namespace zef::engine {

using Duration = std::chrono::nanoseconds;

class Time {
 public:
  // A frame longer than this counts as this long, so that a stall (a paused
  // process, a blocked window) does not make the fixed clock run hundreds of
  // steps at once.
  static constexpr Duration kDefaultMaxDelta = std::chrono::milliseconds(250);

  // Moves the clock on by one frame; returns the delta taken (at most max_delta()).
  Duration advance(Duration delta);

  Duration delta() const { return delta_; }
  float delta_secs() const { return static_cast<float>(delta_secs_f64()); }
  double delta_secs_f64() const { return std::chrono::duration<double>(delta_).count(); }
  Duration elapsed() const { return elapsed_; }
  float elapsed_secs() const { return static_cast<float>(elapsed_secs_f64()); }
  double elapsed_secs_f64() const { return std::chrono::duration<double>(elapsed_).count(); }

  Duration max_delta() const { return max_delta_; }
  // A negative or zero maximum is a program fault.
  void set_max_delta(Duration max_delta);

 private:
  Duration delta_{0};
  Duration elapsed_{0};
  Duration max_delta_ = kDefaultMaxDelta;
};

class FixedClock {
 public:
  // 60 steps a second.
  FixedClock() : FixedClock(std::chrono::nanoseconds(16'666'667)) {}
  // A step that is not positive is a program fault.
  explicit FixedClock(Duration step);
  // The step closest to 1/hz seconds, in whole nanoseconds: 30 gives
  // 33,333,333 ns, 60 gives 16,666,667 ns. hz must be finite and above 0.
  static FixedClock from_hz(double hz);

  Duration step() const { return step_; }
  float step_secs() const { return static_cast<float>(step_secs_f64()); }
  double step_secs_f64() const { return std::chrono::duration<double>(step_).count(); }
  double hz() const { return 1.0 / step_secs_f64(); }
  void set_step(Duration step);
  void set_hz(double hz);

  // Time accumulated towards the next step. Below step() once a frame's steps
  // have run, unless the step was shortened after them in that frame; the
  // next frame's steps run the excess off.
  Duration overstep() const { return overstep_; }
  float overstep_secs() const { return static_cast<float>(overstep_secs_f64()); }
  double overstep_secs_f64() const { return std::chrono::duration<double>(overstep_).count(); }
  // overstep / step: in [0, 1) but for the case above.
  float overstep_fraction() const { return static_cast<float>(overstep_fraction_f64()); }
  double overstep_fraction_f64() const {
    return static_cast<double>(overstep_.count()) / static_cast<double>(step_.count());
  }
  // Total time of the steps run so far.
  Duration elapsed() const { return elapsed_; }

  // Adds a frame's time to the accumulator.
  void accumulate(Duration delta);
  // Takes one step out of the accumulator when it holds one; false otherwise.
  bool expend();

 private:
  Duration step_;
  Duration overstep_{0};
  Duration elapsed_{0};
};

}  // namespace zef::engine
