// The wizard on Windows, offscreen, from the sample disc's folder to the
// game's start, with the built importer in its payload.
#include "zef/installer/wizard.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "support.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::installer {
namespace {

namespace fs = std::filesystem;
using wintest::qpath;

// Applies to each wait on its own, the disc check and the installation; a wait ends as soon as its
// condition holds.
constexpr int kInstallLimitMs = 120000;

// On a commit page QWizard shows the Commit button in place of Next, so the button to press
// depends on the current page.
QAbstractButton* nextButton(QWizard& wizard) {
  return wizard.button(wizard.currentPage()->isCommitPage() ? QWizard::CommitButton
                                                            : QWizard::NextButton);
}

void clickNext(QWizard& wizard) { QTest::mouseClick(nextButton(wizard), Qt::LeftButton); }

// Works only on a page that has a label named "status", since findChild returns null otherwise.
QString statusOf(QWizard& wizard) {
  return wizard.currentPage()->findChild<QLabel*>(QStringLiteral("status"))->text();
}

void save(QWizard& wizard, const char* name) {
  QDir().mkpath(QStringLiteral(ZEF_SCREENSHOT_DIR));
  // The platform name is part of the file name, so runs on different platforms keep separate
  // pictures: "1-disc" on offscreen becomes windows-offscreen-1-disc.png.
  EXPECT_TRUE(wizard.grab().save(QStringLiteral(ZEF_SCREENSHOT_DIR "/windows-%1-%2.png")
                                     .arg(QGuiApplication::platformName(), name)));
}

class WindowsWizardTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{"zef-wizard"};
  std::vector<QString> warnings;
  std::vector<QString> started;

  void SetUp() override {
    wintest::removeLinks();
    // The importer runs here for every test to make the reference files, so a broken sample disc
    // or importer stops the test before a wizard opens.
    const QString made = wintest::makeSamplePayload(dir / "payload");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
  }
  void TearDown() override { wintest::removeLinks(); }

  // Some of the callbacks hold this, so the fixture must outlive the wizard; a wizard local to the
  // test body does not outlast it. Questions are answered with yes, and both choosers return an
  // empty string, as a cancelled dialog would.
  WizardServices services() {
    WizardServices s;
    s.ask = [](QWidget*, const QString&, const QString&) { return true; };
    s.warn = [this](QWidget*, const QString&, const QString& text) { warnings.push_back(text); };
    s.openFile = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    s.chooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    // Offers the sample folder as the only drive, so the outcome does not depend on the machine's
    // own drives.
    s.discs = [] {
      const QString disc = wintest::sampleDisc();
      return QList<DiscEntry>{
          {QStringLiteral("SAMPLE_DISC  (%1)").arg(QDir::toNativeSeparators(disc)), disc}};
    };
    s.startGame = [this](const QString& program, const QString& folder) {
      // Records the call instead of starting anything. The assignment replaces the earlier
      // content, so started holds one program and its folder.
      started = {program, folder};
    };
    s.payload = qpath(dir / "payload");
    return s;
  }
};

TEST_F(WindowsWizardTest, InstallsTheSampleDiscWithShortcutsAndStartsTheGame) {
  InstallerWizard wizard(nullptr, services());
  wizard.show();
  ASSERT_EQ(wizard.currentId(), InstallerWizard::kWelcome);
  clickNext(wizard);
  ASSERT_EQ(wizard.currentId(), InstallerWizard::kDisc);
  // No drive is picked by the test: the page checks the first entry by itself, and the tick
  // appears once the importer has accepted it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(wizard).startsWith(u'✔'); }, kInstallLimitMs))
      << statusOf(wizard).toStdString();
  EXPECT_EQ(wizard.source, wintest::sampleDisc());
  save(wizard, "1-disc");
  clickNext(wizard);
  ASSERT_EQ(wizard.currentId(), InstallerWizard::kDestination);

  // Typed with backslashes, outside ASCII and the ANSI code page.
  const fs::path dest = dir / "Jeux/Ember Oath — été 日本";
  // The field gets backslashes, yet wizard.dest is compared below with the forward-slash form, so
  // the page has to convert what was typed.
  wizard.currentPage()->findChild<QLineEdit*>(QStringLiteral("folder"))
      ->setText(QDir::toNativeSeparators(qpath(dest)));
  ASSERT_TRUE(nextButton(wizard)->isEnabled()) << statusOf(wizard).toStdString();
  save(wizard, "2-folder");
  clickNext(wizard);
  ASSERT_EQ(wizard.currentId(), InstallerWizard::kProgress);
  EXPECT_EQ(wizard.dest, qpath(dest));
  // The progress page moves on by itself, without a click. If it does not, the number of warnings
  // printed hints at whether the run failed or just took too long.
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() == InstallerWizard::kFinished; },
                              kInstallLimitMs))
      << warnings.size();
  EXPECT_TRUE(fs::is_regular_file(dest / "install.json"));
  EXPECT_TRUE(fs::is_regular_file(dest / "data" / "config.json"));
  const QString text = wizard.currentPage()->findChild<QLabel*>(QStringLiteral("text"))->text();
  EXPECT_TRUE(text.contains(QStringLiteral("<i>zef_play.exe</i>"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QDir::toNativeSeparators(qpath(dest)))) << text.toStdString();
  save(wizard, "4-finished");

  for (const QString& link : {wintest::menuLink(), wintest::desktopLink()}) {
    const auto read = wintest::readShellLink(link);
    ASSERT_TRUE(read.has_value()) << link.toStdString();
    // The link holds the native form with backslashes, unlike the path handed to startGame further
    // down.
    EXPECT_EQ(read->target, QDir::toNativeSeparators(qpath(dest / "zef_play.exe")));
  }

  QTest::mouseClick(wizard.button(QWizard::FinishButton), Qt::LeftButton);
  // Checked right after the click without a wait, so the start must happen within the handling of
  // Finish.
  EXPECT_EQ(started, (std::vector<QString>{qpath(dest / "zef_play.exe"), qpath(dest)}));
  EXPECT_FALSE(wizard.isVisible());
  // The warn callback collects messages instead of showing them, so a problem that did not stop
  // the wizard would surface only here.
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace zef::installer
