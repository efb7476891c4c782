#include "zef/base/fault.hpp"

#include <gtest/gtest.h>

namespace zef {
namespace {

TEST(FaultDeathTest, AssertReportsWhatBrokeAndAborts) {
  EXPECT_DEATH(ZEF_ASSERT(1 + 1 == 3, "arithmetic is broken"),
               "program fault: arithmetic is broken \\(at .*fault_test.cpp:[0-9]+\\)");
}

TEST(Fault, AssertPassesWhenTheConditionHolds) {
  int evaluated = 0;
  ZEF_ASSERT(true, (++evaluated, "never built"));
  EXPECT_EQ(evaluated, 0);
}

}  // namespace
}  // namespace zef
