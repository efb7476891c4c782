/*
 * Tests of bringing saves from a memory-card image, or from a single raw region, into a save
 * store. A card test builds an image in memory with card(), imports it into a fresh StoreFolder,
 * and then checks both the CardImport report and the JSON files left in the folder. The report has
 * one entry per card slot, with card slot n at index n - 1, so slots[2] speaks of save0003. The
 * card slot and the store slot a save lands in are separate numbers that agree when the store slot
 * is free. Notes and errors are compared as whole strings, so rewording a message in the importer
 * breaks these tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "save_fixture.hpp"
#include "zef/core/save/save.hpp"
#include "zef/formats/memcard.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/memcard_image.hpp"

namespace zef::core {
namespace {

using save_test::Buffer;
using save_test::character;
using save_test::region_in;
using save_test::StoreFolder;

// SHA-256 of 4,212 zero bytes. It is written out so that reported digests are checked against a
// value that save::sha256 did not compute during the test.
constexpr std::string_view kZeroRegionSha =
    "fb466202612a5761612553faab01ce74b35df7982b5b3181755e14620d5a0020";

// A card image whose game folder holds the files by their own names.
Buffer card(const std::vector<std::pair<std::string, Buffer>>& files,
            std::string_view folder = "BASLUS-39158ZEF") {
  // Every file gets the same prefix, DirInfo and GameOpts included: "save0001" is stored as
  // "BASLUS-39158save0001".
  std::vector<formats::CardFile> entries;
  for (const auto& [name, bytes] : files) entries.push_back({"BASLUS-39158" + name, bytes});
  auto image = formats::memcard::build_synthetic_image(folder, entries);
  EXPECT_TRUE(image) << image.error();
  // ASSERT macros cannot be used in a function that returns a value, so a failed build is recorded
  // above and an empty image goes back to the test.
  return image ? *image : Buffer{};
}

// A DirInfo record: word a, word b, eight name bytes.
Buffer dir_info_record(std::int32_t a, std::int32_t b, std::string_view name) {
  // A record is 4 + 4 + 8 = 16 bytes, so entry 2 starts at offset 16.
  testkit::ByteWriter w;
  w.i32(a).i32(b).fixed(name, 8);
  return w.take();
}

// DirInfo describing each save as the console writes it; empty records elsewhere.
Buffer dir_info(const std::map<int, Buffer>& saves) {
  Buffer out;
  for (int n = 1; n <= 8; ++n) {
    // A slot without a save gets -1, -1 and a blank name, which the parser reads as empty. Eight
    // records make the 0x80 bytes it demands.
    Buffer record = dir_info_record(-1, -1, "");
    if (auto it = saves.find(n); it != saves.end()) {
      const Buffer& s = it->second;
      // Both words are little-endian 16-bit values. The cast to int16_t comes before the widening
      // to 32 bits so that the sign is carried: 0xFFFE becomes -2, not 65534.
      const auto a = static_cast<std::int16_t>(s[14] | (s[15] << 8));
      const auto b = static_cast<std::int16_t>(s[8] | (s[9] << 8));
      // The view takes a fixed eight bytes, because a name that fills the field has no terminating
      // zero.
      record = dir_info_record(a, b, std::string_view(reinterpret_cast<const char*>(s.data()), 8));
    }
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

// For imports that must succeed. An error is recorded as a failure and the caller goes on with a
// default report.
CardImport imported(const SaveStore& store, const Buffer& image) {
  auto result = save::import_card(store, image);
  EXPECT_TRUE(result) << result.error();
  return result ? *result : CardImport{};
}

std::vector<std::string> notes(const CardImport& r) {
  std::vector<std::string> out;
  for (const CardSlotReport& s : r.slots) out.push_back(s.note);
  return out;
}

// The gap at card slot 2 must be reported as "no file" and must not shift the later save down.
TEST(SaveImportCard, SavesWithoutDirInfo) {
  StoreFolder f;
  const Buffer one = character("ONE", 2);
  const Buffer three = character("THREE", 7);
  const Buffer image = card({{"save0001", one}, {"save0003", three}});
  const CardImport r = imported(f.store, image);

  EXPECT_EQ(r.card_sha256, save::sha256(image));
  EXPECT_EQ(notes(r),
            (std::vector<std::string>{"imported into slot 1", "no file", "imported into slot 3",
                                      "no file", "no file", "no file", "no file", "no file"}));
  EXPECT_EQ(r.dir_info, std::nullopt);
  EXPECT_EQ(r.game_opts_note, "no GameOpts file");
  EXPECT_EQ(r.game_opts_sha256, std::nullopt);
  for (std::uint32_t n = 1; n <= 8; ++n) {
    const CardSlotReport& s = r.slots[n - 1];
    EXPECT_EQ(s.card_slot, n);
    // Without a DirInfo file there is nothing to compare, so this holds for the two imported slots
    // as well.
    EXPECT_EQ(s.dir_info_match, DirInfoMatch::NotCompared);
    EXPECT_EQ(s.dir_info, std::nullopt);
  }
  EXPECT_EQ(r.slots[0].file_sha256, save::sha256(one));
  EXPECT_EQ(r.slots[0].store_slot, 1U);
  ASSERT_TRUE(r.slots[2].summary);
  EXPECT_EQ(r.slots[2].summary->class_id, 7U);
  EXPECT_EQ(r.slots[1].file_sha256, std::nullopt);

  const auto slot3 = save::load_slot(f.store, 3);
  ASSERT_TRUE(slot3);
  // The source text records the digest of the whole card image and the file's name without its
  // prefix.
  EXPECT_EQ(slot3->envelope.source, "imported:card:" + r.card_sha256 + ":save0003");
  EXPECT_EQ(region_in(f / "save0003.json"), three);
  EXPECT_EQ(region_in(f / "save0001.json"), one);
}

// Importing one card twice must not duplicate its characters. The second run finds both regions in
// the store, leaves store_slot unset, and the store still lists two slots.
TEST(SaveImportCard, SecondImportFindsEverythingInTheStore) {
  StoreFolder f;
  Buffer opts(32);
  // The bytes run from 0x40 to 0x5f, all different, so a shifted or reordered block would fail the
  // comparison.
  for (std::size_t i = 0; i < opts.size(); ++i) opts[i] = static_cast<std::uint8_t>(0x40 + i);
  const Buffer image =
      card({{"save0001", character("A")}, {"save0002", character("B")}, {"GameOpts", opts}});

  const CardImport first = imported(f.store, image);
  EXPECT_EQ(first.slots[0].note, "imported into slot 1");
  EXPECT_EQ(first.slots[1].note, "imported into slot 2");
  EXPECT_EQ(first.game_opts_note, "imported into options.json");
  EXPECT_EQ(first.game_opts_sha256, save::sha256(opts));
  const auto loaded = save::load_options(f.store);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(std::equal(loaded->begin(), loaded->end(), opts.begin()));

  const CardImport second = imported(f.store, image);
  EXPECT_EQ(second.slots[0].note, "already in the store");
  EXPECT_EQ(second.slots[1].note, "already in the store");
  EXPECT_EQ(second.slots[0].store_slot, std::nullopt);
  EXPECT_EQ(second.game_opts_note, "kept the store's options.json");
  EXPECT_EQ(save::list_slots(f.store).size(), 2U);
}

// One card goes into three stores. Its save takes slot 2 when that is free, and otherwise the
// lowest free slot: 1 when 2 is taken, 3 when 1 and 2 are.
TEST(SaveImportCard, KeepsTheCardSlotWhenItIsFree) {
  const Buffer image = card({{"save0002", character("NEW")}});
  {
    StoreFolder f;
    EXPECT_EQ(imported(f.store, image).slots[1].store_slot, 2U);
  }
  {
    StoreFolder f;
    ASSERT_TRUE(save::write_slot(f.store, 2, "new", character("OTHER")));
    EXPECT_EQ(imported(f.store, image).slots[1].store_slot, 1U);
  }
  {
    StoreFolder f;
    // A lone backup and an empty main file both count as taken, whatever they hold.
    f.put("save0001.bak", "");
    f.put("save0002.json", "");
    const CardImport r = imported(f.store, image);
    EXPECT_EQ(r.slots[1].note, "imported into slot 3");
    EXPECT_EQ(region_in(f / "save0003.json"), character("NEW"));
  }
}

// The search for a save already in the store must not count saves written during the same import,
// or the second twin would be taken for a copy and left out.
TEST(SaveImportCard, EqualSavesOnOneCardAreBothImported) {
  StoreFolder f;
  const CardImport r =
      imported(f.store, card({{"save0001", character("TWIN")}, {"save0002", character("TWIN")}}));
  EXPECT_EQ(r.slots[0].store_slot, 1U);
  EXPECT_EQ(r.slots[1].store_slot, 2U);
}

// A bad file is a note on its own slot and not an error, so the good save in slot 4 is still
// imported. In the messages 0xfa0 is 4,000 and 0x1074 is 4,212.
TEST(SaveImportCard, RefusedSavesAreReportedAndSkipped) {
  StoreFolder f;
  const Buffer zeros(4212, 0);
  const CardImport r = imported(f.store, card({{"save0001", zeros},
                                               {"save0002", Buffer(4000, 1)},
                                               {"save0003", character("BAD", 16)},
                                               {"save0004", character("GOOD")},
                                               {"GameOpts", Buffer(31, 1)}}));
  EXPECT_EQ(notes(r),
            (std::vector<std::string>{"empty (all zero)", "refused: 0xfa0 bytes, expected 0x1074",
                                      "refused: no valid class", "imported into slot 4", "no file",
                                      "no file", "no file", "no file"}));
  // Refused files still get a digest, even the one of the wrong length, while the empty and the
  // classless save get no summary.
  EXPECT_EQ(r.slots[0].file_sha256, kZeroRegionSha);
  EXPECT_EQ(r.slots[1].file_sha256, save::sha256(Buffer(4000, 1)));
  EXPECT_EQ(r.slots[0].summary, std::nullopt);
  EXPECT_EQ(r.slots[2].summary, std::nullopt);
  EXPECT_EQ(r.game_opts_note, "refused: GameOpts is 0x1f bytes");
  EXPECT_EQ(r.game_opts_sha256, save::sha256(Buffer(31, 1)));
  EXPECT_FALSE(std::filesystem::exists(f / "options.json"));
  EXPECT_EQ(save::list_slots(f.store).size(), 1U);
}

// A disagreement shows up in dir_info_match alone. The save file decides what is imported, and it
// goes in all the same.
TEST(SaveImportCard, DirInfoIsComparedButChangesNothing) {
  StoreFolder f;
  const Buffer a = character("ALPHA", 4, 0xFFFE);  // word a reads back as -2
  const Buffer b = character("BRAVO", 5);
  const Buffer c = character("CHARLIE", 6);
  Buffer info = dir_info({{1, a}, {2, b}});
  // Entry 2 names the save but gives another class.
  const Buffer wrong_class = dir_info_record(0x0102, 9, "BRAVO");
  // Replaces the second record. Its name and word a (0x0102, the default of character()) still
  // match, so class 9 against 5 is the one difference.
  std::copy(wrong_class.begin(), wrong_class.end(), info.begin() + 16);

  const CardImport r = imported(
      f.store, card({{"DirInfo", info}, {"save0001", a}, {"save0002", b}, {"save0003", c}}));
  ASSERT_TRUE(r.dir_info);
  EXPECT_EQ((*r.dir_info)[0].name, "ALPHA");
  EXPECT_EQ((*r.dir_info)[0].word_a, -2);
  EXPECT_EQ((*r.dir_info)[0].word_b, 4);
  EXPECT_FALSE((*r.dir_info)[0].empty);
  EXPECT_TRUE((*r.dir_info)[2].empty);
  EXPECT_EQ(r.slots[0].dir_info, (*r.dir_info)[0]);

  // Slot 1 agrees in name and in both words. Slot 3 has a save but an empty entry, which counts as
  // Differs and not as NotCompared.
  EXPECT_EQ(r.slots[0].dir_info_match, DirInfoMatch::Agrees);
  EXPECT_EQ(r.slots[1].dir_info_match, DirInfoMatch::Differs);
  EXPECT_EQ(r.slots[2].dir_info_match, DirInfoMatch::Differs);  // empty entry
  EXPECT_EQ(notes(r)[1], "imported into slot 2");
  EXPECT_EQ(notes(r)[2], "imported into slot 3");
}

TEST(SaveImportCard, DirInfoRecords) {
  // Word b is -1 here, yet the entry must not count as empty: one such word is not enough.
  Buffer bytes = dir_info_record(7, -1, "AB\xFF");
  const Buffer rest = dir_info({});
  bytes.insert(bytes.end(), rest.begin() + 16, rest.end());
  const auto entries = save::parse_dir_info(bytes);
  ASSERT_TRUE(entries);
  // 0xFF is not valid UTF-8, so the name shows U+FFFD (EF BF BD) in its place and drops the
  // padding zeros. raw_name keeps all eight bytes as they were.
  EXPECT_EQ((*entries)[0].name, "AB\xEF\xBF\xBD");
  EXPECT_EQ((*entries)[0].raw_name, (std::array<std::uint8_t, 8>{'A', 'B', 0xFF, 0, 0, 0, 0, 0}));
  EXPECT_FALSE((*entries)[0].empty);
  EXPECT_TRUE((*entries)[7].empty);
  EXPECT_EQ(save::parse_dir_info(Buffer(127)).error(), "DirInfo is 0x7f bytes, expected 0x80");
}

// Problems with the card as a whole end the import. They must be found before the first write, so
// the store folder has to stay empty.
TEST(SaveImportCard, ErrorsThatEndTheImport) {
  struct Case {
    const char* what;
    Buffer image;
    std::string error;
  };
  Buffer not_a_card(20'000, 0);
  // A folder with GameOpts alone gives the same error as no folder. The short DirInfo comes with a
  // good save, which shows that its length is checked before save0001 is written.
  const std::vector<Case> cases = {
      {"formatted card without the game", card({{"save0001", character("A")}}, "OTHER"),
       "no /BASLUS-39158ZEF saves on this card"},
      {"folder without saves", card({{"GameOpts", Buffer(32)}}),
       "no /BASLUS-39158ZEF saves on this card"},
      {"short DirInfo", card({{"DirInfo", Buffer(127)}, {"save0001", character("A")}}),
       "DirInfo is 0x7f bytes, expected 0x80"},
      {"not a card", not_a_card, "data at 0x0, entry None: MEMCARD: superblock magic"},
  };
  for (const Case& c : cases) {
    StoreFolder f;
    const auto r = save::import_card(f.store, c.image);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(f.dir.path())) << c.what;
  }
}

// Saves are stored without a rollback: save0001 is already written when reading save0002 fails,
// and it stays although the import returns an error.
TEST(SaveImportCard, ReadErrorKeepsWhatWasWritten) {
  StoreFolder f;
  Buffer image = card({{"save0001", character("A")}, {"save0002", character("B")}});
  // Files start after the root (clusters 0-1) and the folder (2-3): save0001
  // holds clusters 4-8, save0002 9-13. Save0002's chain now ends at once.
  const std::size_t at = testkit::synthetic_fat_entry_offset(9);
  // Four 0xFF bytes mark the end of the chain, which leaves save0002 one cluster where its length
  // needs five.
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), 4, 0xFF);
  const auto r = save::import_card(f.store, image);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "data at 0x0, entry None: MEMCARD: file shorter than its directory length");
  EXPECT_EQ(region_in(f / "save0001.json"), character("A"));
}

TEST(SaveImportRaw, WritesToTheLowestFreeSlot) {
  StoreFolder f;
  f.put("save0001.json", "");
  // A raw region of zeros is accepted, while a card import reports the same bytes as empty.
  const auto written = save::import_raw(f.store, Buffer(4212, 0));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->slot, 2U);
  EXPECT_EQ(written->source, "migrated:raw:" + std::string(kZeroRegionSha));
  EXPECT_EQ(region_in(f / "save0002.json"), Buffer(4212, 0));

  EXPECT_EQ(save::import_raw(f.store, Buffer(4000)).error(),
            "raw save is 0xfa0 bytes, expected 0x1074");
  EXPECT_EQ(save::import_raw(f.store, character("X", 16)).error(), "raw save has no valid class");
  // Slots 1 and 2 are taken already, so filling 3 to 999 leaves no number to hand out.
  for (std::uint32_t n = 3; n <= 999; ++n) f.put(save::slot_file_name(n), "");
  EXPECT_EQ(save::import_raw(f.store, character("X")).error(), "no free save slot");
}

}  // namespace
}  // namespace zef::core
