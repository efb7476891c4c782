// Shortcuts to the installed game in the applications menu and on the
// desktop. On Windows a shell link "Cairnwold Ember Oath.lnk"; elsewhere a
// desktop entry "Cairnwold Ember Oath.desktop" that runs the game program.
#pragma once

#include <QByteArray>
#include <QString>

namespace zef::installer {

// Makes the requested shortcuts to the game in `dest`, the menu one first.
// True when every requested one was made; else false with the reason in
// *error, and the remaining one is not tried.
bool createShortcuts(const QString& dest, bool desktop, bool startMenu, QString* error);

// The icon file the payload ships, beside the installed game program.
inline const QString kIconName = QStringLiteral("icon.png");

// The desktop entry that starts `program`, with `icon` (a file) as its icon.
QByteArray desktopEntry(const QString& program, const QString& icon);

}  // namespace zef::installer
