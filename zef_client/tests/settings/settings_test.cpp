/*
 * Exercises the client's settings record on its way between memory, JSON text and settings.json in
 * a saves folder. Loading turns bad input into defaults and pulls numbers into range; saving
 * writes a temporary file and renames it over the old one. The environment variables ZEF_BASELINE
 * and ZEF_SETTINGS can replace what the folder's file says, so tests that load from a folder clear
 * them first or set them on purpose. Expected records are mostly built as a default Settings plus
 * a few changes and compared whole, so a field that changes by accident also fails.
 */
#include "zef/client/settings/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "zef/client/app/app.hpp"
#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client {
namespace {

namespace fs = std::filesystem;
using testkit::ScopedEnv;

// Clears both switches so a test sees the plain file rules.
struct NoSwitches {
  // Passing nullptr leaves the variable unset, which is not the same as empty. Declare the struct
  // as a named local, since a temporary would be gone before the load.
  ScopedEnv baseline{"ZEF_BASELINE", nullptr};
  ScopedEnv named{"ZEF_SETTINGS", nullptr};
};

// Starts from the defaults, so an expected value names only the fields that differ.
Settings changed(const std::function<void(Settings&)>& change) {
  Settings s;
  change(s);
  return s;
}

TEST(LoadSettings, FileContentsTable) {
  NoSwitches switches;
  struct Case {
    const char* text;
    Settings expected;
  };
  const Settings defaults;
  // A number of the right type but out of range is adjusted: msaa goes down to the nearest of 1, 2
  // and 4 (3 becomes 2), and fps_cap goes into 30 to 1000 except that 0 stays 0. A value that does
  // not fit an unsigned 32-bit field is an error instead: 4294967295 becomes sharpen 100, while
  // 4294967296 drops the file. The bad rows carry "vsync": false because its default is true, so a
  // loader that kept the valid fields would be noticed.
  const Case cases[] = {
      {"{}", defaults},
      {"  {\n}\n ", defaults},
      {R"({"msaa": 3})", changed([](Settings& s) { s.msaa = 2; })},
      {R"({"msaa": 0})", changed([](Settings& s) { s.msaa = 1; })},
      {R"({"msaa": 9})", changed([](Settings& s) { s.msaa = 4; })},
      {R"({"fps_cap": 12})", changed([](Settings& s) { s.fps_cap = 30; })},
      {R"({"fps_cap": 5000})", changed([](Settings& s) { s.fps_cap = 1000; })},
      {R"({"fps_cap": 0})", defaults},
      {R"({"fps_cap": 144})", changed([](Settings& s) { s.fps_cap = 144; })},
      {R"({"frame_queue": 0})", changed([](Settings& s) { s.frame_queue = 1; })},
      {R"({"frame_queue": 7})", changed([](Settings& s) { s.frame_queue = 3; })},
      {R"({"sharpen": 250})", changed([](Settings& s) { s.sharpen = 100; })},
      {R"({"sharpen": 4294967295})", changed([](Settings& s) { s.sharpen = 100; })},
      // Any bad field drops the whole file, the valid fields with it.
      {R"({"vsync": false, "fps_cap": -1})", defaults},
      {R"({"vsync": false, "sharpen": 4294967296})", defaults},
      {R"({"vsync": false, "msaa": 2.5})", defaults},
      {R"({"vsync": false, "msaa": 2.0})", defaults},
      {R"({"vsync": "yes"})", defaults},
      {R"({"vsync": 1})", defaults},
      {R"({"vsync": false, "button_prompts": "Xbox"})", defaults},
      {R"({"vsync": false, "texture_filter": "SHARP"})", defaults},
      {R"({"vsync": false, "texture_pack": 3})", defaults},
      {R"({"vsync": false, "keys": {"up": "KeyW"}})", defaults},
      {R"({"vsync": false, "keys": {"up": [7]}})", defaults},
      {R"({"vsync": false, "keys": null})", defaults},
      {R"({"vsync": false, "msaa": 2, "msaa": 2})", defaults},
      {R"({"vsync": false})"
       "\n}",
       defaults},
      {R"([{"vsync": false}])", defaults},
      {"{\"vsync\": false, \"texture_pack\": \"a\xff\"}", defaults},
      {"", defaults},
      // Unknown keys are skipped whatever they hold, even twice.
      {R"({"gamma": 2, "vsync": false, "gamma": [{"x": 1}]})",
       changed([](Settings& s) { s.vsync = false; })},
      {R"({"Vsync": false})", defaults},
      {R"({"texture_pack": null})", defaults},
      {R"({"texture_pack": "/packs/hi \"res\""})",
       changed([](Settings& s) { s.texture_pack = "/packs/hi \"res\""; })},
      {R"({"button_prompts": "xbox", "texture_filter": "original"})", changed([](Settings& s) {
         s.button_prompts = Prompts::kXbox;
         s.texture_filter = TextureFilter::kOriginal;
       })},
      // Inside the key map the last of a repeated action counts.
      {R"({"keys": {"up": ["KeyW"], "cross": [], "up": ["KeyI", "Nope", "KeyI"]}})",
       changed([](Settings& s) {
         // The later "up" replaces the earlier one outright. Unknown key names, repeats within a
         // list and empty lists are kept as written.
         s.keys = {{"cross", {}}, {"up", {"KeyI", "Nope", "KeyI"}}};
       })},
  };
  for (const Case& c : cases) {
    // A new folder per row keeps one row's file from answering for another.
    testkit::TempDir dir;
    dir.write_text("settings.json", c.text);
    EXPECT_EQ(load_settings(dir.path()), c.expected) << c.text;
  }
}

TEST(LoadSettings, MissingFileGivesDefaultsAndWritesNothing) {
  NoSwitches switches;
  testkit::TempDir dir;
  EXPECT_EQ(load_settings(dir.path()), Settings{});
  EXPECT_TRUE(testkit::names_in(dir.path()).empty());
}

TEST(ParseSettings, RepeatedFieldIsNamed) {
  // The two msaa fields have another field between them, so the check cannot rest on neighbours
  // alone.
  const auto parsed = parse_settings(R"({"msaa": 2, "bloom": true, "msaa": 4})");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "duplicate field `msaa`");
}

// The nesting sits under an unknown key, whose value is otherwise skipped, and the brackets
// balance, so depth is the only ground for refusal. The limit lies somewhere between the two sizes
// tried.
TEST(ParseSettings, DeepNestingIsRefused) {
  const std::string deep = R"({"gamma": )" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_FALSE(parse_settings(deep));
  const std::string shallow = R"({"gamma": )" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_TRUE(parse_settings(shallow));
}

// Loading and storing read the switches differently. ZEF_BASELINE changes what is loaded only when
// it is exactly "1", and then it wins over ZEF_SETTINGS. settings_folder() gives a folder only
// when neither variable is set, so "0" or an empty value still loads the folder's file but leaves
// nowhere to store. A named file that does not exist gives the defaults, with no fall back to
// settings.json.
TEST(LoadSettings, Switches) {
  testkit::TempDir dir;
  dir.write_text("settings.json", R"({"vsync": false})");
  dir.write_text("other.json", R"({"bloom": false})");
  const Settings from_file = changed([](Settings& s) { s.vsync = false; });
  const Settings from_other = changed([](Settings& s) { s.bloom = false; });
  struct Case {
    const char* baseline;
    const char* named;  // relative to the folder
    Settings expected;
    bool stored;
  };
  const Case cases[] = {
      {nullptr, nullptr, from_file, true},
      {"1", nullptr, Settings::baseline(), false},
      {"1", "other.json", Settings::baseline(), false},
      {"0", nullptr, from_file, false},
      {"true", nullptr, from_file, false},
      {"", nullptr, from_file, false},
      {nullptr, "other.json", from_other, false},
      {nullptr, "missing.json", Settings{}, false},
  };
  for (const Case& c : cases) {
    // Kept in a local because c_str() below points into it.
    const std::string named = c.named != nullptr ? (dir / c.named).string() : "";
    ScopedEnv baseline("ZEF_BASELINE", c.baseline);
    ScopedEnv settings_file("ZEF_SETTINGS", c.named != nullptr ? named.c_str() : nullptr);
    SCOPED_TRACE(std::string(c.baseline ? c.baseline : "-") + " " + (c.named ? c.named : "-"));
    EXPECT_EQ(load_settings(dir.path()), c.expected);
    // The lookup turns a null from getenv into nullopt, since a std::string must not be built from
    // a null pointer. An empty value stays distinct from an unset one.
    const auto store = play::settings_folder(dir.path(), [](const char* name) {
      const char* value = std::getenv(name);
      return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    });
    EXPECT_EQ(store.has_value(), c.stored);
    if (store) {
      EXPECT_EQ(*store, dir.path());
    }
  }
  // Loading never rewrote anything.
  EXPECT_EQ(testkit::read_text(dir / "settings.json"), R"({"vsync": false})");
  EXPECT_EQ(testkit::read_text(dir / "other.json"), R"({"bloom": false})");
}

TEST(Baseline, IsTheConsoleLookWithThePlayStationPrompts) {
  const Settings b = Settings::baseline();
  EXPECT_FALSE(b.interpolate);
  EXPECT_EQ(b.msaa, 1u);
  EXPECT_EQ(b.sharpen, 0u);
  EXPECT_EQ(b.button_prompts, Prompts::kPlayStation);
  EXPECT_EQ(b.texture_filter, TextureFilter::kOriginal);
  EXPECT_EQ(b.current_preset(), enhance::Preset::kOriginal);
  // Frame and window fields stay at their defaults.
  EXPECT_TRUE(b.vsync);
  EXPECT_EQ(b.frame_queue, 2u);
  EXPECT_EQ(b.fps_cap, 0u);
}

TEST(OriginalPresentation, KeepsFrameWindowPromptsAndKeys) {
  // Applied to both the input and the expected record, so this one list decides which fields
  // survive. A further field that should be kept belongs here.
  const auto kept = [](Settings& s) {
    s.vsync = false;
    s.fps_cap = 60;
    s.frame_queue = 3;
    s.fullscreen = true;
    s.show_fps = true;
    s.button_prompts = Prompts::kXbox;
    s.keys = {{"up", {"KeyI"}}};
  };
  Settings s = changed(kept);
  // These fields lie outside the kept list, so the result must hold the baseline's values for
  // them.
  s.widescreen = true;
  s.reduce_flashes = true;
  s.texture_pack = "/packs";
  s.smaa = true;
  s.hd_textures = true;
  Settings expected = Settings::baseline();
  kept(expected);
  EXPECT_EQ(s.original_presentation(), expected);
}

// The numbers are already in range (msaa 2, frame_queue 3, sharpen 60), otherwise loading would
// adjust them and the round trip would not compare equal. The path holds a quote, a backslash, a
// non-ASCII letter and a newline to exercise escaping, and the key map holds an empty list and
// unknown names.
Settings sample_settings() {
  Settings s;
  s.interpolate = false;
  s.fps_cap = 144;
  s.frame_queue = 3;
  s.widescreen = true;
  s.msaa = 2;
  s.texture_pack = "/packs/\"q\"\\ t\u00e9\n";
  s.button_prompts = Prompts::kXbox;
  s.keys = {{"cross", {"Space", "KeyK"}}, {"up", {}}, {"zz", {"Nope"}}};
  s.texture_filter = TextureFilter::kOriginal;
  s.sharpen = 60;
  s.bloom = false;
  s.smaa = true;
  s.hd_textures = true;
  return s;
}

TEST(SaveSettings, SaveThenLoadGivesAnEqualRecord) {
  NoSwitches switches;
  for (const Settings& s : {Settings{}, Settings::baseline(), sample_settings()}) {
    testkit::TempDir dir;
    ASSERT_TRUE(save_settings(s, dir.path()));
    EXPECT_EQ(load_settings(dir.path()), s);
    // The exact listing also shows that no settings.json.tmp is left behind after a successful
    // save.
    EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string>{"settings.json"});
  }
}

TEST(SaveSettings, CreatesAMissingSavesFolder) {
  NoSwitches switches;
  testkit::TempDir dir;
  // None of these three levels exists yet, so the save has to create the parents as well.
  const fs::path saves = dir / "zef-native" / "SLUS-39158" / "saves";
  ASSERT_TRUE(save_settings(sample_settings(), saves));
  EXPECT_EQ(load_settings(saves), sample_settings());
}

TEST(SaveSettings, FailedRenameKeepsTheOldFileAndTheTemporary) {
  testkit::TempDir dir;
  dir.write_text("settings.json", R"({"vsync": false})");
  // The return type is spelled out because the body returns only std::unexpected, which would
  // otherwise be the deduced type.
  const auto failing = [](const fs::path&, const fs::path&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Permission denied"));
  };
  const auto saved = save_settings(Settings{}, dir.path(), failing);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "Permission denied");
  EXPECT_EQ(testkit::read_text(dir / "settings.json"), R"({"vsync": false})");
  // The new text is complete in the temporary before the rename is tried, so a failure there costs
  // neither the old settings nor the new ones.
  EXPECT_EQ(testkit::read_text(dir / "settings.json.tmp"), *serialise_settings(Settings{}));
}

TEST(SaveSettings, PathThatIsNotUtf8TouchesNoFile) {
  testkit::TempDir dir;
  Settings s;
  s.texture_pack = fs::path("/packs/\xff");
  const auto saved = save_settings(s, dir / "saves");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "path contains invalid UTF-8 characters");
  // Serialising has to fail before any folder is made, or an empty saves folder would remain.
  EXPECT_FALSE(fs::exists(dir / "saves"));
}

TEST(SerialiseSettings, KeyMapAndEscapes) {
  const auto text = serialise_settings(sample_settings());
  ASSERT_TRUE(text);
  // The accented letter is written as it is, while quotes, backslashes and newlines are escaped.
  // The indent and the closing comma pin the field's layout too.
  EXPECT_NE(text->find("  \"texture_pack\": \"/packs/\\\"q\\\"\\\\ t\u00e9\\n\",\n"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find("  \"keys\": {\n"
                       "    \"cross\": [\n"
                       "      \"Space\",\n"
                       "      \"KeyK\"\n"
                       "    ],\n"
                       "    \"up\": [],\n"
                       "    \"zz\": [\n"
                       "      \"Nope\"\n"
                       "    ]\n"
                       "  },\n"),
            std::string::npos)
      << *text;
}

// The default file's bytes. ZEF_UPDATE_GOLDEN=1 rewrites the expected file;
// review its diff.
TEST(SerialiseSettings, DefaultFileGolden) {
  const fs::path golden = fs::path(ZEF_CLIENT_TEST_DATA) / "default_settings.json";
  const auto text = serialise_settings(Settings{});
  ASSERT_TRUE(text);
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    // Binary mode keeps newlines untranslated. The unnamed stream closes at the end of the
    // statement, so the file is complete before the skip.
    std::ofstream(golden, std::ios::binary) << *text;
    GTEST_SKIP() << "rewrote " << golden;
  }
  EXPECT_EQ(*text, testkit::read_text(golden));
}

TEST(SettingsJson, MergeOfAPartialObject) {
  nlohmann::json object = settings_to_json(Settings{});
  object["msaa"] = 3;
  // nlohmann reads a list of pairs that start with a string as an object, so this is {"up":
  // ["KeyI"]}, and it replaces the whole key map.
  object["keys"] = {{"up", {"KeyI"}}};
  auto merged = settings_from_json(object);
  ASSERT_TRUE(merged);
  // The range rules are applied here as a separate step, after which msaa 3 is 2.
  merged->normalise();
  EXPECT_EQ(*merged, changed([](Settings& s) {
    s.msaa = 2;
    s.keys = {{"up", {"KeyI"}}};
  }));

  // The rest of the object was accepted just above, so the refusal is due to this value alone.
  object["vsync"] = "yes";
  EXPECT_FALSE(settings_from_json(object));
  EXPECT_FALSE(settings_from_json(nlohmann::json::array()));
}

}  // namespace
}  // namespace zef::client
