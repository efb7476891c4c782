// The level entries of the configuration document: realms, level order,
// item packages, monster types and critters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config_fixture.hpp"
#include "zef/install/level_tables.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/wdata_file.hpp"

namespace zef::install {
namespace {

using fixture::Data;
using fixture::DataFolder;
using nlohmann::json;
using testkit::MonsterTypeRow;

// Each record is written as 24 bytes: type, subtype, eight zero bytes, then the name in a field of
// eight. The subtype doubles as the variant that picks a monster's package.
struct Enemy {
  Enemy(std::uint32_t type, std::uint32_t subtype, std::string gargoyle = "")
      : type(type), subtype(subtype), gargoyle(std::move(gargoyle)) {}
  std::uint32_t type;
  std::uint32_t subtype;
  std::string gargoyle;  // the name field at byte 16
};

// The constructor's defaults allow short forms: {"A10"} is a level with a boss and no enemies of
// its own, {"AB", {}, true} one without a boss.
struct Level {
  Level(std::string name, std::vector<std::int16_t> enemies = {}, bool no_boss = false)
      : name(std::move(name)), enemies(std::move(enemies)), no_boss(no_boss) {}
  std::string name;
  std::vector<std::int16_t> enemies;  // ENMY indices of slots 0 to 5
  bool no_boss;                       // a negative boss kind, else kind 0
};

// A WDATA file with the levels, the ENMY records and the world folder name.
Data wdata(const std::vector<Level>& levels, const std::vector<Enemy>& enemies = {},
           std::optional<std::string> world = std::nullopt) {
  testkit::WdataBuilder b;
  for (const Level& l : levels) {
    testkit::WdataLevel record;
    record.name = l.name;
    record.boss_type = l.no_boss ? -1 : 0;
    // Slots past the end of the list keep the defaults of testkit::WdataLevel.
    for (std::size_t k = 0; k < l.enemies.size(); ++k) record.enemy_indexes[k] = l.enemies[k];
    b.level(record);
  }
  // The world name is written only when given; the case "kind 8 without a world folder" depends on
  // its absence.
  if (world) b.world_name(*world);
  testkit::ChunkFileBuilder chunks = b.chunks();
  // An empty list writes no ENMY chunk at all, rather than one with a count of zero.
  if (!enemies.empty()) {
    testkit::ByteWriter records;
    for (const Enemy& e : enemies) {
      records.u32(e.type).u32(e.subtype).zeros(8).fixed(e.gargoyle, 8);
    }
    // The count is in records, not bytes: two enemies give 48 bytes and a count of 2.
    chunks.chunk("ENMY", records.take(), static_cast<std::uint32_t>(enemies.size()));
  }
  return chunks.build();
}

// The world entry and the package of a level.
DataFolder& add_level(DataFolder& folder, const std::string& name, bool with_anim = false) {
  // The world entry decides whether a level is kept. A test that wants a level dropped leaves this
  // entry out and at most adds the package.
  folder.entry({"LEVELS/LEVEL" + name + "/WORLDS.PS2"});
  return folder.package("LEVELS/LEVEL" + name, with_anim);
}

// Runs the realm's level tables on the folder, written to disk.
struct RealmRun {
  // The order of these members matters. C++ initialises them as declared, and context is built
  // from loaded and dir, then levels from context.
  testkit::TempDir dir;
  fixture::Loaded loaded;
  ConfigContext context;
  ImportResult<std::vector<json>> levels;

  // The comma expression for levels writes the files to disk before the tables are built, so the
  // build finds them under dir.
  RealmRun(const DataFolder& folder, char letter)
      : loaded(fixture::load(folder)),
        context(loaded.index, dir.path(), loaded.executable),
        levels((folder.write(dir.path()), config::build_level_tables(context, letter))) {}

  // Reads levels.value(), so a test checks has_value() before it calls this.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const json& l : levels.value()) out.push_back(l.at("name"));
    return out;
  }
};

// Asks the importer's own resolver for the expected value, so expectations follow the index of the
// given folder. Each call loads the folder again, and the label must resolve.
std::string resolved(const DataFolder& folder, const std::string& label) {
  return config::resolve_package(fixture::load(folder).index, label).value();
}

// In these cases A to K have their place in the alphabet as world number, such as F = 6 and K =
// 11, but S is 12 and L is 13. A title is built from the realm's name and letter, except for G, S
// and L, which have titles of their own.
TEST(Realms, LettersGiveWorldNumbersAndTitles) {
  struct Case {
    char letter;
    std::int32_t world;
    std::string name;
    std::string title;
  };
  const std::vector<Case> cases = {
      {'A', 1, "CASTLE", "Castle realm (A)"}, {'B', 2, "MOUNT", "Mount realm (B)"},
      {'F', 6, "HELL", "Hell realm (F)"},     {'G', 7, "TOWN", "The Poison Fields"},
      {'K', 11, "SKY", "Sky realm (K)"},      {'S', 12, "SECRET", "Treasure room"},
      {'L', 13, "TOWER", "The Tower"},
  };
  for (const Case& c : cases) {
    const Realm* realm = config::find_realm(c.letter);
    ASSERT_NE(realm, nullptr) << c.letter;
    EXPECT_EQ(realm->world, c.world) << c.letter;
    EXPECT_EQ(realm->name, c.name) << c.letter;
    EXPECT_EQ(config::realm_title(*realm), c.title) << c.letter;
  }
  // The lookup is case-sensitive: 'A' and 'S' are realms, 'a' and 's' are not. A letter without a
  // realm also makes the whole table build fail with "realm", rather than give an empty list.
  for (char letter : {'M', 'R', 'a', 's', '\0'}) {
    EXPECT_EQ(config::find_realm(letter), nullptr) << letter;
    EXPECT_EQ(RealmRun(DataFolder::minimal(), letter).levels.error().display(), "realm");
  }
}

// After the first character, the whole rest must be an optional single sign and decimal digits
// that fit in 32 signed bits. Anything else gives 0 and no error: "A1x" is not read as 1, and
// "A2147483648", one above the largest value, is not clamped.
TEST(LevelNumber, ReadsTheNameAfterItsFirstCharacter) {
  // The character skipped may be longer than a byte: C3 A9 is one UTF-8 character, so the 5 after
  // it is the number. That literal is split in two because a hex escape would otherwise take the 5
  // as another digit. A digit in first place is skipped as well, so "15" gives 5.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"A1", 1},
      {"A10", 10},
      {"A0002", 2},
      {"A+3", 3},
      {"A-2", -2},
      {"A", 0},
      {"", 0},
      {"Ax", 0},
      {"A1x", 0},
      {"A 1", 0},
      {"A+", 0},
      {"A-", 0},
      {"A+-1", 0},
      {"A2147483647", 2147483647},
      {"A-2147483648", -2147483648},
      {"A2147483648", 0},
      {"\xC3\xA9"
       "5",
       5},
      {"15", 5},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(config::level_number(name), number) << name;
}

// Numbers are compared as numbers, so A2 comes before A10. Ax and Ay have no readable number,
// count as 0 and lead the levels that have a boss. AB and AC have no boss and precede them all;
// ties come out here in record order.
TEST(LevelTables, LevelsWithoutABossFirstThenByNumberAndOnlyLevelsWithAWorldEntry) {
  DataFolder folder = DataFolder::minimal({"CASTLE"});
  folder.entry(
      {"WDATA/CASTLE.WAD"},
      wdata({{"A10"}, {"A2"}, {"AB", {}, true}, {"A1"}, {"Ax"}, {"A9"}, {"AC", {}, true}, {"Ay"}}));
  // A9 is in the WDATA file but gets no world entry here, so it must be missing from the result.
  for (const char* name : {"A10", "A2", "AB", "A1", "Ax", "AC", "Ay"}) add_level(folder, name);
  const RealmRun run(folder, 'A');
  ASSERT_TRUE(run.levels.has_value()) << run.levels.error().display();
  EXPECT_EQ(run.names(), (std::vector<std::string>{"AB", "AC", "Ax", "Ay", "A1", "A2", "A10"}));
  // The index is the level's position in the WDATA file, not in the sorted list. AB is the third
  // record, so it has index 2 although it comes first, and A10, sorted last, has index 0.
  EXPECT_EQ(run.levels->front().at("index"), 2);
  EXPECT_EQ(run.levels->back().at("index"), 0);
}

TEST(LevelTables, AnEntryNamesTheRealmAndTheLevelsFiles) {
  DataFolder folder = DataFolder::minimal({"SECRET"});
  // S9 is stored first but sorts after S1, so the entry compared in full below has index 1.
  folder.entry({"WDATA/SECRET.WAD"}, wdata({{"S9"}, {"S1"}}));
  add_level(folder, "S1", true);
  add_level(folder, "S9", false);
  const RealmRun run(folder, 'S');
  ASSERT_TRUE(run.levels.has_value()) << run.levels.error().display();
  ASSERT_EQ(run.levels->size(), 2u);
  // The whole object is compared, so a key added to or dropped from an entry fails the test. The
  // four lists are present as empty arrays when a level has nothing to put in them.
  const json expected = {
      {"critters", json::array()},
      {"index", 1},
      {"items", json::array()},
      {"level",
       {{"objects", resolved(folder, "LEVELS/LEVELS1/OBJECTS.PS2")},
        {"texdef", resolved(folder, "LEVELS/LEVELS1/TEXDEF.PS2")},
        {"textures", resolved(folder, "LEVELS/LEVELS1/TEXTURES.PS2")},
        {"anim", resolved(folder, "LEVELS/LEVELS1/ANIM.PS2")}}},
      {"monster_types", json::array()},
      {"monsters", json::array()},
      {"name", "S1"},
      {"title", "Treasure room"},
      {"wdata", resolved(folder, "WDATA/SECRET.WAD")},
      {"world", 12},
      {"worlds", resolved(folder, "LEVELS/LEVELS1/WORLDS.PS2")},
  };
  EXPECT_EQ(run.levels->at(0), expected);
  // Without an animation entry the key is left out; it is not set to null or to an empty string.
  EXPECT_FALSE(run.levels->at(1).at("level").contains("anim"));
}

// L1 has a package but no world entry and L2 has neither, so both are dropped and the build still
// succeeds.
TEST(LevelTables, RealmsWithoutLevelsOrWorldEntriesGiveNone) {
  DataFolder folder = DataFolder::minimal({"TOWER"});
  folder.entry({"WDATA/TOWER.WAD"}, wdata({{"L1"}, {"L2"}}));
  folder.package("LEVELS/LEVELL1");  // no world entry
  const RealmRun run(folder, 'L');
  ASSERT_TRUE(run.levels.has_value()) << run.levels.error().display();
  EXPECT_TRUE(run.levels->empty());
  // A known realm letter without levels is a success with an empty list, unlike an unknown letter,
  // which is an error.
  EXPECT_TRUE(RealmRun(DataFolder::minimal(), 'B').levels.value().empty());
}

// The realm's package goes only to levels without a boss, and ahead of the level's own. D1 gets
// both, D3 only ITEMS_D because its own package does not qualify, and D2, which has a boss, only
// ITEMS_D2.
TEST(LevelTables, ItemPackagesOfTheRealmForLevelsWithoutABossThenOfTheLevel) {
  DataFolder folder = DataFolder::minimal({"FOREST"});
  folder.entry({"WDATA/FOREST.WAD"}, wdata({{"D1", {}, true}, {"D2"}, {"D3", {}, true}}));
  for (const char* name : {"D1", "D2", "D3"}) add_level(folder, name);
  folder.package("ITEMS/LEVELD").package("ITEMS/LEVELD1").package("ITEMS/LEVELD2");
  folder.package("ITEMS/LEVELD3", false);  // no animation entry: not an item package
  const RealmRun run(folder, 'D');
  ASSERT_TRUE(run.levels.has_value()) << run.levels.error().display();
  EXPECT_EQ(run.names(), (std::vector<std::string>{"D1", "D3", "D2"}));
  EXPECT_EQ(run.levels->at(0).at("items"), json({"ITEMS_D", "ITEMS_D1"}));
  EXPECT_EQ(run.levels->at(1).at("items"), json({"ITEMS_D"}));
  EXPECT_EQ(run.levels->at(2).at("items"), json({"ITEMS_D2"}));
  // The build also fills context.packages, under the same names that the level entries use. A
  // package that was turned down must leave no key there.
  EXPECT_EQ(run.context.packages.at("ITEMS_D"),
            config::find_object_files(run.loaded.index, "ITEMS/LEVELD", true).value());
  EXPECT_FALSE(run.context.packages.contains("ITEMS_D3"));
}

// The variant picks the suffix of the package name: 4 gives GRUNTAUX, 11 gives IMP1 and 12 gives
// ARCHER2, while 3 and 10 give the bare name. Slots that yield no package are passed over without
// an error.
TEST(LevelTables, MonsterTypesFromTheSlotsCodesAndVariants) {
  DataFolder folder = DataFolder::minimal({"DESERT"});
  // Each row is a type number, a name and a prefix. Type 7 has two rows to show which one is used.
  folder.executable(fixture::executable_with({{1, "GRUNT", "GR"},
                                              {2, "ARCHER", "AR"},
                                              {3, "SHAMAN", "SH"},
                                              {4, "IMP", "IM"},
                                              {7, "OLD", "OL"},
                                              {7, "BAT", "BA"},
                                              {29, "GOLEM", "GO"},
                                              {33, "GENERAL", "GE"}}));
  folder.entry({"WDATA/DESERT.WAD"}, wdata({{"C1", {0, 1, 2, 3, 4, 5}}, {"C2", {6, 7, 8, 9}}},
                                           {{1, 4},      // 0: GRUNT variant 4
                                            {1, 0},      // 1: the same code again: skipped
                                            {2, 12},     // 2: ARCHER variant 12
                                            {3, 10},     // 3: SHAMAN variant 10: no suffix
                                            {5, 3},      // 4: no table row
                                            {4, 11},     // 5: IMP1 has no animation entry
                                            {29, 0},     // 6: golem: a critter, not a monster
                                            {33, 0},     // 7: boss: a critter, not a monster
                                            {7, 3},      // 8: the later table row counts
                                            {2, 12}}));  // 9: ARCHER2 again, in another level
  add_level(folder, "C1");
  add_level(folder, "C2");
  for (const char* m :
       {"MONSTERS/GRUNTAUX", "MONSTERS/ARCHER2", "MONSTERS/SHAMAN", "MONSTERS/BAT"}) {
    folder.package(m);
  }
  folder.package("MONSTERS/IMP1", false);
  // GRUNT is the name slot 1 would give if the repeated type 1 were not skipped, and OLD the name
  // from the earlier row of type 7. Both have an animation entry, so a wrong choice could be found
  // and would show up in the lists.
  folder.entry({"MONSTERS/GRUNT/ANIM.PS2"}).entry({"MONSTERS/OLD/ANIM.PS2"});
  // Types 29 and 33 lead to critter archives. An archive that the catalog lacks fails the whole
  // build, so both must be here.
  folder.entry({"CRITTER/GOLEM.WAD"}, testkit::critter_archive(std::nullopt));
  folder.entry({"CRITTER/GENERAL.WAD"}, testkit::critter_archive(std::nullopt));
  const RealmRun run(folder, 'C');
  ASSERT_TRUE(run.levels.has_value()) << run.levels.error().display();
  ASSERT_EQ(run.levels->size(), 2u);

  const json c1 = {{{"package", "GRUNTAUX"}, {"prefix", "GR"}, {"type", 1}},
                   {{"package", "ARCHER2"}, {"prefix", "AR"}, {"type", 2}},
                   {{"package", "SHAMAN"}, {"prefix", "SH"}, {"type", 3}}};
  // The lists keep slot order, not type order: BAT of type 7 stands before ARCHER2 of type 2.
  // Repeats are skipped within one level only, so ARCHER2 appears again although C1 has it.
  const json c2 = {{{"package", "BAT"}, {"prefix", "BA"}, {"type", 7}},
                   {{"package", "ARCHER2"}, {"prefix", "AR"}, {"type", 2}}};
  EXPECT_EQ(run.levels->at(0).at("monster_types"), c1);
  EXPECT_EQ(run.levels->at(0).at("monsters"), json({"GRUNTAUX", "ARCHER2", "SHAMAN"}));
  EXPECT_EQ(run.levels->at(1).at("monster_types"), c2);
  EXPECT_EQ(run.levels->at(1).at("monsters"), json({"BAT", "ARCHER2"}));

  // The context gathers the monsters of all levels in a set, so ARCHER2, used by both levels, is
  // in it once.
  const std::set<MonsterType> set = {
      {1, "GRUNTAUX", "GR"}, {2, "ARCHER2", "AR"}, {3, "SHAMAN", "SH"}, {7, "BAT", "BA"}};
  EXPECT_EQ(run.context.monsters, set);
  // Monster packages are stored under the bare name, without the "MONSTERS/" that the libraries of
  // critters keep in their keys.
  for (const char* key : {"GRUNTAUX", "ARCHER2", "SHAMAN", "BAT"}) {
    EXPECT_EQ(
        run.context.packages.at(key),
        config::find_object_files(run.loaded.index, std::string("MONSTERS/") + key, true).value())
        << key;
  }
}

TEST(LevelTables, GolemArchivesDependOnTheWorldAndCountOncePerLevel) {
  for (const auto& [letter, realm, critter] :
       std::vector<std::tuple<char, std::string, std::string>>{
           {'A', "CASTLE", "GOLEM"}, {'F', "HELL", "GOLEMF"}, {'I', "ICE", "GOLEMI"}}) {
    DataFolder folder = DataFolder::minimal({realm});
    const std::string level = std::string(1, letter) + "1";
    // Slots 0 and 1 name the same record and slot 2 another one of type 29 with a different
    // subtype. All three must give a single critter.
    folder.entry({"WDATA/" + realm + ".WAD"}, wdata({{level, {0, 0, 1}}}, {{29, 0}, {29, 2}}));
    add_level(folder, level);
    // Only the archive expected for this realm is added, so a wrong choice of name fails the
    // build.
    folder.entry({"CRITTER/" + critter + ".WAD"}, testkit::critter_archive(std::nullopt));
    const RealmRun run(folder, letter);
    ASSERT_TRUE(run.levels.has_value()) << run.levels.error().display();
    const json expected = {{{"wad", resolved(folder, "CRITTER/" + critter + ".WAD")}}};
    EXPECT_EQ(run.levels->at(0).at("critters"), expected) << realm;
  }
}

// The animation folder is built from the name and kind inside the archive, not from the archive's
// file name. Kind 0 gives MONSTERS/GARG, kind 3 adds the world folder as in MONSTERS/YETIB/FROST,
// and kind 7 joins the gargoyle's name as in MONSTERS/WR_ROCK.
TEST(LevelTables, CritterAnimationsFollowTheDescriptionKind) {
  DataFolder folder = DataFolder::minimal({"ICE"});
  // Slots: YETI (kind 3: the world folder), GARGOYLE (32, its name "ROCK"),
  // WRAITH (kind 7: gargoyle folder), LICH (description without a name),
  // DRAGON (animation entry absent), GENERAL (no description chunk).
  folder.entry({"WDATA/ICE.WAD"},
               wdata({{"I1", {0, 1, 2, 3, 4}}, {"I2", {5}}},
                     {{39, 0}, {32, 0, "ROCK"}, {40, 0}, {41, 0}, {34, 0}, {33, 0}}, "FROST"));
  add_level(folder, "I1");
  add_level(folder, "I2");
  folder.entry({"CRITTER/YETI.WAD"}, testkit::critter_archive("YETIB", 3));
  // The gargoyle's archive is found through the name in its enemy record: "ROCK" leads to
  // GAR_ROCK.WAD.
  folder.entry({"CRITTER/GAR_ROCK.WAD"}, testkit::critter_archive("GARG", 0));
  folder.entry({"CRITTER/WRAITH.WAD"}, testkit::critter_archive("WR", 7));
  folder.entry({"CRITTER/LICH.WAD"}, testkit::critter_archive("", 0));
  // The description names DRAGON, but there is no MONSTERS/DRAGON entry. That is no error; the
  // critter just keeps its archive alone.
  folder.entry({"CRITTER/DRAGON.WAD"}, testkit::critter_archive("DRAGON", 0));
  folder.entry({"CRITTER/GENERAL.WAD"}, testkit::critter_archive(std::nullopt));
  folder.package("MONSTERS/YETIB/FROST");  // a library: OBJECTS.PS2 beside ANIM.PS2
  folder.package("MONSTERS/GARG");
  folder.entry({"MONSTERS/WR_ROCK/ANIM.PS2"});  // animation only: no library
  folder.entry({"MONSTERS/ANIM.PS2"});          // what an empty name would find
  const RealmRun run(folder, 'I');
  ASSERT_TRUE(run.levels.has_value()) << run.levels.error().display();

  const auto wad = [&](const char* name) {
    return resolved(folder, std::string("CRITTER/") + name + ".WAD");
  };
  // Only "wad" is present in each entry. "anim" needs an animation entry that exists, and "lib"
  // also needs the object files beside it, which is why WRAITH has the first and not the second.
  const json i1 = {
      {{"wad", wad("YETI")},
       {"anim", resolved(folder, "MONSTERS/YETIB/FROST/ANIM.PS2")},
       {"lib", "MONSTERS/YETIB/FROST"}},
      {{"wad", wad("GAR_ROCK")},
       {"anim", resolved(folder, "MONSTERS/GARG/ANIM.PS2")},
       {"lib", "MONSTERS/GARG"}},
      {{"wad", wad("WRAITH")}, {"anim", resolved(folder, "MONSTERS/WR_ROCK/ANIM.PS2")}},
      {{"wad", wad("LICH")}},
      {{"wad", wad("DRAGON")}},
  };
  EXPECT_EQ(run.levels->at(0).at("critters"), i1);
  EXPECT_EQ(run.levels->at(1).at("critters"), json({{{"wad", wad("GENERAL")}}}));
  // A critter's library is stored in the context under its full label, the same text that "lib"
  // holds. WR_ROCK is no library and gets no key.
  EXPECT_EQ(run.context.packages.at("MONSTERS/YETIB/FROST"),
            config::find_object_files(run.loaded.index, "MONSTERS/YETIB/FROST", true).value());
  EXPECT_TRUE(run.context.packages.contains("MONSTERS/GARG"));
  EXPECT_FALSE(run.context.packages.contains("MONSTERS/WR_ROCK"));
}

// WRAITH sits between the two gargoyles and still gets the name of the later one. The name must
// therefore be settled over all slots before any animation folder is built.
TEST(LevelTables, TheLastGargoyleSlotNamesTheLevelsGargoyle) {
  DataFolder folder = DataFolder::minimal({"ICE"});
  folder.entry({"WDATA/ICE.WAD"},
               wdata({{"I1", {0, 1, 2}}}, {{32, 0, "MOSS"}, {40, 0}, {32, 0, "ROCK"}}, "FROST"));
  add_level(folder, "I1");
  // Both names get an archive and an animation, so picking MOSS would not fail the build but give
  // different paths below.
  for (const std::string name : {"MOSS", "ROCK"}) {
    folder.entry({"CRITTER/GAR_" + name + ".WAD"}, testkit::critter_archive(std::nullopt));
    folder.entry({"MONSTERS/WR_" + name + "/ANIM.PS2"});
  }
  folder.entry({"CRITTER/WRAITH.WAD"}, testkit::critter_archive("WR", 7));
  const RealmRun run(folder, 'I');
  ASSERT_TRUE(run.levels.has_value()) << run.levels.error().display();
  // The two gargoyle slots give one critter. It stands at the place of the first slot, before
  // WRAITH, but uses the archive of the last one, GAR_ROCK.
  EXPECT_EQ(run.levels->at(0).at("critters"),
            json({{{"wad", resolved(folder, "CRITTER/GAR_ROCK.WAD")}},
                  {{"wad", resolved(folder, "CRITTER/WRAITH.WAD")},
                   {"anim", resolved(folder, "MONSTERS/WR_ROCK/ANIM.PS2")}}}));
}

TEST(LevelTables, FailuresOfTheLevelsDataPassThrough) {
  struct Case {
    std::string what;
    Data wdata;
    std::vector<std::pair<std::string, Data>> critters;
    std::string error;
    // When false, the executable is replaced by one that has no monster type table.
    bool monster_table = true;
  };
  // Each case breaks one input and expects the exact message. The table is read whether or not a
  // level has enemies, so the last two cases fail with the same text.
  const std::vector<Case> cases = {
      {"kind 7 without a gargoyle",
       wdata({{"H1", {0}}}, {{40, 0}}),
       {{"WRAITH", testkit::critter_archive("X", 7)}},
       "kind 7 without a gargoyle name"},
      {"kind 8 without a world folder",
       wdata({{"H1", {0}}}, {{40, 0}}),
       {{"WRAITH", testkit::critter_archive("X", 8)}},
       "WRLD directory"},
      {"critter archive not in the catalog",
       wdata({{"H1", {0}}}, {{34, 0}}),
       {},
       "unknown/ambiguous package label: CRITTER/DRAGON.WAD"},
      {"critter archive without a directory",
       wdata({{"H1", {0}}}, {{34, 0}}),
       {{"DRAGON", Data(7)}},
       "chunk directory"},
      {"unreadable WDATA", Data(3), {}, "data at 0x0, entry None: WDATA: range exceeds input"},
      {"enemy without a subtype",
       wdata({{"H1", {0}}}, {{50, 0}}),
       {},
       "enemy type 50 has no subtype"},
      {"no monster type table",
       wdata({{"H1", {0}}}, {{1, 0}}),
       {},
       "data at 0x0, entry None: ELF: address 0x22c7a0 is not file-backed",
       false},
      {"no monster type table, a level without enemies",
       wdata({{"H1"}}),
       {},
       "data at 0x0, entry None: ELF: address 0x22c7a0 is not file-backed",
       false},
  };
  for (const Case& c : cases) {
    DataFolder folder = DataFolder::minimal({"BATTLE"});
    folder.entry({"WDATA/BATTLE.WAD"}, c.wdata);
    add_level(folder, "H1");
    for (const auto& [name, bytes] : c.critters) folder.entry({"CRITTER/" + name + ".WAD"}, bytes);
    // An executable built with no content has no file bytes behind the table's address, which
    // gives the "not file-backed" error.
    if (!c.monster_table) folder.executable(testkit::ElfBuilder().build().bytes);
    const RealmRun run(folder, 'H');
    ASSERT_FALSE(run.levels.has_value()) << c.what;
    EXPECT_EQ(run.levels.error().display(), c.error) << c.what;
  }
}

TEST(CritterDescription, ReadsTheLastDescriptionChunkWithinBounds) {
  using testkit::ByteWriter;
  using testkit::ChunkFileBuilder;
  // A description is 48 bytes here: the name in the first 16, the kind as two bytes at offset 32,
  // and padding around them.
  const auto desc = [](std::string name, std::uint16_t kind) {
    return ByteWriter().fixed(name, 16).pad_to(32).u16(kind).pad_to(48).take();
  };
  // The later DESC replaces the earlier one, and the TYPE chunk between them is ignored. The last
  // entry points far past the end, but its size of 0 means it neither fails nor replaces SECOND.
  const Data two = ChunkFileBuilder()
                       .chunk("DESC", desc("FIRST", 1), 1)
                       .chunk("TYPE", Data(320), 1)
                       .chunk("DESC", desc("SECOND", 9), 1)
                       .raw_entry("DESC", 0xFFFF'FF00, 0)  // size 0: not read
                       .build();
  EXPECT_EQ(config::critter_description(two).value(), (CritterDescription{"SECOND", 9}));
  // A file without a DESC chunk is valid and gives no description, which is different from an
  // error.
  EXPECT_EQ(config::critter_description(ChunkFileBuilder().build()).value(), std::nullopt);
  // A name that is not UTF-8 is decoded with replacement characters.
  EXPECT_EQ(
      config::critter_description(ChunkFileBuilder().chunk("DESC", desc("A\xFF", 2), 1).build())
          .value(),
      (CritterDescription{"A\xEF\xBF\xBD", 2}));

  struct Case {
    std::string what;
    Data file;
    std::string error;
  };
  // The kind's second byte is the first byte past the end.
  Data short_kind = ChunkFileBuilder().chunk("DESC", Data(33, 'N'), 1).build();
  // A count of 64 is still allowed, so this file passes the count check and fails because its
  // entries are not there. With 65 the count itself is refused.
  Data count_64 = ChunkFileBuilder().header_count(64).build();
  // Offsets near the top of 32 bits must not wrap: 0xFFFF'FFFF plus the 16 bytes of a name is 15
  // in 32-bit arithmetic, which could pass for a valid end. The last case shows that each nonempty
  // DESC is checked, even when a good one follows.
  const std::vector<Case> cases = {
      {"shorter than its header", Data(7), "chunk directory"},
      {"more than 64 chunks", ChunkFileBuilder().header_count(65).build(), "chunk count"},
      {"entries past the end", count_64, "chunk directory"},
      {"directory past the end", ByteWriter().u32(0xFFFF'FFF0).u32(1).take(), "chunk directory"},
      {"name past the end", ChunkFileBuilder().raw_entry("DESC", 0xFFFF'FFFF, 1).build(), "DESC"},
      {"kind past the end", short_kind, "DESC kind"},
      {"a broken earlier chunk",
       ChunkFileBuilder().raw_entry("DESC", 0xFFFF'FF00, 1).chunk("DESC", desc("OK", 0), 1).build(),
       "DESC"},
  };
  for (const Case& c : cases) {
    const auto result = config::critter_description(c.file);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().display(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace zef::install
