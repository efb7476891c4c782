// installer.exe's batch mode on the sample disc: the program beside a
// payload with the built importer, run as a process.
#include <QDir>

#include <gtest/gtest.h>

#include "support.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::installer {
namespace {

namespace fs = std::filesystem;
using wintest::qpath;

class WindowsBatchTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{"zef-batch"};
  // Built from dir, so it has to stay declared after it.
  QString program = qpath(dir / "bin" / "installer.exe");

  void SetUp() override {
    // The links lie in the user's own folders, outside the temporary one, so they are cleared
    // before each test as well as after. Otherwise a link left by an interrupted run could pass
    // for a new one.
    wintest::removeLinks();
    fs::create_directories(dir / "bin");
    fs::copy_file(fs::path(ZEF_INSTALLER_EXE), dir / "bin" / "installer.exe");
  }
  void TearDown() override { wintest::removeLinks(); }

  // The payload beside the program.
  void makePayload() {
    // A failed ASSERT leaves only this helper, not the test that calls it, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    const QString made = wintest::makeSamplePayload(dir / "bin" / "payload");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
  }
};

TEST_F(WindowsBatchTest, InstallsTheSampleImageAndMakesBothShortcuts) {
  ASSERT_NO_FATAL_FAILURE(makePayload());
  // The spaces, the dash, the accent and the Japanese characters have to survive the command line,
  // the program's UTF-8 output and the shell links.
  const fs::path dest = dir / "Ember Oath — été 日本";
  const wintest::Run out =
      wintest::run(program, {QStringLiteral("--batch"), QStringLiteral("--shortcuts"),
                             QStringLiteral("--source"), wintest::sampleImage(),
                             QStringLiteral("--dest"), qpath(dest)});
  ASSERT_EQ(out.exitCode, 0) << out.out.toStdString() << out.err.toStdString();
  const QStringList got = wintest::lines(out.out);
  // Fatal, because front(), got[1] and back() below need a list that is long enough.
  ASSERT_GE(got.size(), 4);
  EXPECT_TRUE(got.front().startsWith(QStringLiteral("probe: supported: "))) << got.front().toStdString();
  EXPECT_EQ(got[1], QStringLiteral("step: Copying the game's programs"));
  EXPECT_TRUE(got.contains(QStringLiteral("step: Importing the game from your disc")));
  // Progress is compared as a whole line, so a run that stops reporting at 99% fails here.
  EXPECT_TRUE(got.contains(QStringLiteral("progress: 100%")));
  EXPECT_EQ(got.back(), QStringLiteral("installed: ") + QDir::toNativeSeparators(qpath(dest)));
  for (const char* name : {"zef_import.exe", "README.txt", "install.json", "import/catalog.json"}) {
    EXPECT_TRUE(fs::is_regular_file(dest / name)) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(dest / "data" / "config.json"));

  const QString game = QDir::toNativeSeparators(qpath(dest / "zef_play.exe"));
  for (const QString& link : {wintest::menuLink(), wintest::desktopLink()}) {
    const auto read = wintest::readShellLink(link);
    // Fatal for the same reason: read is dereferenced in the next lines.
    ASSERT_TRUE(read.has_value()) << link.toStdString();
    EXPECT_EQ(read->target, game);
    EXPECT_EQ(read->workingFolder, QDir::toNativeSeparators(qpath(dest)));
  }
}

TEST_F(WindowsBatchTest, FailedShortcutFailsTheRunButKeepsTheInstallation) {
  ASSERT_NO_FATAL_FAILURE(makePayload());
  // Makes a folder at the link's own path with another folder inside it, so no file can be written
  // under that name and a plain delete fails too.
  ASSERT_TRUE(QDir().mkpath(QDir(wintest::menuLink()).filePath(QStringLiteral("in the way"))));
  const wintest::Run out =
      wintest::run(program, {QStringLiteral("--batch"), QStringLiteral("--shortcuts"),
                             QStringLiteral("--source"), wintest::sampleDisc(),
                             QStringLiteral("--dest"), qpath(dir / "dest")});
  // A failed run ends with 1; arguments that are refused before any work end with 2, as the test
  // of a missing --dest shows.
  EXPECT_EQ(out.exitCode, 1);
  const QStringList got = wintest::lines(out.out);
  ASSERT_FALSE(got.isEmpty());
  EXPECT_EQ(got.back(), QStringLiteral("error: The shortcut %1 could not be created.")
                            .arg(QDir::toNativeSeparators(wintest::menuLink())));
  // The shortcuts come last, so their failure leaves a complete installation behind. The desktop
  // link is absent because the menu link is tried first and its failure ends the step.
  EXPECT_TRUE(fs::is_regular_file(dir / "dest" / "install.json"));
  EXPECT_FALSE(wintest::present(wintest::desktopLink()));
}

TEST_F(WindowsBatchTest, BatchWithoutDestIsRefused) {
  const wintest::Run out = wintest::run(
      program, {QStringLiteral("--batch"), QStringLiteral("--source"), wintest::sampleImage()});
  EXPECT_EQ(out.exitCode, 2);
  // The complaint goes to the error stream alone, so a caller that parses standard output sees
  // nothing.
  EXPECT_EQ(out.out, QByteArray());
  EXPECT_EQ(wintest::lines(out.err), QStringList{QStringLiteral("--batch needs --source and --dest")});
}

TEST_F(WindowsBatchTest, ListDiscsWinsOverBatch) {
  // --batch without --source and --dest would end with 2, so exit code 0 shows that the listing is
  // handled first.
  const wintest::Run out =
      wintest::run(program, {QStringLiteral("--list-discs"), QStringLiteral("--batch")});
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.err, QByteArray());
  // The number of drives depends on the machine. An empty list passes, and each line that does
  // appear must have a tab between its fields.
  for (const QString& line : wintest::lines(out.out)) {
    EXPECT_TRUE(line.contains(u'\t')) << line.toStdString();
  }
}

}  // namespace
}  // namespace zef::installer
