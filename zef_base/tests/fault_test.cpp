#include "zef/base/fault.hpp"

#include <gtest/gtest.h>

namespace zef {
namespace {

// GoogleTest's own simple expressions where the system has no POSIX ones.
#ifdef GTEST_USES_SIMPLE_RE
constexpr const char* kFaultLine =
    "program fault: arithmetic is broken \\(at .*fault_test.cpp:\\d+\\)";
#else
constexpr const char* kFaultLine =
    "program fault: arithmetic is broken \\(at .*fault_test.cpp:[0-9]+\\)";
#endif

TEST(FaultDeathTest, AssertReportsWhatBrokeAndAborts) {
  EXPECT_DEATH(ZEF_ASSERT(1 + 1 == 3, "arithmetic is broken"), kFaultLine);
}

TEST(Fault, AssertPassesWhenTheConditionHolds) {
  int evaluated = 0;
  ZEF_ASSERT(true, (++evaluated, "never built"));
  EXPECT_EQ(evaluated, 0);
}

}  // namespace
}  // namespace zef
