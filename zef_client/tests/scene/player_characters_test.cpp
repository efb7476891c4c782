/*
 * Checks how the data of a player's class is put together: clips looked up by name, the class
 * block with its two extra blocks, and the trees from the character's tree package. The shared
 * Fixture holds a level, a package store and appearances small enough to work out the expected
 * values by hand. A test that needs a failure damages its own Fixture.
 */
#include "zef/client/scene/player_characters.hpp"

#include <gtest/gtest.h>

#include "scene_fixture.hpp"
#include "zef/core/class_data.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

struct Fixture {
  LevelData level;
  PackageStore store;
  Appearances appearances;

  Fixture() {
    for (std::uint8_t n = 0; n <= 16; ++n) {
      // The block is long enough to parse, and byte 0 holds the class number, so a test can tell
      // which block was read.
      std::vector<std::uint8_t> block(core::save::kPdatReadEnd, 0);
      block[0] = n;
      level.pdat_blocks.push_back(block);
    }
    // One pair for 17 classes: class 0 gets both extra blocks, while class 16 still loads, with
    // empty ones.
    level.extra_blocks = {{std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{2}}};
    testkit::AnimTreeFields body = tree_of("body", {"ROOT", "DUMMY"});
    body.sequences = {{"idle", 4}, {"walk", 9}};
    store.packages.emplace("CHAR", loaded_package({"WAR_YELDUMMY"}, anim_of({body})));
    testkit::AnimTreeFields swing = tree_of("swing", {"A"});
    swing.sequences = {{"s", 5}};
    swing.sequences[0].ticks_per_frame = 3;
    swing.sequences[0].looping = 1;
    testkit::AnimTreeFields still = tree_of("still", {"A"});
    still.sequences.clear();
    store.packages.emplace("TREES", loaded_package({"X"}, anim_of({swing, still})));
    for (auto& a : appearances) a = CharacterAppearance{"CHAR", "TREES"};
  }
};

TEST(PlayerCharacters, ClipPositionsByName) {
  const Fixture f;
  const std::vector<std::string> names = {"walk", "none", "idle"};
  const formats::AnimFile& anim = *f.store.packages.at("CHAR").anim;
  // Results follow the order of the names, as sequence position and length: "walk" is at 1 with
  // length 9. An unknown name keeps its place as -1, 0, but an empty file gives an empty list.
  EXPECT_EQ(clip_positions(names, anim), (std::vector<ClipPosition>{{1, 9}, {-1, 0}, {0, 4}}));
  EXPECT_TRUE(clip_positions(names, formats::AnimFile{}).empty());
}

TEST(PlayerCharacters, ClassDataAndItsErrors) {
  Fixture f;
  const auto first = load_class_data(f.level, 0);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->data.raw_hex.at(0), 0);
  EXPECT_EQ(first->extra1, std::vector<std::uint8_t>{1});
  EXPECT_EQ(first->extra2, std::vector<std::uint8_t>{2});
  const auto last = load_class_data(f.level, 16);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->data.raw_hex.at(0), 16);
  EXPECT_TRUE(last->extra1.empty());

  EXPECT_EQ(load_class_data(f.level, 17).error(), "PDAT");
  f.level.pdat_blocks[0].resize(10);
  // A block that is too short passes on the parser's own message, unlike a missing block, which
  // gives "PDAT".
  EXPECT_EQ(load_class_data(f.level, 0).error(),
            core::save::parse_pdat(f.level.pdat_blocks[0]).error());
}

TEST(PlayerCharacters, TreesNeedALoadedTreePackage) {
  Fixture f;
  PlayerData data;
  // This entry shows that the list is replaced, even by an empty one when the tree package is not
  // loaded.
  data.trees = {{"old", 1, 1}};
  f.appearances[0]->tree_package = "MISSING";
  EXPECT_TRUE(attach_character_trees(data, f.appearances, f.store, 0).trees.empty());
  f.appearances[0]->tree_package = "TREES";
  // The second value packs the length into the low bits and the ticks per frame from bit 16 up: 5
  // | 3 << 16 = 196613. The looping flag follows. A tree without sequences keeps its place with
  // zeros.
  EXPECT_EQ(attach_character_trees(data, f.appearances, f.store, 0).trees,
            (std::vector<ClassTree>{{"swing", 5 | (3u << 16), 1}, {"still", 0, 0}}));
  f.appearances[1].reset();
  EXPECT_TRUE(attach_character_trees(data, f.appearances, f.store, 1).trees.empty());
}

}  // namespace
}  // namespace zef::play
