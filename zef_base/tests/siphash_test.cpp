/*
 * Checks SipHash-1-3 against fixed answers, with and without the length prefix, and checks that
 * each key affects the result.
 */
#include "zef/base/siphash.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace zef {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Known answers of an independent SipHash-1-3 with keys 0 and 0 (a Python
// 3.11 interpreter's bytes hash with PYTHONHASHSEED=0).
TEST(SipHash13, KnownAnswers) {
  EXPECT_EQ(siphash13(bytes("abcdefg")), 0x6db1'2aae'9070'f506ULL) << "a tail only";
  EXPECT_EQ(siphash13(bytes("abcdefgh")), 0x3f7b'849c'0b8e'35eaULL) << "one whole word";
  // The prefix adds 8 bytes, so even the empty text has one whole word. The 17 characters of the
  // last text make 25 bytes: three words and a tail of one.
  const std::vector<std::pair<std::string_view, std::uint64_t>> prefixed{
      {"", 0xbd60'acb6'58c7'9e45ULL},
      {"abc", 0x4aa3'e4b3'4416'e6c9ULL},
      {"0123456789abcdef0", 0x3ead'91fe'b6c2'5e58ULL},
  };
  for (const auto& [data, want] : prefixed) {
    EXPECT_EQ(siphash13_with_length(bytes(data)), want) << data;
  }
}

TEST(SipHash13, KeysChangeTheHash) {
  const auto data = bytes("abc");
  EXPECT_NE(siphash13(data, 1, 0), siphash13(data));
  EXPECT_NE(siphash13(data, 0, 1), siphash13(data));
}

}  // namespace
}  // namespace zef
