/*
 * Builds enemy models from small animation trees and then loads and starts them in a test game.
 * build_enemy_models derives a level from each tree name and fills the registry with sequence
 * words, action slots, node counts and indexes. load_enemy_anim looks a model up there by type and
 * level, writes the enemy's record and animation entry and starts sequence 0; start_enemy_anim
 * later switches the sequence of an entry already loaded. The failure tests compare the game with
 * an earlier copy or check single fields, because the two functions leave different things behind
 * when a start fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

using formats::AnimNode;
using formats::AnimSequence;
using formats::AnimTree;

// With the defaults a sequence becomes the word {frames, 1, 0, 0}, in the order frames, ticks,
// looping, flags.
AnimSequence sequence(std::string name, std::int16_t frames, std::int16_t ticks = 1,
                      std::int16_t looping = 0, std::int16_t flags = 0) {
  AnimSequence s;
  s.name = std::move(name);
  s.frame_count = frames;
  s.ticks_per_frame = ticks;
  s.looping = looping;
  s.flags = flags;
  return s;
}

// Kind 1 is what makes a model skeletal in these tests; the default 0 does not.
AnimNode node(std::string name, std::int16_t kind = 0) {
  AnimNode n;
  n.name = std::move(name);
  n.kind = kind;
  return n;
}

AnimTree tree(std::string name, std::vector<AnimSequence> sequences = {},
              std::vector<AnimNode> nodes = {}) {
  AnimTree t;
  t.name = std::move(name);
  t.sequences = std::move(sequences);
  t.nodes = std::move(nodes);
  return t;
}

// Levels 0 and 1 share the suffix 1, levels 4 to 7 use the letters A, B, S and F, and other levels
// are written as plain decimals. The smallest 32-bit value is included because negating it to
// print the digits would overflow.
TEST(VariantName, SuffixOfEachLevel) {
  struct Case {
    std::int32_t level;
    const char* name;
  };
  const Case cases[] = {{0, "ORC1"},
                        {1, "ORC1"},
                        {2, "ORC2"},
                        {3, "ORC3"},
                        {4, "ORCA"},
                        {5, "ORCB"},
                        {6, "ORCS"},
                        {7, "ORCF"},
                        {8, "ORC8"},
                        {12, "ORC12"},
                        {-1, "ORC-1"},
                        {-2, "ORC-2"},
                        {std::numeric_limits<std::int32_t>::min(), "ORC-2147483648"}};
  for (const Case& c : cases) EXPECT_EQ(setup::variant_name("ORC", c.level), c.name) << c.level;
}

// The level is read back from what follows the prefix: ORC1 is level 1 and ORCA level 4. An
// unknown suffix, or none, gives no variant, node count or skeletal mark, but the tree is still
// indexed under its full name.
TEST(BuildEnemyModels, ModelLevelsFromTreeNames) {
  const std::vector<AnimTree> trees = {
      tree("ORC1", {sequence("READY", 10, 2, 1, 1), sequence("WALK", 6)},
           {node("ROOT", 1), node("ARM")}),
      tree("ORCA", {sequence("READY", 4)}, {node("ROOT"), node("A"), node("B")}),
      tree("ORCX", {sequence("READY", 3)}, {node("ROOT", 1)}),
      tree("ORC", {}, {node("ROOT")}),  // no suffix: no model
  };
  EnemyModels m;
  setup::build_enemy_models(m, 7, "ORC", trees);

  ASSERT_EQ(m.variants.size(), 2U);
  EXPECT_EQ(m.variants.at({7, 1}).words, (std::vector<SequenceWord>{{10, 2, 1, 1}, {6, 1, 0, 0}}));
  EXPECT_EQ(m.variants.at({7, 4}).words, (std::vector<SequenceWord>{{4, 1, 0, 0}}));
  EXPECT_EQ(m.node_counts, (std::map<ModelKey, std::int32_t>{{{7, 1}, 2}, {{7, 4}, 3}}));
  EXPECT_EQ(m.skeletal_models, (std::set<ModelKey>{{7, 1}}));  // ORCX is no model

  // Every tree is indexed, and its first word loses its flags.
  EXPECT_EQ(m.tree_index,
            (std::map<TreeKey, std::uint32_t>{
                {{7, "ORC1"}, 0}, {{7, "ORCA"}, 1}, {{7, "ORCX"}, 2}, {{7, "ORC"}, 3}}));
  // The sequence's own word is {10, 2, 1, 1}; the last value is zeroed in this copy, while
  // `variants` keeps it. A tree without sequences gets a default word instead of being left out.
  EXPECT_EQ(m.first_words.at({7, "ORC1"}), (SequenceWord{10, 2, 1, 0}));
  EXPECT_EQ(m.first_words.at({7, "ORC"}), SequenceWord{});
}

// STATUE may stand anywhere in the name, whereas GEN_ must open it, underscore included. The two
// tests are independent, so GEN_STATUE lands in both maps, while GEN and XGEN_A land in neither.
TEST(BuildEnemyModels, StatueAndGeneratorTrees) {
  struct Case {
    const char* name;
    bool statue;
    bool generator;
  };
  const Case cases[] = {
      {"BIGSTATUE2", true, false}, {"GEN_STATUE", true, true}, {"GEN", false, false},
      {"GEN_", false, true},       {"XGEN_A", false, false},   {"STATUE", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnemyModels m;
    const std::vector<AnimTree> trees = {
        tree(c.name, {sequence("POSE", 2, 3)}, {node("ROOT", 1), node("NULL1")})};
    setup::build_enemy_models(m, 30, "DEATH", trees);
    const ModelEntry entry{.words = {{2, 3, 0, 0}}, .has_skeletal = true, .node_count = 2};
    EXPECT_EQ(m.statue_models.contains({30, c.name}), c.statue);
    EXPECT_EQ(m.generator_models.contains({30, c.name}), c.generator);
    if (c.statue) {
      EXPECT_EQ(m.statue_models.at({30, c.name}), entry);
    }
    if (c.generator) {
      EXPECT_EQ(m.generator_models.at({30, c.name}), entry);
    }
  }
}

// Action names must match a sequence name exactly, including case, so READYX and "ready" fill no
// slot. Of the two HIT1 sequences the first, index 3 with 13 frames, is used.
TEST(BuildEnemyModels, ActionSlotsByExactSequenceName) {
  const std::vector<AnimTree> trees = {
      tree("GOB2", {
                       sequence("READY", 10),
                       sequence("READYX", 11),
                       sequence("WALKTOREADY", 12),
                       sequence("HIT1", 13),
                       sequence("HIT1", 14),  // the first one counts
                       sequence("ready", 15),
                   })};
  EnemyModels m;
  setup::build_enemy_models(m, 2, "GOB", trees);
  const auto& actions = m.variants.at({2, 2}).actions;
  for (std::size_t k = 0; k < kEnemyActions; ++k) {
    // An unmatched slot is {-1, 0}, as the DEATH check below spells out: sequence -1, no frames.
    ActionSlot expected{};
    if (k == 0) expected = {0, 10};
    if (k == 8 || k == 10) expected = {2, 12};  // both slots named WALKTOREADY
    if (k == 28) expected = {3, 13};
    EXPECT_EQ(actions[k], expected) << kEnemyActionNames[k];
  }
  EXPECT_EQ(actions[32], (ActionSlot{-1, 0}));  // no DEATH
}

// Within one list the last tree of a name wins: words, actions, index and node count all come from
// the second BAT1. skeletal_models is a set that is only added to here, so the mark of the first
// tree stays although the second has no skeletal node.
TEST(BuildEnemyModels, ALaterTreeOfTheSameNameReplaces) {
  const std::vector<AnimTree> trees = {
      tree("BAT1", {sequence("FLY", 4)}, {node("ROOT", 1)}),
      tree("BAT1", {sequence("FLY", 9)}, {node("ROOT"), node("WING")}),
  };
  EnemyModels m;
  setup::build_enemy_models(m, 5, "BAT", trees);
  EXPECT_EQ(m.variants.at({5, 1}).words, (std::vector<SequenceWord>{{9, 1, 0, 0}}));
  // Slot 5 matches FLY, and its 9 frames show that the actions were rebuilt from the second tree.
  EXPECT_EQ(m.variants.at({5, 1}).actions[5], (ActionSlot{0, 9}));
  EXPECT_EQ(m.tree_index.at({5, "BAT1"}), 1U);
  EXPECT_EQ(m.first_words.at({5, "BAT1"}), (SequenceWord{9, 1, 0, 0}));
  EXPECT_EQ(m.node_counts.at({5, 1}), 2);
  // The skeletal mark of the first tree stays.
  EXPECT_TRUE(m.skeletal_models.contains({5, 1}));
}

// Unlike build_enemy_models, a name already collected is kept, so the second SHARED with 8 frames
// is ignored.
TEST(CollectTreeWords, TheFirstFileOfANameWins) {
  TreeWords words;
  TreeEntries entries;
  const std::vector<AnimTree> first = {
      tree("SHARED", {sequence("A", 3)},
           {node("ROOT", 1), node("X"), node("NULL1"), node("NULL1")}),
      tree("PLAIN", {}, {node("NULL10")}),
  };
  const std::vector<AnimTree> second = {
      tree("SHARED", {sequence("A", 8)}, {node("ROOT")}),
      tree("MORE", {sequence("B", 2, 4, 1)}, {}),
  };
  setup::collect_tree_words(words, entries, first);
  setup::collect_tree_words(words, entries, second);
  EXPECT_EQ(words,
            (TreeWords{{"SHARED", {{3, 1, 0, 0}}}, {"PLAIN", {}}, {"MORE", {{2, 4, 1, 0}}}}));
  // An entry holds the node count, the skeletal mark and the index of the first node named exactly
  // NULL1, or -1. SHARED has two such nodes and gets 2; NULL10 does not match, so PLAIN gets -1.
  EXPECT_EQ(
      entries,
      (TreeEntries{{"SHARED", {4, true, 2}}, {"PLAIN", {1, false, -1}}, {"MORE", {0, false, -1}}}));
}

// An index equal to the number of trees is already out of range and ends the process instead of
// returning an error.
TEST(NodeWordsDeathTest, AnIndexBeyondTheTreesIsAFault) {
  const std::vector<AnimTree> trees = {tree("ONE")};
  EXPECT_DEATH(setup::node_words(trees, 1), "animation tree 1 of 1");
}

// A game whose registry holds model (3, 1) of two sequences.
Game game_with_model() {
  Game game = testkit::make_game();
  game.globals.atime = 2.0F;
  game.globals.anim_time_scale = 1.0F;
  EnemyVariant v;
  // The two sequences differ in every field, so a test can tell which one was started. The first
  // has 0 ticks per frame, which selects the base frame time, and it loops; the second does not.
  v.words = {{5, 0, 1, 0}, {8, 2, 0, 1}};
  v.actions[0] = {0, 5};
  v.actions[3] = {1, 8};
  game.enemy_models.variants[{3, 1}] = v;
  game.enemy_models.node_counts[{3, 1}] = 17;
  return game;
}

// Loading copies the action slots and model data into the enemy record, creates the animation
// entry and starts sequence 0. Level 0 is stored as 1, the key under which the model is
// registered.
TEST(LoadEnemyAnim, LoadsTheModelAndStartsItsFirstSequence) {
  Game game = game_with_model();
  ASSERT_EQ(setup::load_enemy_anim(game, 4, 3, 0), std::nullopt);  // level 0 is level 1

  const EnemyRecord& rec = game.enemies.records[4];
  EXPECT_EQ(rec.i32_at(128), 1);
  EXPECT_EQ(rec.f32_at(172), 1.0F);
  EXPECT_EQ(rec.i32_at(188), 17);
  // Offsets 146 and 148 follow the started sequence, here 0 with 5 frames; the switching test
  // later finds 1 and 8 there.
  EXPECT_EQ(rec.i16_at(144), 2);
  EXPECT_EQ(rec.i16_at(146), 0);
  EXPECT_EQ(rec.i16_at(148), 5);
  // The action slots are pairs of 32-bit values, 8 bytes apart from offset 232: sequence, then
  // frames. Slots without a sequence are written too, as -1 and 0, so nothing from an earlier
  // model remains.
  for (std::size_t k = 0; k < kEnemyActions; ++k) {
    const std::int32_t seq = k == 0 ? 0 : k == 3 ? 1 : -1;
    const std::int32_t frames = k == 0 ? 5 : k == 3 ? 8 : 0;
    EXPECT_EQ(rec.i32_at(232 + 8 * k), seq) << k;
    EXPECT_EQ(rec.i32_at(236 + 8 * k), frames) << k;
  }

  ASSERT_TRUE(game.enemy_anims[4].has_value());
  const EnemyAnim& anim = *game.enemy_anims[4];
  EXPECT_EQ(anim.words, game.enemy_models.variants.at({3, 1}).words);
  EXPECT_EQ(anim.type, 3);
  EXPECT_EQ(anim.level, 1);
  EXPECT_EQ(anim.sequence, 0);
  // The channel takes both its clock and its start time from `atime`, which is 2.0 in this game,
  // and its looping value from the sequence word.
  AnimChannel expected;
  expected.frame_time = 1.0F;  // no ticks per frame: the base frame time
  expected.clock = 2.0F;
  expected.start_time = 2.0F;
  expected.active = 1;
  expected.looping = 1;
  EXPECT_EQ(anim.channel, expected);
}

TEST(LoadEnemyAnim, NodeCountZeroWithoutAnEntry) {
  Game game = game_with_model();
  game.enemy_models.node_counts.clear();
  // The stale 99 must be overwritten with 0. Skipping the write when no count is registered would
  // leave the enemy with the node count of an earlier model.
  game.enemies.records[0].set_i32(188, 99);
  ASSERT_EQ(setup::load_enemy_anim(game, 0, 3, 1), std::nullopt);
  EXPECT_EQ(game.enemies.records[0].i32_at(188), 0);
}

// The model is looked up before anything is written, so the whole game still equals its copy. The
// message gives the level after the change from 0 to 1, while 9 and the negative type appear as
// passed.
TEST(LoadEnemyAnim, AMissingModelChangesNothing) {
  Game game = game_with_model();
  game.enemy_models.variants.erase({3, 1});
  const Game before = game;
  EXPECT_EQ(setup::load_enemy_anim(game, 2, 3, 0),
            std::optional<std::string>("no animation tree for enemy type 3 level 1"));
  EXPECT_EQ(setup::load_enemy_anim(game, 2, -4, 9),
            std::optional<std::string>("no animation tree for enemy type -4 level 9"));
  EXPECT_EQ(game, before);
}

// A failure in the start comes too late to leave the game untouched. By then the action slots at
// 232 and the new entry exist, while offsets 128 and 144 are written after a successful start and
// are still 0.
TEST(LoadEnemyAnim, AFailingStartKeepsTheSlotsAndTheFreshEntry) {
  Game game = game_with_model();
  // A time scale of 0 makes the start fail with the numeric domain error.
  game.globals.anim_time_scale = 0.0F;
  const StepError e = setup::load_enemy_anim(game, 1, 3, 1);
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->starts_with("numeric domain: UnsupportedNumericDomain at ")) << *e;
  const EnemyRecord& rec = game.enemies.records[1];
  EXPECT_EQ(rec.i32_at(232), 0);
  EXPECT_EQ(rec.i32_at(236), 5);
  EXPECT_EQ(rec.i32_at(128), 0);
  EXPECT_EQ(rec.i16_at(144), 0);
  ASSERT_TRUE(game.enemy_anims[1].has_value());
  // The entry keeps the channel as it was created, with a frame time of 1.0 and flags 0x00FF, not
  // a half-started one.
  AnimChannel fresh;
  fresh.frame_time = 1.0F;
  fresh.flags = 0x00FF;
  fresh.state = 0;
  EXPECT_EQ(game.enemy_anims[1]->channel, fresh);
}

// kEnemyRecords is one past the last row, and loading there ends the process. start_enemy_anim
// differs: it ignores a row that is out of range.
TEST(LoadEnemyAnimDeathTest, ARowBeyondTheEnemiesIsAFault) {
  Game game = game_with_model();
  EXPECT_DEATH(setup::load_enemy_anim(game, kEnemyRecords, 3, 1), "enemy row 25");
}

// The switch moves `sequence` to 1 in the entry and its channel, while running_sequence stays 0,
// the sequence that was running before. The clock is refreshed from the new `atime`, and looping
// turns to 0 with the second word.
TEST(StartEnemyAnim, SwitchesTheSequenceOfALoadedModel) {
  Game game = game_with_model();
  ASSERT_EQ(setup::load_enemy_anim(game, 6, 3, 1), std::nullopt);
  game.globals.atime = 3.0F;
  ASSERT_EQ(setup::start_enemy_anim(game, 6, 1), std::nullopt);
  const EnemyAnim& anim = *game.enemy_anims[6];
  EXPECT_EQ(anim.sequence, 1);
  EXPECT_EQ(anim.channel.sequence, 1);
  EXPECT_EQ(anim.channel.running_sequence, 0);
  EXPECT_EQ(anim.channel.clock, 3.0F);
  EXPECT_EQ(anim.channel.looping, 0);
  EXPECT_EQ(game.enemies.records[6].i16_at(146), 1);
  EXPECT_EQ(game.enemies.records[6].i16_at(148), 8);
}

// No error is returned for a sequence equal to the count of 2, a negative one, an entry without
// words, a missing entry or a row far beyond the table. The time scale of 0 makes the test strict:
// if one of these calls did try a start, it would return an error instead of nullopt.
TEST(StartEnemyAnim, DoesNothingWithoutSuchASequence) {
  Game game = game_with_model();
  ASSERT_EQ(setup::load_enemy_anim(game, 6, 3, 1), std::nullopt);
  game.enemy_anims[7] = EnemyAnim{};    // an entry without words
  game.globals.anim_time_scale = 0.0F;  // a start would fail
  const Game before = game;
  for (const std::int16_t s : {std::int16_t{2}, std::int16_t{-1}}) {
    EXPECT_EQ(setup::start_enemy_anim(game, 6, s), std::nullopt) << s;
  }
  EXPECT_EQ(setup::start_enemy_anim(game, 7, 0), std::nullopt);
  EXPECT_EQ(setup::start_enemy_anim(game, 8, 0), std::nullopt);  // no entry
  EXPECT_EQ(setup::start_enemy_anim(game, 400, 0), std::nullopt);
  EXPECT_EQ(game, before);
}

// An infinite time fails the start, and neither the record nor the entry changes, so the enemy
// stays on sequence 0. A failed load, in contrast, leaves its partial writes behind.
TEST(StartEnemyAnim, AFailingStartStoresNothing) {
  Game game = game_with_model();
  ASSERT_EQ(setup::load_enemy_anim(game, 6, 3, 1), std::nullopt);
  game.globals.atime = std::numeric_limits<float>::infinity();
  const Game before = game;
  const StepError e = setup::start_enemy_anim(game, 6, 1);
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->starts_with("numeric domain: UnsupportedNumericDomain at ")) << *e;
  EXPECT_EQ(game, before);
}

}  // namespace
}  // namespace zef::core
