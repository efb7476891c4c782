// The installer program's command line, run as a process on the sample disc
// with the built importer.
#include <gtest/gtest.h>

#include <QDir>

#include <fstream>

#include "support.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/sample_disc.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::installer {
namespace {

namespace fs = std::filesystem;

// Splits at line feeds and keeps empty lines. Text after the last line feed is dropped, so "a\nb"
// gives just "a"; the tests thereby see only lines that were ended.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    result.push_back(text.substr(start, end - start));
  }
  return result;
}

// The installer program beside a payload of the sample disc.
class BatchTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{"zef-batch"};
  // Built from `dir`, so it has to be declared after it.
  fs::path program = dir / "bin" / "installer";

  void SetUp() override {
    fs::create_directories(dir / "bin");
    std::error_code ec;
    // A hard link avoids copying the program for each test, but it cannot cross file systems; in
    // that case the program is copied.
    fs::create_hard_link(ZEF_INSTALLER_EXE, program, ec);
    if (ec) fs::copy_file(ZEF_INSTALLER_EXE, program);
    const std::string made = test::makeSamplePayload(dir / "sample", dir / "bin" / "payload");
    // The helper returns an error text, and an empty one means that the payload was made.
    ASSERT_TRUE(made.empty()) << made;
  }

  // Runs the program with `args` after its own path and collects its exit code and both outputs.
  testkit::ProcessOutput run(std::vector<std::string> args) {
    args.insert(args.begin(), program.string());
    return testkit::run_capture(args);
  }
};

// The whole way through: probe, steps, percentages, the closing line and the files on disk.
TEST_F(BatchTest, InstallsTheSampleDiscIntoARelativeFolder) {
  const fs::path dest = dir / "dest";
  // The folder is given relative to the current one.
  const testkit::ProcessOutput out =
      testkit::run_capture({"/bin/sh", "-c", R"(cd "$0" && exec "$1" --batch --source "$2" --dest ./dest/)",
                            dir.path().string(), program.string(),
                            (dir / "sample" / "disc.iso").string()});
  ASSERT_EQ(out.exit_code, 0) << out.out << out.err;
  const std::vector<std::string> got = lines(out.out);
  // Checked first, because the lines below index into the result.
  ASSERT_GE(got.size(), 4U);
  EXPECT_TRUE(got.front().starts_with("probe: supported: ")) << got.front();
  EXPECT_EQ(got[1], "step: Copying the game's programs");
  // `./dest/` has to come back as a full path without the "./" and the trailing slash.
  EXPECT_EQ(got.back(), "installed: " + dest.string());
  std::vector<std::string> percents;
  std::vector<std::string> steps;
  for (const std::string& line : got) {
    if (line.starts_with("progress: ")) percents.push_back(line);
    if (line.starts_with("step: ")) steps.push_back(line.substr(6));
  }
  EXPECT_EQ(percents.back(), "progress: 100%");
  std::vector<std::string> unique = percents;
  // `std::unique` drops neighbouring repeats, so 10%, 10%, 20% would shrink to 10%, 20% and no
  // longer equal the original list.
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(unique, percents) << "each percentage is printed once";
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Importing the game from your disc"), steps.end());
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Extracting the game data"), steps.end());
  for (const char* name : {"zef_import", "README.txt", "install.json", "import/catalog.json"}) {
    EXPECT_TRUE(fs::is_regular_file(dest / name)) << name;
  }
  EXPECT_TRUE(fs::is_directory(dest / "data"));
  EXPECT_FALSE(fs::exists(dest / "zef_play"));
}

// A shortcut that cannot be made gives exit code 1 and an error as the last line, while the
// finished installation stays in place.
TEST_F(BatchTest, FailedShortcutFailsTheRunButKeepsTheInstallation) {
  std::ofstream(dir / "xdg") << "a file where the folder should be";
  // The menu entry belongs in `applications` below this path. As the path is a file, that folder
  // cannot be made and writing the entry fails.
  const test::ScopedEnv data("XDG_DATA_HOME", dir / "xdg");
  const testkit::ProcessOutput out = run({"--batch", "--shortcuts", "--source",
                                          (dir / "sample" / "disc.iso").string(), "--dest",
                                          (dir / "dest").string()});
  EXPECT_EQ(out.exit_code, 1);
  const std::vector<std::string> got = lines(out.out);
  ASSERT_FALSE(got.empty());
  // The menu entry is the one named, because `createShortcuts` tries it before the desktop one.
  EXPECT_EQ(got.back(), "error: The shortcut " + (dir / "xdg").string() +
                            "/applications/Cairnwold Ember Oath.desktop could not be created.");
  EXPECT_TRUE(fs::is_regular_file(dir / "dest" / "install.json"));
}

// A disc that fails the probe ends the run with exit code 2 and that single line of output, before
// the destination folder is created.
TEST_F(BatchTest, UnsupportedSourceEndsAfterTheProbe) {
  // Another disc: the sample disc's boot file and nothing else.
  fs::create_directories(dir / "other");
  fs::copy_file(dir / "sample" / "disc" / "SYSTEM.CNF", dir / "other" / "SYSTEM.CNF");
  const auto made = testkit::make_iso(testkit::IsoMaker::Xorriso, dir / "other", dir / "other.iso");
  ASSERT_TRUE(made.has_value()) << made.error();
  const testkit::ProcessOutput out =
      run({"--batch", "--source", (dir / "other.iso").string(), "--dest", (dir / "dest").string()});
  EXPECT_EQ(out.exit_code, 2);
  const std::vector<std::string> got = lines(out.out);
  ASSERT_EQ(got.size(), 1U) << out.out;
  EXPECT_TRUE(got[0].starts_with("probe: not supported: ")) << got[0];
  // The refusal is a normal answer on standard output, so the error output stays empty.
  EXPECT_EQ(out.err, "");
  EXPECT_FALSE(fs::exists(dir / "dest"));
}

// Incomplete arguments are refused with exit code 2 and a message on the error output; the empty
// standard output shows that no probe was reported.
TEST_F(BatchTest, BatchWithoutDestIsRefused) {
  const testkit::ProcessOutput out = run({"--batch", "--source", "disc.iso"});
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "--batch needs --source and --dest\n");
}

// `--batch` without a source and destination would be refused with exit code 2, so a 0 here shows
// that the list request is handled first. The list itself is not compared, since it depends on the
// machine's drives.
TEST_F(BatchTest, ListDiscsWinsOverBatch) {
  const testkit::ProcessOutput out = run({"--list-discs", "--batch"});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.err, "");
}

}  // namespace
}  // namespace zef::installer
