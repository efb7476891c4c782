/*
 * Runs installations from a stub payload, whose importer is a shell script, and checks the signals
 * sent and the files left after success, failure and cancellation. A Seen connects to the
 * Installation before start(), gathers its signals and waits for the ending. The importer gets the
 * destination as "$3", so a script can leave work folders there for the clean-up to deal with. An
 * install.json that is there beforehand makes the run a reinstall, whose copied programs stay
 * after a failed import, while a fresh install takes them back. The last cases call the copy and
 * size helpers directly.
 */
#include "zef/installer/installation.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support.hpp"
#include "zef/installer/payload_copy.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::installer {
namespace {

namespace fs = std::filesystem;
using test::qpath;
using test::waitUntil;
using test::writeStubPayload;
using testkit::names_in;
using testkit::read_text;

// Everything one run signalled.
struct Seen {
  // Titles of the installation's own two stages. A step event from the importer lands in `logs`
  // instead.
  std::vector<QString> steps;
  std::vector<QString> logs;
  std::vector<double> progress;
  std::vector<double> importProgress;  // after the copy stage
  // A count and not a flag, so a second ending would show.
  int endings = 0;
  bool ok = false;
  QString message;

  // The connections hold `this`, so a Seen must stay at one address for as long as signals can
  // arrive.
  explicit Seen(Installation& installation) {
    QObject::connect(&installation, &Installation::step,
                     [this](const QString& title) { steps.push_back(title); });
    QObject::connect(&installation, &Installation::log,
                     [this](const QString& line) { logs.push_back(line); });
    QObject::connect(&installation, &Installation::progress, [this](double overall) {
      progress.push_back(overall);
      // The second step title marks the start of the import, so this relies on the step signal
      // coming before the stage's first progress.
      if (steps.size() >= 2) importProgress.push_back(overall);
    });
    QObject::connect(&installation, &Installation::finished,
                     [this](bool succeeded, const QString& text) {
                       ++endings;
                       ok = succeeded;
                       message = text;
                     });
  }

  // False means that the time limit of waitUntil passed without an ending.
  bool wait() { return waitUntil([this] { return endings > 0; }); }

  // Compares whole lines, so surrounding spaces or a prefix such as "Error: " count.
  bool logged(const QString& line) const {
    return std::find(logs.begin(), logs.end(), line) != logs.end();
  }
};

class InstallationTest : public ::testing::Test {
 protected:
  // Declared first because `payload` and `dest` are built from it, and members are initialised in
  // the order of declaration. Neither folder exists until a case or a helper makes it.
  testkit::TempDir dir{"zef-installer"};
  fs::path payload = dir / "payload";
  fs::path dest = dir / "dest";

  // Runs an installation into dest with a stand-in importer of `importerBody`.
  std::unique_ptr<Seen> runWith(std::string_view importerBody) {
    writeStubPayload(payload, importerBody);
    installation = std::make_unique<Installation>(nullptr, qpath(payload));
    // On the heap, so the address held by the connections stays the same when the caller takes the
    // object over.
    auto seen = std::make_unique<Seen>(*installation);
    // No disc.iso has to exist, since the stub scripts do not open their source.
    installation->start(QStringLiteral("disc.iso"), qpath(dest));
    EXPECT_TRUE(seen->wait());
    return seen;
  }

  // Kept in the fixture so that it outlives runWith. Being the last member, it is destroyed before
  // `dir`.
  std::unique_ptr<Installation> installation;
};

// The least an importer must print for success; an exit code of 0 without this event counts as a
// failure, as ExitZeroWithoutDone shows. The `data` value plays no part in that, since
// SplitAndUnendedLines succeeds without one.
constexpr char kDone[] = R"(echo '{"event":"done","data":"x"}')";

TEST_F(InstallationTest, SuccessCopiesThePayloadRunsTheCopiedImporterAndWritesTheRecord) {
  // printf repeats its format for each argument, so `args` holds every argument followed by '|',
  // which makes the number and the order of them visible.
  writeStubPayload(payload, std::string(R"(printf '%s|' "$@" > "$3/args"; )") + kDone);
  // A name with a leading dot is easily missed when a folder is listed, so the copy has to show
  // that it takes such files too.
  std::ofstream(payload / ".hidden") << "h";
  Installation installation(nullptr, qpath(payload));
  Seen run(installation);
  installation.start(QStringLiteral("disc.iso"), qpath(dest));
  ASSERT_TRUE(run.wait());
  EXPECT_TRUE(run.ok) << run.message.toStdString();
  EXPECT_EQ(run.endings, 1);
  EXPECT_EQ(run.steps, (std::vector<QString>{QStringLiteral("Copying the game's programs"),
                                             QStringLiteral("Importing the game from your disc")}));
  EXPECT_EQ(run.progress.back(), 1.0);
  // `args` comes from the script and install.json from the installation; the rest is the payload.
  // The names are in byte order, so capitals come before small letters.
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{".hidden", "README.txt", "args", "import",
                                                      "install.json", "zef_import"}));
  // The source becomes an absolute path, never an option.
  const std::string cwd = QDir::currentPath().toStdString();
  EXPECT_EQ(read_text(dest / "args"), "install|" + cwd + "/disc.iso|" + dest.string() +
                                          "|--reference|" + (dest / "import").string() + "|");
  // The record keeps the source as the caller gave it, "disc.iso", while the importer was handed
  // the absolute path.
  QFile record(qpath(dest / "install.json"));
  ASSERT_TRUE(record.open(QIODevice::ReadOnly));
  const QJsonObject object = QJsonDocument::fromJson(record.readAll()).object();
  EXPECT_EQ(object.value("installer").toString(), QStringLiteral("1.3.2"));
  EXPECT_EQ(object.value("source").toString(), QStringLiteral("disc.iso"));
  EXPECT_TRUE(object.value("installed").toString().endsWith(u'Z'));
}

// One importer script and what must come of it. `ok` also decides whether install.json may exist,
// and `logs` names lines that must be there, not the complete log.
struct LineCase {
  const char* name;
  const char* importer;
  bool ok;
  const char* message;  // a prefix of the finished message
  std::vector<double> importProgress;
  std::vector<const char*> logs;
};

// GoogleTest finds this by the argument's type and prints the name instead of the struct's raw
// bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class EventLineTest : public InstallationTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(EventLineTest, ImporterOutputBecomesSignals) {
  const LineCase& c = GetParam();
  const auto run = runWith(c.importer);
  EXPECT_EQ(run->ok, c.ok);
  // An empty expected message matches any text, so the successful case does not check its wording.
  EXPECT_TRUE(run->message.toStdString().starts_with(c.message)) << run->message.toStdString();
  EXPECT_EQ(run->importProgress, c.importProgress);
  for (const char* line : c.logs) EXPECT_TRUE(run->logged(QString::fromUtf8(line))) << line;
  // The record is written for a successful run and must be absent after a failed one.
  EXPECT_EQ(fs::exists(dest / "install.json"), c.ok);
}

// In SplitAndUnendedLines the first event arrives in two pieces and must be joined. The lines that
// are no JSON, have no event name or are no object are passed over, and the done event counts
// without a newline. The importer's 0.5 is shown as 0.525, which fits a copy stage that holds the
// first 0.05: 0.05 + 0.95 * 0.5. In Crash the script kills its own shell, and the message is
// compared only up to the exit code.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, EventLineTest,
    ::testing::Values(
        LineCase{"ErrorEvent",
                 R"(echo '{"event":"step","step":"identify","title":"Checking the disc"}'
                    echo '{"event":"error","message":"bad disc"}'; exit 1)",
                 false, "bad disc", {}, {"Checking the disc", "Error: bad disc"}},
        LineCase{"ExitZeroWithoutDone", R"(echo '{"event":"progress","overall":1.0}'; exit 0)",
                 false, "The import stopped unexpectedly (exit code 0).", {1.0}, {}},
        LineCase{"Crash", R"(echo '{"event":"log","message":"reading"}'; kill -SEGV $$)", false,
                 "The import stopped unexpectedly (exit code ", {}, {"reading"}},
        LineCase{"SplitAndUnendedLines",
                 R"(printf '{"event":"progr'; sleep 0.3
                    printf 'ess","overall":0.5}\r\nnot json\n{"overall":0.9}\n[1]\n'
                    echo '  warning text  ' >&2
                    printf '{"event":"done"}')",
                 true, "", {0.525, 1.0}, {"warning text"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is there to copy, so no progress is sent and the failure comes when the importer is
// started. The three folders made on the way, dest, a and b, must all go again.
TEST_F(InstallationTest, EmptyPayloadFailsToStartTheImporterAndTakesBackTheFolder) {
  fs::create_directories(payload);
  Installation installation(nullptr, qpath(payload));
  Seen run(installation);
  installation.start(QStringLiteral("disc.iso"), qpath(dest / "a" / "b"));
  ASSERT_TRUE(run.wait());
  EXPECT_EQ(run.message, QStringLiteral("The importer could not be started."));
  EXPECT_TRUE(run.progress.empty());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"payload"});
}

// Without an install.json this is a fresh install, so its files are taken back one by one. The
// `import` folder is the hard case: the payload writes into it too, yet the user's file and empty
// folder there must stay.
TEST_F(InstallationTest, FailedFreshInstallSparesWhatWasThereBefore) {
  fs::create_directories(dest / "mine");
  fs::create_directories(dest / "import" / "empty");
  std::ofstream(dest / "notes.txt") << "notes";
  std::ofstream(dest / "import" / "user.txt") << "user";
  const auto run = runWith(R"(mkdir -p "$3/.zef-import-7/wad"; exit 3)");
  EXPECT_EQ(run->message, QStringLiteral("The import stopped unexpectedly (exit code 3)."));
  // The tree lists files only, so the folders are checked separately below.
  EXPECT_EQ(testkit::file_tree(dest), (std::map<std::string, std::string>{
                                          {"import/user.txt", "user"}, {"notes.txt", "notes"}}));
  EXPECT_TRUE(fs::is_directory(dest / "mine"));
  EXPECT_TRUE(fs::is_directory(dest / "import" / "empty"));
}

// One link was there before and one is made by the importer under a work folder's name. Its target
// is relative to dest, so both lead to `outside`. The clean-up must remove the second link itself
// and leave the folder behind it alone.
TEST_F(InstallationTest, TakeBackNeverFollowsLinks) {
  fs::create_directories(dir / "outside" / "empty");
  fs::create_directories(dest);
  fs::create_directory_symlink(dir / "outside", dest / "link");
  const auto run = runWith(R"(ln -s ../outside "$3/.zef-import-9"; exit 1)");
  EXPECT_FALSE(run->ok);
  EXPECT_TRUE(fs::is_directory(dir / "outside" / "empty"));
  EXPECT_EQ(names_in(dest), std::vector<std::string>{"link"});
}

// The install.json marks an earlier installation, so the programs just copied remain in place even
// though the import failed.
TEST_F(InstallationTest, FailedReinstallKeepsTheCopiedPrograms) {
  fs::create_directories(dest);
  std::ofstream(dest / "install.json") << "{}";
  const auto run = runWith(R"(echo '{"event":"error","message":"no"}'; exit 1)");
  EXPECT_EQ(run->message, QStringLiteral("no"));
  EXPECT_EQ(names_in(dest),
            (std::vector<std::string>{"README.txt", "import", "install.json", "zef_import"}));
}

// `left` holds the names expected in dest beyond the four that each failed reinstall keeps.
struct LeftoverCase {
  const char* name;
  const char* importer;
  std::vector<std::string> left;
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class LeftoverTest : public InstallationTest,
                     public ::testing::WithParamInterface<LeftoverCase> {};

// The .zef-install-1 folder stands for the remains of an earlier run, and must go together with
// the work folders this run's importer makes.
TEST_P(LeftoverTest, FailedImportRemovesWorkFoldersButKeepsTheOnlyData) {
  fs::create_directories(dest / ".zef-install-1" / "files");
  std::ofstream(dest / "install.json") << "{}";
  const auto run = runWith(GetParam().importer);
  EXPECT_FALSE(run->ok);
  std::vector<std::string> expected{"README.txt", "import", "install.json", "zef_import"};
  expected.insert(expected.end(), GetParam().left.begin(), GetParam().left.end());
  // names_in gives sorted names, so the joined list has to be sorted before the two are compared.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dest), expected);
}

// A .zef-import- folder goes in both cases. A .zef-old- folder stays while there is no `data`
// beside it, and goes once `data` exists.
INSTANTIATE_TEST_SUITE_P(
    Folders, LeftoverTest,
    ::testing::Values(
        // The move into place failed: the parked data is the only copy.
        LeftoverCase{"OldDataWithoutData",
                     R"(mkdir -p "$3/.zef-import-5/wad" "$3/.zef-old-5/wad"; exit 1)",
                     {".zef-old-5"}},
        LeftoverCase{"OldDataBesideData",
                     R"(mkdir -p "$3/.zef-import-5" "$3/.zef-old-5/wad" "$3/data"; exit 1)",
                     {"data"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The payload's zz/file cannot go where dest has a plain file called zz. The old zef_import must
// still be there afterwards, so a copy that fails partway may not leave a mixture of old and new
// programs.
TEST_F(InstallationTest, ReinstallWhoseMoveFailsKeepsTheOldPrograms) {
  writeStubPayload(payload, kDone);
  fs::create_directories(payload / "zz");
  std::ofstream(payload / "zz" / "file") << "new";
  fs::create_directories(dest);
  std::ofstream(dest / "install.json") << "{}";
  std::ofstream(dest / "zef_import") << "old program";
  std::ofstream(dest / "zz") << "a file where the payload has a folder";
  Installation installation(nullptr, qpath(payload));
  Seen run(installation);
  installation.start(QStringLiteral("disc.iso"), qpath(dest));
  ASSERT_TRUE(run.wait());
  EXPECT_EQ(run.message,
            QStringLiteral("zz/file could not be copied (is the folder writable, and is there "
                           "space?)."));
  EXPECT_EQ(testkit::file_tree(dest),
            (std::map<std::string, std::string>{
                {"install.json", "{}"},
                {"zef_import", "old program"},
                {"zz", "a file where the payload has a folder"}}));
  // Looks at the names as well, because an empty work folder would not appear in the file tree.
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"install.json", "zef_import", "zz"}));
}

TEST_F(InstallationTest, FolderBelowAFileCannotBeCreated) {
  writeStubPayload(payload, kDone);
  std::ofstream(dir / "file") << "x";
  Installation installation(nullptr, qpath(payload));
  Seen run(installation);
  installation.start(QStringLiteral("disc.iso"), qpath(dir / "file" / "dest"));
  ASSERT_TRUE(run.wait());
  EXPECT_EQ(run.message, QStringLiteral("The folder %1 could not be created.")
                             .arg(qpath(dir / "file" / "dest")));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"file", "payload"}));
}

// cancel() follows start() directly, and 200 extra files give the copy enough to do that it is not
// over by then. The importer would succeed if it ran, so the message shows that it did not get
// that far.
TEST_F(InstallationTest, CancelDuringTheCopyStopsBeforeAnythingIsInPlace) {
  writeStubPayload(payload, kDone);
  for (int i = 0; i < 200; ++i) std::ofstream(payload / ("f" + std::to_string(i))) << i;
  Installation installation(nullptr, qpath(payload));
  Seen run(installation);
  installation.start(QStringLiteral("disc.iso"), qpath(dest));
  installation.cancel();
  ASSERT_TRUE(run.wait());
  EXPECT_EQ(run.message, QStringLiteral("Cancelled."));
  EXPECT_FALSE(fs::exists(dest));
}

TEST_F(InstallationTest, CancelDuringTheImportKillsTheImporter) {
  // The work folder is made before the event is printed, so it exists by the time the cancel
  // arrives. With exec, sleep takes the place of the shell, so killing the importer's process ends
  // the sleep too instead of leaving it behind for 30 seconds.
  writeStubPayload(payload, R"(mkdir -p "$3/.zef-import-3"
    echo '{"event":"step","step":"identify","title":"Checking the disc"}'
    exec sleep 30)");
  fs::create_directories(dest);
  std::ofstream(dest / "install.json") << "{}";
  Installation installation(nullptr, qpath(payload));
  Seen run(installation);
  // The importer's first log line sets off the cancel, which ties it to a moment when the importer
  // is surely running.
  QObject::connect(&installation, &Installation::log, &installation, &Installation::cancel);
  installation.start(QStringLiteral("disc.iso"), qpath(dest));
  ASSERT_TRUE(run.wait());
  EXPECT_EQ(run.message, QStringLiteral("Cancelled."));
  EXPECT_FALSE(fs::exists(dest / ".zef-import-3"));
  EXPECT_TRUE(fs::exists(dest / "zef_import"));
}

TEST_F(InstallationTest, UnwritableRecordIsLoggedAndTheRunSucceeds) {
  // A folder under the record's name makes writing it impossible. The import itself is done by
  // then, so the run still succeeds and the fault goes to the log.
  writeStubPayload(payload, std::string(R"(mkdir "$3/install.json"; )") + kDone);
  Installation installation(nullptr, qpath(payload));
  Seen run(installation);
  installation.start(QStringLiteral("disc.iso"), qpath(dest));
  ASSERT_TRUE(run.wait());
  EXPECT_TRUE(run.ok);
  // back() on an empty list is undefined, so the case has to stop here if nothing was logged.
  ASSERT_FALSE(run.logs.empty());
  EXPECT_TRUE(run.logs.back().startsWith(qpath(dest / "install.json") + " could not be written"))
      << run.logs.back().toStdString();
}

TEST(PayloadCopyTest, CancelIsSeenBeforeTheNextFile) {
  testkit::TempDir dir{"zef-installer"};
  dir.write_text("p/a", "a");
  dir.write_text("p/b", "b");
  std::atomic<int> cancelled{0};
  int files = 0;
  const CopyOutcome outcome =
      copyPayload(qpath(dir / "p"), qpath(dir / "dest"), cancelled, [&](qint64) {
        ++files;
        cancelled.store(1);
      });
  EXPECT_EQ(files, 1);
  EXPECT_EQ(outcome.error, QStringLiteral("Cancelled."));
  // Even the file that was copied is gone and unlisted. The created folder remains and is
  // reported, which lets the caller remove it.
  EXPECT_TRUE(outcome.copied.isEmpty());
  EXPECT_EQ(names_in(dir / "dest"), std::vector<std::string>{});
  EXPECT_EQ(outcome.createdFolders, QStringList{qpath(dir / "dest")});
}

TEST(HelpersTest, SizesAndNames) {
  testkit::TempDir dir{"zef-installer"};
  dir.write_text("a/.hidden", "123");
  dir.write_text("b", "45");
  // Checked before more files are written, as it covers the whole folder: 3 bytes in the hidden
  // file and 2 in `b`.
  EXPECT_EQ(folderSize(qpath(dir.path())), 5);
  EXPECT_EQ(folderSize(qpath(dir / "missing")), 0);
  dir.write_text("disc/SYSTEM.CNF", "BOOT2");
  dir.write_text("disc.iso", std::string(2048, 'x'));
  // Twice the disc's bytes, from a folder or an image; the fixed guess
  // only where the disc's size cannot be read.
  EXPECT_EQ(requiredSpace(qpath(dir / "a"), qpath(dir / "disc")), 3 + 2 * 5);
  // The program files' 3 bytes are added to twice the disc, here 3 + 4096 = 4099.
  EXPECT_EQ(requiredSpace(qpath(dir / "a"), qpath(dir / "disc.iso")), 3 + 2 * 2048);
  EXPECT_EQ(requiredSpace(qpath(dir / "a"), qpath(dir / "none.iso")), 3 + 891289600);
  EXPECT_EQ(gameProgram(QStringLiteral("/opt/game")), QStringLiteral("/opt/game/zef_play"));
}

}  // namespace
}  // namespace zef::installer
