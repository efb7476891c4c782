// The configuration document: its layout, the movie list, the write through a
// temporary file, the errors that leave an earlier document in place, the
// config command and the document of the sample disc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config_fixture.hpp"
#include "zef/install/commands.hpp"
#include "zef/install/config.hpp"
#include "zef/testkit/sample_disc.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/wdata_file.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using fixture::Data;
using fixture::DataFolder;
using nlohmann::json;
using testkit::read_text;
using testkit::TempDir;

// Parses the catalog from disk on each call, so damage done to catalog.json reaches the code under
// test. Malformed JSON would throw here instead of giving an error result, so a broken catalog is
// tested through the config command.
ImportResult<> write_config(const fs::path& dir) {
  return config::write_config(dir, json::parse(read_text(dir / "catalog.json")));
}

// Every file name under the folder, recursively, relative to it.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  // The iterator also yields folders, so a stray empty folder would show in the list. Iteration
  // order is unspecified, hence the sort.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(e.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConfigDocument, LayoutOfAMinimalDataFolder) {
  TempDir dir;
  DataFolder folder = DataFolder::minimal();
  // The bytes are the UTF-8 form of ÉTÉ. The document must hold them unescaped, with ".PSS"
  // dropped from the key but kept in the path.
  folder.disc_file("MPEG/\xC3\x89T\xC3\x89.PSS", {});
  folder.write(dir.path());
  ASSERT_TRUE(write_config(dir.path()).has_value());

  // Entry 0 holds the realms' WDATA files, then POWERUPS, WEAPONS and STATIC
  // (four parts each) and the audio ROM.
  const std::string expected = R"({
  "audio": {
    "banks": {},
    "rom": "wad/000013-5100000d.dat",
    "streams": {}
  },
  "base": "config",
  "catalog": {
    "archive": "wad/manifest.json",
    "names": "catalog.json",
    "root": "wad"
  },
  "elf": "disc/SLUS_391.58",
  "levels": [],
  "monsters": [],
  "movies": {
    "MPEG/ÉTÉ": "disc/MPEG/ÉTÉ.PSS"
  },
  "packages": {
    "POWERUPS": {
      "anim": "wad/000004-51000004.dat",
      "objects": "wad/000001-51000001.dat",
      "texdef": "wad/000002-51000002.dat",
      "textures": "wad/000003-51000003.dat"
    },
    "STATIC": {
      "anim": "wad/000012-5100000c.dat",
      "objects": "wad/000009-51000009.dat",
      "texdef": "wad/000010-5100000a.dat",
      "textures": "wad/000011-5100000b.dat"
    },
    "WEAPONS": {
      "anim": "wad/000008-51000008.dat",
      "objects": "wad/000005-51000005.dat",
      "texdef": "wad/000006-51000006.dat",
      "textures": "wad/000007-51000007.dat"
    }
  }
})";
  // Compares the whole text, so indentation, key order and the absence of a final newline are part
  // of the expectation.
  EXPECT_EQ(read_text(dir / "config.json"), expected);
  EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
}

// Adds the levels as SECRET, CASTLE, TOWER and the monster rows as type 7, then 2, so an
// implementation that kept insertion order would fail.
TEST(ConfigDocument, LevelsByRealmOrderAndMonstersOnceInTypeOrder) {
  using testkit::WdataBuilder;
  using testkit::WdataLevel;
  // Enemy k of the file goes into slot k of the level, so the level refers to each enemy it is
  // given. In the pairs the first number is the monster type; for type 7 a second number of 4
  // leads to the package BATAUX and 1 to BAT.
  const auto level_wdata = [](const char* name,
                              std::vector<std::pair<std::uint32_t, std::uint32_t>> enemies) {
    WdataLevel level;
    level.name = name;
    WdataBuilder b;
    for (std::size_t k = 0; k < enemies.size(); ++k) {
      level.enemy_indexes[k] = static_cast<std::int16_t>(k);
      b.enemy(enemies[k].first, enemies[k].second);
    }
    return b.level(level).build();
  };
  TempDir dir;
  // The realms named here get WDATA entries of their own below. Leaving one out would propose its
  // label for two entries.
  DataFolder folder = DataFolder::minimal({"SECRET", "CASTLE", "TOWER"});
  folder.executable(fixture::executable_with({{7, "BAT", "BA"}, {2, "ZOMBIE", "ZO"}}));
  folder.entry({"WDATA/SECRET.WAD"}, level_wdata("S1", {{7, 4}, {2, 1}}));
  folder.entry({"WDATA/CASTLE.WAD"}, level_wdata("A1", {{7, 1}}));
  folder.entry({"WDATA/TOWER.WAD"}, level_wdata("L1", {{7, 4}}));
  for (const char* name : {"S1", "A1", "L1"}) {
    folder.entry({std::string("LEVELS/LEVEL") + name + "/WORLDS.PS2"});
    // Level packages are added without an ANIM part, and the document must still be written.
    folder.package(std::string("LEVELS/LEVEL") + name, false);
  }
  folder.package("MONSTERS/BAT").package("MONSTERS/BATAUX").package("MONSTERS/ZOMBIE");
  folder.write(dir.path());
  ASSERT_TRUE(write_config(dir.path()).has_value());

  const json document = json::parse(read_text(dir / "config.json"));
  std::vector<std::string> names;
  for (const json& level : document.at("levels")) names.push_back(level.at("name"));
  // TOWER's level comes first, then CASTLE's, then SECRET's, which is neither the order of adding
  // nor the order of the names.
  EXPECT_EQ(names, (std::vector<std::string>{"L1", "A1", "S1"}));
  // BATAUX is used by both L1 and S1 but is listed once. Both packages of type 7 carry the prefix
  // BA from their shared table row.
  const json monsters = {{{"package", "ZOMBIE"}, {"prefix", "ZO"}, {"type", 2}},
                         {{"package", "BAT"}, {"prefix", "BA"}, {"type", 7}},
                         {{"package", "BATAUX"}, {"prefix", "BA"}, {"type", 7}}};
  EXPECT_EQ(document.at("monsters"), monsters);
  // Index 2 is S1. Its own list has BATAUX before ZOMBIE, although the document's monster list
  // puts type 2 first.
  EXPECT_EQ(document.at("levels").at(2).at("monsters"), json({"BATAUX", "ZOMBIE"}));
  std::vector<std::string> packages;
  for (const auto& [key, value] : document.at("packages").items()) packages.push_back(key);
  // The keys lose the "MONSTERS/" folder, and the levels' packages are not among them.
  EXPECT_EQ(packages,
            (std::vector<std::string>{"BAT", "BATAUX", "POWERUPS", "STATIC", "WEAPONS", "ZOMBIE"}));
}

TEST(ConfigDocument, EntriesWithoutAnOutputFileResolveToTheWadFolder) {
  TempDir dir;
  const DataFolder folder = DataFolder::minimal();
  folder.write(dir.path());
  ExtractionManifest manifest = folder.manifest();
  // minimal() adds the audio ROM last, so it is the back of the list.
  manifest.entries.back().output_file.reset();  // the audio ROM's
  // The temporary stream closes at the end of the statement, so the manifest is on disk before the
  // next line reads it.
  std::ofstream(dir / "wad" / "manifest.json") << install::manifest_text(manifest);
  ASSERT_TRUE(write_config(dir.path()).has_value());
  EXPECT_EQ(json::parse(read_text(dir / "config.json")).at("audio").at("rom"), "wad/");
}

// The suffix must match in case and stand at the end, so c.pss and X.PSS.OLD are left out, while a
// bare ".PSS" counts. A folder with a fitting name, D.PSS, is listed as well.
TEST(MovieList, PssFilesOfBothFoldersEachSortedByBytes) {
  TempDir dir;
  for (const char* name : {"B.PSS", "A.PSS", "c.pss", "X.PSS.OLD", ".PSS", "\xFF.PSS", "Z.PSS"}) {
    dir.write_text(std::string("disc/MPEG/") + name, "");
  }
  fs::create_directories(dir / "disc/MPEG/D.PSS");
  dir.write_text("disc/MPEG2/END.PSS", "");
  dir.write_text("disc/MPEG2/0.PSS", "");
  // The name with the byte 0xFF is not valid UTF-8 and comes back with U+FFFD in its place. The
  // files of MPEG come before those of MPEG2, so END.PSS follows Z.PSS.
  EXPECT_EQ(
      config::movie_list(dir.path()),
      (std::vector<std::string>{"MPEG/.PSS", "MPEG/A.PSS", "MPEG/B.PSS", "MPEG/D.PSS", "MPEG/Z.PSS",
                                "MPEG/\xEF\xBF\xBD.PSS", "MPEG2/0.PSS", "MPEG2/END.PSS"}));
  // A folder without "disc" gives an empty list, not an error.
  TempDir empty;
  EXPECT_TRUE(config::movie_list(empty.path()).empty());
}

TEST(WriteConfig, FailuresLeaveAnEarlierDocumentInPlace) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> damage;
    std::string error;  // empty: the JSON reader's text; "FOLDER/" stands for the data folder
  };
  const std::vector<Case> cases = {
      {"no manifest", [](const fs::path& d) { fs::remove(d / "wad/manifest.json"); },
       "FOLDER/wad/manifest.json: No such file or directory"},
      {"no manifest nor executable",
       [](const fs::path& d) {
         // With both files gone the manifest is the one reported, which fixes the order in which
         // they are read.
         fs::remove(d / "wad/manifest.json");
         fs::remove(d / "disc/SLUS_391.58");
       },
       "FOLDER/wad/manifest.json: No such file or directory"},
      {"manifest not JSON",
       [](const fs::path& d) { std::ofstream(d / "wad/manifest.json") << "{"; }, ""},
      {"manifest entries an object",
       [](const fs::path& d) { std::ofstream(d / "wad/manifest.json") << R"({"entries":{}})"; },
       "manifest entries"},
      {"manifest an array",
       [](const fs::path& d) { std::ofstream(d / "wad/manifest.json") << "[]"; },
       "manifest entries"},
      {"catalog without entries",
       [](const fs::path& d) { std::ofstream(d / "catalog.json") << "{}"; }, "catalog entries"},
      {"no executable", [](const fs::path& d) { fs::remove(d / "disc/SLUS_391.58"); },
       "FOLDER/disc/SLUS_391.58: No such file or directory"},
      {"executable not ELF",
       [](const fs::path& d) { std::ofstream(d / "disc/SLUS_391.58") << std::string(64, 'x'); },
       "data at 0x0, entry None: ELF: not a supported little-endian ELF32 file"},
      {"entry file gone", [](const fs::path& d) { fs::remove(d / "wad/000000-51000000.dat"); },
       "FOLDER/wad/000000-51000000.dat: No such file or directory"},
      {"entry file too large",
       [](const fs::path& d) {
         // One byte over the limit is enough for the refusal. Entry 0 is the file shared by the
         // realms' WDATA labels.
         fs::resize_file(d / "wad/000000-51000000.dat", config::kDataFileLimit + 1);
       },
       "data file size policy exceeded: wad/000000-51000000.dat"},
      {"fixed package part missing",
       [](const fs::path& d) {
         json catalog = json::parse(read_text(d / "catalog.json"));
         // Entry 12 is the last part of STATIC: one WDATA entry, then four parts each for
         // POWERUPS, WEAPONS and STATIC. Without names its label can no longer be found.
         catalog["entries"][12]["proposed_names"] = json::array();
         std::ofstream(d / "catalog.json") << catalog.dump();
       },
       "unknown/ambiguous package label: STATIC/ANIM.PS2"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps one case's damage out of the next.
    TempDir dir;
    DataFolder::minimal().write(dir.path());
    dir.write_text("config.json", "earlier");
    c.damage(dir.path());
    const ImportResult<> written = write_config(dir.path());
    ASSERT_FALSE(written.has_value()) << c.what;
    if (c.error.empty()) {
      // The rest of the message is the JSON library's wording, so just the prefix is compared.
      EXPECT_TRUE(written.error().display().starts_with("[json.exception.parse_error"))
          << written.error().display();
    } else {
      std::string expected = c.error;
      // Replaces the six letters of "FOLDER" and keeps the slash after them.
      if (expected.starts_with("FOLDER/")) expected.replace(0, 6, dir.path().string());
      EXPECT_EQ(written.error().display(), expected) << c.what;
    }
    // A failure must neither touch the earlier document nor leave a temporary file behind.
    EXPECT_EQ(read_text(dir / "config.json"), "earlier") << c.what;
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp")) << c.what;
  }
}

TEST(WriteConfig, AFailedRenameKeepsTheEarlierDocumentAndTheNextRunRecovers) {
  TempDir dir;
  DataFolder::minimal().write(dir.path());
  // A folder in the way of the rename.
  fs::create_directories(dir / "config.json/inside");
  // The document is complete in the temporary file by now; just the rename onto the folder fails.
  const ImportResult<> blocked = write_config(dir.path());
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().display(), (dir / "config.json").string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "config.json/inside"));
  // After a failed rename the temporary file stays. Its text is kept to show that the next run
  // writes the same document.
  const std::string first = read_text(dir / "config.json.tmp");

  fs::remove_all(dir / "config.json");
  // The leftover temporary file must not hinder this run, which writes over it and renames it
  // away.
  ASSERT_TRUE(write_config(dir.path()).has_value());
  EXPECT_EQ(read_text(dir / "config.json"), first);
  EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));

  // A temporary name that cannot be written fails before anything moves.
  fs::create_directories(dir / "config.json.tmp/inside");
  // This time opening the temporary file fails, so config.json keeps the document of the run
  // before.
  const ImportResult<> unwritable = write_config(dir.path());
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error().display(), (dir / "config.json.tmp").string() + ": Is a directory");
  EXPECT_EQ(read_text(dir / "config.json"), first);
}

TEST(ConfigCommand, ReadsTheDataFoldersCatalog) {
  TempDir dir;
  DataFolder::minimal().write(dir.path());
  fs::remove(dir / "catalog.json");
  // The command reads catalog.json itself, so a missing file comes back as an error that names it.
  EXPECT_EQ(commands::config(dir.path()).error().display(),
            (dir / "catalog.json").string() + ": No such file or directory");
  // Cut off in the middle of the object. The command has to turn the parser's failure into an
  // error result and not let an exception out.
  dir.write_text("catalog.json", "{\"entries\":");
  EXPECT_TRUE(
      commands::config(dir.path()).error().display().starts_with("[json.exception.parse_error"));
  EXPECT_FALSE(fs::exists(dir / "config.json"));
}

// The document of the sample disc's data folder. ZEF_UPDATE_GOLDEN=1
// rewrites the expected file; review its diff.
TEST(ConfigDocument, SampleDiscGolden) {
  const fs::path golden = fs::path(ZEF_INSTALL_TEST_DATA) / "sample_config.json";
  TempDir dir;
  fixture::write_sample_data_folder(testkit::sample_disc(), dir.path());
  // Taken before the first run, so that a leftover temporary file or another new file shows up in
  // the comparison below.
  const std::vector<std::string> before = listing(dir.path());
  ASSERT_TRUE(write_config(dir.path()).has_value());
  const std::string document = read_text(dir / "config.json");

  // A second run gives the same bytes and adds nothing but config.json.
  ASSERT_TRUE(write_config(dir.path()).has_value());
  EXPECT_EQ(read_text(dir / "config.json"), document);
  std::vector<std::string> after = listing(dir.path());
  after.erase(std::find(after.begin(), after.end(), "config.json"));
  EXPECT_EQ(after, before);

  // Comes after the repeat-run checks, so a document that fails a fatal check is not written as
  // the new golden file. The test then counts as skipped, not passed.
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << document;
    GTEST_SKIP() << "rewrote " << golden;
  }
  EXPECT_EQ(document, read_text(golden));
}

}  // namespace
}  // namespace zef::install
