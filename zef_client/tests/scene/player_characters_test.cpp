#include "zef/client/scene/player_characters.hpp"

#include <gtest/gtest.h>

#include "scene_fixture.hpp"
#include "zef/core/class_data.hpp"
#include "zef/testkit/elf_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

constexpr std::uint32_t kHands = 0x0050'0000;

// Class 16's right hand names the tree "RHAND16"; every other class "RHAND".
std::vector<std::uint8_t> executable() {
  std::vector<std::uint32_t> table(17, kHands);
  table[16] = kHands + 0x10;
  return testkit::ElfBuilder()
      .data(kHands, {'R', 'H', 'A', 'N', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
      .data(kHands + 0x10, {'R', 'H', 'A', 'N', 'D', '1', '6', 0, 0, 0, 0, 0, 0, 0, 0, 0})
      .object_words("player_rhand", table)
      .build()
      .bytes;
}

std::vector<std::uint8_t> player(std::uint32_t class_number, std::uint32_t colour,
                                 std::uint8_t play_state = 1) {
  std::vector<std::uint8_t> r(kPlayerRecordSize, 0);
  for (int i = 0; i < 4; ++i) {
    r[12 + i] = static_cast<std::uint8_t>(class_number >> (8 * i));
    r[4 + i] = static_cast<std::uint8_t>(colour >> (8 * i));
  }
  r[252] = play_state;
  return r;
}

struct Fixture {
  LevelData level;
  PackageStore store;
  Appearances appearances;
  std::array<std::vector<std::uint8_t>, 4> records;

  Fixture() {
    level.executable = executable();
    for (std::uint8_t n = 0; n <= 16; ++n) {
      std::vector<std::uint8_t> block(core::save::kPdatReadEnd, 0);
      block[0] = n;
      level.pdat_blocks.push_back(block);
    }
    level.extra_blocks = {{std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{2}}};
    level.player_clip_names = {"walk", "none", "idle"};
    testkit::AnimTreeFields body = tree_of("body", {"ROOT", "DUMMY"});
    body.nodes[1].translation = {1, 2, 3};
    body.sequences = {{"idle", 4}, {"walk", 9}};
    body.sequences[1].ticks_per_frame = 2;
    testkit::AnimTreeFields rhand = tree_of("RHAND", {"GRIP"});
    testkit::AnimTreeFields rhand16 = tree_of("RHAND16", {"GRIP"});
    store.packages.emplace(
        "CHAR", loaded_package({"WAR_YELDUMMY", "_YELDUMMY"}, anim_of({body, rhand, rhand16})));
    testkit::AnimTreeFields swing = tree_of("swing", {"A"});
    swing.sequences = {{"s", 5}};
    swing.sequences[0].ticks_per_frame = 3;
    swing.sequences[0].looping = 1;
    testkit::AnimTreeFields still = tree_of("still", {"A"});
    still.sequences.clear();
    store.packages.emplace("TREES", loaded_package({"X"}, anim_of({swing, still})));
    for (auto& a : appearances) a = CharacterAppearance{"CHAR", "TREES"};
    for (auto& r : records) r = player(0, 0);
  }
  auto build() {
    std::array<std::span<const std::uint8_t>, 4> spans;
    for (std::size_t i = 0; i < 4; ++i) spans[i] = records[i];
    return build_player_characters(level, appearances, store, spans,
                                   {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}});
  }
};

TEST(PlayerCharacters, ClassAndColourCodes) {
  const struct {
    std::uint32_t class_number, colour;
    std::string dummy;
  } cases[] = {{2, 1, "WIZ_BLUDUMMY"},
               {17, 0, "_YELDUMMY"},
               {0, 7, "WAR_YELDUMMY"},
               {16, 3, "SUM_GREDUMMY"}};
  for (const auto& c : cases) EXPECT_EQ(dummy_name(c.class_number, c.colour), c.dummy);
}

TEST(PlayerCharacters, BuildsTheSlotsInPlay) {
  Fixture f;
  f.records[1] = player(0, 0, 0);  // not in play
  f.records[2] = player(20, 7);    // capped to class 16
  f.appearances[3].reset();
  const auto built = f.build();
  ASSERT_TRUE(built) << built.error();
  const auto& slots = *built;
  ASSERT_TRUE(slots[0]);
  EXPECT_FALSE(slots[1]);
  ASSERT_TRUE(slots[2]);
  EXPECT_FALSE(slots[3]);

  const PlayerCharacter& first = *slots[0];
  EXPECT_TRUE(first.character->dummy);
  EXPECT_EQ(first.character->dummy_position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(first.character->right_hand, 1u);
  EXPECT_EQ(first.record, f.records[0]);
  EXPECT_EQ(first.values, (std::array<std::uint64_t, 2>{1, 2}));
  ASSERT_EQ(first.node_words.size(), 2u);
  EXPECT_EQ(first.node_words[1].frame_count, 9);
  EXPECT_EQ(first.clip_table, (std::vector<ClipPosition>{{1, 9}, {-1, 0}, {0, 4}}));
  EXPECT_EQ(first.class_data.data.raw_hex.at(0), 0);
  EXPECT_EQ(first.class_data.extra1, std::vector<std::uint8_t>{1});
  EXPECT_EQ(first.class_data.trees,
            (std::vector<ClassTree>{{"swing", 5 | (3u << 16), 1}, {"still", 0, 0}}));

  // Class 20: the right hand and the PDAT block of class 16; colour 7 reads as YEL.
  const PlayerCharacter& capped = *slots[2];
  EXPECT_EQ(capped.character->right_hand, 2u);
  EXPECT_EQ(capped.class_data.data.raw_hex.at(0), 16);
  EXPECT_TRUE(capped.class_data.extra1.empty());
  EXPECT_TRUE(capped.character->dummy);  // class 20 has an empty code: "_YELDUMMY"
}

TEST(PlayerCharacters, EmptyClassCodeDummy) {
  Fixture f;
  f.records[0] = player(17, 0);
  const auto built = f.build();
  ASSERT_TRUE(built);
  EXPECT_TRUE((*built)[0]->character->dummy);  // "_YELDUMMY" is an object of CHAR
  EXPECT_EQ((*built)[0]->class_data.data.raw_hex.at(0), 16);
}

TEST(PlayerCharacters, Errors) {
  {
    Fixture f;
    f.level.executable = {1, 2, 3};
    EXPECT_FALSE(f.build());
  }
  {
    Fixture f;
    f.level.pdat_blocks.resize(1);
    f.records[0] = player(3, 0);
    const auto built = f.build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "PDAT");
  }
  {
    Fixture f;
    f.level.pdat_blocks[0].resize(10);
    const auto built = f.build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), core::save::parse_pdat(f.level.pdat_blocks[0]).error());
  }
  {
    Fixture f;
    f.store.packages.at("CHAR").anim_bytes = {0xEE, 0xEE};
    EXPECT_FALSE(f.build());
  }
}

TEST(PlayerCharacters, TreesNeedALoadedTreePackage) {
  Fixture f;
  PlayerData data;
  data.trees = {{"old", 1, 1}};
  f.appearances[0]->tree_package = "MISSING";
  EXPECT_TRUE(attach_character_trees(data, f.appearances, f.store, 0).trees.empty());
  f.appearances[0]->tree_package = "TREES";
  EXPECT_EQ(attach_character_trees(data, f.appearances, f.store, 0).trees.size(), 2u);
  f.appearances[1].reset();
  EXPECT_TRUE(attach_character_trees(data, f.appearances, f.store, 1).trees.empty());
}

}  // namespace
}  // namespace zef::play
