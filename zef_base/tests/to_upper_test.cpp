/*
 * Checks upper-casing from plain ASCII names to Unicode mappings that change the number of
 * letters.
 */
#include "zef/base/text.hpp"

#include <gtest/gtest.h>

namespace zef {
namespace {

TEST(ToUpper, FullUnicodeCaseMapping) {
  EXPECT_EQ(to_upper("slus_391.58;1"), "SLUS_391.58;1");
  EXPECT_EQ(to_upper("Irx/Zrq.irx"), "IRX/ZRQ.IRX");
  EXPECT_EQ(to_upper("stra\xC3\x9F"
                     "e"),
            "STRASSE");  // sharp s becomes two letters
  EXPECT_EQ(to_upper("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
  EXPECT_EQ(to_upper("\xEF\xAC\x81le"), "FILE");  // the fi ligature
  // The invalid byte becomes U+FFFD and the letters around it are still raised.
  EXPECT_EQ(to_upper("a\xFF"
                     "b"),
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_EQ(to_upper(""), "");
}

}  // namespace
}  // namespace zef
