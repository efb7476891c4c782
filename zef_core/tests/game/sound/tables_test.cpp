/*
 * Checks how the sound tables are built from handle tables at fixed addresses of an executable,
 * names looked up in an audio table, and the level's own lists. FakeExe supplies the executable,
 * and build runs build_tables over it with defaults, so a test passes just the input it is about.
 * Other tests use small audio tables to check handle decoding, variant names, music file names and
 * lift sounds. A name that is not found shows as -1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_fixture.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/sound/tables.hpp"
#include "zef/formats/elf.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

using namespace sound_test;

constexpr std::uint32_t kBlockStart = 0x0023'CCC0;
// The end is exclusive and tight: item_lines_10 starts at 0x23DDB8 and its four words end exactly
// here.
constexpr std::uint32_t kBlockEnd = 0x0023'DDC8;

// An executable whose sound block holds at every word its own address, so
// that each table's entries tell where they were read. `end` cuts the block.
struct FakeExe {
  std::vector<std::uint8_t> bytes;
  formats::ElfFile file;

  explicit FakeExe(std::uint32_t end = kBlockEnd) {
    std::vector<std::uint32_t> words;
    // With this filling, pain[3] must read 0x23CF00 + 4 * 3 = 0x23CF0C.
    for (std::uint32_t a = kBlockStart; a < end; a += 4) words.push_back(a);
    bytes = testkit::ElfBuilder().data(kBlockStart, testkit::le_words(words)).build().bytes;
    formats::ParseResult<formats::ElfFile> parsed = formats::elf::parse(bytes);
    // ASSERT returns from the function and cannot be used in a constructor, so this is an EXPECT,
    // followed by a test before the value is read.
    EXPECT_TRUE(parsed.has_value());
    if (parsed) file = std::move(*parsed);
  }
  // Without copies, file stays in the same object as the bytes it was parsed from.
  FakeExe(const FakeExe&) = delete;
};

// Runs build_tables with defaults: variant -1 adds no letter to names, and C is the level letter
// that golem names carry. Other tests look for the two level sounds and the music base M given
// here. A failed build is reported and gives empty tables, so the error is not read as a value.
SoundTables build(const FakeExe& exe, std::shared_ptr<const formats::AudioTable> audio,
                  std::vector<LevelEnemySound> enemies = {}, std::int32_t variant = -1,
                  char letter = 'C') {
  std::expected<SoundTables, SetupError> t =
      sound::build_tables(exe.file, std::move(audio), std::move(enemies), variant, letter,
                          {{"S_DOOR", 200, 20}, {"S_NONE", 0, 0}},
                          MusicTable{.base = "M", .sections = 1, .variants = {1}});
  EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().display());
  return t ? std::move(*t) : SoundTables{};
}

// Each row gives a member, its address and its size in entries, not bytes: the 32 entries of
// turbo_a from 0x23D0E0 end at 0x23D160, where turbo_b begins. A table read from the wrong place
// shows as shifted values.
TEST(SoundTableBuild, ReadsEveryExecutableTableFromItsAddress) {
  struct Table {
    const char* name;
    HandleTable SoundTables::*field;
    std::uint32_t address;
    std::size_t entries;
  };
  const std::vector<Table> tables = {
      {"throw", &SoundTables::throws, 0x23D0C0, 8},
      {"pain", &SoundTables::pain, 0x23CF00, 32},
      {"severe", &SoundTables::severe, 0x23CF80, 8},
      {"eat", &SoundTables::eat, 0x23CFA0, 32},
      {"eatsfx", &SoundTables::eatsfx, 0x23D020, 8},
      {"poison", &SoundTables::poison, 0x23D040, 8},
      {"stolen", &SoundTables::stolen, 0x23D060, 8},
      {"dievox", &SoundTables::dievox, 0x23D228, 8},
      {"dmg", &SoundTables::dmg, 0x23D1D8, 20},
      {"potion", &SoundTables::potion, 0x23D3D0, 10},
      {"tile", &SoundTables::tile, 0x23D248, 98},
      {"barrel", &SoundTables::barrel, 0x23D450, 14},
      {"poison_barrel", &SoundTables::poison_barrel, 0x23D488, 14},
      {"rotator_loop", &SoundTables::rotator_loop, 0x23D568, 14},
      {"rotator_stop", &SoundTables::rotator_stop, 0x23D5A0, 14},
      {"world_anim", &SoundTables::world_anim, 0x23D5D8, 28},
      {"barrel_explode", &SoundTables::barrel_explode, 0x23D4C0, 14},
      {"rock", &SoundTables::rock, 0x23D4F8, 14},
      {"leaf", &SoundTables::leaf, 0x23D530, 14},
      {"door", &SoundTables::door, 0x23D6B8, 56},
      {"gen_die", &SoundTables::gen_die, 0x23DB70, 14},
      {"gen_hit", &SoundTables::gen_hit, 0x23DBA8, 14},
      {"player_pan", &SoundTables::player_pan, 0x23CCC0, 5},
      {"turbo_a", &SoundTables::turbo_a, 0x23D0E0, 32},
      {"turbo_b", &SoundTables::turbo_b, 0x23D160, 8},
      {"turbo_c", &SoundTables::turbo_c, 0x23D180, 8},
      {"walk", &SoundTables::walk, 0x23D3F8, 10},
      {"click2", &SoundTables::click2, 0x23D428, 2},
      {"click", &SoundTables::click, 0x23D420, 2},
      {"map_dot", &SoundTables::map_dot, 0x23CE30, 14},
      {"tally", &SoundTables::tally, 0x23CE68, 14},
      {"runes", &SoundTables::runes, 0x23CEA0, 11},
      {"transport", &SoundTables::transport, 0x23DAC8, 14},
      {"world_explosion", &SoundTables::world_explosion, 0x23DB00, 14},
      {"world_hit", &SoundTables::world_hit, 0x23DB38, 14},
      {"lvl_snd", &SoundTables::lvl_snd, 0x23D7C8, 144},
      {"gwiz", &SoundTables::gwiz, 0x23DBE0, 88},
      {"legend0", &SoundTables::legend0, 0x23DA08, 12},
      {"legend1", &SoundTables::legend1, 0x23DA38, 12},
      {"legend2", &SoundTables::legend2, 0x23DA68, 12},
      {"legend3", &SoundTables::legend3, 0x23DA98, 12},
      {"item_lines_13", &SoundTables::item_lines_13, 0x23DDA0, 4},
      {"item_lines_10", &SoundTables::item_lines_10, 0x23DDB8, 4},
  };
  const FakeExe exe;
  // These tables are read by address, not looked up by name, so a missing audio table must not
  // change them.
  for (const bool with_audio : {false, true}) {
    const SoundTables t = build(exe, with_audio ? make_audio({{{"X"}}}) : nullptr);
    for (const Table& table : tables) {
      const HandleTable& got = t.*table.field;
      ASSERT_EQ(got.size(), table.entries) << table.name;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], static_cast<std::int32_t>(table.address + 4 * i))
            << table.name << "[" << i << "]";
      }
    }
  }
}

// The input has two level sounds and an enemy that would otherwise take column 0, yet neither list
// is resolved. The music table is kept, as its file names are made without an audio table.
TEST(SoundTableBuild, WithoutAudioTableOnlyTheStartValues) {
  const FakeExe exe;
  const SoundTables t = build(exe, nullptr, {{.type = 3, .kind = 0, .name = "RAT"}});
  EXPECT_EQ(t.audio_table, nullptr);
  EXPECT_TRUE(t.level_sounds.empty());
  EXPECT_EQ(t.enemy_column[3], -1);
  EXPECT_EQ(t.enemy_rows[0][0], -1);
  EXPECT_EQ(t.player_names[0], -1);
  EXPECT_EQ(t.lift_sounds[0], SoundPair{});
  EXPECT_EQ(t.golem_stomp, -1);
  EXPECT_EQ(t.level_music->base, "M");
}

TEST(SoundTableBuild, AFailingReadFailsTheBuildAndLevelSetup) {
  // The cut removes just the word at 0x23DDC4, the table's last entry. One missing word must fail
  // the whole build instead of giving a shorter table.
  const FakeExe cut(kBlockEnd - 4);  // item_lines_10 runs past the data
  std::expected<SoundTables, SetupError> t =
      sound::build_tables(cut.file, nullptr, {}, -1, 'A', {}, std::nullopt);
  ASSERT_FALSE(t.has_value());
  EXPECT_TRUE(std::holds_alternative<formats::ParseError>(t.error().kind)) << t.error().display();

  testkit::SyntheticLevel level;
  // With the sound block gone from the level input, build_game must fail too and hand on the same
  // kind of error.
  level.addressed.erase(kBlockStart);
  const std::expected<Game, SetupError> game = setup::build_game(level.input());
  ASSERT_FALSE(game.has_value());
  EXPECT_TRUE(std::holds_alternative<formats::ParseError>(game.error().kind))
      << game.error().display();
}

// The index is variant * 68 + colour * 17 + class, as 4 colours of 17 classes make 68. The name
// spells colour, class and then the variant counted from 1: S_BLUWAR2 is 68 + 17 + 0 = 85, and
// S_GREKNI2S is 68 + 51 + 5 = 124. A trailing S sends a name to the short table.
TEST(SoundTableBuild, PlayerNamesByVariantColourAndClass) {
  const auto audio = make_audio({{{"S_YELWAR1"}, {"S_BLUWAR2"}, {"S_REDSUM1S"}, {"S_GREKNI2S"}}});
  const SoundTables t = build(FakeExe(), audio);
  EXPECT_EQ(t.player_names[0 * 68 + 0 * 17 + 0], handle_of(*audio, "S_YELWAR1"));
  EXPECT_EQ(t.player_names[1 * 68 + 1 * 17 + 0], handle_of(*audio, "S_BLUWAR2"));
  EXPECT_EQ(t.player_names_short[0 * 68 + 2 * 17 + 16], handle_of(*audio, "S_REDSUM1S"));
  EXPECT_EQ(t.player_names_short[1 * 68 + 3 * 17 + 5], handle_of(*audio, "S_GREKNI2S"));
  EXPECT_EQ(t.player_names[1 * 68 + 0 * 17 + 0], -1);  // "S_YELWAR2" is not there
  // Just the two long names may be found, so short names must not leak into this table.
  EXPECT_EQ(std::ranges::count_if(t.player_names, [](std::int32_t h) { return h >= 0; }), 2);
}

// Rows 0-3 are deaths, near then far, with two variants each; 4 and 5 are plain hits, 6-9 numbered
// hits, and 10 and 11 bites or strikes. Hit mode 1 takes variant 1 for the plain hits and variant
// 2 for the numbered ones. Mode 0 has no numbered hits and repeats the plain ones in rows 6-9.
TEST(SoundTableBuild, EnemyRowsFollowTheTypesHitMode) {
  // Every name the rows may ask for, so that a wrong name shows as a wrong handle.
  std::vector<NamedSound> names;
  const auto add = [&](const std::string& base, std::initializer_list<const char*> tails) {
    for (const char* t : tails) names.push_back({"S_" + base + t});
  };
  const auto rows_of = [](std::initializer_list<const char*> r) {
    return std::vector<const char*>(r);
  };
  for (const char* b : {"RAT1", "RAT2", "BAT2", "ORC1", "GOLC", "IMP", "ELF2", "ELF1"}) {
    add(b, {"DIECLOSE", "DIEFAR", "KILLCLOSE", "KILLFAR", "HITCLOSE", "HITFAR", "HIT1CLOSE",
            "HIT2CLOSE", "HIT1FAR", "HIT2FAR", "BITE", "STRIKE"});
  }
  add("GOLC", {"STOMP", "BORN", "SWING"});
  // One bank holds the names, so a handle is the position in the list: RAT2BITE is 12 + 10 = 22.
  const auto audio = make_audio({names});
  const auto h = [&](const char* n) {
    return n == nullptr ? -1 : handle_of(*audio, std::string("S_") + n);
  };

  struct Case {
    LevelEnemySound enemy;
    std::vector<const char*> rows;  // rows 0-11, nullptr: -1
  };
  // The golem ignores its entry's name, ANY, and uses GOL plus the level letter, with KILL where
  // the others have DIE.
  const std::vector<Case> cases = {
      {{2, 0, "RAT"},  // hit mode 1, bites
       rows_of({"RAT1DIECLOSE", "RAT2DIECLOSE", "RAT1DIEFAR", "RAT2DIEFAR", "RAT1HITCLOSE",
                "RAT1HITFAR", "RAT2HIT1CLOSE", "RAT2HIT2CLOSE", "RAT2HIT1FAR", "RAT2HIT2FAR",
                "RAT1BITE", "RAT2BITE"})},
      {{4, 10, "BAT"},  // kind above 9: hit mode 2, rows 4 and 5 stay silent
       rows_of({"BAT2DIECLOSE", "BAT2DIECLOSE", "BAT2DIEFAR", "BAT2DIEFAR", nullptr, nullptr,
                "BAT2HIT1CLOSE", "BAT2HIT2CLOSE", "BAT2HIT1FAR", "BAT2HIT2FAR", nullptr, nullptr})},
      {{27, 0, "ORC"},  // hit mode 0 on the first variant
       rows_of({"ORC1DIECLOSE", "ORC1DIECLOSE", "ORC1DIEFAR", "ORC1DIEFAR", "ORC1HITCLOSE",
                "ORC1HITFAR", "ORC1HITCLOSE", "ORC1HITCLOSE", "ORC1HITFAR", "ORC1HITFAR", nullptr,
                nullptr})},
      {{29, 0, "ANY"},  // the golem of the level letter
       rows_of({"GOLCKILLCLOSE", "GOLCKILLCLOSE", "GOLCKILLFAR", "GOLCKILLFAR", "GOLCHITCLOSE",
                "GOLCHITFAR", "GOLCHITCLOSE", "GOLCHITCLOSE", "GOLCHITFAR", "GOLCHITFAR", nullptr,
                nullptr})},
      {{3, 0, "IMP"},  // any other type: the plain name, biting
       rows_of({"IMPDIECLOSE", "IMPDIECLOSE", "IMPDIEFAR", "IMPDIEFAR", "IMPHITCLOSE", "IMPHITFAR",
                "IMPHITCLOSE", "IMPHITCLOSE", "IMPHITFAR", "IMPHITFAR", "IMPBITE", "IMPBITE"})},
      {{11, 0, "ELF"},  // strikes
       rows_of({"ELF1DIECLOSE", "ELF2DIECLOSE", "ELF1DIEFAR", "ELF2DIEFAR", "ELF1HITCLOSE",
                "ELF1HITFAR", "ELF2HIT1CLOSE", "ELF2HIT2CLOSE", "ELF2HIT1FAR", "ELF2HIT2FAR",
                "ELF1STRIKE", "ELF2STRIKE"})},
  };
  const FakeExe exe;
  for (const Case& c : cases) {
    // The entry sits in column 2 behind two skipped entries.
    const SoundTables t = build(exe, audio, {{3, 5, "SKIP"}, {6, 9, "SKIP"}, c.enemy}, -1, 'C');
    EXPECT_EQ(t.enemy_column[static_cast<std::size_t>(c.enemy.type)], 2) << c.enemy.name;
    for (std::size_t r = 0; r < kEnemyRows; ++r) {
      EXPECT_EQ(t.enemy_rows[r][2], h(c.rows[r])) << c.enemy.name << " row " << r;
      // Column 0 belongs to a skipped entry and stays silent: later enemies do not move up into
      // it.
      EXPECT_EQ(t.enemy_rows[r][0], -1);
    }
    if (c.enemy.type == 29) {
      EXPECT_EQ(t.golem_stomp, h("GOLCSTOMP"));
      EXPECT_EQ(t.golem_born, h("GOLCBORN"));
      EXPECT_EQ(t.golem_swing, h("GOLCSWING"));
    }
  }
}

// A column is the entry's position in the list, skipped entries included, and positions 0-7 have
// one. Type 7 sits at position 2 and type 12 at position 7; type 13 at position 8 is too late.
// Types such as -1 and 9000 must be refused before they serve as an index into enemy_column.
TEST(SoundTableBuild, EnemyColumnsOfTheFirstEightEntries) {
  const auto audio = make_audio({{{"X"}}});
  std::vector<LevelEnemySound> list = {
      {3, 5, "A"},                  // kind 5: skipped
      {6, 0, ""},                   // no name: no column
      {7, 0, "B"},                  // column 2
      {-1, 0, "C"},                 // negative type: skipped
      {45, 0, "D"},                 // no enemy_column slot: skipped
      {9000, 0, "E"}, {8, 9, "F"},  // kind 9: skipped
      {12, 0, "G"},                 // column 7
      {13, 0, "H"},                 // a ninth entry gets no column
  };
  // A column is given even when no sound is found: the audio table knows neither B nor G.
  const SoundTables t = build(FakeExe(), audio, list);
  std::array<std::int32_t, kEnemyTypes> expected;
  expected.fill(-1);
  expected[7] = 2;
  expected[12] = 7;
  EXPECT_EQ(t.enemy_column, expected);
  EXPECT_EQ(t.enemy_rows[0][4], -1);  // the skipped entries fill no column
  EXPECT_EQ(t.enemy_rows[0][5], -1);
}

// Codes 36, 37 and 41 stand for the letters C, D and B; the other codes here leave the name alone.
// The name is cut to 14 characters before the letter is added, so the result has at most 15, and a
// shorter name just grows by one.
TEST(SoundTableBuild, VariantCodesReplaceTheFifteenthCharacter) {
  struct Case {
    std::int32_t code;
    const char* name;
    const char* looked_up;
  };
  const std::vector<Case> cases = {
      {37, "S_ABCDEFGHIJKLMNOP", "S_ABCDEFGHIJKLD"},  // 18 characters cut to 14
      {37, "S_SHORTNAM", "S_SHORTNAMD"},              // 10 characters
      {36, "S_SHORTNAM", "S_SHORTNAMC"},
      {41, "S_SHORTNAM", "S_SHORTNAMB"},
      {0, "S_SHORTNAM", "S_SHORTNAM"},
      {-1, "S_SHORTNAM", "S_SHORTNAM"},
      {12, "S_SHORTNAM", "S_SHORTNAM"},
  };
  const auto audio = make_audio(
      {{{"S_ABCDEFGHIJKLD"}, {"S_SHORTNAMD"}, {"S_SHORTNAMC"}, {"S_SHORTNAMB"}, {"S_SHORTNAM"}}});
  for (const Case& c : cases) {
    EXPECT_EQ(sound::resolve_variant_name(*audio, c.code, c.name), handle_of(*audio, c.looked_up))
        << c.code << " " << c.name;
  }
  // This looks for S_ABCDEFGHIJKLC, which is absent; the D form in the table is not taken in its
  // place.
  EXPECT_EQ(sound::resolve_variant_name(*audio, 36, "S_ABCDEFGHIJKLMNOP"), -1);
}

TEST(SoundTableBuild, LevelSoundsByName) {
  const auto audio = make_audio({{{"X"}}, {{"S_DOOR"}}});
  const SoundTables t = build(FakeExe(), audio);
  // S_DOOR is entry 0 of bank 1, hence 0x10000. The unknown S_NONE keeps its place with -1, so the
  // list's positions still match the input.
  const std::vector<LevelSoundEntry> expected{{0x10000, 200, 20}, {-1, 0, 0}};
  EXPECT_EQ(t.level_sounds, expected);
  EXPECT_EQ(t.audio_table, audio);
}

TEST(SoundHandle, ResolvesBankAndEntryIgnoringBits12To15) {
  const auto audio = make_audio({{{"A", 1.0F}}, {{"B"}, {"C"}, {"D"}, {"E"}, {"F"}, {"G", 0.5F}}});
  EXPECT_EQ(sound::sound_length(*audio, 0x0001'3005), 30.0F);  // bank 1, entry 5
  EXPECT_EQ(sound::sound_length(*audio, 0x0000'0000), 60.0F);
  EXPECT_EQ(sound::sound_length(*audio, 0x0001'0006), -1.0F);  // past the sound list
  EXPECT_EQ(sound::sound_length(*audio, 0x0002'0000), -1.0F);  // no such bank
  EXPECT_EQ(sound::sound_length(*audio, -1), -1.0F);
}

// The letter is A plus the section and is left out when there is exactly one section. The number
// is variant + 1 and appears when the section has more than one variant: section 2 of {1, 1, 3, 1}
// with variant 1 gives C and _2.
TEST(MusicFileName, SectionLetterAndVariantNumber) {
  struct Case {
    std::uint16_t sections;
    std::vector<std::uint16_t> variants;
    std::int32_t section;
    std::int32_t variant;
    const char* name;
  };
  const std::vector<Case> cases = {
      {1, {1}, 0, 0, "base.ADS"},     {4, {1, 1, 3, 1}, 2, 1, "baseC_2.ADS"},
      {2, {1, 3}, 0, 0, "baseA.ADS"}, {2, {1, 3}, 1, 0, "baseB_1.ADS"},
      {2, {1, 3}, 5, 0, "baseF.ADS"},  // past the variant list
      {0, {}, 0, 0, "baseA.ADS"},
  };
  for (const Case& c : cases) {
    const MusicTable m{.base = "base", .sections = c.sections, .variants = c.variants};
    EXPECT_EQ(sound::music_file_name(m, c.section, c.variant), c.name) << c.name;
  }
}

TEST(ElevatorSounds, PairsByMaterialLetterAndVariant) {
  const auto audio = make_audio({{{"S_ELVMETCB"},
                                  {"S_ELVMETSTPCB"},
                                  {"S_ELVICEC"},
                                  {"S_ELVICESTPC"},
                                  {"S_ELVROPESTPCB"},
                                  {"S_ROCKROTATE"},
                                  {"S_ROCKSTOP"}}});
  const auto h = [&](const char* n) { return handle_of(*audio, n); };
  // Word 68 of the level record is the variant code. Here 0 adds the letter B, although
  // resolve_variant_name leaves a name alone at 0, and -1 adds nothing. Each run therefore finds
  // one material and misses the other: with 0, ice has no S_ELVICECB.
  for (const std::int32_t code : {0, -1}) {
    Game game = testkit::GameBuilder().world(3).build();
    game.sound.tables = SoundTables{};
    game.sound.tables->audio_table = audio;
    game.level_record.set_i32(68, code);
    sound::resolve_elevator_sounds(game);
    const auto& pairs = game.sound.tables->lift_sounds;
    if (code == 0) {
      EXPECT_EQ(pairs[0], (SoundPair{h("S_ELVMETCB"), h("S_ELVMETSTPCB")}));
      EXPECT_EQ(pairs[3], SoundPair{});
    } else {
      EXPECT_EQ(pairs[0], SoundPair{});
      EXPECT_EQ(pairs[3], (SoundPair{h("S_ELVICEC"), h("S_ELVICESTPC")}));
    }
    EXPECT_EQ(pairs[1], SoundPair{});  // a stop name alone is not looked up
    // The rock names carry no level letter or variant, so both runs find them.
    EXPECT_EQ(pairs[5], (SoundPair{h("S_ROCKROTATE"), h("S_ROCKSTOP")}));
  }
}

}  // namespace
}  // namespace zef::core
