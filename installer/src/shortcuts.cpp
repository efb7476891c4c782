/*
 * Creates the game's desktop and menu shortcuts: a .lnk file on Windows, a .desktop entry
 * elsewhere. `createShortcuts` works out the paths and calls the platform's `writeShortcut` for
 * each; outside Windows that one writes the text built by `desktopEntry`, which escapes the paths
 * for the entry format.
 */
#include "zef/installer/shortcuts.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "zef/installer/installation.hpp"

#ifdef Q_OS_WIN
#include "platform/shell_link.hpp"
#endif

namespace zef::installer {

namespace {

#ifdef Q_OS_WIN
const QString kShortcutName = QStringLiteral("Cairnwold Ember Oath.lnk");

bool writeShortcut(const QString& path, const QString& target) {
  QFile::remove(path);
  return platform::writeShellLink(path, target);
}
#else
const QString kShortcutName = QStringLiteral("Cairnwold Ember Oath.desktop");

// Desktops start only entries that may run (the desktop folder's one is
// otherwise shown as an untrusted text file).
constexpr QFileDevice::Permissions kEntryPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// QSaveFile puts the entry in place on commit, so a failed write leaves an older entry as it was.
// The permissions come last because they are set on the final path. The icon is looked for beside
// the program.
bool writeShortcut(const QString& path, const QString& target) {
  QSaveFile file(path);
  const QString icon = QDir(QFileInfo(target).path()).filePath(kIconName);
  return file.open(QIODevice::WriteOnly) && file.write(desktopEntry(target, icon)) >= 0 &&
         file.commit() && QFile::setPermissions(path, kEntryPermissions);
}
#endif

// A string value of the entry: '\\', line breaks, tabs and returns escaped.
QString stringValue(const QString& text) {
  QString value;
  for (const QChar c : text) {
    if (c == u'\\') {
      value += QStringLiteral("\\\\");
    } else if (c == u'\n') {
      value += QStringLiteral("\\n");
    } else if (c == u'\t') {
      value += QStringLiteral("\\t");
    } else if (c == u'\r') {
      value += QStringLiteral("\\r");
    } else {
      value += c;
    }
  }
  return value;
}

// The program as one quoted argument of an Exec key: quoted in whole, with
// '"', '`', '$' and '\\' escaped, '%' doubled, then the string value escapes.
QString execArgument(const QString& program) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : program) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  quoted += u'"';
  return stringValue(quoted);
}

}  // namespace

QByteArray desktopEntry(const QString& program, const QString& icon) {
  // Both values go into one `arg` call, which replaces the places in a single pass; with two calls
  // a "%2" inside the program's path would be taken for the icon's place.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Version=1.0\n"
             "Name=Cairnwold Ember Oath\n"
             "Exec=%1\n"
             "Icon=%2\n"
             "Terminal=false\n"
             "Categories=Game;\n")
      .arg(execArgument(program), stringValue(icon))
      .toUtf8();
}

// Stops at the first link that fails and keeps those already written. The menu link comes before
// the desktop one, so it is also the first to be reported. `error` may be null.
bool createShortcuts(const QString& dest, bool desktop, bool startMenu, QString* error) {
  const QString target = gameProgram(dest);
  QStringList links;
  if (startMenu) {
    links.append(QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
                     .filePath(kShortcutName));
  }
  if (desktop) {
    links.append(QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
                     .filePath(kShortcutName));
  }
  for (const QString& link : links) {
    // The result is not looked at: if the folder cannot be made, writing the link fails next and
    // reports it.
    QDir().mkpath(QFileInfo(link).path());
    if (!writeShortcut(link, target)) {
      if (error != nullptr) {
        *error = QStringLiteral("The shortcut %1 could not be created.")
                     .arg(QDir::toNativeSeparators(link));
      }
      return false;
    }
  }
  return true;
}

}  // namespace zef::installer
