/*
 * Checks how build_transmitter_table merges two lists into a fixed table of 256: level entries
 * come first, the old table fills the slots after them, and zeros fill the rest.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core {
namespace {

// Ids count up from `first_id`; the bases 1000 and 5000 used below show which list an entry came
// from.
std::vector<Transmitter> numbered(std::size_t n, std::int16_t first_id) {
  std::vector<Transmitter> list(n);
  for (std::size_t i = 0; i < n; ++i) {
    list[i].id = static_cast<std::int16_t>(first_id + i);
    list[i].word_02 = 1;
  }
  return list;
}

TEST(TransmitterTable, LevelEntriesThenTheOldTableThenZeros) {
  struct Case {
    std::size_t level;
    std::size_t old;
  };
  // {2, 5} gives level[0..1], old[2..4], then 251 empty entries: old entries keep their own index
  // and are not shifted. {3, 300} is cut at 256.
  const Case cases[] = {{3, 300}, {2, 5}, {0, 0}, {256, 10}, {0, 256}};
  for (const Case& c : cases) {
    const auto level = numbered(c.level, 1000);
    const auto old = numbered(c.old, 5000);
    const auto table = camera::build_transmitter_table(old, level);
    ASSERT_EQ(table.size(), 256U);
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (i < c.level) {
        EXPECT_EQ(table[i], level[i]) << i;
      } else if (i < c.old) {
        EXPECT_EQ(table[i], old[i]) << i;
      } else {
        EXPECT_EQ(table[i], Transmitter{}) << i;
      }
    }
  }
}

}  // namespace
}  // namespace zef::core
