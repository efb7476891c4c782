/*
 * Checks which list index nearest_lookout returns for ties, links, the distance limit and an empty
 * list, and that a non-finite position is an error.
 */
#include "zef/core/game/items/lookouts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zef::core {
namespace {

// Lookouts lie on the x axis and the search starts at the origin, so the distance is simply the
// absolute value of x.
Lookout at(float x, std::int16_t link) {
  return Lookout{.position = {x, 0, 0}, .angles = {}, .link = link, .column = 0};
}

TEST(Lookouts, NearestLookout) {
  struct Case {
    std::vector<Lookout> list;
    float max;
    bool all;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {{at(3, 1), at(-3, 0)}, 10, false, 0},              // equally near: the first
      {{at(1, 0), at(2, 0)}, 10, false, 1},               // 0 links to itself
      {{at(1, 0), at(2, 0)}, 10, true, 0},                // all lookouts count
      {{at(1, -1), at(5, 0)}, 10, false, 1},              // 0 links nowhere
      {{at(10, 1), at(11, 0)}, 10, false, std::nullopt},  // strictly closer only
      {{}, 10, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = lookouts::nearest_lookout(c.list, c.max, {0, 0, 0}, c.all);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
  // An infinite distance must not pass quietly as nothing within range.
  const std::vector<Lookout> far{at(INFINITY, 1)};
  EXPECT_TRUE(
      lookouts::nearest_lookout(far, 10, {0, 0, 0}, true).error().starts_with("numeric domain: "));
}

}  // namespace
}  // namespace zef::core
