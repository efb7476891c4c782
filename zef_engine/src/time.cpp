/*
 * Keeps a clock that moves by capped deltas, and a fixed clock that saves up time and pays it out
 * in whole steps, one for each expend() that returns true.
 */
#include "zef/engine/time.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zef/base/fault.hpp"

namespace zef::engine {

Duration Time::advance(Duration delta) {
  ZEF_ASSERT(delta.count() >= 0, fmt::format("Time::advance: negative delta {} ns", delta.count()));
  // Time over the cap is dropped, not carried over: with a cap of 250 ms, a delta of 2 s moves
  // elapsed_ by 250 ms.
  delta_ = std::min(delta, max_delta_);
  elapsed_ += delta_;
  return delta_;
}

void Time::set_max_delta(Duration max_delta) {
  ZEF_ASSERT(max_delta.count() > 0,
             fmt::format("Time::set_max_delta: {} ns is not positive", max_delta.count()));
  max_delta_ = max_delta;
}

FixedClock::FixedClock(Duration step) : step_(step) {
  ZEF_ASSERT(step.count() > 0,
             fmt::format("fixed clock: step {} ns is not positive", step.count()));
}

FixedClock FixedClock::from_hz(double hz) {
  ZEF_ASSERT(std::isfinite(hz) && hz > 0.0, fmt::format("fixed clock: {} steps a second", hz));
  double nanos = std::round(1e9 / hz);
  // 60 Hz rounds to 16666667 ns. A rate so high that the step rounds to 0 is refused, and the
  // upper bound keeps the cast within a signed 64-bit count.
  ZEF_ASSERT(nanos >= 1.0 && nanos < 9.0e18, fmt::format("fixed clock: {} steps a second", hz));
  return FixedClock(Duration(static_cast<Duration::rep>(nanos)));
}

void FixedClock::set_step(Duration step) {
  ZEF_ASSERT(step.count() > 0,
             fmt::format("fixed clock: step {} ns is not positive", step.count()));
  step_ = step;
}

void FixedClock::set_hz(double hz) {
  step_ = from_hz(hz).step();
}

void FixedClock::accumulate(Duration delta) {
  ZEF_ASSERT(delta.count() >= 0, fmt::format("fixed clock: negative delta {} ns", delta.count()));
  overstep_ += delta;
}

bool FixedClock::expend() {
  // With a step of 10 ms, 25 ms saved up yields true twice and leaves 5 ms for later.
  if (overstep_ < step_) return false;
  overstep_ -= step_;
  elapsed_ += step_;
  return true;
}

}  // namespace zef::engine
