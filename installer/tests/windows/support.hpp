// The Windows test program's helpers: programs run with QProcess, a payload
// of the sample disc (made by the fixture) with the built importer, and shell
// links read back through the shell.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace zef::installer::wintest {

struct Run {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a program to its end (at most two minutes); a program that did not
// start or end has exit code -1.
Run run(const QString& program, const QStringList& args, const QString& workingFolder = {});

// The lines of a program's output, each without its newline (CR LF or LF).
QStringList lines(const QByteArray& text);

QString qpath(const std::filesystem::path& path);

// The sample disc's folder and ISO image.
QString sampleDisc();
QString sampleImage();

// A payload folder at `payload` with the built importer and the reference
// files of the sample disc. Empty on success, else what failed.
QString makeSamplePayload(const std::filesystem::path& payload);

// The shortcut files in the user's Start-menu programs folder and on the
// desktop, and both removed.
QString menuLink();
QString desktopLink();
void removeLinks();

// Whether a file or folder of that name is there. Unlike QFileInfo, which
// takes a .lnk file for a link to its target.
bool present(const QString& path);

struct ShellLink {
  QString target;
  QString workingFolder;
};

// A .lnk file's target and working folder, loaded by the shell. The target
// is the path of the link's item list, which the shell starts (Wine keeps
// the link's plain path text in the ANSI code page only).
std::optional<ShellLink> readShellLink(const QString& path);

}  // namespace zef::installer::wintest
