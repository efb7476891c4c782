/*
 * Checks three parts of the installer: the probe that asks the importer about a disc, the list of
 * disc volumes and the making of shortcuts. For the probe, a shell script takes the importer's
 * place, and ProbeRun connects to the signal before start() and collects each answer with the
 * source it belongs to. Where one answer must be the last, a case waits longer and then checks the
 * count. The shortcut cases point the home and XDG folders into a temporary one, so the files
 * appear there.
 */
#include "zef/installer/probe.hpp"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"
#include "zef/installer/drives.hpp"
#include "zef/installer/shortcuts.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::installer {
namespace {

namespace fs = std::filesystem;
using test::qpath;
using test::waitUntil;

// The arguments of one finished signal. `source` tells which start() it answers when several were
// made.
struct Answer {
  QString source;
  bool supported = false;
  QString message;
};

// Starts probes and collects their answers.
struct ProbeRun {
  Probe probe;
  std::vector<Answer> answers;

  // The connection holds `this`, so a ProbeRun has to stay where it was built.
  explicit ProbeRun(const fs::path& payload) : probe(nullptr, qpath(payload)) {
    QObject::connect(&probe, &Probe::finished,
                     [this](const QString& source, bool supported, const QString& message) {
                       answers.push_back({source, supported, message});
                     });
  }
  // Satisfied by more answers than `count` as well, so a case that allows exactly one also checks
  // the size.
  bool wait(std::size_t count) {
    return waitUntil([&] { return answers.size() >= count; });
  }
};

struct ProbeCase {
  const char* name;
  const char* importer;
  bool supported;
  const char* message;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeAnswerTest : public ::testing::TestWithParam<ProbeCase> {};

// The answer must come with the source as given and must leave the probe idle. The exit code is
// not what decides: the Error case exits with 1 and its own message still gets through.
TEST_P(ProbeAnswerTest, LastProbeOrErrorLineAnswers) {
  testkit::TempDir dir{"zef-probe"};
  test::writeStubPayload(dir / "payload", GetParam().importer);
  ProbeRun run(dir / "payload");
  run.probe.start(QStringLiteral("/discs/game.iso"));
  ASSERT_TRUE(run.wait(1));
  EXPECT_EQ(run.answers[0].source, QStringLiteral("/discs/game.iso"));
  EXPECT_EQ(run.answers[0].supported, GetParam().supported);
  EXPECT_EQ(run.answers[0].message, QString::fromUtf8(GetParam().message));
  EXPECT_FALSE(run.probe.isRunning());
}

// In ErrorAfterProbe the later line replaces the message, while `supported` stays as the probe
// line set it. Garbage has neither kind of line, so the fixed text is used. ArgumentsInOrder sends
// its first three arguments back as the message, which shows the order the importer sees.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ProbeAnswerTest,
    ::testing::Values(
        ProbeCase{"Supported",
                  R"(echo '{"event":"probe","kind":"image","message":"fine","supported":true}')",
                  true, "fine"},
        ProbeCase{"Error", R"(echo 'noise'; echo '{"event":"error","message":"unreadable"}'; exit 1)",
                  false, "unreadable"},
        ProbeCase{"ErrorAfterProbe",
                  R"(echo '{"event":"probe","message":"fine","supported":true}'
                     echo '{"event":"error","message":"late"}')",
                  true, "late"},
        ProbeCase{"Garbage", R"(echo 'not json'; echo '{"event":"verify"}'; kill -SEGV $$)", false,
                  "The disc could not be checked."},
        ProbeCase{"ArgumentsInOrder",
                  R"(printf '{"event":"probe","message":"%s %s %s","supported":false}\n' "$1" "$2" "$3")",
                  false, "probe /discs/game.iso --reference"}),
    [](const auto& info) { return std::string(info.param.name); });

// The source is a file name that looks like an option. Made absolute, it begins with the current
// folder's path, so the importer cannot take it for one.
TEST(ProbeTest, RelativeSourceBecomesAnAbsolutePath) {
  testkit::TempDir dir{"zef-probe"};
  test::writeStubPayload(dir / "payload",
                         R"(printf '{"event":"probe","message":"%s","supported":false}\n' "$2")");
  ProbeRun run(dir / "payload");
  run.probe.start(QStringLiteral("--reference"));
  ASSERT_TRUE(run.wait(1));
  EXPECT_EQ(run.answers[0].message, QDir::current().absoluteFilePath(QStringLiteral("--reference")));
}

TEST(ProbeTest, MissingImporterIsReported) {
  testkit::TempDir dir{"zef-probe"};
  // Both reference files are needed here, since without them the answer would be about the
  // references and the missing program would not come to light.
  dir.write_text("payload/import/supported-disc.json", "{}");
  dir.write_text("payload/import/catalog.json", "{}");
  ProbeRun run(dir / "payload");
  run.probe.start(QStringLiteral("/discs/game.iso"));
  ASSERT_TRUE(run.wait(1));
  EXPECT_FALSE(run.answers[0].supported);
  EXPECT_EQ(run.answers[0].message, QStringLiteral("The importer (%1) could not be started.")
                                        .arg(qpath(dir / "payload" / "zef_import")));
}

TEST(ProbeTest, WithoutReferenceFilesNoImporterRunsAndTheAnswerSaysWhy) {
  testkit::TempDir dir{"zef-probe"};
  // An importer that would accept any disc, and leaves a mark when it runs.
  test::writeStubPayload(dir / "payload", R"(touch "$0.ran"
    echo '{"event":"probe","message":"fine","supported":true}')");
  // One of the two files missing is enough for the payload to count as having no references.
  fs::remove(dir / "payload" / "import" / "supported-disc.json");
  ProbeRun run(dir / "payload");
  // Known before any probe is started.
  EXPECT_FALSE(run.probe.carriesReferences());
  run.probe.start(QStringLiteral("/discs/first.iso"));
  run.probe.start(QStringLiteral("/discs/game.iso"));
  ASSERT_TRUE(run.wait(1));
  // Gives an answer to the first start 200 ms to turn up before the count is checked.
  waitUntil([] { return false; }, 200);
  ASSERT_EQ(run.answers.size(), 1U);
  EXPECT_EQ(run.answers[0].source, QStringLiteral("/discs/game.iso"));
  EXPECT_FALSE(run.answers[0].supported);
  EXPECT_EQ(run.answers[0].message,
            QStringLiteral("This installer carries no reference files (%1 holds no "
                           "supported-disc.json and catalog.json), so it cannot check any disc. "
                           "It was built without them: see \"Reference files\" in the README.")
                .arg(qpath(dir / "payload" / "import")));
  EXPECT_FALSE(run.probe.isRunning());
  // The script makes this file from its own path, "$0.ran", so its absence shows that the importer
  // was not run at all.
  EXPECT_FALSE(fs::exists(dir / "payload" / "zef_import.ran"));
}

// A new start() must silence the one before it. The slow importer sleeps for 2 seconds and the
// wait below lasts 2.5, so a late answer from it would still be counted.
TEST(ProbeTest, OnlyTheSecondOfTwoProbesAnswers) {
  testkit::TempDir dir{"zef-probe"};
  test::writeStubPayload(dir / "payload", R"(case "$2" in *slow*) sleep 2;; esac
    printf '{"event":"probe","message":"%s","supported":true}\n' "$2")");
  ProbeRun run(dir / "payload");
  run.probe.start(QStringLiteral("/discs/slow.iso"));
  run.probe.start(QStringLiteral("/discs/fast.iso"));
  ASSERT_TRUE(run.wait(1));
  waitUntil([] { return false; }, 2500);
  ASSERT_EQ(run.answers.size(), 1U);
  EXPECT_EQ(run.answers[0].source, QStringLiteral("/discs/fast.iso"));
}

TEST(DiscListTest, DiscFileSystemsAndSystemCnfRootsAreListed) {
  testkit::TempDir dir{"zef-volumes"};
  dir.write_text("cd/system.cnf;1", "BOOT2");
  dir.write_text("hidden/.SYSTEM.CNF", "BOOT2");
  dir.write_text("folder/SYSTEM.CNF/x", "a folder, not a file");
  dir.write_text("udf/readme", "");
  dir.write_text("plain/readme", "");
  const QList<Volume> volumes{
      {qpath(dir / "plain"), QStringLiteral("Data"), "ext4", true},
      {qpath(dir / "udf"), QString(), "UDF", true},
      {qpath(dir / "hidden"), QStringLiteral("Hidden"), "ext4", true},
      {qpath(dir / "cd"), QStringLiteral("Disc"), "fuseblk", true},
      {qpath(dir / "folder"), QStringLiteral("Folder"), "ext4", true},
      {QStringLiteral("/media/cdrom"), QStringLiteral("Empty drive"), "iso9660", false},
  };
  // The entries keep the order of the volumes. A volume without a name shows its path in the
  // name's place, so the path appears twice.
  const QList<DiscEntry> expected{
      {QStringLiteral("%1  (%1)").arg(qpath(dir / "udf")), qpath(dir / "udf")},
      {QStringLiteral("Disc  (%1)").arg(qpath(dir / "cd")), qpath(dir / "cd")},
  };
  EXPECT_EQ(discList(volumes), expected);
}

class ShortcutTest : public ::testing::Test {
 protected:
  // Declared before the variables below, which take their values from it.
  testkit::TempDir dir{"zef-shortcuts"};
  test::ScopedEnv home{"HOME", dir / "home"};
  test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
  // XDG_CONFIG_HOME is redirected too, because a user-dirs.dirs file there could name another
  // desktop folder than the one expected in desktopFile().
  test::ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
  fs::path menuEntry() const { return dir / "data" / "applications" / "Cairnwold Ember Oath.desktop"; }
  fs::path desktopFile() const { return dir / "home" / "Desktop" / "Cairnwold Ember Oath.desktop"; }
};

// The path has a space in it: Exec must put it in quotes, while Icon takes it as it is. The two
// files must have the same content.
TEST_F(ShortcutTest, BothShortcutsRunTheGame) {
  QString error;
  ASSERT_TRUE(createShortcuts(QStringLiteral("/opt/Ember Oath"), true, true, &error))
      << error.toStdString();
  const std::string entry = testkit::read_text(menuEntry());
  EXPECT_NE(entry.find("Exec=\"/opt/Ember Oath/zef_play\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=/opt/Ember Oath/icon.png\n"), std::string::npos) << entry;
  EXPECT_EQ(testkit::read_text(desktopFile()), entry);
  // Desktops start only entries that may run.
  for (const fs::path& file : {menuEntry(), desktopFile()}) {
    EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none) << file;
  }
}

// Asking for no shortcut counts as success and must not even create the folders.
TEST_F(ShortcutTest, NoneRequestedMakesNothing) {
  EXPECT_TRUE(createShortcuts(QStringLiteral("/opt/game"), false, false, nullptr));
  EXPECT_FALSE(fs::exists(dir / "data"));
  EXPECT_FALSE(fs::exists(dir / "home"));
}

TEST_F(ShortcutTest, FailedMenuShortcutStopsBeforeTheDesktop) {
  // A file stands where the data folder should be, so the applications folder below it cannot be
  // made. The menu entry comes first, and its failure must end the work before the desktop file is
  // written.
  dir.write_text("data", "a file where the folder should be");
  QString error;
  EXPECT_FALSE(createShortcuts(QStringLiteral("/opt/game"), true, true, &error));
  EXPECT_EQ(error, QStringLiteral("The shortcut %1 could not be created.").arg(qpath(menuEntry())));
  EXPECT_FALSE(fs::exists(desktopFile()));
}

// Two layers of escaping meet here. Inside the quotes a quote, backtick, dollar sign or backslash
// gets a backslash, and each such backslash is then doubled as in any string value. So one
// backslash in the path becomes four, and $ becomes two backslashes and $. A percent sign is
// doubled instead, since a single one begins a field code.
TEST(DesktopEntryTest, ExecQuotesThePathByTheEntryRules) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/opt/game/zef_play", R"(Exec="/opt/game/zef_play")"},
      {"/opt/100% \"fun\"/zef_play", R"(Exec="/opt/100%% \\"fun\\"/zef_play")"},
      {"/opt/$HOME`x`\\y/zef_play", R"(Exec="/opt/\\$HOME\\`x\\`\\\\y/zef_play")"},
  };
  for (const auto& c : cases) {
    const QByteArray entry = desktopEntry(QString::fromUtf8(c.path), QStringLiteral("/i.png"));
    // The added newline makes the match reach the end of the line, so nothing may follow the
    // closing quote.
    EXPECT_TRUE(entry.contains(QByteArray(c.exec) + '\n')) << c.path << "\n" << entry.toStdString();
  }
}

}  // namespace
}  // namespace zef::installer
