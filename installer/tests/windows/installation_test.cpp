// The installation run on Windows with the built importer: names outside the
// ANSI code page in the install folder.
#include "zef/installer/installation.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include "support.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::installer {
namespace {

namespace fs = std::filesystem;
using wintest::qpath;

TEST(WindowsInstallationTest, FailedImportRemovesTheWorkFolderBesideNamesOutsideTheCodePage) {
  testkit::TempDir dir{"zef-install"};
  const QString made = wintest::makeSamplePayload(dir / "payload");
  ASSERT_TRUE(made.isEmpty()) << made.toStdString();
  // This file stands for something the user already had in the install folder, while .zef-import-1
  // plays the work folder of an import. The clean-up must tell them apart, even with a name beside
  // it that the ANSI code page cannot hold.
  const fs::path mine = dir.write_text("dest/日本 — été.txt", "mine");
  dir.write_text("dest/.zef-import-1/part", "x");
  // An empty folder exists as a path but holds nothing to import, so the run has to fail.
  fs::create_directories(dir / "not a disc");

  Installation installation(nullptr, qpath(dir / "payload"));
  // ok starts as true so that the check below passes only if the signal really delivered false.
  bool ended = false;
  bool ok = true;
  QObject::connect(&installation, &Installation::finished, [&](bool succeeded, const QString&) {
    ended = true;
    ok = succeeded;
  });
  installation.start(qpath(dir / "not a disc"), qpath(dir / "dest"));
  // The result comes through a signal, so the test keeps the event loop turning until the handler
  // has run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(dir / "dest/.zef-import-1"));
  EXPECT_TRUE(fs::is_regular_file(mine));
  // A failed run must not leave the payload's programs behind either.
  EXPECT_FALSE(fs::exists(dir / "dest/zef_import.exe"));
}

}  // namespace
}  // namespace zef::installer
