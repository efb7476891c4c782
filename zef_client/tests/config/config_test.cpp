/*
 * Writes a full set of game data into a temporary folder, edits the configuration document in
 * memory and checks what the loaders make of it. load() writes the document out and reads it back
 * through read_game_config, so edits must come before it. A successful load, and many failing
 * ones, change the process's current folder, which is state shared by all tests; the fixture saves
 * and restores it. Single wrong members end the load with a fixed text, while wrong elements in
 * some lists and maps are dropped.
 */
#include "zef/client/config/config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <functional>

#include <fmt/format.h>

#include "zef/testkit/game_config.hpp"
#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using nlohmann::json;

// Keeps the current folder, which "base": "config" changes.
class ScopedCwd {
 public:
  ScopedCwd() : old_(std::filesystem::current_path()) {}
  ~ScopedCwd() { std::filesystem::current_path(old_); }
  // A copy would set the current folder a second time when it is destroyed.
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

class ConfigTest : public ::testing::Test {
 protected:
  // Uses dir, so dir has to be declared before document. The 3 is the number of levels in the
  // document.
  ConfigTest() : document(testkit::write_game_data(dir.path(), 3)) {
    // An explicit folder keeps the tests independent of the per-user variables of the machine they
    // run on.
    document["saves"] = (dir / "saves").string();
  }

  std::expected<GameConfig, std::string> load() {
    return read_game_config(testkit::write_config(dir.path(), document));
  }

  // Both values are inserted as JSON text, not as numbers, so a test can pass arrays of the wrong
  // length or element type. The doubled braces are fmt's escape for a single one.
  std::filesystem::path sim_start(std::string_view offset, std::string_view fov = "1.25") {
    return dir.write_text("sim.json", fmt::format(R"({{"presentation": {{"camera_fov": {},
        "attention_offset_810": {}}}}})",
                                                  fov, offset));
  }

  // Declared first, so it records the folder before anything can change it and is destroyed last,
  // after dir.
  ScopedCwd cwd;
  testkit::TempDir dir;
  json document;
};

TEST_F(ConfigTest, ReadsTheImportersDocument) {
  auto config = load();
  ASSERT_TRUE(config) << config.error();
  // The system reports the current folder with links resolved, so the temporary path needs the
  // same treatment before comparing.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.path()));
  EXPECT_EQ(config->saves, dir / "saves");
  // Without "sim_start": 60 degrees and (0, 4.4, 0).
  EXPECT_EQ(std::bit_cast<std::uint32_t>(config->presentation.camera_fov), 0x3F860A92U);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(config->presentation.attention_offset_810[1]),
            0x408CCCCDU);
  ASSERT_EQ(config->monsters.size(), 1U);
  // Paths stay relative as written in the document; they work because the current folder is now
  // the data folder.
  EXPECT_EQ(config->monsters[0].anim, "wad/GRUNT_ANIM.bin");
  EXPECT_EQ(config->monster_packages, std::set<std::string>{"GRUNT"});
  ASSERT_EQ(config->levels.size(), 3U);
  const LevelEntry& tower = config->levels[0];
  EXPECT_EQ(tower.name, "S1");
  EXPECT_EQ(tower.world, 13);
  EXPECT_EQ(tower.movie, "INTRO");
  // A level without a movie has an empty name and is no error.
  EXPECT_EQ(config->levels[1].movie, "");
  // The level's own object is carried over unchanged.
  EXPECT_EQ(tower.level, document["levels"][0]["level"]);
  ASSERT_EQ(tower.critters.size(), 2U);
  EXPECT_EQ(tower.critters[0].lib, "MONSTERS/GENERAL");
  EXPECT_EQ(tower.critters[0].anim, std::filesystem::path("wad/GENERAL_ANIM.bin"));
  EXPECT_FALSE(tower.critters[1].anim);
  EXPECT_EQ(config->packages.size(), 2U);
  ASSERT_TRUE(config->audio.table);
  EXPECT_EQ(config->audio.table->sounds.size(), 1U);
  EXPECT_EQ(config->audio.banks, (NameMap{{"MAIN", "wad/MAIN.bin"}}));
  EXPECT_EQ(config->movies, (NameMap{{"INTRO", "disc/MPEG/INTRO.PSS"}}));
  EXPECT_EQ(config->elf, "disc/SLUS_391.58");
  EXPECT_TRUE(config->catalog.labels.contains("AUDIO/AUDIO.ROM"));
  EXPECT_FALSE(config->game_start);
}

TEST_F(ConfigTest, EachWrongMemberEndsTheLoadWithItsText) {
  struct Case {
    std::string expected;
    std::function<void(json&)> change;
  };
  // The explicit return type is needed: without it the lambda would return a copy, and the edits
  // below would be lost.
  const auto level = [](json& d) -> json& { return d["levels"][0]; };
  // A file that cannot be read is named, made absolute from the data folder.
  const auto missing = [&](const char* name) {
    return (dir / name).string() + ": No such file or directory";
  };
  // Each case makes one edit and names the complete error. Numbers must be integers in JSON as
  // well as in value, so 3.0 is no monster type and 2.0 no level index. World 13 is what makes a
  // level the Tower: with 12 in its place the load ends for lack of one.
  const Case cases[] = {
      {"config packages", [](json& d) { d["packages"] = json::array(); }},
      {"config monsters", [](json& d) { d.erase("monsters"); }},
      {"monster type", [](json& d) { d["monsters"][0]["type"] = 3.0; }},
      {"monster type", [](json& d) { d["monsters"][0]["type"] = 9223372036854775808ULL; }},
      {"monster package", [](json& d) { d["monsters"][0].erase("package"); }},
      {"monster prefix (rerun run_play.py)", [](json& d) { d["monsters"][0]["prefix"] = 1; }},
      {"monster package anim", [](json& d) { d["monsters"][0]["package"] = "STATIC"; }},
      {"config levels", [](json& d) { d["levels"] = json::object(); }},
      {"level wdata", [&](json& d) { level(d).erase("wdata"); }},
      {"level name", [&](json& d) { level(d)["name"] = 5; }},
      {"level index", [&](json& d) { level(d)["index"] = -1; }},
      {"level index", [&](json& d) { level(d)["index"] = 2.0; }},
      {"level world", [&](json& d) { level(d)["world"] = "13"; }},
      {"level worlds", [&](json& d) { level(d).erase("worlds"); }},
      {"level items", [&](json& d) { level(d).erase("items"); }},
      {"the configuration has no Tower level (run_play.py builds the campaign by default)",
       [&](json& d) { level(d)["world"] = 12; }},
      {"config elf", [](json& d) { d["elf"] = json::array(); }},
      {"catalog names", [](json& d) { d["catalog"].erase("names"); }},
      {"catalog archive", [](json& d) { d["catalog"]["archive"] = 0; }},
      {"catalog root",
       [](json& d) {
         d.erase("catalog");
         // The two paths are present but the root is not, and the error names the root: the
         // members are checked before the files are opened.
         d["catalog"] = {{"names", "a"}, {"archive", "b"}};
       }},
      {missing("none.json"), [](json& d) { d["catalog"]["names"] = "none.json"; }},
      {missing("none.rom"), [](json& d) { d["audio"]["rom"] = "none.rom"; }},
      {missing("none.json"), [](json& d) { d["game_start"] = "none.json"; }},
      {missing("none.json"), [](json& d) { d["sim_start"] = "none.json"; }},
      {missing("none.wad"), [&](json& d) { level(d)["wdata"] = "none.wad"; }},
      {"sim_start: missing field `presentation`",
       [&](json& d) { d["sim_start"] = dir.write_text("sim.json", "{}").string(); }},
      {"sim_start: attention_offset_810: invalid length 4, expected 3 numbers",
       [&](json& d) { d["sim_start"] = sim_start("[0, 1, 2, 3]").string(); }},
      {"sim_start: attention_offset_810: invalid length 2, expected 3 numbers",
       [&](json& d) { d["sim_start"] = sim_start("[0, 1]").string(); }},
      {"sim_start: attention_offset_810: invalid type string, expected a number",
       [&](json& d) { d["sim_start"] = sim_start("[0, \"1\", 2]").string(); }},
  };
  for (const Case& c : cases) {
    // Starts each case from complete data, since the previous edit may have erased or replaced
    // members.
    document = testkit::write_game_data(dir.path(), 3);
    document["saves"] = "saves";
    c.change(document);
    // Leaves the data folder that the previous load entered, so each load has to find its way
    // there by itself. Otherwise a relative path could resolve by luck.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    auto config = load();
    ASSERT_FALSE(config) << c.expected;
    EXPECT_EQ(config.error(), c.expected);
  }
}

TEST_F(ConfigTest, BadFilesAndTheBaseRule) {
  // An unreadable WDATA file and audio table end the load with the reader's text.
  dir.write_text("wad/WDATA_S.bin", "not a chunk file");
  auto config = load();
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().find("WDATA"), std::string::npos) << config.error();

  // Writes the data again to replace the broken WDATA file; otherwise its error would come up here
  // too and hide the one from the audio table.
  document = testkit::write_game_data(dir.path(), 3);
  document["saves"] = "saves";
  dir.write_text("wad/AUDIO.bin", "x");
  config = load();
  ASSERT_FALSE(config);
  // A position of 0 means the message begins with this text; what follows is the audio reader's
  // own wording.
  EXPECT_EQ(config.error().find((dir / "wad" / "AUDIO.bin").string() + ": audio: "), 0U)
      << config.error();

  // Any "base" but "config" leaves the current folder, where nothing is.
  document = testkit::write_game_data(dir.path(), 3);
  // The word is matched by exact case, and values of other types count as a different base too.
  for (const json& base : {json("Config"), json(1), json(nullptr)}) {
    document["base"] = base;
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    config = load();
    ASSERT_FALSE(config);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::temp_directory_path());
  }

  // Not JSON at all.
  config = read_game_config(dir.write_text("broken.json", "{\"levels\": ["));
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().find((dir / "broken.json").string() + " is not valid JSON (parse error"),
            0U)
      << config.error();
}

TEST_F(ConfigTest, ValuesKeptAsGiven) {
  document["sim_start"] = sim_start("[1, -2.5, 3e2]", "0.5").string();
  document["levels"][1]["world"] = -1;
  // The second element has no prefix and is dropped, leaving one type. The number in "items" and
  // the 7 in "banks" below are dropped in the same way, unlike a bad element of the top-level
  // "monsters", which ends the load.
  document["levels"][1]["monster_types"] = {{{"type", 4}, {"package", "A"}, {"prefix", "B"}},
                                            {{"type", 5}, {"package", "A"}}};
  document["levels"][1]["items"] = {"a", 1, "b"};
  // Bank names become upper case, so "Main" is stored as "MAIN"; the path keeps its case.
  document["audio"]["banks"] = {{"Main", "wad/MAIN.bin"}, {"other", 7}};
  // An array where an object belongs gives an empty map here, not an error.
  document["movies"] = json::array();
  document["game_start"] = dir.write_text("start.json", R"({"version": 4})").string();
  auto config = load();
  ASSERT_TRUE(config) << config.error();
  // The third number, 3e2, arrives as 300: JSON exponents are accepted in the offset.
  EXPECT_EQ(config->presentation, (Presentation{0.5F, {1.0F, -2.5F, 300.0F}}));
  EXPECT_EQ(config->levels[1].world, -1);
  ASSERT_EQ(config->levels[1].monster_types.size(), 1U);
  EXPECT_EQ(config->levels[1].monster_types[0].type, 4);
  EXPECT_EQ(config->levels[1].items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(config->audio.banks, (NameMap{{"MAIN", "wad/MAIN.bin"}}));
  EXPECT_TRUE(config->movies.empty());
  EXPECT_EQ(config->game_start, (json{{"version", 4}}));
}

TEST_F(ConfigTest, EachWdataTextIsParsedOnce) {
  // Levels 1 and 2 share "wad/WDATA_L.bin"; the tower's file under a second
  // text is a second entry.
  document["levels"][2]["wdata"] = "./wad/WDATA_S.bin";
  auto config = load();
  ASSERT_TRUE(config) << config.error();
  // The cache goes by the text of the path, not by the file it leads to: "wad/WDATA_S.bin",
  // "wad/WDATA_L.bin" and "./wad/WDATA_S.bin" make three.
  EXPECT_EQ(config->world_data.size(), 3U);
  EXPECT_EQ(config->levels[2].movie, "");  // index 1 of the tower's file has no movie
  document["levels"][2]["wdata"] = "wad/WDATA_L.bin";
  config = load();
  ASSERT_TRUE(config) << config.error();
  // With levels 1 and 2 on the same text again, two entries remain.
  EXPECT_EQ(config->world_data.size(), 2U);
}

TEST_F(ConfigTest, DefaultSavesFolderNeedsThePerUserFolder) {
  document.erase("saves");
  {
    // Lives in its own block, so this value is gone before the same variable is cleared below.
    testkit::ScopedEnv appdata("APPDATA", (dir / "app").c_str());
    auto config = load();
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->saves, dir / "app" / "zef-native" / "SLUS-39158" / "saves");
  }
  // All three variables have to be cleared, because the later ones serve as fallbacks for the
  // first. The error names only APPDATA.
  testkit::ScopedEnv appdata("APPDATA", nullptr);
  testkit::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  testkit::ScopedEnv home("HOME", nullptr);
  auto config = load();
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "APPDATA is not set");
}

TEST_F(ConfigTest, ToolLoaderReadsOnlyTheCatalog) {
  // read_game_config would stop at "config levels" without this member; load_config does not ask
  // for it.
  document.erase("levels");
  auto config = load_config(testkit::write_config(dir.path(), document));
  ASSERT_TRUE(config) << config.error();
  EXPECT_TRUE(config->catalog.labels.contains("WDATA/TOWER.WAD"));
  document.erase("catalog");
  config = load_config(testkit::write_config(dir.path(), document));
  ASSERT_FALSE(config);
  // With the whole catalog gone, the first of its members is the one reported.
  EXPECT_EQ(config.error(), "catalog names");
}

}  // namespace
}  // namespace zef::play
