// The HD texture tools as processes on the imported sample data: the census
// report and the generator run on Mesa's CPU Vulkan driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sample_disc_setup.hpp"
#include "zef/base/png.hpp"
#include "zef/base/sha256.hpp"
#include "zef/client/hd/cache.hpp"
#include "zef/engine/platform/process.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/texdef_file.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;
using zef::testkit::ProcessOutput;
using zef::testkit::read_text;
using zef::testkit::ScopedEnv;
using zef::testkit::TempDir;

// The Vulkan loader reads this driver manifest when VK_ICD_FILENAMES names it, which puts the runs
// on the CPU driver. The tests that generate images need the file to exist at this x86_64 path.
constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// Splits at each newline and keeps empty lines in the middle, but a closing newline adds no empty
// element: "a\n\nb\n" gives "a", "", "b". Empty text gives an empty vector, so callers check the
// size before they use front or back.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// Whether every object of the text lists its keys in ascending order.
bool keys_ascending(const nlohmann::ordered_json& value) {
  // Walks the value depth first, so an object nested inside an array or another object is checked
  // too. Scalars fall through and count as ordered.
  if (value.is_object()) {
    std::string previous;
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      // The first key has no predecessor. Without the flag, an empty first key would be compared
      // with the empty starting string and rejected.
      if (!first && !(previous < key)) return false;
      first = false;
      previous = key;
      if (!keys_ascending(member)) return false;
    }
  }
  if (value.is_array()) {
    for (const auto& element : value) {
      if (!keys_ascending(element)) return false;
    }
  }
  return true;
}

// Adds a package of its member files to the installed data's catalog.
void add_package(const fs::path& config, const std::string& name,
                 const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
  // The catalog paths in the config are relative to the folder that holds it, so each is joined to
  // the parent path.
  const auto document = nlohmann::json::parse(read_text(config));
  const fs::path base = config.parent_path();
  const fs::path names_path = base / document["catalog"]["names"].get<std::string>();
  const fs::path archive_path = base / document["catalog"]["archive"].get<std::string>();
  const fs::path root = base / document["catalog"]["root"].get<std::string>();
  auto names = nlohmann::json::parse(read_text(names_path));
  auto archive = nlohmann::json::parse(read_text(archive_path));
  for (const auto& [member, bytes] : members) {
    // The number is the current count of archive entries, which grows by one per member. With 10
    // entries present, three members become extra_10.bin, extra_11.bin and extra_12.bin.
    const std::string file = "extra_" + std::to_string(archive["entries"].size()) + ".bin";
    std::ofstream(root / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The index is the position the archive entry is about to take, so this must run before the
    // push to the archive below. The other way round, each name would point one entry too far.
    names["entries"].push_back({{"index", archive["entries"].size()},
                                {"decoded_sha256", zef::sha256_hex(bytes)},
                                {"proposed_names", {name + "/" + member}}});
    archive["entries"].push_back({{"output_file", file}});
  }
  std::ofstream(names_path, std::ios::trunc) << names.dump(2);
  std::ofstream(archive_path, std::ios::trunc) << archive.dump(2);
}

// A package of five textures of three sizes (RGBA as stored), one with
// graded alpha.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> texture_package() {
  // The three builders describe the same textures and must agree: the offset returned when the
  // pixels are added goes into both the bitmap object and the texture definition.
  zef::testkit::ObjectsFileBuilder objects;
  zef::testkit::TexDefFileBuilder texdefs;
  zef::testkit::TexturesBuilder textures;
  const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{8, 8}, {8, 8}, {8, 8}, {4, 4}, {16, 4}};
  std::uint8_t seed = 1;
  for (const auto& [w, h] : sizes) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < std::uint32_t{w} * h; ++i) {
      // The cast wraps the sum to a byte. For seed 1 and pixel 0, v is 37, and the stored pixel is
      // 37, 127, 1, 128.
      const auto v = static_cast<std::uint8_t>(seed * 37 + i * 5);
      // The seed in the third channel keeps the three 8 by 8 textures different from each other.
      // Only the second texture gets varying alpha, which runs from 0 to 63 over its 64 pixels.
      rgba.insert(rgba.end(), {v, static_cast<std::uint8_t>(v ^ 0x5A), seed,
                               static_cast<std::uint8_t>(seed == 2 ? i % 129 : 128)});
    }
    const std::uint32_t offset = textures.add(rgba);
    objects.bitmap({.format = 2, .data_offset = offset, .size_a = w, .size_b = h});
    texdefs.record({.name = "extra" + std::to_string(seed),
                    .format = 2,
                    .size_a = w,
                    .size_b = h,
                    .payload_offset = offset,
                    .payload_length = static_cast<std::uint32_t>(rgba.size())});
    ++seed;
  }
  return {{"OBJECTS.PS2", objects.build().bytes},
          {"TEXDEF.PS2", texdefs.build()},
          {"TEXTURES.PS2", textures.bytes()}};
}

// The installed data is costly to make, so it is shared by the tests of a suite through the static
// pointers. Output folders and environment settings are members, so each test starts with fresh
// ones.
class HdTextures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_dir_ = new TempDir("zef-hd-data");
    auto data =
        zef::install::integration::install_sample_data(*data_dir_ / "disc", *data_dir_ / "dest");
    ASSERT_TRUE(data) << data.error();
    config_ = new fs::path(*data / "config.json");
    add_package(*config_, "EXTRA", texture_package());
  }
  static void TearDownTestSuite() {
    delete config_;
    delete data_dir_;
  }

  ProcessOutput census(const fs::path& out) {
    return zef::testkit::run_capture(
        {ZEF_PLAY_EXE, "--hd-census", config_->string(), out.string()});
  }
  ProcessOutput generate(const fs::path& folder) {
    return zef::testkit::run_capture(
        {ZEF_PLAY_EXE, "--hd-generate", config_->string(), folder.string()});
  }

  // The census entries that the generator upscales.
  nlohmann::json wanted() {
    // The list comes from a real census run, not from fixed counts, so the expectations follow the
    // sample data. The check below is an EXPECT because ASSERT macros cannot be used in a function
    // that returns a value.
    const fs::path out = dir_ / "census.json";
    const ProcessOutput ran = census(out);
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    const auto report = nlohmann::json::parse(read_text(out));
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& entry : report["entries"]) {
      // The report's "keep" member is looked up by texture name. Names found there are left out,
      // so the size of the result is the total that the generator should announce.
      if (!report["keep"].contains(entry["name"].get<std::string>())) entries.push_back(entry);
    }
    return entries;
  }

  static TempDir* data_dir_;
  static fs::path* config_;
  TempDir dir_;
  // Members are initialised in declaration order, so dir_ must stay above this line. The failure
  // test looks for the error report below this folder.
  ScopedEnv appdata_{"APPDATA", (dir_ / "user").c_str()};
  ScopedEnv display_{"DISPLAY", nullptr};
  ScopedEnv driver_{"VK_ICD_FILENAMES", kLavapipe};
  // A limit inherited from the calling shell would cut the run short and break the tests that
  // expect a full set of images.
  ScopedEnv no_limit_{"ZEF_HD_LIMIT", nullptr};
  // The graphics driver's own leaks are not ours to report.
  ScopedEnv asan_{"ASAN_OPTIONS", "detect_leaks=0"};
};

TempDir* HdTextures::data_dir_ = nullptr;
fs::path* HdTextures::config_ = nullptr;

TEST_F(HdTextures, CensusReport) {
  const fs::path out = dir_ / "out.json";
  const ProcessOutput ran = census(out);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  // The ordered type keeps keys as they stand in the file. The plain json type sorts them while
  // parsing, which would make the order check pass for any input.
  const auto report = nlohmann::ordered_json::parse(read_text(out));
  EXPECT_TRUE(keys_ascending(report));
  EXPECT_GT(report["textures"].get<std::size_t>(), 0U);
  EXPECT_EQ(report["textures"], report["entries"].size());
  // Recomputes the total from the listed sizes in 64 bits; an 8 by 8 entry adds 64.
  std::uint64_t texels = 0;
  for (const auto& entry : report["entries"]) {
    texels += entry["width"].get<std::uint64_t>() * entry["height"].get<std::uint64_t>();
  }
  EXPECT_EQ(report["texels"], texels);
}

TEST_F(HdTextures, GeneratorRunAndItsSecondRun) {
  const nlohmann::json entries = wanted();
  ASSERT_GT(entries.size(), 0U);
  const std::string total = std::to_string(entries.size());
  const fs::path folder = dir_ / "hd";
  const ProcessOutput first = generate(folder);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::vector<std::string> out = lines(first.out);
  // Guards the fixed positions used below: the first two lines, the one before the last, and the
  // last.
  ASSERT_GE(out.size(), 3U) << first.out;
  EXPECT_EQ(out.front(), "progress scan 0 0");
  EXPECT_EQ(out[1], "progress generate 0 " + total);
  EXPECT_EQ(out[out.size() - 2], "progress generate " + total + " " + total);
  for (std::size_t i = 1; i + 1 < out.size(); ++i) {
    EXPECT_TRUE(out[i].starts_with("progress generate ")) << out[i];
  }
  // The prefix stops before the kept count, so the test does not depend on it or on the figures
  // that follow it.
  const std::string done =
      "done " + folder.string() + " complete true generated " + total + " kept ";
  EXPECT_TRUE(out.back().starts_with(done)) << out.back();
  // The device name in the last line shows that the run really used the CPU driver.
  EXPECT_NE(out.back().find(" s llvmpipe"), std::string::npos) << out.back();

  for (const auto& entry : entries) {
    const auto png = zef::png::read_file(folder / (entry["name"].get<std::string>() + ".png"));
    ASSERT_TRUE(png) << entry;
    // Each side grows fourfold, so a 16 by 4 texture becomes a 64 by 16 image.
    EXPECT_EQ(png->width, 4 * entry["width"].get<std::uint32_t>());
    EXPECT_EQ(png->height, 4 * entry["height"].get<std::uint32_t>());
  }
  EXPECT_TRUE(zef::client::hd::generate::manifest_is_current(folder));
  const auto manifest = nlohmann::json::parse(read_text(folder / "manifest.json"));
  EXPECT_EQ(manifest["generated"], entries.size());

  // Everything is there: one report of (total, total), nothing written.
  const auto written =
      fs::last_write_time(folder / (entries[0]["name"].get<std::string>() + ".png"));
  const ProcessOutput second = generate(folder);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  const std::vector<std::string> again = lines(second.out);
  // The three lines are the scan, a single progress report and the closing line. That last line
  // has the same prefix as before, so its "generated" number counts images that are present, even
  // if this run wrote none.
  ASSERT_EQ(again.size(), 3U) << second.out;
  EXPECT_EQ(again[1], "progress generate " + total + " " + total);
  EXPECT_TRUE(again[2].starts_with(done)) << again[2];
  EXPECT_EQ(fs::last_write_time(folder / (entries[0]["name"].get<std::string>() + ".png")),
            written);
}

// ZEF_HD_LIMIT, and whether it limits the run (one run per value).
class HdTextureLimits : public HdTextures,
                        public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(HdTextureLimits, KeepOnlyTheSmallestMissingKeys) {
  const auto [value, limits] = GetParam();
  const nlohmann::json entries = wanted();
  // The set sorts the names as strings, and the final loop relies on that order to tell which
  // images a limited run should have made.
  std::set<std::string> keys;
  for (const auto& entry : entries) keys.insert(entry["name"].get<std::string>());
  // With at least four keys, a limit of 3 leaves something undone, so a limited run can be told
  // from a complete one.
  ASSERT_GE(keys.size(), 4U);
  // The text is converted only when it should act as a limit. "+3" gives 3, while "-3" is never
  // passed to stoul, which would wrap it to a huge number.
  const std::size_t generated = limits ? std::stoul(value) : keys.size();
  const ScopedEnv limit("ZEF_HD_LIMIT", value);
  const fs::path folder = dir_ / "hd";
  const ProcessOutput ran = generate(folder);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  const auto manifest = nlohmann::json::parse(read_text(folder / "manifest.json"));
  EXPECT_EQ(manifest["generated"], generated);
  EXPECT_EQ(manifest["complete"], generated == keys.size());
  std::size_t n = 0;
  for (const std::string& key : keys) {
    // The counter is compared before it is raised: with a limit of 3, positions 0 to 2 must have
    // an image and later ones must not. Checking for absence catches a run that picks the wrong
    // keys.
    EXPECT_EQ(fs::exists(folder / (key + ".png")), n++ < generated) << key;
  }
}

// Zero is a real limit that generates nothing, and a leading plus is accepted. A minus sign or a
// leading space makes the value ineffective, and the run is then expected to complete.
INSTANTIATE_TEST_SUITE_P(Values, HdTextureLimits,
                         ::testing::Values(std::pair{"0", true}, std::pair{"+3", true},
                                           std::pair{"-3", false}, std::pair{" 3", false}));

TEST_F(HdTextures, AReaderThatGoesAwayLeavesAnIncompleteManifest) {
  const fs::path folder = dir_ / "hd";
  const std::vector<std::string> args = {"--hd-generate", config_->string(), folder.string()};
  auto child = zef::engine::process::Child::spawn(ZEF_PLAY_EXE, args);
  ASSERT_TRUE(child) << child.error();
  zef::UniqueFd out = child->take_output();
  // Read up to the first "generate" line, then close the pipe.
  std::string text;
  std::array<std::uint8_t, 256> buffer{};
  // A read may end in the middle of a line, so finding the words is not enough; the loop also
  // waits for the newline after them.
  while (text.find("progress generate") == std::string::npos ||
         text.find('\n', text.find("progress generate")) == std::string::npos) {
    const auto n = zef::read_some(out.get(), buffer);
    // End of output or a read error before that line fails the test here instead of looping
    // forever.
    ASSERT_TRUE(n && *n > 0) << text;
    text.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  // This must come before the wait, because the child has to find its reader gone while it still
  // has work to report.
  out.close();
  const auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (zef::engine::process::ExitStatus{}));
  const auto manifest = nlohmann::json::parse(read_text(folder / "manifest.json"));
  // The manifest is written even for a stopped run, but marked incomplete, and the check below
  // must then not accept the folder as current.
  EXPECT_EQ(manifest["complete"], false);
  EXPECT_FALSE(zef::client::hd::generate::manifest_is_current(folder));
}

TEST_F(HdTextures, FailuresEndWithCodeOneAndTheReport) {
  // A plain file in the place of a parent folder makes it impossible to create the first case's
  // output folder. The second case has a usable folder but names a driver manifest that does not
  // exist.
  dir_.write_text("file", "x");
  const struct {
    fs::path folder;
    const char* driver;
  } cases[] = {{dir_ / "file" / "hd", kLavapipe}, {dir_ / "nogpu", "/nonexistent/icd.json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Overrides the fixture's driver for one pass of the loop and ends with it, so the cases do
    // not affect each other.
    const ScopedEnv driver("VK_ICD_FILENAMES", c.driver);
    const ProcessOutput ran = generate(c.folder);
    EXPECT_EQ(ran.exit_code, 1);
    const std::vector<std::string> err = lines(ran.err);
    ASSERT_FALSE(err.empty());
    // The comparison is exact, so the report must hold only the latest failure: both cases use the
    // same file, and text left from the first would fail the second. The splitting has removed the
    // newline from the error line, so the report must not end with one.
    EXPECT_EQ(read_text(dir_ / "user" / "zef-native" / "last-error.txt"),
              "The game could not start:\n" + err.back());
    EXPECT_FALSE(fs::exists(c.folder / "manifest.json"));
  }
}

}  // namespace
