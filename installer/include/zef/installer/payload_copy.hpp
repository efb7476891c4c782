// Copying the payload into an install folder without losing the programs
// already there.
//
// Every payload file is first copied into a staging folder ".zef-install-"
// followed by the process id inside the install folder. Only when all of
// them are there are they moved into place, one rename each; a file that is
// replaced is parked in the staging folder until every move has succeeded,
// and moved back when one fails. The run records the folders it creates, so
// that a failed fresh install removes those and nothing of the user's.
// Symbolic links are never followed when anything is removed.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <functional>

namespace zef::installer {

// The name prefix of the copy's staging folder.
inline constexpr char kStagingPrefix[] = ".zef-install-";

struct CopyOutcome {
  QString error;               // empty on success, "Cancelled." when stopped
  QStringList copied;          // full paths of the files put into place, in order
  QStringList createdFolders;  // folders this run created, each after its parent
};

// Copies every file below `payload` (hidden ones included) to the same
// relative path inside `dest`, creating `dest` when it is missing.
// `cancelled` is read before each file; `onFileCopied` gets the bytes copied
// so far after each one. On failure nothing of the payload is left in place
// and every replaced file is back; `createdFolders` still names the folders
// made for `dest` itself.
CopyOutcome copyPayload(const QString& payload, const QString& dest,
                        const std::atomic<int>& cancelled,
                        const std::function<void(qint64 copiedBytes)>& onFileCopied);

// Deletes the listed files, then each listed folder that is empty, deepest
// first. Neither ever follows a symbolic link.
void removeCreated(const QStringList& files, const QStringList& folders);

// A Qt path as a file-system path, and back.
std::filesystem::path toPath(const QString& path);
QString fromPath(const std::filesystem::path& path);

}  // namespace zef::installer
