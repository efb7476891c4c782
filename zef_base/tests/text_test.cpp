/*
 * Pins the exact output of the text helpers, with most weight on bytes that need escaping,
 * replacing or a longer encoding.
 */
#include "zef/base/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zef {
namespace {

TEST(Text, HexIsLowerCaseWithPrefix) {
  EXPECT_EQ(hex(0x1F0), "0x1f0");
  EXPECT_EQ(hex(0), "0x0");
  EXPECT_EQ(hex(0xFFFFFFFFFFFFFFFFULL), "0xffffffffffffffff");
}

TEST(Text, DebugOption) {
  EXPECT_EQ(debug_option(3), "Some(3)");
  EXPECT_EQ(debug_option(std::nullopt), "None");
}

TEST(Text, DebugQuotedEscapes) {
  EXPECT_EQ(debug_quoted("x"), "\"x\"");
  EXPECT_EQ(debug_quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(debug_quoted("l1\nl2\t\r"), "\"l1\\nl2\\t\\r\"");
  // The length is given because the text begins with a NUL; from the literal alone the string
  // would be empty.
  EXPECT_EQ(debug_quoted(std::string("\0\x1b", 2)), "\"\\0\\u{1b}\"");
  // Bytes beyond ASCII are not escaped.
  EXPECT_EQ(debug_quoted("\xC3\xA9"), "\"\xC3\xA9\"");
}

struct LossyCase {
  std::vector<unsigned char> in;
  std::string out;
};

TEST(Text, Utf8LossyReplacesMaximalInvalidSubsequences) {
  const std::string R = "\xEF\xBF\xBD";
  // In F4 90 80 80 the second byte is above 8F, the highest allowed after F4, so only the lead is
  // consumed. The other three are stray continuation bytes, which makes four replacements.
  const std::vector<LossyCase> cases = {
      {{'a', 'b'}, "ab"},
      {{0xC3, 0xA9}, "\xC3\xA9"},
      {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},
      {{0x80}, R},
      {{0xFF, 'a'}, R + "a"},
      // a truncated three-byte sequence is one maximal subsequence
      {{0xE2, 0x82, 'x'}, R + "x"},
      // overlong and surrogate lead-ins: each byte on its own
      {{0xC0, 0xAF}, R + R},
      {{0xED, 0xA0, 0x80}, R + R + R},
      {{0xF4, 0x90, 0x80, 0x80}, R + R + R + R},
      // truncated four-byte sequence at the end
      {{0xF0, 0x9F, 0x98}, R},
      {{'L', 'E', 0xE9, 'L'}, "LE" + R + "L"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(std::span<const std::uint8_t>(c.in)), c.out);
    // valid exactly when nothing was replaced
    EXPECT_EQ(utf8_valid(std::span<const std::uint8_t>(c.in)),
              c.out.find(R) == std::string::npos);
  }
}

TEST(Text, Latin1ToUtf8) {
  // 0x80 is the lowest byte that needs two: it becomes C2 80, while 'A' stays as it is.
  const std::vector<std::uint8_t> in = {'A', 0xE9, 0x80, 0xFF};
  EXPECT_EQ(latin1_to_utf8(in), "A\xC3\xA9\xC2\x80\xC3\xBF");
}

}  // namespace
}  // namespace zef
