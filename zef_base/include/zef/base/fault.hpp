// Program faults: a broken invariant of our own code (never bad input) is
// reported with what broke and where, then the process aborts.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace zef {

// Called with the full fault text before the process aborts. Programs install
// one to write their crash report; it must not return to the faulting code.
using FaultHook = void (*)(std::string_view report);

// Installs the hook and returns the previous one. Not thread-safe: set it once at start-up.
FaultHook set_fault_hook(FaultHook hook);

// Reports "program fault: <what> (at file:line)" on standard error, calls the
// hook, and aborts.
[[noreturn]] void fault(std::string_view what,
                        std::source_location where = std::source_location::current());

}  // namespace zef

// ZEF_ASSERT(condition, message): message is any expression convertible to
// std::string_view, evaluated only when the condition fails.
#define ZEF_ASSERT(condition, message)                      \
  do {                                                      \
    if (!(condition)) [[unlikely]] {                        \
      ::zef::fault(std::string_view(std::string(message))); \
    }                                                       \
  } while (false)
