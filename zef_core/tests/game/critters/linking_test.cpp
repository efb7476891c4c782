/*
 * Builds small critter sets in memory, links them and checks how names and indices in the records
 * turn into node numbers, sound handles, effect headers and spawn table entries. A test adds
 * records to a CritterSetBuilder, makes a game from it with game_with, adds any sound or effect
 * tables and then calls link_critter_types. Those tables must be in place before the call, since
 * linking looks names up in them. Names that are not found mostly leave a "none" value behind,
 * while bad indices and bad sound formats stop linking with an error text.
 */
#include "zef/core/game/critters/linking.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "critter_fixture.hpp"
#include "zef/formats/audio_table.hpp"

namespace zef::core {
namespace {

using critter_test::game_with;
using critter_test::ogre_set;
using testkit::CritterSetBuilder;
namespace tf = critter_type_field;

// Byte offsets inside an SFXX record of the two values that linking fills in; -1 in either means
// nothing was found.
constexpr std::size_t kSfxxEffect = 8;
constexpr std::size_t kSfxxSound = 12;

// A boss whose first TYPE SFXX chain starts at record 0.
CritterSetBuilder boss_with_chain() {
  // The head already names record 0, so a caller has to add at least one SFXX record before
  // linking.
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .sfxx_heads = {0, -1}});
  return set;
}

// `n` SFXX records chained in order; the last one links to `last_next`.
void add_chain(CritterSetBuilder& set, int n, std::int32_t last_next = -1) {
  // A last_next of -1 ends the chain, a value below n closes a loop, and one from n upwards points
  // past the records added here.
  for (int i = 0; i < n; ++i) set.sfxx({.next = i + 1 < n ? i + 1 : last_next});
}

TEST(CritterLinking, SfxxChainDepth) {
  struct Case {
    int length;
    std::int32_t last_next;
    StepError want;
  };
  // The cycle check goes by length: 65 records pass, while a straight chain of 66 is reported as a
  // cycle too. The row {3, 1} runs 0, 1, 2, 1, 2 and would never end without that limit. The row
  // {2, 7} follows 0 to 1 and then finds no record 7.
  const Case cases[] = {
      {65, -1, std::nullopt},
      {66, -1, "critter SFXX chain cycle"},
      {3, 1, "critter SFXX chain cycle"},  // 0 -> 1 -> 2 -> 1 ...
      {2, 7, "critter SFXX index"},
  };
  for (const Case& c : cases) {
    CritterSetBuilder set = boss_with_chain();
    add_chain(set, c.length, c.last_next);
    Game game = game_with({set.source()});
    EXPECT_EQ(critters::link_critter_types(game), c.want) << c.length;
  }
}

TEST(CritterLinking, SoundNames) {
  auto table = std::make_shared<formats::AudioTable>();
  table->banks.push_back({.name = "B", .sound_count = 2, .first_sound = 0});
  // The handles differ from the positions 0 and 1, so a test that got the index instead of the
  // handle would fail.
  table->sounds = {{.name = "ROARD", .handle = 7}, {.name = "ROARG", .handle = 9}};
  struct Case {
    std::string name;
    char letter;
    bool audio;
    std::int32_t handle;
    StepError error;
  };
  // With the letter D, "ROAR%c" becomes "ROARD", which has handle 7. Missing audio tables, an
  // unknown name and an empty name all give -1 without an error. A percent sign with no %c in the
  // name is an error, even as the last character.
  const Case cases[] = {
      {"ROAR%c", 'D', true, 7, std::nullopt},
      {"ROAR%c", 'G', true, 9, std::nullopt},
      {"ROAR%c", 'D', false, -1, std::nullopt},
      {"ROARX", 'D', true, -1, std::nullopt},
      {"", 'D', true, -1, std::nullopt},
      {"ROAR%d", 'D', true, -1, "critter sound format ROAR%d"},
      {"100%", 'D', true, -1, "critter sound format 100%"},
  };
  for (const Case& c : cases) {
    CritterSetBuilder set = boss_with_chain();
    set.sfxx({.sound_name = c.name});
    Game game = game_with({set.source()}, c.letter);
    if (c.audio) game.sound.tables = SoundTables{.audio_table = table};
    EXPECT_EQ(critters::link_critter_types(game), c.error) << c.name;
    if (!c.error) {
      EXPECT_EQ(game.critters.types[0].sfxxs[0].i32_at(kSfxxSound), c.handle) << c.name;
    }
  }
}

TEST(CritterLinking, SoundNameFormatIsLiteral) {
  // A data name never reaches a formatter: every "%c" becomes the letter,
  // nothing else changes.
  EXPECT_EQ(*critters::sound_name("%c%s%c%%c", 'B'), "B%sB%B");
}

TEST(CritterLinking, EffectTreeHeaders) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .sfxx_heads = {0, -1}});
  // The wanted header takes its 6 frames and its timing of 3 from this sequence.
  set.tree({.name = "SPARK", .sequences = {{.name = "S", .frame_count = 6, .ticks_per_frame = 3}}});
  set.sfxx({.next = 1, .effect_name = "SPARK", .draw_level = -512, .alpha = 4});
  set.sfxx({.next = 2, .effect_name = "SPARK"});
  set.sfxx({.next = 3, .effect_name = "NOSUCH"});
  set.sfxx({.next = -1, .effect_name = "STORED"});
  Game game = game_with({set.source()});
  game.effects.tables.trees.push_back({.name = "STORED", .tree = 40});
  // With 119 headers in use, the two SPARK records take the 120th and 121st. STORED then gets -1
  // although its tree exists, because no header is left for it.
  game.effects.dynamic_header_count = 119;
  ASSERT_EQ(critters::link_critter_types(game), std::nullopt);
  const auto& sfxx = game.critters.types[0].sfxxs;
  EXPECT_EQ(sfxx[0].i32_at(kSfxxEffect), 216);
  // The second record naming SPARK gets a header of its own instead of sharing the first.
  EXPECT_EQ(sfxx[1].i32_at(kSfxxEffect), 217);
  EXPECT_EQ(sfxx[2].i32_at(kSfxxEffect), -1);  // no such tree or source
  EXPECT_EQ(sfxx[3].i32_at(kSfxxEffect), -1);  // the 122nd header
  // 119 + 2: the two records that ended with -1 did not raise the count.
  EXPECT_EQ(game.effects.dynamic_header_count, 121U);
  const EffectHeader want{.tree = 1, .frames = 6, .timing = 3, .repeat = 0, .source = 2};
  EXPECT_EQ(game.effects.tables.headers[216], want);
  // The record's draw level and alpha are stored beside the header, under the same index.
  EXPECT_EQ(game.effects.tables.header_words[216], (std::array<std::int32_t, 2>{-512, 4}));
}

TEST(CritterLinking, TextureModifiers) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .sfxx_heads = {0, -1}});
  // The first of the four values is what a record naming GLOW receives as its effect.
  set.texmod({.name = "GLOW", .values = {321, 0, 0, 0}});
  set.sfxx({.flags = 0x100, .next = 1, .effect_name = "GLOW"});
  set.sfxx({.flags = 0x0100'0000, .next = -1, .effect_name = "DIM"});
  Game game = game_with({set.source()});
  ASSERT_EQ(critters::link_critter_types(game), std::nullopt);
  EXPECT_EQ(game.critters.types[0].sfxxs[0].i32_at(kSfxxEffect), 321);
  EXPECT_EQ(game.critters.types[0].sfxxs[1].i32_at(kSfxxEffect), 1 + 0x4000'0000);
  // Texture modifiers use up no effect header.
  EXPECT_EQ(game.effects.dynamic_header_count, 0U);
}

TEST(CritterLinking, TreeLinksAndSpawnTable) {
  // The 3 is the spawn table row that the last checks read.
  CritterSetBuilder set = ogre_set(3);
  set.type({.name = "BOSS", .node_names = {"HEAD", "ARM", "X"}, .spawn_slot = 2});
  // TYPE 1 asks for the same slot as TYPE 0 and takes it over even without a tree, so the entry
  // reads {0, 1}: set 0, TYPE 1.
  set.type({.name = "NONE", .spawn_slot = 2});                  // no tree of that name
  set.type({.name = "BOSS", .spawn_slot = 5, .tree_link = 0});  // shares TYPE 0's link
  // TYPEs are linked in order, so TYPE 4 has no link yet when this one wants to share it, and the
  // result is kNone.
  set.type({.name = "BOSS", .spawn_slot = 6, .tree_link = 4});  // names a later TYPE
  set.type({.name = "BOSS", .spawn_slot = 1});
  Game game = game_with({set.source()});
  ASSERT_EQ(critters::link_critter_types(game), std::nullopt);
  const CritterType& t = game.critters.types[0];
  EXPECT_EQ(t.tree_links[0], (CritterTreeLink{1, 0}));
  EXPECT_EQ(t.tree_links[1].tag, CritterTreeLink::kNone);
  EXPECT_EQ(t.tree_links[2], (CritterTreeLink{1, 0}));
  EXPECT_EQ(t.tree_links[3].tag, CritterTreeLink::kNone);
  EXPECT_EQ(t.types[0].u16_at(86), 3);       // HEAD
  EXPECT_EQ(t.types[0].u16_at(88), 1);       // ARM
  EXPECT_EQ(t.types[0].u16_at(90), 0xFFFF);  // a one-character name
  EXPECT_EQ(t.types[1].u16_at(86), 0xFFFF);  // not written without a tree
  // The later TYPE owns the entry; slot 6 is outside the table.
  EXPECT_EQ(game.critters.spawns[3][2], (CritterSpawn{0, 1}));
  EXPECT_EQ(game.critters.spawns[3][5], (CritterSpawn{0, 2}));
  EXPECT_EQ(game.critters.spawns[3][1], (CritterSpawn{0, 4}));
}

TEST(CritterLinking, MovesNodesAndDamg) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .move_count = 2, .first_move = 0, .node_count = 1, .first_node = 0});
  // The kind is the character '7', not the number 7; a digit character here sets kDigitMoveFlag on
  // the TYPE that owns the move.
  set.move({.kind = '7',
            .names_sequence = true,
            .sequence = "IDLE",
            .node = "HAND",
            .damg = {0, 0x8000}});
  set.move({.kind = 16, .names_sequence = true, .sequence = "RUN", .node = "NOPE"});
  set.node({.name = "HEAD"});
  // The TYPE has no SFXX heads of its own, so record 0 can be reached only through the third entry
  // here.
  set.damg({.kind = 6, .sfxx = {-1, -1, 0, -1}});
  set.sfxx({.sound_name = "X"});
  Game game = game_with({set.source()});
  ASSERT_EQ(critters::link_critter_types(game), std::nullopt);
  const CritterType& t = game.critters.types[0];
  EXPECT_EQ(t.types[0].u32_at(tf::kFlags) & tf::kDigitMoveFlag, tf::kDigitMoveFlag);
  // IDLE is sequence 0, and 0 is also the fallback for an unknown sequence, whereas an unknown
  // node gives 0xFFFF.
  EXPECT_EQ(t.moves[0].i16_at(12), 0);
  EXPECT_EQ(t.moves[0].u16_at(14), 2);  // HAND
  EXPECT_EQ(t.moves[1].i16_at(12), 0);  // no sequence RUN
  EXPECT_EQ(t.moves[1].u16_at(14), 0xFFFF);
  EXPECT_EQ(t.nodes[0].u16_at(20), 3);
  EXPECT_EQ(t.sfxxs[0].i32_at(kSfxxSound), -1);  // reached through the DAMG record
  EXPECT_EQ(game.critters.damg6, 1);
}

TEST(CritterLinking, BadIndicesStopLinking) {
  struct Case {
    const char* what;
    testkit::CritterTypeFields type;
    StepError want;
  };
  // The last two rows add no MOVE or pattern records, yet they report the count and not an index,
  // so the limits of 64 and 33 are checked before the records are looked up.
  const Case cases[] = {
      {"DESC", {.name = "BOSS", .desc = 5}, "critter DESC 5"},
      {"negative DESC", {.name = "BOSS", .desc = -1}, "critter DESC -1"},
      {"MOVE", {.name = "BOSS", .move_count = 1, .first_move = 3}, "critter MOVE index"},
      {"NODE", {.name = "BOSS", .node_count = 2}, "critter NODE index"},
      {"SFXX", {.name = "BOSS", .sfxx_heads = {-1, 4}}, "critter SFXX index"},
      {"moves", {.name = "BOSS", .move_count = 65}, "critter TYPE 0 has 65 moves (at most 64)"},
      {"patterns",
       {.name = "BOSS", .ptrn_count = 34},
       "critter TYPE 0 has 34 patterns (at most 33)"},
  };
  for (const Case& c : cases) {
    CritterSetBuilder set = ogre_set();
    // This is NODE 0, so a node_count of 2 runs one past the end.
    set.node({.name = "ROOT"});
    set.type(c.type);
    Game game = game_with({set.source()});
    EXPECT_EQ(critters::link_critter_types(game), c.want) << c.what;
  }
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .move_count = 1});
  // DAMG 3 does not exist; 0x8000 in the other place means no DAMG and is not treated as an index.
  set.move({.damg = {3, 0x8000}});
  Game game = game_with({set.source()});
  EXPECT_EQ(critters::link_critter_types(game), "critter DAMG index");
}

TEST(CritterLinking, NodeNamesCompareOnFifteenCharacters) {
  CritterSetBuilder set;
  // The long name has 16 characters. The lookup ending in B differs only in the last one and still
  // matches, while the 14-character name does not, so a shorter prefix is not enough. X is refused
  // as a one-character name even though node 0 carries it.
  set.tree({.name = "AB", .nodes = {{.name = "X"}, {.name = "LONGNODENAME123A"}}});
  // The tree is found under the DESC name followed by the TYPE name, here A and B giving AB.
  set.desc({.name = "A"}).type({.name = "B"});
  Game game = game_with({set.source()});
  ASSERT_EQ(critters::link_critter_types(game), std::nullopt);
  const auto& sets = game.critters.types;
  EXPECT_EQ(critters::tree_node_index(sets, 0, 0, std::nullopt, "LONGNODENAME123B"), 1);
  EXPECT_EQ(critters::tree_node_index(sets, 0, 0, std::nullopt, "X"), 0xFFFF);
  EXPECT_EQ(critters::tree_node_index(sets, 0, 0, std::nullopt, "LONGNODENAME12"), 0xFFFF);
}

}  // namespace
}  // namespace zef::core
