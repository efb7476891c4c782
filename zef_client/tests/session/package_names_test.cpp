/*
 * Checks that character_object_names goes through the slots in order and gives a slot's own
 * objects before those of the stored package it names.
 */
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

TEST(session_package_names, CharacterObjectsInSlotOrderWithTheirPackagesObjects) {
  PackageStore store;
  store.packages.emplace("VAL", package_with({"BODY", "HEAD"}));
  store.characters[2] = slot("VAL", {"DUMMY", "BODY"});
  store.characters[0] = slot("MISSING", {"ARM"});  // no stored package: its own objects only
  // Slot 0 was filled last yet comes first with ARM; slot 2 follows with DUMMY and BODY, then BODY
  // and HEAD from VAL, so a repeated name is kept.
  EXPECT_EQ(character_object_names(store), (Names{"ARM", "DUMMY", "BODY", "BODY", "HEAD"}));
  EXPECT_TRUE(character_object_names(PackageStore{}).empty());
}

}  // namespace
}  // namespace zef::play
