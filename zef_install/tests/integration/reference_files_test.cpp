// The built zef_import on the sample disc: the maintenance commands make the
// reference files, probe judges every layout of the disc, verify checks a
// data folder made from each layout by the extraction stage, and config
// writes the sample disc's document into such a folder.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../test_helpers.hpp"
#include "sample_disc_setup.hpp"
#include "zef/base/sha256.hpp"
#include "zef/install/config.hpp"
#include "zef/install/extract.hpp"
#include "zef/install/reference.hpp"
#include "zef/install/source.hpp"
#include "zef/testkit/captured_stream.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::TempDir;

// Names inside the sample folder: the disc as a folder, as a plain image and as two raw images.
const std::vector<std::string> kSources = {"disc", "disc.iso", "disc-mode1.bin", "disc-mode2.bin"};

testkit::ProcessOutput import(std::vector<std::string> args) {
  return integration::run_import(std::move(args));
}

// dump() adds the quotes and escapes the message, so a path with a quote or backslash in it still
// gives the expected line.
std::string error_line(std::string_view message) {
  return "{\"event\":\"error\",\"message\":" + json(message).dump() + "}\n";
}

// The tests share one sample folder, so files they add to it need names of their own. Data folders
// that get changed are made in separate temporary folders.
class SampleDiscCommands : public ::testing::Test {
 protected:
  // The sample disc and the reference files made from it, once for all tests.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>("zef-sample");
    const auto made = integration::make_sample_disc(dir_->path());
    ASSERT_TRUE(made) << made.error();
  }
  // Released here because a static member would otherwise live until the program exits.
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string path(std::string_view name) { return (dir_->path() / name).string(); }
  static fs::path reference() { return dir_->path() / "import"; }

  // A data folder made from the source as an install lays it out: the
  // profile's copy files under "disc", the extracted archive under "wad" and
  // the two reference files.
  static void make_data_folder(const std::string& source_name, const fs::path& data) {
    // A failed ASSERT in this helper ends only the helper. The calling test is marked as failed
    // but goes on with an incomplete folder.
    const json profile = json::parse(testkit::read_text(reference() / "supported-disc.json"));
    const json catalog = json::parse(testkit::read_text(reference() / "catalog.json"));
    auto source = source::open_source(path(source_name));
    ASSERT_TRUE(source) << source.error().display();
    fs::create_directories(data);
    for (const DiscFile& file : install::disc_file_list(profile)) {
      const auto bytes = source::read_file(*source, file.path);
      ASSERT_TRUE(bytes) << bytes.error().display();
      if (file.use == "copy") {
        const fs::path target = data / "disc" / file.path;
        // Disc paths can name folders: "IRX/ZRQ.IRX" goes to disc/IRX, which has to exist before
        // the stream can create the file.
        fs::create_directories(target.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the bytes are written
        // out before verify reads them.
        std::ofstream(target, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
      } else if (file.use == "extract") {
        // Extraction needs a reporter; its events are caught here and left unread, so they do not
        // mix with the test's own output.
        testkit::CapturedStream events;
        ProgressReporter progress(events.get());
        const auto manifest =
            fixture::extract_archive(*bytes, sha256_hex(*bytes), catalog, data, progress);
        ASSERT_TRUE(manifest) << manifest.error().display();
      }
    }
    // copy_file throws if the target exists, so each call needs a new data folder.
    fs::copy_file(reference() / "supported-disc.json", data / "supported-disc.json");
    fs::copy_file(reference() / "catalog.json", data / "catalog.json");
    // The configuration as an install writes it, which verify reads back.
    const auto written = config::write_config(data, catalog);
    ASSERT_TRUE(written) << written.error().display();
  }

  // The number of files verify checks: the profile's copy files and every
  // archive entry.
  static std::string checked() {
    const json profile = json::parse(testkit::read_text(reference() / "supported-disc.json"));
    std::size_t n = 0;
    // The comparison adds 1 or 0. The sample profile has four copy files, so the total is four
    // plus the number of files in expected/wad. That folder has no manifest.json, and the manifest
    // is not counted.
    for (const DiscFile& file : install::disc_file_list(profile)) n += file.use == "copy";
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(dir_->path() / "expected" / "wad"))
      ++n;
    return std::to_string(n);
  }

  static inline std::unique_ptr<TempDir> dir_;
};

TEST_F(SampleDiscCommands, MakeSupportedGivesOneProfileFromEveryImageLayout) {
  const std::string made = testkit::read_text(reference() / "supported-disc.json");
  for (const std::string image : {"disc-mode1.bin", "disc-mode2.bin"}) {
    const fs::path out = dir_->path() / ("profile-" + image + ".json");
    const auto run =
        import({"make-supported", path(image), path("profile-input.json"), out.string()});
    EXPECT_EQ(run.exit_code, 0) << image;
    EXPECT_EQ(run.out, "") << image;
    // The raw layouts give the same bytes as the stored profile, so nothing in a profile may
    // depend on the sector layout it was read from.
    EXPECT_EQ(testkit::read_text(out), made) << image;
  }

  // The expected list is built from the disc folder, not from an image. Array order counts in the
  // comparison, so the files must come in exactly this order.
  json files = json::array();
  for (const auto& [name, use] :
       std::vector<std::pair<std::string, std::string>>{{"SLUS_391.58", "copy"},
                                                        {"WAD.BIN", "extract"},
                                                        {"IRX/ZRQ.IRX", "copy"},
                                                        {"MPEG/INTRO.PSS", "copy"},
                                                        {"MPEG2/END.PSS", "copy"}}) {
    const std::vector<std::uint8_t> bytes = testkit::read_file(dir_->path() / "disc" / name);
    files.push_back(
        {{"path", name}, {"sha256", sha256_hex(bytes)}, {"size", bytes.size()}, {"use", use}});
  }
  const json profile = json::parse(made);
  EXPECT_EQ(profile["files"], files);
  // The hash is that of the plain image. As the three profiles are equal, it also holds for those
  // made from the raw images.
  EXPECT_EQ(profile["image_sha256"], sha256_hex(testkit::read_file(dir_->path() / "disc.iso")));
  // The document ends without a newline.
  EXPECT_EQ(made.back(), '}');

  // A folder has no image to hash, so the command has to refuse it and must not create the output
  // file.
  const fs::path refused = dir_->path() / "from-folder.json";
  const auto folder =
      import({"make-supported", path("disc"), path("profile-input.json"), refused.string()});
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_EQ(folder.out, error_line("make-supported reads an image"));
  EXPECT_FALSE(fs::exists(refused));
}

TEST_F(SampleDiscCommands, MakeCatalogKeepsEveryEntryCompact) {
  const std::string text = testkit::read_text(reference() / "catalog.json");
  const json catalog = json::parse(text);
  // Parsing and dumping again gives the same text only if the file has no extra whitespace and its
  // keys are in the sorted order that nlohmann::json keeps.
  EXPECT_EQ(text, catalog.dump());
  const json input = json::parse(testkit::read_text(dir_->path() / "catalog-input.json"));
  EXPECT_EQ(catalog["entries"], input["entries"]);
  EXPECT_EQ(catalog["source_sha256"],
            sha256_hex(testkit::read_file(dir_->path() / "disc" / "WAD.BIN")));
  EXPECT_EQ(catalog["schema_version"], 1);
}

TEST_F(SampleDiscCommands, ProbeOfEveryLayoutIsOneSupportedEvent) {
  // The dash is expected as its plain UTF-8 bytes in the output, not as a JSON escape.
  const std::string message = "Cairnwold: Ember Oath (SLUS_391.58, NTSC-U) \u2014 supported";
  for (const std::string& name : kSources) {
    const auto run = import({"probe", path(name), "--reference", reference().string()});
    // A folder has no volume label, so its volume is null, while the three images share one
    // expected line.
    const std::string expected =
        name == "disc" ? "{\"event\":\"probe\",\"kind\":\"directory\",\"message\":\"" + message +
                             "\",\"supported\":true,\"volume\":null}\n"
                       : "{\"event\":\"probe\",\"kind\":\"image\",\"message\":\"" + message +
                             "\",\"supported\":true,\"volume\":\"SAMPLE_DISC\"}\n";
    EXPECT_EQ(run.out, expected) << name;
    EXPECT_EQ(run.exit_code, 0) << name;
  }
}

TEST_F(SampleDiscCommands, ProbeWithoutReferenceFilesFails) {
  TempDir empty;
  // The image itself is good and only the reference folder is empty, so the error has to name the
  // profile and not the source.
  const auto run = import({"probe", path("disc.iso"), "--reference", empty.path().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            error_line((empty / "supported-disc.json").string() + ": No such file or directory"));
}

TEST_F(SampleDiscCommands, DataFolderOfEveryLayoutVerifies) {
  const fs::path expected = dir_->path() / "expected" / "wad";
  std::set<std::string> expected_names;
  for (const auto& entry : fs::directory_iterator(expected)) {
    expected_names.insert(entry.path().filename());
  }
  for (const std::string& name : kSources) {
    TempDir data;
    make_data_folder(name, data.path());
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(data / "wad")) {
      names.insert(entry.path().filename());
    }
    // Extraction writes the manifest, but expected/wad has no copy of it. It joins the set for the
    // comparison of names and leaves it again before the loop that compares bytes.
    expected_names.insert("manifest.json");
    EXPECT_EQ(names, expected_names) << name;
    expected_names.erase("manifest.json");
    for (const std::string& file : expected_names) {
      EXPECT_EQ(testkit::read_file(data / "wad" / file), testkit::read_file(expected / file))
          << name << " " << file;
    }
    EXPECT_TRUE(testkit::read_text(data / "wad" / "manifest.json").ends_with("}\n"));

    const auto run = import({"verify", data.path().string()});
    EXPECT_EQ(run.out, "{\"checked\":" + checked() + ",\"differing\":[],\"event\":\"verify\"}\n")
        << name;
    EXPECT_EQ(run.exit_code, 0) << name;
  }
}

TEST_F(SampleDiscCommands, VerifyNamesEachDamagedFile) {
  // One way of damaging one installed file; file is its path relative to the data folder, in the
  // form verify reports it.
  struct Damage {
    std::string file;
    std::function<void(const fs::path&)> apply;
  };
  // A changed byte at unchanged size, a missing file, and a file one byte too long.
  const std::vector<Damage> cases = {
      {"disc/MPEG/INTRO.PSS",
       [](const fs::path& p) {
         // Opening for both reading and writing keeps the content; opening for writing alone would
         // empty the file.
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(300'000);
         // XOR with a value other than zero always changes the byte: 0x00 becomes 0x5A, for
         // example. The file must be longer than 300,000 bytes for the index to be valid.
         f.put('\x5A' ^ static_cast<char>(testkit::read_file(p)[300'000]));
       }},
      {"wad/000003-77770001.dat", [](const fs::path& p) { fs::remove(p); }},
      {"disc/IRX/ZRQ.IRX",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app).put('\0'); }},
  };
  for (const Damage& c : cases) {
    TempDir data;
    // Made anew for each case, so the damage of one case cannot show up in the next and exactly
    // one file differs.
    make_data_folder("disc.iso", data.path());
    c.apply(data / c.file);
    const auto run = import({"verify", data.path().string()});
    // Two lines are expected: the verify event with its result, then the error event that goes
    // with exit code 1.
    EXPECT_EQ(run.out, "{\"checked\":" + checked() + ",\"differing\":[\"" + c.file +
                           "\"],\"event\":\"verify\"}\n" + error_line("1 installed files differ"))
        << c.file;
    EXPECT_EQ(run.exit_code, 1) << c.file;
  }
}

TEST_F(SampleDiscCommands, ConfigOfTheDataFolderIsTheSampleDocument) {
  const fs::path golden = fs::path(ZEF_INSTALL_TEST_DATA) / "sample_config.json";
  TempDir data;
  make_data_folder("disc-mode2.bin", data.path());
  // The keys stand in sorted order, so "config" comes before "event".
  const std::string done =
      "{\"config\":" + json((data / "config.json").string()).dump() + ",\"event\":\"done\"}\n";
  // A second run, with a reference folder that config ignores, gives the same bytes.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--reference", "/none"}}) {
    std::vector<std::string> args = {"config", data.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = import(args);
    EXPECT_EQ(run.out, done);
    EXPECT_EQ(run.exit_code, 0);
    // Compared as text, so a change in spacing or key order fails even where the JSON values are
    // equal.
    EXPECT_EQ(testkit::read_text(data / "config.json"), testkit::read_text(golden));
  }
}

}  // namespace
}  // namespace zef::install
