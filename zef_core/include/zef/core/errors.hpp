// Errors of the game logic and the step-error map of the game tick.
//
// Game logic never aborts on a situation whose console behaviour is not
// reproduced: it returns one of these values, and the tick counts the error
// text of the failing step and goes on.
#pragma once

#include <cstdint>
#include <map>
#include <source_location>
#include <string>
#include <string_view>

namespace zef::core {

// The only failure of the console-exact float operations.
struct UnsupportedNumericDomain {
  std::string debug() const { return "UnsupportedNumericDomain"; }
  std::string display() const {
    return "reference arithmetic: non-finite, subnormal or overflowing value";
  }
  bool operator==(const UnsupportedNumericDomain&) const = default;
};

// A collision routine's branch that is not reproduced; the text names it.
struct UnsupportedCollision {
  std::string routine;
  std::string debug() const;
  std::string display() const;
  bool operator==(const UnsupportedCollision&) const = default;
};

struct UnsupportedItem {
  std::string text;
  std::string debug() const;
  std::string display() const;
  bool operator==(const UnsupportedItem&) const = default;
};

struct UnsupportedMotionCode {
  std::string debug() const { return "UnsupportedMotionCode"; }
  std::string display() const { return "unsupported GetPlayerDMotion/PlayerMotion branch"; }
  bool operator==(const UnsupportedMotionCode&) const = default;
};

struct UnsupportedMotionRequest {
  std::string debug() const { return "UnsupportedMotionRequest"; }
  std::string display() const { return "unsupported PlayerMotion request/facing branch"; }
  bool operator==(const UnsupportedMotionRequest&) const = default;
};

// Step errors counted by key "<step name>: <text>", ordered byte-wise.
using StepErrors = std::map<std::string, std::uint64_t, std::less<>>;

namespace errors {

// "numeric domain: UnsupportedNumericDomain at <file>:<line>" for the failing call.
std::string numeric_domain(std::source_location where = std::source_location::current());

}  // namespace errors

namespace setup {

// Counts one occurrence of `error_text` for `step_name` and returns the count.
std::uint64_t& record_step_error(StepErrors& map, std::string_view step_name,
                                 std::string error_text);

}  // namespace setup

}  // namespace zef::core
