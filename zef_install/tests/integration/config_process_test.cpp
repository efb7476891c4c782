// "zef_import config DATA_DIR" as a process: its one event, exit codes and
// repeatable output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../config_fixture.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

using testkit::read_text;
using testkit::run_capture;

TEST(ConfigProcess, WritesTheDocumentAndOneDoneEvent) {
  testkit::TempDir dir;
  fixture::DataFolder::minimal().write(dir.path());
  const std::string path = (dir / "config.json").string();
  const std::string done = "{\"config\":\"" + path + "\",\"event\":\"done\"}\n";

  const testkit::ProcessOutput first = run_capture({ZEF_IMPORT_EXE, "config", dir.path()});
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, done);
  EXPECT_EQ(first.err, "");
  const std::string document = read_text(dir / "config.json");
  EXPECT_TRUE(document.starts_with("{\n  \"audio\": {"));
  EXPECT_TRUE(document.ends_with("\n}"));

  // "--reference" is accepted and plays no part; the bytes do not change.
  const testkit::ProcessOutput second =
      run_capture({ZEF_IMPORT_EXE, "--reference", "/nowhere", "config", dir.path()});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.out, done);
  EXPECT_EQ(read_text(dir / "config.json"), document);
}

TEST(ConfigProcess, AMissingCatalogEndsWithTheSystemsText) {
  testkit::TempDir dir;
  const testkit::ProcessOutput run = run_capture({ZEF_IMPORT_EXE, "config", dir.path()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "{\"event\":\"error\",\"message\":\"No such file or directory\"}\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));
}

}  // namespace
}  // namespace zef::install
