/*
 * Checks which index session_level picks: the debug level by exact name, else the first entry of
 * world 13, else 0.
 */
#include "zef/client/session/session_start.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zef::play {
namespace {

LevelEntry level(std::string name, std::int32_t world) {
  LevelEntry entry;
  entry.name = std::move(name);
  entry.world = world;
  return entry;
}

TEST(session_start, TheDebugLevelElseTheFirstTowerLevelElseTheFirst) {
  const std::vector<LevelEntry> levels = {level("A1", 1), level("L1", 13), level("L2", 13),
                                          level("A1", 2)};
  const std::vector<LevelEntry> no_tower = {level("A1", 1), level("B1", 2)};
  // A1 appears twice in levels and the first, index 0, wins. Neither "a1" nor the empty name
  // matches, so both fall back to L1 at index 1.
  const struct {
    const std::vector<LevelEntry>* list;
    std::optional<std::string> debug;
    std::size_t index;
  } cases[] = {
      {&levels, std::nullopt, 1}, {&levels, "A1", 0},     {&levels, "L2", 2},
      {&levels, "a1", 1},         {&levels, "", 1},       {&no_tower, std::nullopt, 0},
      {&no_tower, "B1", 1},       {&no_tower, "NONE", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_level(*c.list, c.debug), c.index) << c.debug.value_or("(unset)");
  }
  // An empty list also gives 0, which is no valid index there, so the result alone does not prove
  // that a level exists.
  EXPECT_EQ(session_level({}, std::nullopt), 0u);
}

}  // namespace
}  // namespace zef::play
