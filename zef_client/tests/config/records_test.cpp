/*
 * Writes visual class data and clip headers as JSON and compares the dumped text, which reveals
 * key order, sign and number kind in one step. A visual becomes an object with one key, the
 * variant's name. The range limits in the cases would show a value narrowed or given the wrong
 * sign on the way.
 */
#include "zef/client/config/records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zef::client {
namespace {

// The dump text shows key order and the number kinds as written.
TEST(client_records, VisualClassDataVariants) {
  using V = VisualClassData;
  // Keys come out in alphabetical order, not in that of the members: EnemyMissile{-1, 3} sets t
  // first but prints kind first. The lowest i32 is written as -2147483647 - 1 because 2147483648
  // does not fit an int literal.
  const struct {
    V visual;
    std::string text;
  } cases[] = {
      {{V::Missile{2}}, R"({"Missile":{"player":2}})"},
      {{V::Header{7}}, R"({"Header":7})"},
      {{V::EnemyMissile{-1, 3}}, R"({"EnemyMissile":{"kind":3,"t":-1}})"},
      {{V::EnemyMissile{-2147483647 - 1, 255}}, R"({"EnemyMissile":{"kind":255,"t":-2147483648}})"},
      {{V::Familiar{1, false}}, R"({"Familiar":{"phoenix":false,"player":1}})"},
      {{V::Familiar{3, true}}, R"({"Familiar":{"phoenix":true,"player":3}})"},
      {{V::Header{0xFFFF'FFFF'FFFF'FFFFULL}}, R"({"Header":18446744073709551615})"},
      {{V::Tree{{.source = 4, .tree = 9, .frames = -5, .timing = 30, .repeat = 65535}}},
       R"({"Tree":{"frames":-5,"repeat":65535,"source":4,"timing":30,"tree":9}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.visual.to_json().dump(), c.text);
  }
  // The bare number of a Header is an unsigned integer, not an object.
  const auto header = V{V::Header{7}}.to_json();
  ASSERT_TRUE(header.at("Header").is_number_unsigned());
  EXPECT_EQ(header.at("Header").get<std::uint64_t>(), 7U);
}

TEST(client_records, ClipHeadersKeepSignedness) {
  // 0x8001 has its top bit set and must print as 32769, not as a negative number.
  const std::vector<ClipHeader> clips = {
      {.frames = -1, .timing_factor = -32768, .repeat = 65535, .root_transfer_flags = 0x8001},
      {.frames = 12, .timing_factor = 1, .repeat = 0, .root_transfer_flags = 0},
  };
  const auto written = clip_headers_to_json(clips);
  EXPECT_EQ(written.dump(),
            R"([{"frames":-1,"repeat":65535,"root_transfer_flags":32769,"timing_factor":-32768},)"
            R"({"frames":12,"repeat":0,"root_transfer_flags":0,"timing_factor":1}])");
  EXPECT_TRUE(written[0].at("frames").is_number_integer());
  // Needed besides the line above, since the library's is_number_integer is true for unsigned
  // values as well.
  EXPECT_FALSE(written[0].at("frames").is_number_unsigned());
  EXPECT_TRUE(written[0].at("repeat").is_number_unsigned());
  // No clips still give an array, not null.
  EXPECT_EQ(clip_headers_to_json({}).dump(), "[]");
}

}  // namespace
}  // namespace zef::client
