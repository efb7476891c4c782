// The wizard walked page by page with stand-ins for its dialogs, drives and
// importer; each page is saved as a PNG.
#include "zef/installer/wizard.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"
#include "zef/installer/installation.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::installer {
namespace {

namespace fs = std::filesystem;
using test::qpath;
using test::waitUntil;

constexpr char kImporter[] = R"(case "$1" in
probe)
  case "$2" in
    *slow*) exec sleep 30 ;;
    *other*) echo '{"event":"probe","message":"Not the game disc","supported":false}' ;;
    *) echo '{"event":"probe","message":"Supported <disc>","supported":true}' ;;
  esac ;;
install)
  echo '{"event":"step","step":"read","title":"Reading the game archive"}'
  echo '{"event":"progress","overall":0.5}'
  case "$2" in *endless*) exec sleep 30 ;; esac
  sleep 1
  mkdir "$3/data"
  echo '{"event":"done","data":"x"}' ;;
esac)";

class WizardTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{"zef-wizard"};
  // Read anew whenever the wizard asks for the drives, so a test can change the list while the
  // wizard is open.
  QList<DiscEntry> discs;
  std::vector<QString> questions;
  std::vector<QString> warnings;
  // Read at the moment a question is asked. A test that does not set it answers every question
  // with no.
  bool answer = false;
  std::vector<QString> started;
  // These three keep menu entries, the default install folder and settings away from the user's
  // own. They come after dir because their values are built from it, and they are destroyed before
  // it, so the environment is restored while the folder still exists.
  test::ScopedEnv data{"XDG_DATA_HOME", dir / "xdg"};
  test::ScopedEnv home{"HOME", dir / "home"};
  test::ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};

  void SetUp() override { test::writeStubPayload(dir / "payload", kImporter); }

  WizardServices services() {
    WizardServices s;
    // Keeps the text of each question, so tests can check both the wording and how often the
    // wizard asked.
    s.ask = [this](QWidget*, const QString&, const QString& text) {
      questions.push_back(text);
      return answer;
    };
    s.warn = [this](QWidget*, const QString&, const QString& text) { warnings.push_back(text); };
    s.openFile = [this](QWidget*, const QString&, const QString&, const QString&) {
      // The file is not created. Its name is enough, because "other" in the path makes the
      // script's probe refuse it.
      return qpath(dir / "other.iso");
    };
    s.chooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    s.discs = [this] { return discs; };
    s.startGame = [this](const QString& program, const QString& folder) {
      started = {program, folder};
    };
    s.payload = qpath(dir / "payload");
    return s;
  }

  // "1-disc" on the offscreen platform is saved as offscreen-1-disc.png, so pictures from several
  // platforms lie side by side.
  static void save(QWizard& wizard, const char* name) {
    QDir().mkpath(QStringLiteral(ZEF_SCREENSHOT_DIR));
    EXPECT_TRUE(wizard.grab().save(QStringLiteral(ZEF_SCREENSHOT_DIR "/%1-%2.png")
                                       .arg(QGuiApplication::platformName(), name)));
  }

  static QString statusOf(QWizard& wizard) {
    // The page must have a label named "status"; findChild returns null without one.
    return wizard.currentPage()->findChild<QLabel*>(QStringLiteral("status"))->text();
  }

  // QWizard swaps Next for the Commit button on a commit page, so clicks and enabled checks both
  // go through this choice.
  static QAbstractButton* nextButton(QWizard& wizard) {
    return wizard.button(wizard.currentPage()->isCommitPage() ? QWizard::CommitButton
                                                              : QWizard::NextButton);
  }

  static bool nextEnabled(QWizard& wizard) { return nextButton(wizard)->isEnabled(); }

  // Clicks Next (or Install) as a user would.
  static void clickNext(QWizard& wizard) {
    QTest::mouseClick(nextButton(wizard), Qt::LeftButton);
  }

  // Opens the wizard on the disc page with the second drive accepted.
  void toFolderPage(InstallerWizard& wizard) {
    // The first path contains "slow", so its probe does not answer within the test's wait of 20
    // seconds; the second falls to the script's default case and is accepted.
    discs = {{QStringLiteral("Slow  (/discs/slow)"), QStringLiteral("/discs/slow")},
             {QStringLiteral("Game  (/discs/game)"), QStringLiteral("/discs/game")}};
    wizard.show();
    ASSERT_EQ(wizard.currentId(), InstallerWizard::kWelcome);
    save(wizard, "0-welcome");
    clickNext(wizard);
    ASSERT_EQ(wizard.currentId(), InstallerWizard::kDisc);
    EXPECT_EQ(statusOf(wizard), QStringLiteral("Checking Slow  (/discs/slow) …"));
    // Picks the second drive while the first probe still sleeps. Next can become enabled in time
    // only if the new choice drops the running check.
    wizard.currentPage()->findChild<QListWidget*>(QStringLiteral("drives"))->setCurrentRow(1);
    EXPECT_EQ(statusOf(wizard), QStringLiteral("Checking Game  (/discs/game) …"));
    ASSERT_TRUE(waitUntil([&] { return nextEnabled(wizard); }));
    // The script sent "<disc>". The label shows rich text, so the brackets must arrive escaped, or
    // the word would be taken for a tag and vanish.
    EXPECT_EQ(statusOf(wizard), QStringLiteral("✔ Supported &lt;disc&gt;"));
    EXPECT_EQ(wizard.source, QStringLiteral("/discs/game"));
    EXPECT_EQ(chosenOf(wizard, "chosen"), QStringLiteral("Disc: /discs/game"));
    save(wizard, "1-disc");
    clickNext(wizard);
    ASSERT_EQ(wizard.currentId(), InstallerWizard::kDestination);
    // The folder page names the disc it installs from and, off Windows, no Start menu.
    EXPECT_EQ(chosenOf(wizard, "from"), QStringLiteral("Disc: /discs/game"));
    EXPECT_EQ(wizard.currentPage()->findChild<QCheckBox*>(QStringLiteral("startMenu"))->text(),
              QStringLiteral("Add to the applications menu"));
  }

  static QString chosenOf(QWizard& wizard, const char* name) {
    return wizard.currentPage()->findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
};

TEST_F(WizardTest, WalksEveryPageToTheGameStart) {
  InstallerWizard wizard(nullptr, services());
  toFolderPage(wizard);
  auto* folder = wizard.currentPage()->findChild<QLineEdit*>(QStringLiteral("folder"));
  // The suggestion follows HOME, which the fixture points into the temporary folder.
  EXPECT_EQ(folder->text(), qpath(dir / "home" / "CairnwoldEmberOath"));

  // One row for each reason to refuse: blank text and a relative path both count as no full path,
  // and an existing file cannot be a folder. The status must name the reason and Next must stay
  // off.
  const struct {
    QString text;
    QString status;
  } refused[] = {
      {QStringLiteral("  "), QStringLiteral("Choose a full folder path.")},
      {QStringLiteral("games/ember"), QStringLiteral("Choose a full folder path.")},
      {qpath(dir.write_text("a-file", "x")), QStringLiteral("That path is a file.")},
  };
  for (const auto& c : refused) {
    folder->setText(c.text);
    EXPECT_EQ(statusOf(wizard), c.status) << c.text.toStdString();
    EXPECT_FALSE(nextEnabled(wizard));
  }
  // An install.json is enough to mark a folder as an earlier installation, which is announced in
  // the status line before anything is clicked.
  dir.write_text("installed/install.json", "{}");
  folder->setText(qpath(dir / "installed"));
  EXPECT_TRUE(statusOf(wizard).endsWith(
      QStringLiteral("free. An existing installation there will be replaced.")));

  // The ampersand checks escaping on the last page, where the folder must appear as "games &amp;
  // more". The file inside makes the folder non-empty, which brings up the question below.
  const fs::path dest = dir / "games & more";
  dir.write_text("games & more/notes.txt", "mine");
  // The added "/./" must be cleaned away: both the question and wizard.dest are compared with the
  // plain path.
  folder->setText(qpath(dest) + "/./");
  EXPECT_TRUE(nextEnabled(wizard));
  EXPECT_TRUE(statusOf(wizard).contains(QStringLiteral(" needed, "))) << statusOf(wizard).toStdString();
  save(wizard, "2-folder");
  clickNext(wizard);
  // The first click asks once, gets no for an answer and stays on the page. With answer set to
  // true, the second click goes on.
  ASSERT_EQ(questions.size(), 1U);
  EXPECT_EQ(questions[0],
            QStringLiteral("%1 already has files in it. Install into it anyway?").arg(qpath(dest)));
  EXPECT_EQ(wizard.currentId(), InstallerWizard::kDestination);
  answer = true;
  clickNext(wizard);
  ASSERT_EQ(wizard.currentId(), InstallerWizard::kProgress);
  EXPECT_EQ(wizard.dest, qpath(dest));

  auto* log = wizard.currentPage()->findChild<QPlainTextEdit*>(QStringLiteral("log"));
  // The script sleeps for a second after this step, so the picture still shows a run in progress.
  ASSERT_TRUE(waitUntil([&] { return log->toPlainText().contains("Reading the game archive"); }));
  save(wizard, "3-progress");
  ASSERT_TRUE(waitUntil([&] { return wizard.currentId() == InstallerWizard::kFinished; }));
  // The script makes data in the folder it got as its third argument, so this also shows that the
  // run's result ended up in dest.
  EXPECT_TRUE(fs::is_directory(dest / "data"));
  // Neither checkbox was touched, so both shortcuts are on by default. Menu entries belong under
  // XDG_DATA_HOME, and without a user-dirs file in XDG_CONFIG_HOME Qt takes the Desktop folder in
  // HOME.
  EXPECT_TRUE(fs::exists(dir / "xdg" / "applications" / "Cairnwold Ember Oath.desktop"));
  EXPECT_TRUE(fs::exists(dir / "home" / "Desktop" / "Cairnwold Ember Oath.desktop"));
  const QString text = wizard.currentPage()->findChild<QLabel*>(QStringLiteral("text"))->text();
  EXPECT_TRUE(text.contains(QStringLiteral("<b>%1</b>").arg(qpath(dest).toHtmlEscaped())));
  EXPECT_TRUE(text.contains(QStringLiteral("<i>zef_play</i>")));
  save(wizard, "4-finished");

  QTest::mouseClick(wizard.button(QWizard::FinishButton), Qt::LeftButton);
  // The program is given by its full path and with the install folder as its second argument, and
  // the call must come before the click returns.
  EXPECT_EQ(started, (std::vector<QString>{qpath(dest / "zef_play"), qpath(dest)}));
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_TRUE(warnings.empty());
}

TEST_F(WizardTest, UnsupportedImageKeepsNextDisabledAndLookAgainKeepsTheAcceptedSource) {
  InstallerWizard wizard(nullptr, services());
  toFolderPage(wizard);
  QTest::mouseClick(wizard.button(QWizard::BackButton), Qt::LeftButton);
  // Going back and finding no drive must not discard the disc accepted before, so Next stays
  // enabled although the list is empty.
  discs.clear();
  wizard.currentPage()->findChild<QPushButton*>(QStringLiteral("lookAgain"))->click();
  EXPECT_TRUE(statusOf(wizard).startsWith(QStringLiteral("No disc found in a drive.")));
  EXPECT_TRUE(nextEnabled(wizard));
  // A refused image does replace the accepted disc, so Next goes off. The test waits for the cross
  // first, since Next might also be off just because the check is still running.
  wizard.currentPage()->findChild<QPushButton*>(QStringLiteral("image"))->click();
  ASSERT_TRUE(waitUntil([&] { return statusOf(wizard).startsWith(QStringLiteral("✘")); }));
  EXPECT_EQ(statusOf(wizard), QStringLiteral("✘ Not the game disc"));
  EXPECT_FALSE(nextEnabled(wizard));
}

TEST_F(WizardTest, TheSpaceNeededComesFromTheChosenDisc) {
  // 3 << 20 is 3,145,728 bytes, or 3 MiB. The path has none of the script's special words, so the
  // probe accepts it.
  const fs::path image = dir.write_text("game.iso", std::string(3 << 20, 'x'));
  discs = {{QStringLiteral("Image"), qpath(image)}};
  InstallerWizard wizard(nullptr, services());
  wizard.show();
  clickNext(wizard);
  ASSERT_TRUE(waitUntil([&] { return nextEnabled(wizard); }));
  clickNext(wizard);
  ASSERT_EQ(wizard.currentId(), InstallerWizard::kDestination);
  // The page counts the payload once and the image twice: 2 * 3 MiB is 6 MiB, and the payload's
  // small files hardly move a figure with one decimal. Format and locale must match the page's
  // own, as the text is compared literally.
  const qint64 needed = folderSize(qpath(dir / "payload")) + 2 * (qint64{3} << 20);
  EXPECT_TRUE(statusOf(wizard).startsWith(
      QLocale::system().formattedDataSize(needed, 1, QLocale::DataSizeTraditionalFormat) +
      QStringLiteral(" needed, ")))
      << statusOf(wizard).toStdString();
}

TEST_F(WizardTest, StoppingTheRunAsksThenReportsCancelled) {
  InstallerWizard wizard(nullptr, services());
  toFolderPage(wizard);
  // Swapped only after the probe has accepted the disc, so just the installation sees "endless"
  // and hangs after its progress event until it is stopped.
  wizard.source = QStringLiteral("/discs/endless");
  auto* folder = wizard.currentPage()->findChild<QLineEdit*>(QStringLiteral("folder"));
  folder->setText(qpath(dir / "dest"));
  // With both shortcuts off, nothing in this run has a reason to create the xdg folder that is
  // checked at the end.
  wizard.currentPage()->findChild<QCheckBox*>(QStringLiteral("desktop"))->setChecked(false);
  wizard.currentPage()->findChild<QCheckBox*>(QStringLiteral("startMenu"))->setChecked(false);
  clickNext(wizard);
  ASSERT_EQ(wizard.currentId(), InstallerWizard::kProgress);
  auto* log = wizard.currentPage()->findChild<QPlainTextEdit*>(QStringLiteral("log"));
  ASSERT_TRUE(waitUntil([&] { return log->toPlainText().contains("Reading the game archive"); }));

  // reject() is what Cancel and Escape call. Answered with no, the wizard stays open and the run
  // continues; answered with yes, it starts to stop.
  answer = false;
  wizard.reject();
  EXPECT_TRUE(wizard.isVisible());
  answer = true;
  wizard.reject();
  // Read before the event loop turns again, so this is the state between the request and the end
  // of the importer. The warning follows once the process is gone.
  EXPECT_EQ(wizard.currentPage()->findChild<QLabel*>(QStringLiteral("step"))->text(),
            QStringLiteral("Stopping…"));
  ASSERT_TRUE(waitUntil([&] { return !warnings.empty(); }));
  EXPECT_EQ(warnings, std::vector<QString>{QStringLiteral("Cancelled.")});
  EXPECT_TRUE(log->toPlainText().endsWith(QStringLiteral("Cancelled.")));
  // After the run has ended the same button only closes the window, and there is no way forward to
  // the last page.
  EXPECT_EQ(wizard.buttonText(QWizard::CancelButton), QStringLiteral("Close"));
  EXPECT_FALSE(nextEnabled(wizard));
  // Both questions come from the two reject() calls; the folder was new, so clicking Install asked
  // nothing.
  EXPECT_EQ(questions.size(), 2U);
  // The folder did not exist before the run, so cancelling has to remove it as a whole and not
  // just its content.
  EXPECT_FALSE(fs::exists(dir / "dest"));
  EXPECT_FALSE(fs::exists(dir / "xdg"));
  wizard.reject();
  EXPECT_FALSE(wizard.isVisible());
}

// Runs only on a real display (the X11 platform under Xvfb): the wizard as
// the X server shows it.
TEST_F(WizardTest, ScreenshotOnTheDisplay) {
  // Other platforms, such as offscreen, have no X server whose screen could be grabbed.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs the xcb platform";
  }
  InstallerWizard wizard(nullptr, services());
  toFolderPage(wizard);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
  // Being exposed only means that the window is on the screen; the short wait gives its content
  // time to be drawn by the server.
  QTest::qWait(200);
  QDir().mkpath(QStringLiteral(ZEF_SCREENSHOT_DIR));
  // Window id 0 stands for the whole screen, so the picture shows the wizard as displayed, unlike
  // grab(), which renders the widget itself.
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  EXPECT_FALSE(screen.isNull());
  EXPECT_TRUE(screen.save(QStringLiteral(ZEF_SCREENSHOT_DIR "/xvfb-screen.png")));
}

}  // namespace
}  // namespace zef::installer
