// Catalog labels, their resolution to extracted files, package objects and
// the audio and movie tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config_fixture.hpp"
#include "zef/install/package_tables.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

using nlohmann::json;

// A catalog of one entry per label list, entry i proposing lists[i]; the
// manifest names entry i's file "00000i-0000000i.dat".
CatalogIndex index_of(const std::vector<json>& lists, std::size_t output_files) {
  // A default json is null; starting from an array gives [] when there are no lists.
  json entries = json::array();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    entries.push_back({{"index", i}, {"proposed_names", lists[i]}});
  }
  std::vector<std::string> files;
  // output_files may be smaller than the number of lists, which leaves the last entries without a
  // manifest row. The zeros are fixed text, so the file names keep their width only for i up to 9.
  for (std::size_t i = 0; i < output_files; ++i) {
    files.push_back("00000" + std::to_string(i) + "-0000000" + std::to_string(i) + ".dat");
  }
  ImportResult<CatalogIndex> index = config::index_catalog({{"entries", entries}}, files);
  EXPECT_TRUE(index.has_value());
  // Falling back to an empty index lets the failure be reported above without reading a missing
  // value.
  return index.value_or(CatalogIndex{});
}

TEST(IndexCatalog, RefusesCatalogsWithoutUsableEntriesOrIndices) {
  struct Case {
    json catalog;
    std::string error;
  };
  // In these initialisers a list of pairs that start with a string becomes an object, and one more
  // pair of braces puts an array around it. The last case has a usable entry before the 7: a
  // single bad element refuses the whole catalog.
  const std::vector<Case> cases = {
      {json::object(), "catalog entries"},
      {{{"entries", json::object()}}, "catalog entries"},
      {json::array(), "catalog entries"},
      {{{"entries", {{{"index", -1}}}}}, "catalog index"},
      {{{"entries", {{{"index", 2.5}}}}}, "catalog index"},
      {{{"entries", {{{"index", "3"}}}}}, "catalog index"},
      {{{"entries", {{{"proposed_names", {"A"}}}}}}, "catalog index"},
      {{{"entries", {{{"index", 0}, {"proposed_names", {"A"}}}, 7}}}, "catalog index"},
  };
  for (const Case& c : cases) {
    const ImportResult<CatalogIndex> index = config::index_catalog(c.catalog, {});
    ASSERT_FALSE(index.has_value()) << c.catalog.dump();
    EXPECT_EQ(index.error().display(), c.error) << c.catalog.dump();
  }
}

TEST(IndexCatalog, CollectsStringLabelsOfEveryEntry) {
  // Only strings inside a list count as labels. The 7 and the null are skipped, and the bare
  // string "A" of entry 1 adds nothing. The last index is the largest 64-bit value and would not
  // survive a signed or floating-point type.
  const json catalog = {{"entries",
                         {{{"index", 3}, {"proposed_names", {"A", 7, nullptr, "B", "A"}}},
                          {{"index", 0}},  // no names: accepted
                          {{"index", 1}, {"proposed_names", "A"}},
                          {{"index", 18446744073709551615ULL}, {"proposed_names", {"B"}}}}}};
  const ImportResult<CatalogIndex> index = config::index_catalog(catalog, {"x"});
  ASSERT_TRUE(index.has_value()) << index.error().display();
  EXPECT_EQ(index->labels.size(), 2u);
  // Entry 3 proposes "A" twice and is recorded twice. Duplicates have to stay, because
  // resolve_package treats a label with more than one record as ambiguous.
  EXPECT_EQ(index->labels.at("A"), (std::vector<std::uint64_t>{3, 3}));
  EXPECT_EQ(index->labels.at("B"), (std::vector<std::uint64_t>{3, 18446744073709551615ULL}));
  // The file list is taken as given: one file is accepted although the catalog has indices beyond
  // it.
  EXPECT_EQ(index->output_files, std::vector<std::string>{"x"});
}

TEST(ResolvePackage, NeedsExactlyOneEntryWithAnExtractedFile) {
  // Six entries but five files: ONE and both TWICE labels belong to entry 0, SHARED to entries 1
  // and 2, NOFILE to 3, EVIL to 4. BEYOND is entry 5, for which the manifest has no row.
  CatalogIndex index = index_of(
      {{"ONE", "TWICE", "TWICE"}, {"SHARED"}, {"SHARED"}, {"NOFILE"}, {"EVIL"}, {"BEYOND"}}, 5);
  // An empty file name is accepted and resolves to the folder prefix "wad/" alone, whereas a name
  // that climbs out of the folder is an error.
  index.output_files[3] = "";
  index.output_files[4] = "../config.json";
  struct Case {
    std::string label;
    bool present;
    std::string result;  // the path, or the error
    bool ok;
  };
  const std::vector<Case> cases = {
      {"ONE", true, "wad/000000-00000000.dat", true},
      {"TWICE", true, "unknown/ambiguous package label: TWICE", false},
      {"SHARED", true, "unknown/ambiguous package label: SHARED", false},
      {"MISSING", false, "unknown/ambiguous package label: MISSING", false},
      {"one", false, "unknown/ambiguous package label: one", false},
      {"NOFILE", true, "wad/", true},
      {"EVIL", true, "manifest file name: ../config.json", false},
      {"BEYOND", true, "manifest index", false},
  };
  for (const Case& c : cases) {
    // has() tells only whether the label was proposed, so it is true for labels that
    // resolve_package then refuses.
    EXPECT_EQ(index.has(c.label), c.present) << c.label;
    const ImportResult<std::string> path = config::resolve_package(index, c.label);
    ASSERT_EQ(path.has_value(), c.ok) << c.label;
    EXPECT_EQ(path ? *path : path.error().display(), c.result);
  }
}

// The last argument asks for the animation part. When it is true, a missing ANIM.PS2 is an error
// and not just an absent key; when it is false, the key is left out even if the file exists.
TEST(FindObjectFiles, ResolvesThePartsInOrderAndStopsAtTheFirstMissingOne) {
  const CatalogIndex index = index_of(
      {{"P/OBJECTS.PS2"}, {"P/TEXDEF.PS2"}, {"P/TEXTURES.PS2"}, {"P/ANIM.PS2"}, {"Q/OBJECTS.PS2"}},
      5);
  const json with_anim = {{"objects", "wad/000000-00000000.dat"},
                          {"texdef", "wad/000001-00000001.dat"},
                          {"textures", "wad/000002-00000002.dat"},
                          {"anim", "wad/000003-00000003.dat"}};
  json without_anim = with_anim;
  without_anim.erase("anim");
  EXPECT_EQ(config::find_object_files(index, "P", true).value(), with_anim);
  EXPECT_EQ(config::find_object_files(index, "P", false).value(), without_anim);
  // Q has OBJECTS.PS2 only. TEXDEF.PS2 and TEXTURES.PS2 are both missing, and the error names the
  // one looked up first.
  EXPECT_EQ(config::find_object_files(index, "Q", false).error().display(),
            "unknown/ambiguous package label: Q/TEXDEF.PS2");

  const CatalogIndex no_anim =
      index_of({{"P/OBJECTS.PS2"}, {"P/TEXDEF.PS2"}, {"P/TEXTURES.PS2"}}, 3);
  EXPECT_EQ(config::find_object_files(no_anim, "P", true).error().display(),
            "unknown/ambiguous package label: P/ANIM.PS2");
}

TEST(AddPackage, TheFirstCallerMakesTheKeyAndFailuresAddNothing) {
  const fixture::DataFolder folder =
      fixture::DataFolder().package("A").package("B").executable(fixture::executable_with({}));
  const fixture::Loaded loaded = fixture::load(folder);
  ConfigContext context(loaded.index, "unused", loaded.executable);

  ASSERT_TRUE(config::add_package(context, "K", "A").has_value());
  // A copy, not a reference, so the comparison after the second call would notice an overwritten
  // entry.
  const json first = context.packages.at("K");
  // The key is already taken, so the call succeeds but keeps the files of A; B is not stored.
  ASSERT_TRUE(config::add_package(context, "K", "B").has_value());
  EXPECT_EQ(context.packages.at("K"), first);
  EXPECT_EQ(first, config::find_object_files(loaded.index, "A", true).value());

  EXPECT_EQ(config::add_package(context, "C", "C").error().display(),
            "unknown/ambiguous package label: C/OBJECTS.PS2");
  // Only K is left: the failed call did not leave an empty C behind.
  EXPECT_EQ(context.packages.size(), 1u);
}

TEST(AudioTable, GathersBanksAndStreamsByTheirExactPrefixes) {
  // Entry 3 holds near misses only: a lower-case folder, a lower-case suffix, and text after the
  // suffix. Entry 5 mixes one match with a lower-case suffix and a folder that lacks its final S.
  const CatalogIndex index = index_of({{"AUDIO/MUSIC.VBK"},
                                       {"AUDIO/.VBK"},
                                       {"AUDIO/SUB/FX.VBK"},
                                       {"audio/LOWER.VBK", "AUDIO/MUSIC.vbk", "AUDIO/X.VBK.OLD"},
                                       {"STREAMS/TRACK1.ADS"},
                                       {"STREAMS/.ADS", "STREAMS/low.ads", "STREAM/X.ADS"},
                                       {"AUDIO/AUDATPS2.ROM"}},
                                      7);
  testkit::TempDir dir;
  // Bank keys lose both the folder and .VBK, so AUDIO/SUB/FX.VBK becomes SUB/FX and AUDIO/.VBK an
  // empty key. Stream keys lose the folder only and keep .ADS.
  json expected = {
      {"banks",
       {{"MUSIC", "wad/000000-00000000.dat"},
        {"", "wad/000001-00000001.dat"},
        {"SUB/FX", "wad/000002-00000002.dat"}}},
      {"streams", {{"TRACK1.ADS", "wad/000004-00000004.dat"}, {".ADS", "wad/000005-00000005.dat"}}},
      {"rom", "wad/000006-00000006.dat"}};
  EXPECT_EQ(config::audio_table(index, dir.path()).value(), expected);

  // The zrq key depends on the module being on disk under the given folder; until then the table
  // is valid without it.
  dir.write_text("disc/IRX/ZRQ.IRX", "module");
  expected["zrq"] = "disc/IRX/ZRQ.IRX";
  EXPECT_EQ(config::audio_table(index, dir.path()).value(), expected);
}

TEST(AudioTable, NeedsTheRomAndUnambiguousAudioLabels) {
  testkit::TempDir dir;
  const CatalogIndex no_rom = index_of({{"STREAMS/A.ADS"}}, 1);
  EXPECT_EQ(config::audio_table(no_rom, dir.path()).error().display(),
            "unknown/ambiguous package label: AUDIO/AUDATPS2.ROM");
  // Entries 1 and 2 share a bank label. The whole table is refused; the bank is not skipped, nor
  // is one of the two picked.
  const CatalogIndex shared_bank =
      index_of({{"AUDIO/AUDATPS2.ROM"}, {"AUDIO/B.VBK"}, {"AUDIO/B.VBK"}}, 3);
  EXPECT_EQ(config::audio_table(shared_bank, dir.path()).error().display(),
            "unknown/ambiguous package label: AUDIO/B.VBK");
  // Without any bank or stream the two tables are empty objects.
  const json audio = config::audio_table(index_of({{"AUDIO/AUDATPS2.ROM"}}, 1), dir.path()).value();
  EXPECT_EQ(audio.at("banks"), json::object());
  EXPECT_EQ(audio.at("streams"), json::object());
}

TEST(MovieTable, KeysJoinTheFolderAndTheNameWithoutItsExtension) {
  // MPEG/.PSS has an empty name, so its key is just "MPEG/". The lower-case suffix and the path
  // without a folder are passed over silently, since the table has no way to report an error.
  const std::vector<std::string> movies = {"MPEG/INTRO.PSS", "MPEG/.PSS", "MPEG2/END.PSS",
                                           "MPEG/LOWER.pss", "NOSLASH.PSS"};
  const json expected = {{"MPEG/INTRO", "disc/MPEG/INTRO.PSS"},
                         {"MPEG/", "disc/MPEG/.PSS"},
                         {"MPEG2/END", "disc/MPEG2/END.PSS"}};
  EXPECT_EQ(config::movie_table(movies), expected);
}

}  // namespace
}  // namespace zef::install
