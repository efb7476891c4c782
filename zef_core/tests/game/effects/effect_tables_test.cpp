/*
 * Checks the loader that reads the effect tables out of an executable image, along with the
 * lookups made on the loaded result. Each loader test starts from a complete set of plain symbols,
 * replaces or drops one, builds an ELF image from the set in memory and loads it together with two
 * small animation sets. The expected values show how each table treats a wrong length, which may
 * be refused, padded with zeros or cut, and how effect names are resolved to animation trees. The
 * last tests cover the level effect sets, exact-name searches and the reading of a hand name
 * through a pointer table.
 */
#include "zef/core/game/effects/effect_tables.hpp"

#include <gtest/gtest.h>

#include <map>

#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/elf_builder.hpp"

// The builders' field structs are filled by designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ByteWriter;
using testkit::le_floats;
using testkit::le_words;

// An animation set of trees named `names`, tree i's first sequence of
// 10 + i frames, 2 ticks each and looping word i.
formats::AnimFile anim_set(const std::vector<std::string>& names) {
  // Frame count and looping word both depend on the position in the list, so a header resolved to
  // the wrong tree shows up in its numbers. The second node, HAND, is there for the entry lookup
  // at the end.
  testkit::AnimBuilder b;
  for (std::size_t i = 0; i < names.size(); ++i) {
    b.tree({.name = names[i],
            .sequences = {{.name = "A",
                           .frame_count = static_cast<std::int16_t>(10 + i),
                           .ticks_per_frame = 2,
                           .looping = static_cast<std::int16_t>(i)}},
            .nodes = {{.name = "ROOT"}, {.name = "HAND", .parent = 0}}});
  }
  formats::ParseResult<formats::AnimFile> f = formats::animation::parse(b.build());
  EXPECT_TRUE(f.has_value());
  return f.value_or(formats::AnimFile{});
}

// EffectInfo records: the given (name, draw level, alpha), then empty ones up to 80.
std::vector<std::uint8_t> effect_info(
    const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>>& records,
    std::size_t count = effects::kEffectInfoRecords) {
  // A record is a 32-byte name followed by two 32-bit words, 40 bytes in all. Padding with zero
  // records matters because the loader refuses a table with fewer than 80 of them.
  ByteWriter w;
  for (const auto& [name, level, alpha] : records) w.fixed(name, 32).i32(level).i32(alpha);
  for (std::size_t j = records.size(); j < count; ++j) w.zeros(effects::kEffectInfoSize);
  return w.take();
}

// Every symbol the loader reads, with plain contents.
struct Exe {
  // Tests overwrite or erase one entry before calling load(), so a failure can be traced to that
  // one table. Several defaults are deliberately too long or too short for their table, to cover
  // the cutting and padding.
  std::map<std::string, std::vector<std::uint8_t>> symbols = {
      {"PlayerMissileInfo", le_words(std::vector<std::uint32_t>(96, 7))},
      {"WallHitEffects", le_words({1, 2, 3})},
      {"exp_damaged_by_weapon", le_words({1})},
      {"exp_killed_by_weapon", le_words({2})},
      {"exp_damaged_by_attack", le_words({3})},
      {"exp_killed_by_attack", le_words({4})},
      {"EffectInfo", effect_info({})},
      {"MagicEffects", le_words({1, 2, 3, 4, 5, 6})},
      {"ShieldEffects", le_words({9})},
      {"ThrowMagicEffects", le_words({1, 2, 3, 4, 5})},
      {"mclr_idx", le_words({0, 7, 0xFFFF'FFFFU, 3, 6})},
      {"pclr_idx", le_words({1, 2, 3, 4})},
      {"light_color", le_floats({0.5F, 0.25F})},
      {"EnemyMissileInfo", le_words(std::vector<std::uint32_t>(30, 5))},
      {"EnemyMissileDesc", ByteWriter().fixed("ARROW", 8).fixed("LONGNAME", 8).fixed("", 8).take()},
      {"BallistaMissileInfo", le_words(std::vector<std::uint32_t>(12, 1))},
      {"BossElecMissileInfo", le_words(std::vector<std::uint32_t>(13, 2))},
      {"BossAcidMissileInfo", le_words(std::vector<std::uint32_t>(12, 3))},
      {"pojo_offset", le_floats({1.5F})},
      {"DmgTypeDesc", ByteWriter()
                          .fixed("Blade", 8)
                          .fixed("Fire", 8)
                          .fixed("Ice", 8)
                          .fixed("Shock", 8)
                          .fixed("Acid", 8)
                          .take()},
  };
  // Twin and twin differ in case alone and sit in different sets, which lets the tests tell folded
  // from exact matching and see which set wins. SPARK and SPARKS do the same for prefix matches.
  formats::AnimFile weapons = anim_set({"SPARK", "Twin"});
  formats::AnimFile powerups = anim_set({"twin", "GLOW", "SPARKS"});
  // The image is a member next to the parsed file, so it outlives load(); members are destroyed in
  // reverse order, so the file goes before the bytes it was parsed from.
  std::vector<std::uint8_t> bytes;
  formats::ElfFile file;

  std::expected<EffectTables, std::string> load() {
    testkit::ElfBuilder b;
    for (const auto& [name, data] : symbols) b.object(name, data);
    // The missile tuning has no symbol: the loader finds it by address, so it is placed as raw
    // data.
    b.data(effects::kMissileTuningAddress, le_floats(std::vector<float>(12, 0.25F)));
    bytes = b.build().bytes;
    formats::ParseResult<formats::ElfFile> f = formats::elf::parse(bytes);
    EXPECT_TRUE(f.has_value());
    file = *f;
    return effects::load_effect_tables(file, weapons, powerups);
  }
};

TEST(EffectTables, ReadsEveryTable) {
  Exe exe;
  exe.symbols["EffectInfo"] = effect_info({{"spark", 0x1'2345, 9}, {"GLOW", 4, 0}});
  const std::expected<EffectTables, std::string> t = exe.load();
  ASSERT_TRUE(t.has_value()) << t.error();
  // 96 words in rows of 12 make 8 rows, and [7][11] is the very last word.
  EXPECT_EQ(t->player_missiles.size(), 8U);
  EXPECT_EQ(t->player_missiles[7][11], 7U);
  EXPECT_EQ(t->wall_hits, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(t->missile_tuning[11], 0.25F);
  EXPECT_EQ(t->experience[3], (std::vector<std::uint32_t>{4}));
  // Tables of five are filled from whatever is there: magic is given six words and drops the last,
  // while shield is given one and the other four become 0.
  EXPECT_EQ(t->magic, (std::array<std::uint32_t, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(t->shield, (std::array<std::uint32_t, 5>{9, 0, 0, 0, 0}));
  // Colour indices are read as signed and limited to 0 to 6, so 7 becomes 6 and 0xFFFF'FFFF, which
  // is -1, becomes 0.
  EXPECT_EQ(t->magic_colours, (std::array<std::int32_t, 5>{0, 6, 0, 3, 6}));
  EXPECT_EQ(t->light_colours[0], (Vec3{0.5F, 0.25F, 0.0F}));
  EXPECT_EQ(t->enemy_missiles.size(), 2U);  // 30 words: two whole rows
  // LONGNAME fills all 8 bytes and leaves no room for a terminating zero, so the field width has
  // to end the name.
  EXPECT_EQ(t->enemy_missile_names, (std::array<std::string, 3>{"ARROW", "LONGNAME", ""}));
  // The symbol holds 13 words, one more than a row; the surplus is ignored here, whereas a record
  // short of a row is refused.
  EXPECT_EQ(t->boss_elec[11], 2U);
  EXPECT_EQ(t->pojo_offset, (Vec3{1.5F, 0.0F, 0.0F}));
  EXPECT_EQ(t->damage_type_names[4], "Acid");
  // The tree list: WEAPONS then POWERUPS, each with its first sequence.
  ASSERT_EQ(t->trees.size(), 5U);
  // Two trees come from the weapons set, so index 3 is the second tree of the powerups set. That
  // gives 10 + 1 frames, looping word 1 and source 1.
  EXPECT_EQ(
      t->trees[3],
      (EffectTree{.name = "GLOW", .tree = 1, .frames = 11, .timing = 2, .repeat = 1, .source = 1}));
  EXPECT_EQ(t->level_sets[0].present, 0);
  EXPECT_EQ(t->headers.size(), kEffectHeaders);
  // The table keeps the full 32-bit words; the draw level is not cut to its low half at load time.
  EXPECT_EQ(t->header_words[0], (std::array<std::int32_t, 2>{0x1'2345, 9}));
}

// Here the whole name has to match apart from case: SPAR does not match the longer SPARK, and a
// trailing blank is not trimmed. TWIN exists in both sets and resolves to source 0, the weapons.
TEST(EffectTables, EffectInfoNamesFoldCaseAndPreferWeapons) {
  struct Case {
    const char* name;
    std::optional<EffectHeader> header;
  };
  const Case cases[] = {
      {"spark", EffectHeader{.tree = 0, .frames = 10, .timing = 2, .repeat = 0, .source = 0}},
      {"TWIN", EffectHeader{.tree = 1, .frames = 11, .timing = 2, .repeat = 1, .source = 0}},
      {"glow", EffectHeader{.tree = 1, .frames = 11, .timing = 2, .repeat = 1, .source = 1}},
      {"SPAR", std::nullopt},    // a tree one letter longer
      {"spark ", std::nullopt},  // a trailing blank
      {"sparkS", EffectHeader{.tree = 2, .frames = 12, .timing = 2, .repeat = 2, .source = 1}},
  };
  for (const Case& c : cases) {
    Exe exe;
    exe.symbols["EffectInfo"] = effect_info({{c.name, 0, 0}});
    const std::expected<EffectTables, std::string> t = exe.load();
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(t->headers[0], c.header) << c.name;
  }
}

// An empty name gives no header but does not end the table either: its two words are stored and
// the next record is still resolved.
TEST(EffectTables, ZeroNamedRecordKeepsItsWords) {
  Exe exe;
  exe.symbols["EffectInfo"] = effect_info({{"", -512, 40}, {"GLOW", 1, 2}});
  const std::expected<EffectTables, std::string> t = exe.load();
  ASSERT_TRUE(t.has_value()) << t.error();
  EXPECT_FALSE(t->headers[0].has_value());
  EXPECT_EQ(t->header_words[0], (std::array<std::int32_t, 2>{-512, 40}));
  EXPECT_TRUE(t->headers[1].has_value());
  // Records past 80 are never read.
  std::vector<std::uint8_t> longer = effect_info({});
  // An 81st record that would resolve if it were read, since GLOW is a known tree. Entry 80
  // therefore stays empty with zero words, because reading stops at 80 and not because the name
  // fails.
  const std::vector<std::uint8_t> extra = ByteWriter().fixed("GLOW", 32).i32(5).i32(6).take();
  longer.insert(longer.end(), extra.begin(), extra.end());
  exe.symbols["EffectInfo"] = longer;
  const std::expected<EffectTables, std::string> more = exe.load();
  ASSERT_TRUE(more.has_value()) << more.error();
  EXPECT_FALSE(more->headers[80].has_value());
  EXPECT_EQ(more->header_words[80], (std::array<std::int32_t, 2>{0, 0}));
}

TEST(EffectTables, PlayerColourIndicesAreClamped) {
  struct Case {
    std::vector<std::uint32_t> words;
    std::array<std::int32_t, 4> want;
  };
  // As signed numbers 9 is limited to 6 and 0xFFFF'FFFE, which is -2, to 0. Entries without a word
  // of their own are 0.
  const Case cases[] = {
      {{9, 0xFFFF'FFFEU, 6, 0}, {6, 0, 6, 0}},
      {{2, 5}, {2, 5, 0, 0}},
      {{}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Exe exe;
    exe.symbols["pclr_idx"] = le_words(c.words);
    // Two bytes are less than one word, so the symbol is present but yields no index at all.
    if (c.words.empty()) exe.symbols["pclr_idx"] = {1, 2};  // a part word only
    const std::expected<EffectTables, std::string> t = exe.load();
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(t->player_colours, c.want);
  }
}

TEST(EffectTables, ShortDamageTypeTableGivesEmptyNames) {
  Exe exe;
  // The third entry has 4 of its 8 bytes. Its text would be readable, yet an entry counts only
  // when it is complete, so Ice becomes an empty name like the two after it.
  exe.symbols["DmgTypeDesc"] =
      ByteWriter().fixed("Blade", 8).fixed("Fire", 8).fixed("Ice", 4).take();  // 20 bytes
  const std::expected<EffectTables, std::string> t = exe.load();
  ASSERT_TRUE(t.has_value()) << t.error();
  EXPECT_EQ(t->damage_type_names, (std::array<std::string, 5>{"Blade", "Fire", "", "", ""}));
}

TEST(EffectTables, BadTablesAreRefusedWithTheirText) {
  struct Case {
    const char* what;
    std::string symbol;
    std::vector<std::uint8_t> bytes;  // empty: the symbol is missing
    std::string error;
  };
  // PlayerMissileInfo must be exactly 96 words, so one too few and one too many both fail. The
  // other cases fall just short of a minimum: 11 words for a row of 12, 79 records for 80, and 23
  // bytes for three names of 8.
  const Case cases[] = {
      {"95 words", "PlayerMissileInfo", le_words(std::vector<std::uint32_t>(95, 0)),
       "PlayerMissileInfo size"},
      {"97 words", "PlayerMissileInfo", le_words(std::vector<std::uint32_t>(97, 0)),
       "PlayerMissileInfo size"},
      {"11-word record", "BossAcidMissileInfo", le_words(std::vector<std::uint32_t>(11, 0)),
       "BossAcidMissileInfo size"},
      {"79 effect records", "EffectInfo", effect_info({}, 79), "EffectInfo size"},
      {"short missile names", "EnemyMissileDesc", std::vector<std::uint8_t>(23, 0x41),
       "EnemyMissileDesc size"},
  };
  for (const Case& c : cases) {
    Exe exe;
    exe.symbols[c.symbol] = c.bytes;
    const std::expected<EffectTables, std::string> t = exe.load();
    ASSERT_FALSE(t.has_value()) << c.what;
    EXPECT_EQ(t.error(), c.error) << c.what;
  }
  // A missing symbol gives the reader's own text.
  Exe exe;
  exe.symbols.erase("light_color");
  const std::expected<EffectTables, std::string> t = exe.load();
  ASSERT_FALSE(t.has_value());
  // Just the symbol name is looked for, because the rest of the message belongs to the ELF reader
  // and not to the loader.
  EXPECT_NE(t.error().find("light_color"), std::string::npos) << t.error();
}

TEST(EffectTables, LevelSetsAndTreeLookups) {
  Exe exe;
  std::expected<EffectTables, std::string> t = exe.load();
  ASSERT_TRUE(t.has_value()) << t.error();
  // Asked before the set is added, to show that a level slot without a set gives no result instead
  // of an error.
  EXPECT_FALSE(effects::find_level_set_tree(*t, 1, "BOOM").has_value());
  effects::add_level_effect_set(*t, 1, 0x81, anim_set({"BOOM", "twin"}));
  EXPECT_EQ(t->level_sets[1], (LevelEffectSet{1, 0x81}));
  // The source number passed when the set was added is stamped on its trees, and the search is
  // tied to the level slot: slot 0 does not find what slot 1 holds.
  EXPECT_EQ(effects::find_level_set_tree(*t, 1, "BOOM")->source, 0x81);
  EXPECT_FALSE(effects::find_level_set_tree(*t, 0, "BOOM").has_value());
  // Exact names, first match in list order.
  EXPECT_EQ(effects::find_tree(*t, "twin")->source, 1);
  EXPECT_FALSE(effects::find_weapons_tree(*t, "twin").has_value());
  EXPECT_EQ(effects::find_weapons_tree(*t, "Twin")->tree, 1U);
}

TEST(EffectTables, EntryByNameAndRightHand) {
  const formats::AnimFile set = anim_set({"HERO"});
  // HAND is the second node after ROOT, hence index 1. The search is exact in case, and a missing
  // name is accepted as input and finds nothing.
  EXPECT_EQ(effects::find_entry_by_name(set, "HAND"), std::optional<std::size_t>(1));
  EXPECT_FALSE(effects::find_entry_by_name(set, "hand").has_value());
  EXPECT_FALSE(effects::find_entry_by_name(set, std::nullopt).has_value());

  testkit::ElfBuilder b;
  // The name is placed at the address that the first pointer below holds. Its last byte, 0xE9, is
  // a Latin-1 letter, which has to come back as the two UTF-8 bytes C3 A9.
  b.object("HAND_NAME", ByteWriter().fixed("R_HAND\xE9", 16).take(), 0x50'0000);
  // Two pointers: the first leads to the name, the second to an address where the image holds no
  // data. An index of 2 lies behind the end of this table.
  b.object("player_rhand", le_words({0x50'0000, 0x60'0000}));
  const std::vector<std::uint8_t> bytes = b.build().bytes;
  const formats::ElfFile exe = *formats::elf::parse(bytes);
  EXPECT_EQ(effects::read_player_rhand(exe, 0), std::optional<std::string>("R_HAND\xC3\xA9"));
  EXPECT_FALSE(effects::read_player_rhand(exe, 1).has_value());  // no bytes there
  EXPECT_FALSE(effects::read_player_rhand(exe, 2).has_value());  // past the table
}

}  // namespace
}  // namespace zef::core
