/*
 * Tests of the save store, from the hex and SHA-256 helpers through the JSON envelope around a
 * 4,212-byte region to the numbered slot files and the move of an old slot 0. A slot can have a
 * main file (.json), a temporary file (.tmp) and a backup (.bak). A write leaves the earlier good
 * save as the backup, and a load tries main, temporary and backup in that order. Many tests put
 * such files in place by hand to stand for damage or for a write that stopped halfway. Recovery
 * notices gather while loads run and are emptied by taking them, so the order of loads and takes
 * matters in the tests that count them.
 */
#include "zef/core/save/save.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "save_fixture.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::core {
namespace {

using save_test::Buffer;
using save_test::character;
using save_test::no_such_file;
using save_test::region_in;
using save_test::StoreFolder;
using testkit::read_text;

// Serves as the expected result of save::sha256 and as a part of the expected envelope text.
constexpr std::string_view kZeroRegionSha =
    "fb466202612a5761612553faab01ce74b35df7982b5b3181755e14620d5a0020";

std::string text_of(std::string_view s) {
  return std::string(s);
}

// A set, because directory_iterator gives its entries in no fixed order. Subfolders are included
// by name.
std::set<std::string> file_names(const std::filesystem::path& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    out.insert(e.path().filename().string());
  }
  return out;
}

// The slot a migration moved slot 0 to; an error fails the test.
std::optional<std::uint32_t> migrated(const SaveStore& store) {
  auto moved = save::migrate_legacy_slot(store);
  EXPECT_TRUE(moved) << moved.error();
  return moved ? *moved : std::nullopt;
}

// The first two are widely known SHA-256 values, for "abc" and for empty input. The third confirms
// the constant that the envelope test relies on.
TEST(SaveCodec, Sha256IsLowerCaseHex) {
  const std::string abc = "abc";
  EXPECT_EQ(save::sha256(Buffer(abc.begin(), abc.end())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(save::sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(save::sha256(Buffer(4212, 0)), kZeroRegionSha);
}

TEST(SaveCodec, HexDecoding) {
  struct Case {
    std::string text;
    std::expected<Buffer, std::string> result;
  };
  // A plus sign and a space are listed because number parsers often accept them: "+f" would then
  // decode to 15 instead of being refused. Both letter cases decode, but encoding gives lower
  // case.
  const std::vector<Case> cases = {
      {"", Buffer{}},
      {"00ff7A", Buffer{0x00, 0xFF, 0x7A}},
      {"abc", std::unexpected("bad hex length")},
      {"\xC3\xA9", std::unexpected("bad hex length")},  // even length, not ASCII
      {"zz", std::unexpected("invalid digit found in string")},
      {"+f", std::unexpected("invalid digit found in string")},
      {"0 ", std::unexpected("invalid digit found in string")},
  };
  for (const Case& c : cases) EXPECT_EQ(save::hex_decode(c.text), c.result) << c.text;
  EXPECT_EQ(save::hex_encode(Buffer{0x00, 0xAB, 0x7F}), "00ab7f");
}

TEST(SaveEnvelopeText, IsByteExact) {
  const auto envelope = save::make_envelope(5, "new", Buffer(4212, 0));
  ASSERT_TRUE(envelope);
  // The keys stand in a fixed order that is not alphabetical, unlike those of options.json. The
  // 4,212 zero bytes become 8,424 hex digits, and no newline follows the last brace.
  const std::string expected =
      "{\n"
      "  \"format\": \"zef-native-save\",\n"
      "  \"schema\": 1,\n"
      "  \"revision\": \"SLUS-39158\",\n"
      "  \"slot\": 5,\n"
      "  \"source\": \"new\",\n"
      "  \"sequence\": 0,\n"
      "  \"region_hex\": \"" +
      std::string(8424, '0') +
      "\",\n"
      "  \"region_sha256\": \"" +
      text_of(kZeroRegionSha) +
      "\"\n"
      "}";
  EXPECT_EQ(save::envelope_json(*envelope), expected);

  StoreFolder f;
  // A first write has sequence 0, as a new envelope does, so the same expected text serves for the
  // file.
  ASSERT_TRUE(save::write_slot(f.store, 5, "new", Buffer(4212, 0)));
  EXPECT_EQ(read_text(f / "save0005.json"), expected);
}

// A lone 0xFF is not valid UTF-8 and comes back as U+FFFD (EF BF BD). The quotes and the newline
// must survive unchanged, which needs escaping on the way out and unescaping on the way in.
TEST(SaveEnvelopeText, WritingNeverFailsOnOddSourceText) {
  const auto envelope = save::make_envelope(1, "bad \xFF byte \"q\"\n", Buffer(4212, 0));
  ASSERT_TRUE(envelope);
  const auto back = save::parse_envelope(save::envelope_json(*envelope));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->source, "bad \xEF\xBF\xBD byte \"q\"\n");
}

// An envelope text with one line replaced or added.
std::string edited(std::string_view key, std::string_view line) {
  const auto e = save::make_envelope(7, "src", character("A"));
  std::string text = save::envelope_json(*e);
  // An empty key asks for the valid text without an edit.
  if (key.empty()) return text;
  const std::string needle = "  \"" + std::string(key) + "\": ";
  // The key must be one of the envelope's own. For an unknown key find gives npos and the substr
  // below throws.
  const std::size_t at = text.find(needle);
  const std::size_t end = text.find('\n', at);
  std::string old = text.substr(at, end - at);
  const bool had_comma = old.ends_with(',');
  std::string repl(line);
  // Replacements are given without a comma, so the one that ended the old line is put back. The
  // last line, region_sha256, has none and must not gain one.
  if (had_comma && !repl.ends_with(',')) repl += ',';
  return text.replace(at, end - at, repl);
}

TEST(SaveEnvelopeText, ReadingRefusesWhatIsNotTheRecord) {
  // 4294967296 is 2^32 and 18446744073709551616 is 2^64, each one past the largest value its field
  // can hold. Such numbers must be refused and not wrapped round to 0.
  const std::vector<std::pair<const char*, std::string>> unreadable = {
      {"missing sequence", edited("sequence", "  \"other\": 0")},
      {"duplicate slot", edited("sequence", "  \"slot\": 7")},
      {"negative slot", edited("slot", "  \"slot\": -1")},
      {"fractional schema", edited("schema", "  \"schema\": 1.0")},
      {"slot past 32 bits", edited("slot", "  \"slot\": 4294967296")},
      {"sequence past 64 bits", edited("sequence", "  \"sequence\": 18446744073709551616")},
      {"text slot", edited("slot", "  \"slot\": \"7\"")},
      {"numeric source", edited("source", "  \"source\": 5")},
      {"trailing content", edited("", "") + "x"},
      {"second value", edited("", "") + "{}"},
      {"array", "[1]"},
      {"number", "5"},
      {"truncated", edited("", "").substr(0, 100)},
      {"empty", ""},
  };
  for (const auto& [what, text] : unreadable) {
    const auto e = save::parse_envelope(text);
    ASSERT_FALSE(e) << what;
    // The prefix alone is compared, so the parser's own wording may change without breaking the
    // test.
    EXPECT_TRUE(e.error().starts_with("unreadable: ")) << what << ": " << e.error();
  }
}

TEST(SaveEnvelopeText, ReadingIgnoresOtherKeysAndSpace) {
  const auto base = save::parse_envelope(edited("", ""));
  ASSERT_TRUE(base);
  // The unknown key "extra" appears twice, which is allowed, and the "slot" inside its object must
  // not be taken for the envelope's slot. The second text has space before and after the value.
  for (const std::string& text :
       {edited("format",
               "  \"extra\": {\"slot\": [1, 2]}, \"extra\": null, \"format\": "
               "\"zef-native-save\""),
        "\n\t " + edited("", "") + " \r\n"}) {
    EXPECT_EQ(save::parse_envelope(text), base) << text;
  }
  // This is 2^64 - 1, the largest sequence. It must come back exactly, and reading it through a
  // double would round it up to 2^64.
  const auto big = save::parse_envelope(edited("sequence", "  \"sequence\": 18446744073709551615"));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->sequence, 18446744073709551615ULL);
}

// Every case changes one field of a good envelope and expects the message of the check that
// catches it.
TEST(SaveEnvelopeChecks, EachFieldIsChecked) {
  const SaveEnvelope good = *save::make_envelope(7, "src", character("A"));
  std::string upper_hex = good.region_hex;
  for (char& c : upper_hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string upper_sha = good.region_sha256;
  for (char& c : upper_sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    const char* what;
    std::function<void(SaveEnvelope&)> edit;
    std::string error;  // empty: accepted
  };
  // 8,422 digits decode to 4,211 bytes, or 0x1073, one short. 8,423 digits fail in hex decoding,
  // before the length in bytes is looked at. The changed byte swaps one valid digit for another,
  // so the checksum alone can notice it. The digest is compared as text, so upper case is a
  // mismatch, while the region is decoded first and may be in either case.
  const std::vector<Case> cases = {
      {"format", [](SaveEnvelope& e) { e.format = "x"; }, "not a native save (x)"},
      {"schema", [](SaveEnvelope& e) { e.schema = 2; }, "unsupported schema 2"},
      {"revision", [](SaveEnvelope& e) { e.revision = "SLES-12345"; },
       "save is for revision SLES-12345"},
      {"short region", [](SaveEnvelope& e) { e.region_hex.resize(8422); },
       "region is 0x1073 bytes"},
      {"odd region", [](SaveEnvelope& e) { e.region_hex.resize(8423); }, "bad hex length"},
      {"empty region", [](SaveEnvelope& e) { e.region_hex.clear(); }, "region is 0x0 bytes"},
      {"bad digit", [](SaveEnvelope& e) { e.region_hex.replace(10, 2, "zz"); },
       "invalid digit found in string"},
      {"changed byte",
       [](SaveEnvelope& e) { e.region_hex[0] = e.region_hex[0] == '0' ? '1' : '0'; },
       "region checksum mismatch"},
      {"upper-case digest", [&](SaveEnvelope& e) { e.region_sha256 = upper_sha; },
       "region checksum mismatch"},
      {"upper-case region", [&](SaveEnvelope& e) { e.region_hex = upper_hex; }, ""},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that the edits do not add up.
    SaveEnvelope e = good;
    c.edit(e);
    const auto valid = save::validate_envelope(e);
    if (c.error.empty()) {
      EXPECT_TRUE(valid) << c.what << ": " << valid.error();
    } else {
      ASSERT_FALSE(valid) << c.what;
      EXPECT_EQ(valid.error(), c.error) << c.what;
    }
  }
  // The length is already checked when an envelope is built, with the same message as for one that
  // was read.
  EXPECT_EQ(save::make_envelope(1, "", Buffer(4211)).error(), "region is 0x1073 bytes");
}

TEST(SaveEnvelopeFile, SizePolicyComesBeforeReading) {
  StoreFolder f;
  const std::string text = StoreFolder::envelope_text(1, character("A"));
  // Spaces after the value keep the JSON valid, so the size is all that differs. Exactly 65,536
  // bytes are allowed, and one more gives the size error although the text would parse.
  f.put("exact.json", text + std::string(65'536 - text.size(), ' '));
  f.put("over.json", text + std::string(65'537 - text.size(), ' '));
  EXPECT_TRUE(save::read_envelope(f / "exact.json"));
  EXPECT_EQ(save::read_envelope(f / "over.json").error(), "file larger than the save size policy");
  EXPECT_EQ(save::read_envelope(f / "missing.json").error(), no_such_file());
}

TEST(SaveEnvelopeFile, BoundedReadStopsWhereTheSizeLied) {
  // /proc files report a size of 0 but hold more.
  const auto bytes = save::read_bounded("/proc/self/maps", 16, "too large");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "too large");
  EXPECT_TRUE(save::read_bounded("/proc/self/maps", 1 << 24, "too large"));
}

TEST(SaveStoreOpen, CreatesFoldersOrNamesThePath) {
  testkit::TempDir dir;
  const auto nested = SaveStore::open(dir / "a/b/saves");
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/saves"));

  // A plain file stands where a folder is needed, so creating the path must fail. The start of the
  // message is compared and the rest left open, as the system's wording varies.
  dir.write_text("file", "x");
  const auto under_file = SaveStore::open(dir / "file/saves");
  ASSERT_FALSE(under_file);
  EXPECT_TRUE(under_file.error().starts_with((dir / "file/saves").string() + ": "))
      << under_file.error();
}

TEST(SaveSlots, NamesAndNumbers) {
  // The number is padded to four digits, and a longer one is not cut.
  EXPECT_EQ(save::slot_file_name(7), "save0007.json");
  EXPECT_EQ(save::slot_file_name(12345), "save12345.json");
  // The extension may be .json, .bak, .tmp or absent, and the padding does not matter: save12.json
  // gives 12, though the store's own name for that slot is save0012.json. 4294967295 is the
  // largest 32-bit number, and one more gives nothing instead of wrapping to 0. A migrated file
  // has no slot number, which keeps it out of the listing.
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> names = {
      {"save0003.json", 3},        {"save0003.bak", 3},  {"save0003.tmp", 3},
      {"save12.json", 12},         {"save7", 7},         {"save4294967295.json", 4294967295U},
      {"save4294967296.json", {}}, {"save.json", {}},    {"savex.json", {}},
      {"save+3.json", {}},         {"Save3.json", {}},   {"migrated-save0000.json", {}},
      {"save3.\xFF", {}},          {"options.json", {}},
  };
  for (const auto& [name, slot] : names) EXPECT_EQ(save::slot_number_of(name), slot) << name;
}

TEST(SaveSlots, SecondWriteKeepsTheFirstAsBackup) {
  StoreFolder f;
  const auto first = save::write_slot(f.store, 5, "new", character("A"));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->sequence, 0U);
  // There was no earlier save to keep, so the first write makes no backup.
  EXPECT_FALSE(std::filesystem::exists(f / "save0005.bak"));
  const std::string first_text = read_text(f / "save0005.json");

  // An empty source means that the slot's earlier one is carried over, here "new", while the
  // sequence goes from 0 to 1. The two regions differ in the marker alone.
  const auto second = save::write_slot(f.store, 5, "", character("A", 3, 0x0102, 2));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->sequence, 1U);
  EXPECT_EQ(second->source, "new");
  EXPECT_EQ(read_text(f / "save0005.bak"), first_text);
  EXPECT_EQ(read_text(f / "save0005.json"), save::envelope_json(*second));
  EXPECT_EQ(file_names(f.dir.path()), (std::set<std::string>{"save0005.json", "save0005.bak"}));

  const auto loaded = save::load_slot(f.store, 5);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->envelope, *second);
  EXPECT_EQ(loaded->recovery, std::nullopt);

  // Slot 6 has no earlier save to take a source from, so the empty text is stored as it is.
  const auto blank = save::write_slot(f.store, 6, "", character("B"));
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->source, "");
  EXPECT_EQ(save::write_slot(f.store, 6, "", Buffer(10)).error(), "region is 0xa bytes");
}

// Every case loads slot 5 from hand-made files. It checks which file the save came from, the error
// kept for the main file, the notice left behind, and that the folder holds the same names
// afterwards.
TEST(SaveSlots, LoadFallsBackToTheTemporaryFileThenTheBackup) {
  const Buffer a = character("A", 3, 1, 1);
  const Buffer b = character("B", 3, 1, 2);
  const std::string damaged = [&] {
    std::string t = StoreFolder::envelope_text(5, a);
    // The first digit of the digest is 17 characters on: 13 for region_sha256 and 4 for the quote,
    // colon, space and quote after it.
    const std::size_t at = t.find("region_sha256") + 17;
    // One valid digit is swapped for another, so the JSON still reads and the checksum is what
    // fails.
    t[at] = t[at] == '0' ? '1' : '0';
    return t;
  }();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::string> from;  // file the save comes from; nothing: load fails
    std::string main_error;           // the main file's error (or the load error)
  };
  // A main file is accepted even when its envelope names slot 9, but a backup naming slot 6 is not
  // used for slot 5. A temporary file cut at 900 characters is passed over for the backup. The
  // reason reported is that of the main file, even when the temporary file failed too.
  const std::vector<Case> cases = {
      {"main only", {{"save0005.json", StoreFolder::envelope_text(5, a)}}, "save0005.json", ""},
      {"main with another slot number",
       {{"save0005.json", StoreFolder::envelope_text(9, a)}},
       "save0005.json",
       ""},
      {"temporary only",
       {{"save0005.tmp", StoreFolder::envelope_text(5, a)}},
       "save0005.tmp",
       no_such_file()},
      {"backup only",
       {{"save0005.bak", StoreFolder::envelope_text(5, a)}},
       "save0005.bak",
       no_such_file()},
      {"damaged main",
       {{"save0005.json", damaged}, {"save0005.bak", StoreFolder::envelope_text(5, b)}},
       "save0005.bak",
       "region checksum mismatch"},
      {"temporary before backup",
       {{"save0005.tmp", StoreFolder::envelope_text(5, a)},
        {"save0005.bak", StoreFolder::envelope_text(5, b)}},
       "save0005.tmp",
       no_such_file()},
      {"half-written temporary",
       {{"save0005.tmp", StoreFolder::envelope_text(5, a).substr(0, 900)},
        {"save0005.bak", StoreFolder::envelope_text(5, b)}},
       "save0005.bak",
       no_such_file()},
      {"backup of another slot",
       {{"save0005.bak", StoreFolder::envelope_text(6, a)}},
       std::nullopt,
       "slot 5: " + no_such_file()},
      {"nothing", {}, std::nullopt, "slot 5: " + no_such_file()},
  };
  for (const Case& c : cases) {
    StoreFolder f;
    for (const auto& [name, text] : c.files) f.put(name, text);
    const auto loaded = save::load_slot(f.store, 5);
    if (!c.from) {
      ASSERT_FALSE(loaded) << c.what;
      EXPECT_EQ(loaded.error(), c.main_error) << c.what;
      // A load that found nothing usable is an error and not a recovery, so it leaves no notice.
      EXPECT_TRUE(save::take_recovery_notices(f.store).empty()) << c.what;
      continue;
    }
    ASSERT_TRUE(loaded) << c.what << ": " << loaded.error();
    EXPECT_EQ(loaded->envelope, save::read_envelope(f / *c.from)) << c.what;
    if (*c.from == "save0005.json") {
      EXPECT_EQ(loaded->recovery, std::nullopt) << c.what;
      EXPECT_TRUE(save::take_recovery_notices(f.store).empty()) << c.what;
    } else {
      // The recovery names the file that was used and why the main one was not. The notice below
      // carries the same two and adds the slot.
      EXPECT_EQ(loaded->recovery, (SaveRecovery{f / *c.from, c.main_error})) << c.what;
      EXPECT_EQ(save::take_recovery_notices(f.store),
                (std::vector<RecoveryNotice>{{f / *c.from, 5, c.main_error}}))
          << c.what;
    }
    // The load repairs nothing.
    std::set<std::string> names;
    for (const auto& file : c.files) names.insert(file.first);
    EXPECT_EQ(file_names(f.dir.path()), names) << c.what;
  }
}

TEST(SaveSlots, EachRecoveredSlotIsNoticedOnce) {
  StoreFolder f;
  f.put("save0005.bak", StoreFolder::envelope_text(5, character("A")));
  f.put("save0006.tmp", StoreFolder::envelope_text(6, character("B")));
  ASSERT_TRUE(save::load_slot(f.store, 5));
  ASSERT_TRUE(save::load_slot(f.store, 5));
  // Two loads gave one notice, and taking it empties the list, so the next take finds nothing.
  EXPECT_EQ(save::take_recovery_notices(f.store).size(), 1U);
  EXPECT_TRUE(save::take_recovery_notices(f.store).empty());
  // Taking the notices does not forget the slot.
  ASSERT_TRUE(save::load_slot(f.store, 5));
  ASSERT_TRUE(save::load_slot(f.store, 6));
  const auto notices = save::take_recovery_notices(f.store);
  // Slot 5 was loaded again but had been noticed before the first take, so slot 6 is the only new
  // one.
  ASSERT_EQ(notices.size(), 1U);
  EXPECT_EQ(notices[0].slot, 6U);
}

TEST(SaveSlots, ConcurrentLoadsNoticeASlotOnce) {
  StoreFolder f;
  f.put("save0005.bak", StoreFolder::envelope_text(5, character("A")));
  std::vector<std::thread> threads;
  // Eight threads with 20 loads each make 160 recoveries of one slot. Looking up whether the slot
  // was noticed and recording it must act as one step, or two threads could both add a notice.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) EXPECT_TRUE(save::load_slot(f.store, 5));
    });
  }
  // The threads use f by reference, so they must end before the notices are counted and before f
  // is destroyed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(save::take_recovery_notices(f.store).size(), 1U);
}

TEST(SaveSlots, FreeSlotRules) {
  const std::string valid_tmp = StoreFolder::envelope_text(4, character("A"));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    bool slot4_free;
  };
  // Main and backup files take a slot by being there, and "x" is not even JSON. A temporary file
  // takes it only with a valid envelope for that very slot, so one naming slot 8 or cut at 500
  // characters leaves slot 4 free.
  const std::vector<Case> cases = {
      {"empty folder", {}, true},
      {"main file, whatever it holds", {{"save0004.json", "x"}}, false},
      {"backup only", {{"save0004.bak", "x"}}, false},
      // A write that stopped before its last rename left the only copy here.
      {"valid temporary only", {{"save0004.tmp", valid_tmp}}, false},
      {"half-written temporary only", {{"save0004.tmp", valid_tmp.substr(0, 500)}}, true},
      {"temporary of another slot",
       {{"save0004.tmp", StoreFolder::envelope_text(8, character("A"))}},
       true},
  };
  for (const Case& c : cases) {
    StoreFolder f;
    for (const auto& [name, text] : c.files) f.put(name, text);
    EXPECT_EQ(save::slot_is_free(f.store, 4), c.slot4_free) << c.what;
  }

  StoreFolder f;
  EXPECT_EQ(save::free_slot(f.store), 1U);
  f.put("save0001.json", "");
  f.put("save0002.bak", "");
  f.put("save0003.tmp", valid_tmp.substr(0, 10));
  // Slot 1 is held by an empty main file and slot 2 by a backup. The ten characters in slot 3's
  // temporary file do not count, so 3 is the lowest free slot.
  EXPECT_EQ(save::free_slot(f.store), 3U);
  f.put("save0000.json", "");
  // With 3 to 999 filled as well the search ends in an error and does not go on to slot 1000.
  for (std::uint32_t n = 3; n <= 999; ++n) f.put(save::slot_file_name(n), "");
  EXPECT_EQ(save::free_slot(f.store).error(), "no free save slot");
}

// If slot 1 were handed out, saving the new character there would put the only copy of the old one
// at risk.
TEST(SaveSlots, NewCharacterNeverTakesASlotHeldOnlyByItsTemporaryFile) {
  StoreFolder f;
  const Buffer kept = character("KEPT");
  f.put("save0001.tmp", StoreFolder::envelope_text(1, kept));
  const auto slot = save::free_slot(f.store);
  ASSERT_TRUE(slot);
  EXPECT_EQ(*slot, 2U);
  ASSERT_TRUE(save::write_slot(f.store, *slot, "new", character("NEW")));
  // Slot 1 still has no main file, so this load goes through recovery and must give back the kept
  // region.
  const auto loaded = save::load_slot(f.store, 1);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(save::check_region(loaded->envelope), kept);
}

TEST(SaveSlots, WriteAfterRecoveryKeepsTheGoodCopy) {
  const Buffer a = character("A", 3, 1, 1);
  const Buffer b = character("B", 3, 1, 2);
  const Buffer c = character("C", 3, 1, 3);

  {
    // Damaged main, the good save only in the backup.
    StoreFolder f;
    f.put("save0005.json", "{ damaged");
    f.put("save0005.bak", StoreFolder::envelope_text(5, a, "new", 4));
    // The sequence counts on from the recovered save, 4 to 5. The damaged main file must not be
    // moved over the backup, or the one good copy would be lost.
    const auto written = save::write_slot(f.store, 5, "", b);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->sequence, 5U);
    EXPECT_EQ(region_in(f / "save0005.bak"), a);
    // A later damage of the new main file still leaves the old save.
    f.put("save0005.json", "");
    const auto loaded = save::load_slot(f.store, 5);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(save::check_region(loaded->envelope), a);
  }
  {
    // A write stopped between its renames: the newest save only in the temporary file.
    StoreFolder f;
    f.put("save0005.bak", StoreFolder::envelope_text(5, a, "new", 0));
    f.put("save0005.tmp", StoreFolder::envelope_text(5, b, "new", 1));
    // The temporary file has sequence 1 and is newer than the backup with 0. So the new save gets
    // 2, and b, not a, becomes the backup.
    const auto written = save::write_slot(f.store, 5, "", c);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->sequence, 2U);
    EXPECT_EQ(region_in(f / "save0005.json"), c);
    EXPECT_EQ(region_in(f / "save0005.bak"), b);
    EXPECT_FALSE(std::filesystem::exists(f / "save0005.tmp"));
  }
}

TEST(SaveSlots, ListingCoversEveryNumberedName) {
  StoreFolder f;
  ASSERT_TRUE(save::write_slot(f.store, 2, "new", character("TWO", 5)));
  // The second write gives slot 2 a backup, so two files now name the slot, and it must still be
  // listed once.
  ASSERT_TRUE(save::write_slot(f.store, 2, "", character("TWO", 5)));
  f.put("save10.json", StoreFolder::envelope_text(10, character("TEN")));
  f.put("save0004.bak", StoreFolder::envelope_text(4, character("FOUR", 2)));
  f.put("save0007.json", StoreFolder::envelope_text(7, character("BAD", 16)));
  f.put("notes.txt", "hello");
  f.put("migrated-save0000.json", StoreFolder::envelope_text(0, character("OLD")));

  const auto listing = save::list_slots(f.store);
  // The order is by number: 2, 4, 7, 10. notes.txt and the migrated file give no slot number and
  // are left out.
  ASSERT_EQ(listing.size(), 4U);
  EXPECT_EQ(listing[0].slot, 2U);
  ASSERT_TRUE(listing[0].summary);
  EXPECT_EQ(listing[0].summary->class_id, 5U);
  EXPECT_EQ(listing[0].note, std::nullopt);

  EXPECT_EQ(listing[1].slot, 4U);
  ASSERT_TRUE(listing[1].summary);
  EXPECT_EQ(listing[1].summary->class_id, 2U);
  // A recovered slot shows its summary as usual, and the note says which file it came from and why
  // the main one was not used.
  EXPECT_EQ(listing[1].note,
            "recovered from " + (f / "save0004.bak").string() + " (" + no_such_file() + ")");

  // A region without a valid class lists without a summary and without a note.
  EXPECT_EQ(listing[2].slot, 7U);
  EXPECT_EQ(listing[2].summary, std::nullopt);
  EXPECT_EQ(listing[2].note, std::nullopt);

  // save10.json names slot 10, which lives in save0010.json.
  EXPECT_EQ(listing[3].slot, 10U);
  EXPECT_EQ(listing[3].summary, std::nullopt);
  EXPECT_EQ(listing[3].note, "slot 10: " + no_such_file());

  StoreFolder gone;
  // The folder is empty, so remove() can delete it. Listing a store whose folder is gone gives no
  // entries and no error.
  std::filesystem::remove(gone.dir.path());
  EXPECT_TRUE(save::list_slots(gone.store).empty());
}

TEST(SaveMigration, MovesSlotZeroOnce) {
  StoreFolder f;
  f.put("save0000.json", StoreFolder::envelope_text(0, character("OLD"), "legacy", 4));
  f.put("save0000.bak", StoreFolder::envelope_text(0, character("OLDER"), "legacy", 3));
  f.put("save0001.json", "");
  // Slot 1 is taken by an empty file, so the character moves to slot 2.
  EXPECT_EQ(migrated(f.store), 2U);

  const auto target = save::read_envelope(f / "save0002.json");
  ASSERT_TRUE(target);
  // The envelope is written anew with its new slot number. The source stays "legacy" and the
  // sequence goes on from 4 to 5. The region comes from the main file, not from the older backup.
  EXPECT_EQ(target->slot, 2U);
  EXPECT_EQ(target->source, "legacy");
  EXPECT_EQ(target->sequence, 5U);
  EXPECT_EQ(save::check_region(*target), character("OLD"));
  // The old files are renamed and not deleted, the backup included, so the earlier data stays in
  // the folder.
  EXPECT_EQ(file_names(f.dir.path()),
            (std::set<std::string>{"save0001.json", "save0002.json", "migrated-save0000.json",
                                   "migrated-save0000.bak"}));

  // With the slot 0 files renamed, a second call has nothing to move.
  EXPECT_EQ(migrated(f.store), std::nullopt);
}

// A store without a slot 0 is a success with no slot number, not an error, so the call can be made
// whether or not there is anything to move.
TEST(SaveMigration, NothingToMoveTouchesNothing) {
  StoreFolder f;
  f.put("save0001.json", StoreFolder::envelope_text(1, character("A")));
  EXPECT_EQ(migrated(f.store), std::nullopt);
  EXPECT_EQ(file_names(f.dir.path()), std::set<std::string>{"save0001.json"});
}

// Slot 0 must be read before anything is written or renamed. Here that fails, so the error is
// returned and the file keeps its name.
TEST(SaveMigration, UnreadableSlotZeroStaysWhereItIs) {
  StoreFolder f;
  f.put("save0000.json", "{");
  const auto moved = save::migrate_legacy_slot(f.store);
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().starts_with("slot 0: unreadable: ")) << moved.error();
  EXPECT_EQ(file_names(f.dir.path()), std::set<std::string>{"save0000.json"});
}

TEST(SaveMigration, FailedRenameDoesNotDuplicateTheCharacter) {
  StoreFolder f;
  f.put("save0000.json", StoreFolder::envelope_text(0, character("OLD"), "legacy", 0));
  // A non-empty folder under the target name makes the rename fail.
  f.put("migrated-save0000.json/blocker", "");
  const auto first = save::migrate_legacy_slot(f.store);
  ASSERT_FALSE(first);
  // The new slot is written before the old file is renamed, so a failed rename leaves the
  // character in both places. In the opposite order, a failure between the two steps could leave
  // it in no slot.
  EXPECT_TRUE(std::filesystem::exists(f / "save0001.json"));
  EXPECT_TRUE(std::filesystem::exists(f / "save0000.json"));

  // The next start finds the character already moved.
  std::filesystem::remove_all(f / "migrated-save0000.json");
  // The retry must recognise the copy in slot 1, return that number and finish the rename. Without
  // that check the character would be written a second time, to slot 2.
  EXPECT_EQ(migrated(f.store), 1U);
  EXPECT_EQ(file_names(f.dir.path()),
            (std::set<std::string>{"save0001.json", "migrated-save0000.json"}));
}

}  // namespace
}  // namespace zef::core
