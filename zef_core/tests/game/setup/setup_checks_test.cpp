/*
 * Runs the setup checks and registrations on small hand-made inputs and compares their results,
 * errors and warnings with fixed expectations. Helpers build raw records at the byte offsets the
 * checks read: player records go in as hexadecimal text, the crystal maximum sits in a freshly
 * built ELF image, and critters are made of TYPE and DESC records with optional animation trees.
 * Most tests are tables of named cases, so a failure names its row. The tree tests also pin down
 * which source wins when two offer the same name, and the enemy tests follow eight level slots
 * into the load table and the name lists.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zef/core/game/players/players.hpp"
#include "zef/core/game/setup/setup_checks.hpp"
#include "zef/core/save/save.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Text is taken two characters at a time, and a plus sign may stand in for the first digit of a
// pair: "+F00" splits into "+F" and "00", giving 0x0F and 0x00. A plus in second place, as in
// "1+", is a digit error. The accented letter is two bytes long and still gives the length error,
// so an even byte count alone is not enough.
TEST(DecodeHex, PairsOfDigitsOrPlusAndDigit) {
  struct Case {
    const char* text;
    std::expected<Bytes, std::string> expected;
  };
  // Wraps the message as the unexpected side, so that each row compares the whole result, value or
  // error, in one EXPECT_EQ.
  const auto bad = [](const char* text) { return std::unexpected(std::string(text)); };
  const Case cases[] = {
      {"", Bytes{}},
      {"0aFF", Bytes{0x0A, 0xFF}},
      {"+F00", Bytes{0x0F, 0x00}},
      {"7f+a", Bytes{0x7F, 0x0A}},
      {"0g", bad("invalid digit found in string")},
      {"00g0", bad("invalid digit found in string")},
      {"++", bad("invalid digit found in string")},
      {"1+", bad("invalid digit found in string")},
      {"+g", bad("invalid digit found in string")},
      {" 1", bad("invalid digit found in string")},
      {"abc", bad("bad hex length")},
      {"+", bad("bad hex length")},
      {"\xC3\xA9", bad("bad hex length")},  // one character outside ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(setup::decode_hex(c.text), c.expected) << c.text;
}

// The hexadecimal text of a player record: play state, level index and the
// crystal count and quest byte of that level.
std::string player_text(std::int32_t play_state, std::uint32_t level, std::int16_t crystals,
                        std::uint8_t quest = 0, std::size_t size = PlayerRecord::kSize) {
  // Starts from a blank record of the requested size, so a test can make it one byte short or some
  // bytes too long.
  ByteRecord rec(size);
  rec.set_i32(player_field::kPlayState, play_state);
  rec.set_u32(player_field::kCurrentLevel, level);
  // The level is widened before the multiplication. In 32 bits, level 0xFFFFFFFF would wrap to
  // offset 3316 - 180 = 3136, which lies inside the record, and the out-of-range case would write
  // there.
  const std::size_t progress = 3316 + 180 * std::size_t{level};
  // The two-byte count at +24 ends at +26, hence the bound. A level beyond the record skips both
  // this write and the quest byte, which leaves the bad index itself for the check to find.
  if (progress + 26 <= size) rec.set_i16(progress + 24, crystals);
  const std::size_t entry = 6196 + 14 * std::size_t{level};
  if (entry < size) rec.set_u8(entry, quest);
  return save::hex_encode(rec.bytes());
}

// Keeps the image and the file parsed from it together, so the bytes live as long as the parsed
// form.
struct Exe {
  testkit::ElfImage image;
  formats::ElfFile file;
};

// An empty list leaves MAX_CRYSTALS out altogether, which tests the failed lookup; one word gives
// a symbol that is too short. OTHER is added in either case, so the image still holds a symbol.
Exe exe_with_max_crystals(std::vector<std::uint32_t> words) {
  testkit::ElfBuilder b;
  if (!words.empty()) b.object_words("MAX_CRYSTALS", words);
  b.object_words("OTHER", {1, 2});
  Exe exe{b.build(), {}};
  exe.file = formats::elf::parse(exe.image.bytes).value();
  return exe;
}

// One player in play has to reach the maximum alone: 3 and 4 add up to 7 but fail against 5, while
// 3 and 5 pass. A count of -1 passes as well, as a large value would in an unsigned comparison.
// Play states 1 and 2 both count as in play.
TEST(CrystalCheck, CountsOfThePlayersInPlayAgainstTheMaximum) {
  // The maximum is the second word. With {0, 5} a count of 4 fails and 5 passes, so the leading 0
  // is not what is compared.
  const Exe exe = exe_with_max_crystals({0, 5});
  // Play state 0 with a full count: if absent players were read, the rows using it would turn
  // true.
  const std::string absent_full = player_text(0, 0, 5);
  struct Case {
    const char* name;
    std::vector<std::string> players;
    bool expected;
  };
  const Case cases[] = {
      {"3 and 4", {player_text(1, 0, 3), player_text(1, 0, 4)}, false},
      {"3 and 5", {player_text(1, 0, 3), player_text(1, 0, 5)}, true},
      {"a negative count", {player_text(1, 0, -1)}, true},
      {"above the maximum", {player_text(1, 0, 6)}, true},
      {"the count of the player's level", {player_text(2, 3, 5)}, true},
      {"an absent player is not read", {absent_full, player_text(1, 0, 4)}, false},
      {"nobody in play", {absent_full, absent_full}, false},
      {"a longer record", {player_text(1, 0, 5, 0, PlayerRecord::kSize + 3)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = setup::crystal_check(c.players, exe.file, 0);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(*result, c.expected);
  }
  // With a maximum of 0 even an empty player list passes, since no crystals at all already reach
  // it. Against 5 the same lack of players gives false.
  const Exe zero = exe_with_max_crystals({0, 0});
  EXPECT_EQ(setup::crystal_check(std::vector<std::string>{}, zero.file, 0), true);
}

// Two kinds of error are told apart: a missing symbol comes back as the ELF ParseError, while a
// short symbol or a bad player record gives a SetupError with plain text.
TEST(CrystalCheck, Errors) {
  const Exe exe = exe_with_max_crystals({0, 5});
  const Exe missing = exe_with_max_crystals({});
  const Exe short_symbol = exe_with_max_crystals({5});
  // One crystal is below the maximum of 5, so this player does not settle the result and the check
  // goes on to the next one, where the bad text waits.
  const std::string good = player_text(1, 0, 1);

  // Demo mode reads nothing.
  EXPECT_EQ(setup::crystal_check(std::vector<std::string>{"zz"}, missing.file, 1), true);

  const auto lookup = setup::crystal_check(std::vector<std::string>{good}, missing.file, 0);
  ASSERT_FALSE(lookup.has_value());
  EXPECT_TRUE(std::holds_alternative<formats::ParseError>(lookup.error().kind));

  struct Case {
    const char* name;
    const Exe* exe;
    std::vector<std::string> players;
    std::string text;
  };
  // The size is checked before the play state, so a record one byte short is an error even for an
  // absent player. The level index is checked against the record too, instead of being read past
  // its end.
  const Case cases[] = {
      {"short symbol", &short_symbol, {good}, "MAX_CRYSTALS"},
      {"bad text", &exe, {good, "0x"}, "invalid digit found in string"},
      {"short record of an absent player",
       &exe,
       {player_text(0, 0, 0, 0, PlayerRecord::kSize - 1), good},
       "player record size"},
      {"level index beyond the record",
       &exe,
       {player_text(1, 0xFFFF'FFFF, 0)},
       "player level index beyond the player record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = setup::crystal_check(c.players, c.exe->file, 0);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), SetupError{c.text});
  }
  // Players after the deciding one are not decoded.
  EXPECT_EQ(setup::crystal_check(std::vector<std::string>{player_text(1, 0, 5), "zz"}, exe.file, 0),
            true);
}

// Bit 0 of the quest byte is the flag: 0x01 passes, and 0xFE, with all the other bits set, does
// not. Unlike the crystal check, which accepts a longer record, this one skips a record of kSize +
// 1 bytes without an error and moves on to the next player.
TEST(QuestFlagCheck, TheFlagOfAPlayerInPlayAtItsLevel) {
  struct Case {
    const char* name;
    std::vector<std::string> players;
    bool expected;
  };
  const Case cases[] = {
      {"flag set", {player_text(0, 0, 0), player_text(1, 2, 0, 0x01)}, true},
      {"other bits only", {player_text(1, 2, 0, 0xFE)}, false},
      {"absent player's flag is ignored", {player_text(0, 2, 0, 0x01)}, false},
      {"a record of another length is passed over",
       {player_text(1, 2, 0, 0x01, PlayerRecord::kSize + 1), player_text(1, 0, 0, 0x00)},
       false},
      {"no players", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(setup::quest_flag_check(c.players), c.expected);
  }
  // The first player is absent and decides nothing, so the second text is decoded and its error is
  // returned.
  EXPECT_EQ(setup::quest_flag_check(std::vector<std::string>{player_text(0, 0, 0), "+"}),
            std::unexpected(std::string("bad hex length")));
  // Level 344 puts the quest byte at 6196 + 14 * 344 = 11012, past the end of the record, so the
  // helper skips the write and the check has to report the index.
  EXPECT_EQ(setup::quest_flag_check(std::vector<std::string>{player_text(1, 344, 0)}),
            std::unexpected(std::string("player level index beyond the player record")));
}

// Generator models are keyed by type and then name, and are visited in that order. GEN_B of type 3
// therefore beats GEN_B of type 5, although type 5 was inserted first. Names already registered
// keep their values.
TEST(RegisterGenerators, FirstOfANameByTypeThenBytesWins) {
  EnemyModels models;
  // The frame count and node count differ between models, so the expected maps show which model
  // was taken, for example {3, 1, 0, 0} with 2 nodes for type 3.
  const auto entry = [](std::int16_t frames, std::int32_t nodes) {
    return ModelEntry{.words = {{frames, 1, 0, 0}}, .has_skeletal = nodes > 1, .node_count = nodes};
  };
  models.generator_models[{5, "GEN_B"}] = entry(5, 1);
  models.generator_models[{3, "GEN_B"}] = entry(3, 2);
  models.generator_models[{3, "GEN_A"}] = entry(9, 1);
  models.generator_models[{4, "GEN_AB"}] = entry(4, 3);
  // GEN_A is registered beforehand with values no model has. Both of its entries must come through
  // unchanged, including the 2 in its last field, where new entries get -1.
  TreeWords words{{"GEN_A", {{1, 1, 1, 1}}}};
  TreeEntries entries{{"GEN_A", {7, false, 2}}};
  setup::register_generators(words, entries, models);
  EXPECT_EQ(words,
            (TreeWords{
                {"GEN_A", {{1, 1, 1, 1}}}, {"GEN_AB", {{4, 1, 0, 0}}}, {"GEN_B", {{3, 1, 0, 0}}}}));
  EXPECT_EQ(
      entries,
      (TreeEntries{{"GEN_A", {7, false, 2}}, {"GEN_AB", {3, true, -1}}, {"GEN_B", {2, true, -1}}}));
}

// Here an existing name is overwritten in both maps, the opposite of register_generators. The new
// entry takes the node count and skeletal mark from the model and sets its last field to -1. The
// second half shows that a statue lookup needs both type and name to match and otherwise gives
// nullopt.
TEST(RegisterTree, ReplacesBothMaps) {
  TreeWords words{{"GAR_STATUE", {}}};
  TreeEntries entries{{"GAR_STATUE", {1, false, 0}}};
  const ModelEntry statue{.words = {{2, 3, 4, 5}}, .has_skeletal = true, .node_count = 6};
  setup::register_tree(words, entries, "GAR_STATUE", statue);
  EXPECT_EQ(words.at("GAR_STATUE"), statue.words);
  EXPECT_EQ(entries.at("GAR_STATUE"), (TreeEntry{6, true, -1}));

  EnemyModels models;
  models.statue_models[{30, "DEATHSTATUE1"}] = statue;
  EXPECT_EQ(setup::statue_entry(models, 30, "DEATHSTATUE1"), statue);
  EXPECT_EQ(setup::statue_entry(models, 29, "DEATHSTATUE1"), std::nullopt);
  EXPECT_EQ(setup::statue_entry(models, 30, "DEATHSTATUE2"), std::nullopt);
}

// Records are 28 bytes: a name of 16, a 64-bit little-endian value at 16 and a signed 32-bit value
// at 24. Sixty bytes hold two records, and the 4 left over are dropped; 27 bytes hold none.
TEST(BossItemRows, WholeRecordsOnly) {
  Bytes bytes(60, 0);
  const char first[] = "AXE";
  std::copy(first, first + 3, bytes.begin());
  // Eight different bytes, 0x11 up to 0x88, make the byte order visible: the lowest address ends
  // up as the lowest byte, giving 0x8877665544332211.
  for (std::size_t i = 0; i < 8; ++i) bytes[16 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  // FE FF FF FF is -2 when read as a signed little-endian value, so an unsigned read would fail
  // the row.
  bytes[24] = 0xFE;
  bytes[25] = 0xFF;
  bytes[26] = 0xFF;
  bytes[27] = 0xFF;
  for (std::size_t i = 28; i < 44; ++i) bytes[i] = 'K';  // a name of 16 bytes without a zero
  // Offset 52 is 28 + 24, the last field of the second record.
  bytes[52] = 7;
  const auto rows = setup::boss_item_rows(bytes);
  // Stops the test here on a wrong count, because the next lines index both rows.
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0], (BossItemRow{Bytes{'A', 'X', 'E'}, 0x8877'6655'4433'2211ULL, -2}));
  EXPECT_EQ(rows[1], (BossItemRow{Bytes(16, 'K'), 0, 7}));
  EXPECT_TRUE(setup::boss_item_rows(Bytes(27, 1)).empty());
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

// A TYPE record of 320 bytes, blank but for the index of its DESC record at offset 80.
formats::CritterRecord type_record(std::int32_t desc) {
  ByteRecord r(320);
  r.set_i32(80, desc);
  return formats::CritterRecord(r.bytes().begin(), r.bytes().end());
}

// A DESC record of 48 bytes, blank but for its kind at offset 32.
formats::CritterRecord desc_record(std::int16_t kind) {
  ByteRecord r(48);
  r.set_i16(32, kind);
  return formats::CritterRecord(r.bytes().begin(), r.bytes().end());
}

// A critter whose TYPE records point at `descs` and whose DESC records have `kinds`.
CritterSource critter(std::vector<std::int32_t> descs, std::vector<std::int16_t> kinds,
                      std::optional<std::vector<formats::AnimTree>> trees = std::nullopt) {
  CritterSource s;
  for (const std::int32_t d : descs) s.data.type_records.push_back(type_record(d));
  for (const std::int16_t k : kinds) s.data.desc_records.push_back(desc_record(k));
  // Without `trees` the critter has no ANIM at all, which differs from an ANIM that lacks the
  // wanted tree; FindCritterTree tests both.
  if (trees) s.anim = formats::AnimFile{.header = {}, .trees = *trees, .version = 0};
  return s;
}

// One sequence and two nodes, the second skeletal. The resulting model is {frames, 0, 0, 0},
// skeletal, with 2 nodes, and the frame count tells trees of the same name apart.
formats::AnimTree statue_tree(std::string name, std::int16_t frames) {
  formats::AnimTree t;
  t.name = std::move(name);
  formats::AnimSequence s;
  s.frame_count = frames;
  t.sequences.push_back(s);
  t.nodes.resize(2);
  t.nodes[1].kind = formats::kSkeletalNode;
  return t;
}

// A critter has the kind when one of its TYPE records points at a DESC record of that kind within
// the same critter. Bad indices are skipped without ending the search: {-1, 2, 1} over two DESC
// records still reaches index 1.
TEST(HasCritterKind, ATypeRecordNamingADescOfTheKind) {
  struct Case {
    const char* name;
    std::vector<CritterSource> sources;
    bool kind7;
  };
  // Index 32768 exists here and its kind is 7, yet the expected answer is false: an index above
  // the signed 16-bit range does not count, even when the list is long enough.
  std::vector<std::int16_t> many(32'769, 0);
  many[32'768] = 7;
  const Case cases[] = {
      {"direct", {critter({1}, {3, 7})}, true},
      {"another kind", {critter({0}, {3, 7})}, false},
      {"a later TYPE record", {critter({-1, 2, 1}, {3, 7})}, true},
      {"a later critter", {critter({0}, {3}), critter({0}, {7})}, true},
      {"index at the DESC count", {critter({2}, {3, 7})}, false},
      {"negative index", {critter({-2}, {7})}, false},
      {"index above 32767", {critter({32'768}, many)}, false},
      {"no critters", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(setup::has_critter_kind(c.sources, 7), c.kind7);
  }
}

// The search settles on the first critter of the kind and does not fall back to a later one, even
// when that one has the tree. Names must match in full, so GAR_STATUE2 is not taken for
// GAR_STATUE.
TEST(FindCritterTree, TheFirstCritterOfTheKindDecides) {
  const auto gar = statue_tree("GAR_STATUE", 4);
  const ModelEntry entry{.words = {{4, 0, 0, 0}}, .has_skeletal = true, .node_count = 2};
  struct Case {
    const char* name;
    std::vector<CritterSource> sources;
    std::optional<ModelEntry> expected;
  };
  const Case cases[] = {
      {"found", {critter({0}, {3}), critter({0}, {7}, {{statue_tree("X", 1), gar}})}, entry},
      {"first of the kind without ANIM",
       {critter({0}, {7}), critter({0}, {7}, {{gar}})},
       std::nullopt},
      {"first of the kind without the tree",
       {critter({0}, {7}, {{statue_tree("GAR_STATUE2", 1)}}), critter({0}, {7}, {{gar}})},
       std::nullopt},
      {"no critter of the kind", {critter({0}, {3}, {{gar}})}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(setup::find_critter_tree(c.sources, 7, "GAR_STATUE"), c.expected);
  }
}

// Once a variant of enemy type 29 is loaded, GOL_STATUE comes from the statue models and the
// critter is no longer consulted. If that model is missing, the name stays unregistered, although
// a critter of kind 3 has the tree.
TEST(RegisterStatues, FromCrittersOrTheStatueModels) {
  const std::vector<CritterSource> sources = {
      critter({0}, {7}, {{statue_tree("GAR_STATUE", 2)}}),
      critter({0}, {3}, {{statue_tree("GOL_STATUE", 3)}}),
  };
  // The three golem outcomes are told apart by frame count: 3 from the critter, 9 from this model,
  // or no entry.
  const ModelEntry golem29{.words = {{9, 0, 0, 0}}, .has_skeletal = false, .node_count = 5};
  const ModelEntry death1{.words = {{6, 0, 0, 0}}, .has_skeletal = false, .node_count = 1};
  struct Case {
    const char* name;
    bool type29;
    bool golem_model;
    TreeWords expected;
  };
  const Case cases[] = {
      {"golem statue from the critter",
       false,
       true,
       {{"GAR_STATUE", {{2, 0, 0, 0}}},
        {"GOL_STATUE", {{3, 0, 0, 0}}},
        {"DEATHSTATUE1", {{6, 0, 0, 0}}}}},
      {"golem statue from enemy type 29",
       true,
       true,
       {{"GAR_STATUE", {{2, 0, 0, 0}}},
        {"GOL_STATUE", {{9, 0, 0, 0}}},
        {"DEATHSTATUE1", {{6, 0, 0, 0}}}}},
      {"enemy type 29 without the statue model",
       true,
       false,
       {{"GAR_STATUE", {{2, 0, 0, 0}}}, {"DEATHSTATUE1", {{6, 0, 0, 0}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnemyModels models;
    if (c.type29) models.variants[{29, 3}] = EnemyVariant{};
    if (c.golem_model) models.statue_models[{29, "GOL_STATUE"}] = golem29;
    models.statue_models[{30, "DEATHSTATUE1"}] = death1;
    models.statue_models[{31, "DEATHSTATUE2"}] = death1;  // not type 30
    TreeWords words;
    // An earlier DEATHSTATUE1 entry with different values shows that statues replace what is
    // there: it must become {1, false, -1}.
    TreeEntries entries{{"DEATHSTATUE1", {0, true, 4}}};
    setup::register_statues(words, entries, models, sources);
    EXPECT_EQ(words, c.expected);
    EXPECT_EQ(entries.at("DEATHSTATUE1"), (TreeEntry{1, false, -1}));
    EXPECT_EQ(entries.at("GAR_STATUE"), (TreeEntry{2, true, -1}));
  }
}

LevelEnemyList slots(std::array<std::int32_t, 8> types, std::array<std::int32_t, 8> subtypes) {
  LevelEnemyList list;
  list.types = types;
  list.subtypes = subtypes;
  return list;
}

// Each slot with an accepted type writes its row of the table, and a later slot of the same type
// overwrites an earlier one: type 3 sits in slots 0 and 6 and ends with the values of slot 6. A
// variant of the type at whatever level shown here is enough: type 30 has level 4 while its slot
// asks for 6.
TEST(DeriveEnemyLoad, SlotsAgainstTheCapturedTable) {
  EnemyModels models;
  models.variants[{3, 1}] = EnemyVariant{};
  models.variants[{30, 4}] = EnemyVariant{};
  models.variants[{40, 1}] = EnemyVariant{};
  // Slot types: 3, 17, 29, 40, none, 50 (beyond the table), 3 again, 30.
  const LevelEnemyList list = slots({3, 17, 29, 40, -1, 50, 3, 30}, {2, 1, 5, 5, 5, 5, 4, 6});

  // Rows start as model -1 with the other lists at 0. Types 29 and 40 leave their rows untouched,
  // although 40 has a variant. Type 17 has no variant, so it gets its loaded value but no model.
  EnemyLoad expected{std::vector<std::int32_t>(45, -1), std::vector<std::int32_t>(45, 0),
                     std::vector<std::int32_t>(45, 0)};
  expected.model[3] = 262;  // slot 6 + 256
  expected.genfx[3] = 1;
  expected.loaded[3] = 4;
  expected.loaded[17] = 1;
  expected.model[30] = 263;
  expected.genfx[30] = 1;
  expected.loaded[30] = 6;

  // Model numbers are compared by sign, so 5 against 262 is no difference. The earlier warning
  // must also survive, as a matching table does not clear it.
  EnemyLoad same = expected;
  same.model[3] = 5;  // only the sign counts
  std::optional<std::string> warning = "earlier";
  auto derived = setup::derive_enemy_load(list, models, same, warning);
  ASSERT_TRUE(derived.has_value());
  EXPECT_EQ(derived->load, expected);
  EXPECT_EQ(derived->count, 45U);
  EXPECT_EQ(warning, "earlier");

  // One difference in each list: loaded for 17, genfx for 30 and the sign of model for 44. The
  // warning names the types in ascending order, and the derived table is returned, not the
  // captured one.
  EnemyLoad other = expected;
  other.loaded[17] = 0;
  other.genfx[30] = 0;
  other.model[44] = 0;
  derived = setup::derive_enemy_load(list, models, other, warning);
  ASSERT_TRUE(derived.has_value());
  EXPECT_EQ(derived->load, expected);
  EXPECT_EQ(warning,
            "derived enemy_load differs from the captured G1 table for types [17, 30, 44] (no "
            "package supplied, or another level)");
}

// The model list sets the number of types, here 4, and a list shorter than that is an error.
// Growing `loaded` from 3 to 5 cures it, and the count stays 4.
TEST(DeriveEnemyLoad, ShortCapturedListsAreAnError) {
  EnemyLoad captured{std::vector<std::int32_t>(4, -1), std::vector<std::int32_t>(3, 0),
                     std::vector<std::int32_t>(4, 0)};
  std::optional<std::string> warning;
  EXPECT_FALSE(setup::derive_enemy_load(LevelEnemyList{}, EnemyModels{}, captured, warning));
  captured.loaded.resize(5);  // longer lists are fine
  const auto derived = setup::derive_enemy_load(LevelEnemyList{}, EnemyModels{}, captured, warning);
  ASSERT_TRUE(derived.has_value());
  EXPECT_EQ(derived->count, 4U);
  EXPECT_EQ(warning, std::nullopt);
}

// The two functions read different names from the same entry: enemy_slot_list takes the parsed
// `name`, enemy_slot_names the raw bytes from offset 16. BAT and BATSWING differ on purpose to
// show which was used.
TEST(EnemySlotLists, NamesOfTheEntriesTheSlotsPointTo) {
  formats::WorldData data;
  const auto entry = [](std::string name, std::vector<std::uint8_t> raw_name) {
    formats::EnemyEntry e;
    e.name = std::move(name);
    std::copy(raw_name.begin(), raw_name.end(), e.raw.begin() + 16);
    return e;
  };
  data.enemies = {entry("ORC", {'O', 'R', 'C', 0, 'X'}),
                  entry("BAT", {'B', 'A', 'T', 'S', 'W', 'I', 'N', 'G'}),
                  entry("ODD", {'O', 0xFF, 'D'})};
  LevelEnemyList list = slots({5, 6, 7, 8, 9, -1, -1, -1}, {0, 1, 2, 3, 4, 0, 0, 0});
  // Each slot holds a present mark and an entry index. The first two are crossed, so using the
  // slot number as the index would swap ORC and BAT. Index 3 equals the entry count and is already
  // out of range.
  list.slots[0] = {true, 1};
  list.slots[1] = {true, 0};
  list.slots[2] = {false, 0};  // not present
  list.slots[3] = {true, 3};   // beyond the entries
  list.slots[4] = {true, 2};

  const auto rows = setup::enemy_slot_list(list, data);
  ASSERT_EQ(rows.size(), 8U);
  const char* names[] = {"BAT", "ORC", "", "", "ODD", "", "", ""};
  // Type and kind are copied for all eight slots, including those with an empty name, so the rows
  // stay aligned with the slots.
  for (std::size_t s = 0; s < 8; ++s) {
    EXPECT_EQ(rows[s].type, list.types[s]) << s;
    EXPECT_EQ(rows[s].kind, list.subtypes[s]) << s;
    EXPECT_EQ(rows[s].name, names[s]) << s;
  }

  // Raw names end at the first zero, which drops the X after ORC, and the invalid byte 0xFF
  // becomes the three UTF-8 bytes of U+FFFD. The literal is split before D because D is a
  // hexadecimal digit and would otherwise be read as part of the \xBD escape.
  const std::vector<EnemySlotName> expected = {{5, "BATSWING"},
                                               {6, "ORC"},
                                               {7, ""},
                                               {8, ""},
                                               {9,
                                                "O\xEF\xBF\xBD"
                                                "D"},
                                               {-1, ""},
                                               {-1, ""},
                                               {-1, ""}};
  EXPECT_EQ(setup::enemy_slot_names(list, data), expected);
}

}  // namespace
}  // namespace zef::core
