/*
 * Reports a fatal error on stderr, hands the same text to one process-wide hook if set, then
 * aborts.
 */
#include "zef/base/fault.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace zef {
namespace {
FaultHook g_hook = nullptr;
}

FaultHook set_fault_hook(FaultHook hook) {
  FaultHook previous = g_hook;
  g_hook = hook;
  return previous;
}

void fault(std::string_view what, std::source_location where) {
  std::string report =
      fmt::format("program fault: {} (at {}:{})", what, where.file_name(), where.line());
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  // Runs after the flush, so the report is out even if the hook never returns.
  if (g_hook != nullptr) g_hook(report);
  std::abort();
}

}  // namespace zef
