/*
 * Checks that the HUD's tables are read correctly out of an executable's symbols. Field values are
 * turned into symbol bytes, built into an executable and parsed, and the reader's result is
 * compared with the values put in. Cases then replace or erase single symbols before the build, to
 * show which odd lengths and names are accepted and which error ends the read. Such changes must
 * come before the executable is built, since the reader sees only the finished bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "zef/core/game/hud/tables.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/front_end_tables.hpp"

namespace zef::core {
namespace {

using testkit::ExecutableTables;
using testkit::HudTableFields;

// The executable's bytes and the file read from them.
struct Exe {
  std::vector<std::uint8_t> bytes;
  formats::ElfFile file;
};

// The bytes are put into the heap object before they are parsed, so returning the pointer moves
// neither the vector nor the parsed file. A failed parse makes value() throw, which fails the
// calling test.
std::unique_ptr<Exe> executable(const ExecutableTables& tables) {
  auto exe = std::make_unique<Exe>();
  exe->bytes = tables.executable().build().bytes;
  exe->file = formats::elf::parse(exe->bytes).value();
  return exe;
}

// Gives a full set of HUD symbols, so a case that damages one symbol can expect the others to read
// normally.
ExecutableTables built(const HudTableFields& fields = {}) {
  ExecutableTables tables;
  testkit::add_hud_tables(fields, tables);
  return tables;
}

std::vector<std::uint8_t> bytes_of(std::initializer_list<std::uint8_t> b) {
  return b;
}

TEST(HudTables, EveryFieldReadsBackAsBuilt) {
  const HudTableFields f;
  const auto exe = executable(built(f));
  const std::expected<HudTables, SetupError> t = hud::read_hud_tables(exe->file);
  // The message is evaluated only on failure, when an error exists. Stopping here matters because
  // the lines below dereference the result.
  ASSERT_TRUE(t) << t.error().display();
  // Literals pin the decoded form of records and small tables; other fields are compared with the
  // values they were built from.
  EXPECT_EQ(t->tb_info, (std::vector<TbInfo>{{"TB_GOLD", 1, 2, 3}, {"TB_KEYS", 4, 5, 6}}));
  EXPECT_EQ(t->box_lx, (std::array<std::uint32_t, 4>{16, 176, 336, 496}));
  EXPECT_EQ(t->box_cx, (std::array<std::uint32_t, 4>{80, 240, 400, 560}));
  EXPECT_EQ(t->player_rgb, f.player_rgb);
  EXPECT_EQ(t->player_inactive_rgb, f.player_inactive_rgb);
  EXPECT_EQ(t->player_pal, f.player_pal);
  EXPECT_EQ(t->rune_color, f.rune_color);
  EXPECT_EQ(t->key_color, f.key_color);
  EXPECT_EQ(t->player_desc_uc, f.player_desc_uc);
  EXPECT_EQ(t->potionicon_tab, f.potionicon_tab);
  EXPECT_EQ(t->font_desc, f.font_desc);
  EXPECT_EQ(t->font_space, f.font_space);
  EXPECT_EQ(t->crystal_desc, f.crystal_desc);
  EXPECT_EQ(t->garg_item_desc, f.garg_item_desc);
  EXPECT_EQ(t->max_crystals, f.max_crystals);
  EXPECT_EQ(t->max_garg_items, f.max_garg_items);
  EXPECT_EQ(t->helptab, f.helptab);
  EXPECT_EQ(t->border_names, f.border_names);
  EXPECT_EQ(t->text_colors, f.text_colors);
  EXPECT_EQ(t->announcer_interval_tab, f.announcer_interval_tab);
  EXPECT_EQ(t->sel_xpos, f.sel_xpos);
  EXPECT_EQ(t->sel_bg_pos, (std::vector<std::array<std::uint32_t, 3>>{{0, 0, 10}, {160, 0, 10}}));
  // The second panel piece has no name and still counts as a record, with its eight words at zero.
  EXPECT_EQ(t->player_color_uc, f.player_color_uc);
  EXPECT_EQ(t->panel_pieces,
            (std::vector<HudPiece>{{"PANEL_L", {1, 2, 3, 4, 5, 6, 7, 8}}, {std::nullopt, {}}}));
  EXPECT_EQ(t->i_pieces, (std::vector<HudPiece>{{"ITEM_KEY", {}}}));
  EXPECT_EQ(t->quest_pieces, (std::vector<HudPiece>{{"QUEST", {}}}));
  EXPECT_EQ(t->shard_pieces, (std::vector<HudPiece>{{"SHARD", {}}}));
  EXPECT_EQ(t->cos_table, f.cos_table);
  EXPECT_EQ(t->sin_table, f.sin_table);
  EXPECT_EQ(t->swirl_mult, 3U);
  EXPECT_EQ(t->swirl_rate, 2U);
  EXPECT_EQ(t->ifont_font, 1U);
  EXPECT_EQ(t->shop_lx, (std::vector<std::uint32_t>{40, 360}));
  EXPECT_EQ(t->shop_rx, (std::vector<std::uint32_t>{280, 600}));
  EXPECT_EQ(t->shop_cx, (std::vector<std::uint32_t>{160, 480}));
  EXPECT_EQ(t->shop_topy, 100U);
  EXPECT_EQ(t->shop_boty, 380U);
  EXPECT_EQ(t->shop_dim_dy, 24U);
  EXPECT_EQ(t->pcol, f.pcol);
  EXPECT_EQ(t->shop_misctab, (std::vector<ShopMisc>{{"SHOP_GOLD", {7, 8, 9}}}));
}

// Each case may alter the field values, the raw symbol bytes, or both. The names say what is odd
// about the input, and the read must succeed in every case.
TEST(HudTables, ShortTailsAndNamesAreReadAsTheReadersSay) {
  struct Case {
    const char* name;
    std::function<void(HudTableFields&, ExecutableTables&)> change;
    std::function<void(const HudTables&)> check;
  };
  // Leftover bytes are dropped when they do not fill an element: 10 bytes give two words, and 15
  // words give two rows of seven with one word over. A box table is read as 16-bit entries, so 9
  // bytes still give its four.
  const std::vector<Case> cases = {
      {"a words symbol of 10 bytes",
       [](HudTableFields&, ExecutableTables& t) {
         t.symbols["player_rgb"] = bytes_of({1, 0, 0, 0, 2, 0, 0, 0, 3, 0});
       },
       [](const HudTables& h) {
         EXPECT_EQ(h.player_rgb, (std::vector<std::uint32_t>{1, 2}));
       }},
      {"helptab of 60 bytes",
       [](HudTableFields&, ExecutableTables& t) {
         std::vector<std::uint32_t> w(15);
         for (std::uint32_t i = 0; i < 15; ++i) w[i] = i;
         t.symbols["helptab"] = testkit::le_words(w);
       },
       [](const HudTables& h) {
         EXPECT_EQ(h.helptab, (std::vector<std::array<std::uint32_t, 7>>{
                                  {0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12, 13}}));
       }},
      {"box_lx of 9 bytes",
       [](HudTableFields&, ExecutableTables& t) {
         t.symbols["box_lx"] = bytes_of({1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 9});
       },
       [](const HudTables& h) {
         EXPECT_EQ(h.box_lx, (std::array<std::uint32_t, 4>{1, 2, 3, 0xFFFF}));
       }},
      {"a 32-byte name without a zero",
       [](HudTableFields& f, ExecutableTables&) { f.font_desc = {std::string(40, 'N')}; },
       [](const HudTables& h) {
         EXPECT_EQ(h.font_desc, (std::vector<std::string>{std::string(32, 'N')}));
       }},
      {"byte 0xE9",
       [](HudTableFields& f, ExecutableTables&) {
         // A byte above 0x7F becomes the Unicode character of the same number, so the single byte
         // 0xE9 comes back as the two-byte UTF-8 form of U+00E9. This holds for the names in both
         // tables.
         f.pcol = {"CAF\xE9"};
         f.rune_color = {"\xE9"};
       },
       [](const HudTables& h) {
         EXPECT_EQ(h.pcol, (std::vector<std::string>{"CAF\u00E9"}));
         EXPECT_EQ(h.rune_color, (std::vector<std::string>{"\u00E9"}));
       }},
      {"a pieces record with address 0 reads nothing; a short tail is ignored",
       [](HudTableFields&, ExecutableTables& t) {
         // Address 0 lies outside every segment: a read of it would fail.
         std::vector<std::uint32_t> w(9 + 5, 0);
         w[1] = 77;
         t.symbols["I_Pieces"] = testkit::le_words(w);
       },
       [](const HudTables& h) {
         EXPECT_EQ(h.i_pieces, (std::vector<HudPiece>{{std::nullopt, {77}}}));
       }},
      {"inline texts cut at their width",
       [](HudTableFields& f, ExecutableTables&) {
         // The second text has eight characters and must come back whole, with nothing from its
         // neighbour joined to it.
         f.crystal_desc = {"EMERALD", "12345678"};
       },
       [](const HudTables& h) {
         EXPECT_EQ(h.crystal_desc, (std::vector<std::string>{"EMERALD", "12345678"}));
       }},
  };
  for (const Case& c : cases) {
    HudTableFields fields;
    ExecutableTables tables;
    c.change(fields, tables);
    // The fields are built first and the case's raw symbols are laid over them, so a raw symbol
    // wins over the built one of the same name.
    ExecutableTables all = built(fields);
    for (auto& [name, bytes] : tables.symbols) all.symbols[name] = bytes;
    const auto exe = executable(all);
    const std::expected<HudTables, SetupError> t = hud::read_hud_tables(exe->file);
    ASSERT_TRUE(t) << c.name << ": " << t.error().display();
    c.check(*t);
  }
}

// A failed read returns an error instead of partly filled tables. Each case damages a fresh full
// set, and the expected error is either fixed text or the one the lower-level reader gives for the
// same executable.
TEST(HudTables, TheFirstFailureEndsTheRead) {
  const auto text = [](const char* t) { return SetupError{std::string(t)}; };
  // An address past every segment.
  constexpr std::uint32_t kNowhere = 0x0100'0000;
  struct Case {
    const char* name;
    std::function<void(ExecutableTables&)> change;
    std::function<SetupError(const formats::ElfFile&)> error;
  };
  // A box table needs exactly four 16-bit entries: 6 bytes hold three and 10 hold five, and both
  // fail. The 9-byte table accepted in the test above still holds four.
  const std::vector<Case> cases = {
      {"box_lx of 6 bytes",
       [](ExecutableTables& t) {
         t.symbols["box_lx"] = bytes_of({1, 0, 2, 0, 3, 0});
       },
       [&](const formats::ElfFile&) { return text("box_lx: 4 entries expected"); }},
      {"box_cx of 10 bytes",
       [](ExecutableTables& t) { t.symbols["box_cx"] = std::vector<std::uint8_t>(10, 1); },
       [&](const formats::ElfFile&) { return text("box_cx: 4 entries expected"); }},
      {"a missing symbol, and a later one",
       [](ExecutableTables& t) {
         // Both symbols are gone, but the error names sel_xpos, which shows that it is read before
         // pcol. Changing the order of the reads would change this result.
         t.symbols.erase("sel_xpos");
         t.symbols.erase("pcol");
       },
       [](const formats::ElfFile& exe) {
         return SetupError{formats::elf::read_symbol(exe, "sel_xpos").error()};
       }},
      {"a first-word symbol of 3 bytes",
       [](ExecutableTables& t) {
         // A value taken from a symbol's first word needs all 4 bytes; a shorter symbol is an
         // error and is not padded with zeros.
         t.symbols["shop_boty"] = bytes_of({1, 2, 3});
       },
       [&](const formats::ElfFile&) { return text("shop_boty: at least 4 bytes expected"); }},
      {"an unreadable string table name",
       [](ExecutableTables& t) { t.symbols["border_names"] = testkit::le_words({kNowhere}); },
       [](const formats::ElfFile& exe) {
         return SetupError{formats::elf::read_at(exe, kNowhere, 32).error()};
       }},
      {"an unreadable pieces name",
       [](ExecutableTables& t) {
         std::vector<std::uint32_t> w(9, 0);
         // The name address is the first word of a pieces record. Unlike address 0, which means no
         // name, any other address is followed and must be readable.
         w[0] = kNowhere;
         t.symbols["Shard_Pieces"] = testkit::le_words(w);
       },
       [](const formats::ElfFile& exe) {
         return SetupError{formats::elf::read_at(exe, kNowhere, 32).error()};
       }},
      {"an unreadable tb_info name",
       [](ExecutableTables& t) {
         // In a tb_info record the name address is the second word, so the bad address goes there.
         t.symbols["tb_info"] = testkit::le_words({0, kNowhere, 1, 2, 3});
       },
       [](const formats::ElfFile& exe) {
         return SetupError{formats::elf::read_at(exe, kNowhere, 32).error()};
       }},
      {"an unreadable shop miscellany name",
       [](ExecutableTables& t) {
         // Here the name address comes first, followed by the record's three values.
         t.symbols["shop_misctab"] = testkit::le_words({kNowhere, 1, 2, 3});
       },
       [](const formats::ElfFile& exe) {
         return SetupError{formats::elf::read_at(exe, kNowhere, 32).error()};
       }},
  };
  for (const Case& c : cases) {
    ExecutableTables tables = built();
    c.change(tables);
    const auto exe = executable(tables);
    const std::expected<HudTables, SetupError> t = hud::read_hud_tables(exe->file);
    // The error may be read only once the result is known to hold no value, so a read that
    // succeeds must stop the test here.
    ASSERT_FALSE(t) << c.name;
    EXPECT_EQ(t.error(), c.error(exe->file)) << c.name << ": " << t.error().display();
  }
}

TEST(HudTables, CTextReadsThirtyTwoBytesOrFails) {
  ExecutableTables tables = built();
  // The text has to be added before the executable is built, because its address points into the
  // finished image.
  const std::uint32_t at = tables.text("PLAIN\xFF");
  const auto exe = executable(tables);
  EXPECT_EQ(hud::read_c_text(exe->file, at).value(), "PLAIN\u00FF");
  // Address 0 is an error for the plain text reader; treating it as a missing name is left to the
  // readers of records.
  EXPECT_FALSE(hud::read_c_text(exe->file, 0));
}

}  // namespace
}  // namespace zef::core
