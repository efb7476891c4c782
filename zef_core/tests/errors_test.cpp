/*
 * Pins the exact texts of the core errors and the way step errors are counted. Each error type
 * offers a display form for messages and a debug form that looks like a constructor call.
 * StepErrors maps a key joined from step and text to a count, and its iteration order is part of
 * what is checked.
 */
#include "zef/core/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zef::core {
namespace {

TEST(CoreErrors, DisplayAndDebugForms) {
  EXPECT_EQ(UnsupportedNumericDomain{}.display(),
            "reference arithmetic: non-finite, subnormal or overflowing value");
  EXPECT_EQ(UnsupportedNumericDomain{}.debug(), "UnsupportedNumericDomain");
  EXPECT_EQ(UnsupportedCollision{"x"}.display(), "unsupported collision path: x");
  EXPECT_EQ(UnsupportedCollision{"x"}.debug(), "UnsupportedCollision(\"x\")");
  // The debug form escapes quotes inside the text, so its outer quotes stay unambiguous.
  EXPECT_EQ(UnsupportedCollision{"say \"hi\""}.debug(), "UnsupportedCollision(\"say \\\"hi\\\"\")");
  EXPECT_EQ(UnsupportedItem{"chest"}.display(), "unsupported item path: chest");
  EXPECT_EQ(UnsupportedItem{"chest"}.debug(), "UnsupportedItem(\"chest\")");
  EXPECT_EQ(UnsupportedMotionCode{}.display(), "unsupported GetPlayerDMotion/PlayerMotion branch");
  EXPECT_EQ(UnsupportedMotionRequest{}.display(),
            "unsupported PlayerMotion request/facing branch");
}

TEST(CoreErrors, NumericDomainNamesTheFailingCall) {
  // Keep these two calls on separate lines, because the inequality below relies on the call site
  // being part of the text.
  const std::string first = errors::numeric_domain();
  const std::string second = errors::numeric_domain();
  EXPECT_TRUE(first.starts_with("numeric domain: UnsupportedNumericDomain at "));
  EXPECT_NE(first.find("errors_test.cpp:"), std::string::npos);
  EXPECT_NE(first, second);  // different lines give different keys
}

// Recording returns the count after the addition, so the first report gives 1. The same text under
// another step starts its own count, and an empty text still gets the key "camera: ".
TEST(StepErrors, CountsByStepAndText) {
  StepErrors map;
  EXPECT_EQ(setup::record_step_error(map, "world_update", "boom"), 1U);
  EXPECT_EQ(setup::record_step_error(map, "world_update", "boom"), 2U);
  EXPECT_EQ(setup::record_step_error(map, "camera", "boom"), 1U);
  EXPECT_EQ(setup::record_step_error(map, "camera", ""), 1U);
  EXPECT_EQ(map.at("world_update: boom"), 2U);
  EXPECT_EQ(map.count("camera: "), 1U);
}

// Keys are added out of order on purpose. Z (0x5A) sorts before a (0x61), a prefix before its
// longer form, and the byte 0xC3 after ASCII, which holds only if bytes compare as unsigned.
TEST(StepErrors, KeysSortByteWise) {
  StepErrors map;
  setup::record_step_error(map, "do_enemies", "z");
  setup::record_step_error(map, "camera", "ab");
  setup::record_step_error(map, "camera", "a");
  setup::record_step_error(map, "camera", "\xC3\xA9");
  setup::record_step_error(map, "camera", "Z");
  std::vector<std::string> keys;
  for (const auto& [k, v] : map) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"camera: Z", "camera: a", "camera: ab",
                                            "camera: \xC3\xA9", "do_enemies: z"}));
}

}  // namespace
}  // namespace zef::core
