/*
 * Checks how a player's character reaches the game: class data and an animation model are combined
 * into a class record, the record's animation part is installed in one player row, and motion
 * codes are bound to clips by name. The inputs are a tiny executable, a three-node clip tree and a
 * small class data package, shared by the tests through helper functions. Two further tests make
 * loads fail and check the error texts, and one of them also checks that the slot's earlier
 * character survives.
 */
#include "zef/client/session/level_characters.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zef/client/app/resources.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/elf_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

constexpr std::uint32_t kHands = 0x0050'0000;

// Class 0's right hand is "HAND_R"; the table has no entry for class 1.
std::vector<std::uint8_t> executable() {
  // The table holds addresses, not text: its single word points to the zero-padded name placed at
  // kHands. A lookup therefore takes two steps, and both parts must be in the image.
  return testkit::ElfBuilder()
      .data(kHands, {'H', 'A', 'N', 'D', '_', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
      .object_words("player_rhand", std::vector<std::uint32_t>{kHands})
      .build()
      .bytes;
}

// Builds a model with clips IDLE at position 0 and WALK at position 1, and a chain of nodes ROOT,
// BODY, HAND_R. The tests rely on these positions, so a clip or node inserted earlier would change
// their expected numbers.
CharacterModel model_of(std::uint32_t class_number) {
  CharacterModel model;
  model.appearance.class_number = class_number;
  model.clip_bytes =
      testkit::AnimBuilder()
          .tree({.name = "CLIPS",
                 .sequences =
                     {{.name = "IDLE", .frame_count = 20, .ticks_per_frame = 2, .looping = 1},
                      {.name = "WALK", .frame_count = 16}},
                 .nodes = {{.name = "ROOT", .kind = 1},
                           {.name = "BODY", .kind = 1, .parent = 0},
                           {.name = "HAND_R", .kind = 1, .parent = 1}}})
          .build();
  model.clips = *formats::animation::parse(model.clip_bytes);
  return model;
}

PlayerData class_data() {
  PlayerData data;
  data.data.raw_hex = {7, 7};
  data.extra1 = {1};
  data.extra2 = {2, 2};
  // The middle number packs two 16-bit values: 6 in the low half and 2 in the high half. The class
  // record splits them, giving {"SWING", 6, 2, 1}.
  data.trees = {{"SWING", 6U | 2U << 16, 1}, {"EMPTY", 0, 0}};
  return data;
}

TEST(LevelCharacters, TheClassRecordTakesTheClassDataAndTheClipTree) {
  LevelData level;
  level.executable = executable();
  const CharacterModel model = model_of(0);
  const PlayerClassRecord record = player_class_record(level, class_data(), model);

  EXPECT_EQ(record.data.raw_hex, (std::vector<std::uint8_t>{7, 7}));
  EXPECT_EQ(record.data.sfxx, std::vector<std::uint8_t>{1});
  EXPECT_EQ(record.data.damg, (std::vector<std::uint8_t>{2, 2}));
  EXPECT_EQ(record.data.sfx_trees,
            (std::vector<core::SfxTree>{{"SWING", 6, 2, 1}, {"EMPTY", 0, 0, 0}}));
  // Each entry pairs a clip's position in the tree with its frame count, in tree order.
  EXPECT_EQ(record.class_tree, (std::vector<core::ClassTreeEntry>{{0, 20}, {1, 16}}));
  // A word holds the frame count, the ticks per frame and the looping flag. WALK sets neither of
  // the last two and comes out with 1 tick and no looping.
  EXPECT_EQ(record.clips, (std::vector<core::SequenceWord>{{20, 2, 1, 0}, {16, 1, 0, 0}}));
  ASSERT_TRUE(record.rig);
  EXPECT_EQ(record.rig->parents, (std::vector<std::int32_t>{-1, 0, 1}));
  ASSERT_TRUE(record.rig->anim && record.rig->bytes);
  // The rig carries both the parsed clips and the bytes they were parsed from, equal to those of
  // the model.
  EXPECT_EQ(*record.rig->anim, model.clips);
  EXPECT_EQ(*record.rig->bytes, model.clip_bytes);
  EXPECT_EQ(record.rig->tree, 0u);
  // The executable names HAND_R for class 0, and that name is node 2 of the clip tree.
  EXPECT_EQ(record.rig->weapon_node, 2u);

  // No right-hand entry: the weapon follows the root. No clip tree: no tables.
  EXPECT_EQ(player_class_record(level, class_data(), model_of(1)).rig->weapon_node, 0u);
  const PlayerClassRecord bare = player_class_record(level, class_data(), CharacterModel{});
  EXPECT_TRUE(bare.class_tree.empty());
  EXPECT_TRUE(bare.clips.empty());
  EXPECT_FALSE(bare.rig);
  // The class data does not depend on the model, so it is the same with no clip tree at all.
  EXPECT_EQ(bare.data, record.data);
  // class_data_of leaves the sound trees empty even though the package has two. It is
  // player_class_record that fills them in.
  EXPECT_EQ(class_data_of(class_data()).sfx_trees, std::vector<core::SfxTree>{});
  EXPECT_EQ(class_data_of(class_data()).damg, (std::vector<std::uint8_t>{2, 2}));
}

TEST(LevelCharacters, InstallingTheAnimationTouchesOnlyItsRow) {
  LevelData level;
  level.executable = executable();
  const PlayerClassRecord record = player_class_record(level, class_data(), model_of(0));
  core::Game game;
  const core::Game before = game;
  install_player_animation(game, 2, record);
  const core::PlayersState& ps = game.player_state;
  EXPECT_EQ(ps.class_trees[2], record.class_tree);
  EXPECT_EQ(ps.anims[2].clips, record.clips);
  EXPECT_EQ(ps.rigs[2], record.rig);
  for (std::size_t row : {0, 1, 3}) {
    EXPECT_TRUE(ps.class_trees[row].empty()) << row;
    EXPECT_FALSE(ps.rigs[row]) << row;
  }
  // Installing copies the trees, clips and rig, but not the record's class data, which has to be
  // set separately.
  EXPECT_EQ(game.class_data, before.class_data);
}

TEST(LevelCharacters, AFailedLoadLeavesTheSlotAsItWas) {
  LevelData level;
  PackageStore store;
  PlayerCharacters characters;
  // Gives slot 1 an old character in both places that hold one, so a load that overwrites either
  // before it has succeeded is noticed below.
  characters.slots[1] = model_of(0);
  store.characters[1] = CharacterSlot{{}, "OLD", {}, "OLD_SFX", {}};
  LevelEntry entry;
  // An unconfigured level package ends the load before the character.
  const auto unconfigured = load_level_packages(level, {}, entry, store, characters, 1, {});
  ASSERT_FALSE(unconfigured);
  EXPECT_EQ(unconfigured.error(), "package POWERUPS not configured");
  // A character the catalog does not have.
  const auto missing = load_slot_character(level, store, characters, 1, {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("PLAYERS/war/ANIM/ANIM.PS2"), std::string::npos)
      << missing.error();
  // Out of range looks fail with their own texts.
  EXPECT_EQ(load_slot_character(level, store, characters, 1, {.class_number = 17}).error(),
            "class");
  EXPECT_EQ(load_slot_character(level, store, characters, 1, {.colour = 4}).error(), "colour");
  ASSERT_TRUE(characters.slots[1]);
  EXPECT_EQ(characters.slots[1]->clip_bytes, model_of(0).clip_bytes);
  EXPECT_EQ(store.characters[1]->package_name, "OLD");
  EXPECT_TRUE(store.packages.empty());
  EXPECT_FALSE(store.looks[1]);
}

// A world load starts with player 0's character: a character the catalog
// does not have ends it, before the level's packages are looked up.
TEST(LevelCharacters, AFailedCharacterEndsTheWorldLoad) {
  FrontEnd front;
  front.config.levels = {LevelEntry{}};
  core::PlayerRecord player;
  const auto state = load_world(front, player, {0, 2, 1, 1}, 0, 0);
  ASSERT_FALSE(state);
  EXPECT_NE(state.error().find("PLAYERS/war/ANIM/ANIM.PS2"), std::string::npos) << state.error();
}

// Motion code k plays the clip named by name k: its position in the clip
// tree and its frame count; unnamed, unknown and clip-less codes are unbound.
TEST(LevelCharacters, TheActionMapNamesTheClipOfEachMotionCode) {
  const CharacterModel model = model_of(0);
  using Entry = core::profile::ActionEntry;
  // Codes 0 and 3 share WALK, which is allowed: both become {1, 16}, position 1 with 16 frames.
  // RUN is not in the tree, so code 1 stays unbound.
  const std::vector<std::string> names = {"WALK", "RUN", "IDLE", "WALK"};
  // Longer than the map, to show that extra names are dropped. Code 148 is the last that can be
  // bound.
  std::vector<std::string> long_list(200, "NONE");
  long_list[148] = "IDLE";
  long_list[149] = "WALK";  // past the table
  const struct {
    const char* name;
    std::vector<std::string> names;
    const CharacterModel* model;
    std::map<std::size_t, Entry> bound;  // every other code is (-1, 0)
  } cases[] = {
      {"named codes", names, &model, {{0, {1, 16}}, {2, {0, 20}}, {3, {1, 16}}}},
      {"no character", names, nullptr, {}},
      {"no names", {}, &model, {}},
      {"names past the table", long_list, &model, {{148, {0, 20}}}},
  };
  for (const auto& c : cases) {
    const std::vector<Entry> map = action_map(c.names, c.model);
    ASSERT_EQ(map.size(), core::profile::kActionEntries) << c.name;
    for (std::size_t k = 0; k < map.size(); ++k) {
      const auto bound = c.bound.find(k);
      // The map has a fixed size and unbound codes hold (-1, 0), so the loop also catches a code
      // that was bound by mistake.
      const Entry expected = bound != c.bound.end() ? bound->second : Entry(-1, 0);
      EXPECT_EQ(map[k], expected) << c.name << " code " << k;
    }
  }
}

}  // namespace
}  // namespace zef::play
