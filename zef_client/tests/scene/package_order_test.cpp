/*
 * Checks two orderings of asset packages: the set that a level and its players call for, and the
 * sequence in which loaded packages are visited. Both keep the first place of a repeated name.
 */
#include "zef/client/scene/package_order.hpp"

#include <gtest/gtest.h>

namespace zef::play {
namespace {

TEST(PackageOrder, ActivePackageSet) {
  LevelEntry level;
  level.items = {"CHESTS", "WEAPONS"};
  level.monsters = {"ORCS"};
  level.critters.push_back({});
  level.critters.back().lib = "DRAGON";
  PackageStore store;
  store.characters[2] = CharacterSlot{{}, "PLAYERS/war/YEL00", {}, "PLAYERS/war/SFXYEL", {}};
  // "ORCS" repeats the level's monster package, so it must not appear again after the elf entry.
  // Slot 2 is filled before slot 0 to show that the list follows the slot numbers.
  store.characters[0] = CharacterSlot{{}, "PLAYERS/elf/RED00", {}, "ORCS", {}};
  const std::vector<std::string> want = {"STATIC",
                                         "WEAPONS",
                                         "POWERUPS",
                                         "CHESTS",
                                         "ORCS",
                                         "DRAGON",
                                         kLevelAssets,
                                         "PLAYERS/elf/RED00",
                                         "PLAYERS/war/YEL00",
                                         "PLAYERS/war/SFXYEL"};
  EXPECT_EQ(active_package_set(level, store), want);
}

TEST(PackageOrder, OrderedPackagesVisitTheNamesFirst) {
  PackageAssetMap assets;
  for (const char* name : {"AB", "A", "ZED", "LEVEL1", "B"}) assets.packages[name] = {};
  // "MISSING" has no loaded package and is skipped, the second "LEVEL1" adds nothing, and the
  // unnamed rest follows sorted: A, AB, ZED.
  const auto order = ordered_packages(assets, {"LEVEL1", "MISSING", "B", "LEVEL1"});
  std::vector<std::string> names;
  for (const auto& [name, package] : order) {
    names.push_back(name);
    // The pointers lead into the map itself, so the map must outlive the list.
    EXPECT_EQ(package, &assets.packages.at(name));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"LEVEL1", "B", "A", "AB", "ZED"}));
}

}  // namespace
}  // namespace zef::play
