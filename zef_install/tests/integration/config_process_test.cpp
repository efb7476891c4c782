// "zef_import config DATA_DIR" as a process, when it fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::install {
namespace {

TEST(ConfigProcess, AMissingCatalogEndsWithItsPathAndTheSystemsText) {
  testkit::TempDir dir;
  const testkit::ProcessOutput run =
      testkit::run_capture({ZEF_IMPORT_EXE, "config", dir.path().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "{\"event\":\"error\",\"message\":\"" + (dir / "catalog.json").string() +
                         ": No such file or directory\"}\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));
}

}  // namespace
}  // namespace zef::install
