#include "zef/client/session/package_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zef::play {
namespace {

using Names = std::vector<std::string>;

CharacterSlot slot(std::string package, Names own) {
  CharacterSlot s;
  s.package_name = std::move(package);
  s.object_names = std::move(own);
  return s;
}

client::LoadedPackage package_with(const Names& objects) {
  client::LoadedPackage p;
  for (const std::string& name : objects) p.objects.definitions.push_back({.name = name});
  return p;
}

TEST(session_package_names, CharacterPackagesJoinTheLevelsListOnce) {
  LevelSession session;
  LevelEntry entry;
  entry.items = {"ITEMS_1"};
  entry.monsters = {"GRUNT", "WAR_YEL"};
  session.levels = {LevelEntry{}, entry};
  session.level = 1;
  PackageStore store;
  store.characters[0] = slot("WAR_YEL", {});  // already a level package
  store.characters[1] = slot("VAL_RED", {});
  store.characters[3] = slot("VAL_RED", {});  // a second player with the same one
  EXPECT_EQ(scene_package_names(session, store),
            (Names{"POWERUPS", "WEAPONS", "STATIC", "ITEMS_1", "GRUNT", "WAR_YEL", "VAL_RED"}));
}

TEST(session_package_names, CharacterObjectsInSlotOrderWithTheirPackagesObjects) {
  PackageStore store;
  store.packages.emplace("VAL", package_with({"BODY", "HEAD"}));
  store.characters[2] = slot("VAL", {"DUMMY", "BODY"});
  store.characters[0] = slot("MISSING", {"ARM"});  // no stored package: its own objects only
  EXPECT_EQ(character_object_names(store), (Names{"ARM", "DUMMY", "BODY", "BODY", "HEAD"}));
  EXPECT_TRUE(character_object_names(PackageStore{}).empty());
}

}  // namespace
}  // namespace zef::play
