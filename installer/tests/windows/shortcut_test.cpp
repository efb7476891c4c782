// Shortcuts on Windows: shell links in the user's Start-menu programs folder
// and on the desktop, read back through the shell.
#include "zef/installer/shortcuts.hpp"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "support.hpp"

namespace zef::installer {
namespace {

using wintest::desktopLink;
using wintest::menuLink;
using wintest::readShellLink;

class WindowsShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override { wintest::removeLinks(); }
  void TearDown() override { wintest::removeLinks(); }
};

TEST_F(WindowsShortcutTest, BothLinksStartTheGameInItsFolder) {
  // A folder name outside ASCII and beyond the ANSI code page.
  const QString dest = QStringLiteral("C:/Jeux/Ember Oath — été 日本");
  QString error;
  ASSERT_TRUE(createShortcuts(dest, true, true, &error)) << error.toStdString();
  EXPECT_TRUE(menuLink().contains(QStringLiteral("/Start Menu/Programs/"))) << menuLink().toStdString();
  for (const QString& link : {menuLink(), desktopLink()}) {
    const auto read = readShellLink(link);
    ASSERT_TRUE(read.has_value()) << link.toStdString();
    EXPECT_EQ(read->target, QStringLiteral("C:\\Jeux\\Ember Oath — été 日本\\zef_play.exe"));
    EXPECT_EQ(read->workingFolder, QStringLiteral("C:\\Jeux\\Ember Oath — été 日本"));
  }
}

TEST_F(WindowsShortcutTest, AnEarlierLinkIsReplaced) {
  ASSERT_TRUE(createShortcuts(QStringLiteral("C:/Old"), false, true, nullptr));
  ASSERT_TRUE(createShortcuts(QStringLiteral("D:/New"), false, true, nullptr));
  const auto read = readShellLink(menuLink());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->target, QStringLiteral("D:\\New\\zef_play.exe"));
  EXPECT_FALSE(wintest::present(desktopLink()));
}

TEST_F(WindowsShortcutTest, NoneRequestedMakesNothing) {
  EXPECT_TRUE(createShortcuts(QStringLiteral("C:/Game"), false, false, nullptr));
  EXPECT_FALSE(wintest::present(menuLink()));
  EXPECT_FALSE(wintest::present(desktopLink()));
}

TEST_F(WindowsShortcutTest, FailedMenuLinkStopsBeforeTheDesktop) {
  // A folder holding a file where the menu link goes: it can be neither
  // removed nor overwritten.
  ASSERT_TRUE(QDir().mkpath(menuLink()));
  QFile inside(QDir(menuLink()).filePath(QStringLiteral("keep")));
  ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
  inside.close();
  QString error;
  EXPECT_FALSE(createShortcuts(QStringLiteral("C:/Game"), true, true, &error));
  EXPECT_EQ(error, QStringLiteral("The shortcut %1 could not be created.")
                       .arg(QDir::toNativeSeparators(menuLink())));
  EXPECT_FALSE(wintest::present(desktopLink()));
}

}  // namespace
}  // namespace zef::installer
