/*
 * Installs the payload in two phases, so that a failure leaves the earlier programs usable. The
 * slow phase copies everything into a staging folder and can be cancelled between files; the short
 * one renames the files into place and undoes its moves if one fails. Both note the folders they
 * make, parents first, which lets `removeCreated` later take back exactly those. Errors travel as
 * message strings, where an empty one means success.
 */
#include "zef/installer/payload_copy.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <system_error>
#include <vector>

namespace zef::installer {

namespace fs = std::filesystem;

namespace {

// Creates `dir` with its missing parents and appends each folder it made to
// `created`, parents first.
bool makeFolders(const fs::path& dir, std::vector<fs::path>& created) {
  // Walks up from `dir` to the first existing folder, then creates downwards. For "/a/b/c" with
  // only "/a" present, `missing` holds c, b and `created` receives b, c.
  std::error_code ec;
  std::vector<fs::path> missing;
  for (fs::path at = dir; !at.empty(); at = at.parent_path()) {
    if (fs::exists(fs::status(at, ec))) break;
    missing.push_back(at);
    // A root is its own parent, so the walk would not end without this.
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // False without an error means that the folder already exists. It is then not recorded, since
    // this run did not make it.
    if (fs::create_directory(*it, ec)) {
      created.push_back(*it);
    } else if (ec) {
      return false;
    }
  }
  return fs::is_directory(dir, ec);
}

fs::path normalFolder(const QString& path) {
  std::error_code ec;
  fs::path folder = fs::absolute(toPath(path), ec).lexically_normal();
  // A trailing separator leaves an empty file name: "/games/zef/" becomes "/games/zef". A bare
  // root has no relative part and stays as it is.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

// Every file below `root`, relative to it, sorted; none when it is missing.
std::vector<fs::path> payloadFiles(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A separate error code, so that one entry whose type cannot be read does not end the walk.
    std::error_code kind;
    if (it->is_regular_file(kind)) files.push_back(it->path().lexically_relative(root));
  }
  // Gives a fixed copy order, whatever order the file system lists the entries in.
  std::sort(files.begin(), files.end());
  return files;
}

QString copyFailure(const fs::path& relative) {
  return QStringLiteral("%1 could not be copied (is the folder writable, and is there space?).")
      .arg(QDir::fromNativeSeparators(fromPath(relative)));
}

QString folderFailure(const fs::path& folder) {
  return QStringLiteral("The folder %1 could not be created.")
      .arg(QDir::toNativeSeparators(fromPath(folder)));
}

QStringList toStrings(const std::vector<fs::path>& paths) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(paths.size()));
  for (const fs::path& path : paths) list.append(fromPath(path));
  return list;
}

void removeEmptyFolders(std::vector<fs::path> folders) {
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    // A folder's path is longer than its parent's, so "/g/zef/import" goes before "/g/zef", which
    // may be empty only then.
    return a.native().size() > b.native().size();
  });
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // A symbolic link is not taken for a folder here, and a folder that holds anything is left
    // alone.
    if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec) && !ec) {
      fs::remove(folder, ec);
    }
  }
}

// One file moved into place, with the earlier file parked when there was one.
struct Placed {
  fs::path target;
  fs::path parked;  // empty when nothing was replaced
};

// Moves every staged file into place. On failure every move is undone and
// the message names the file that failed.
QString swapIntoPlace(const std::vector<fs::path>& files, const fs::path& staged,
                      const fs::path& parking, const fs::path& dest, std::vector<Placed>& placed,
                      std::vector<fs::path>& created) {
  // Needed only as an argument: the parking folders lie inside the staging folder, which is
  // removed as a whole.
  std::vector<fs::path> parkingFolders;
  QString failure;
  for (const fs::path& relative : files) {
    const fs::path target = dest / relative;
    std::error_code ec;
    if (!makeFolders(target.parent_path(), created)) {
      failure = copyFailure(relative);
      break;
    }
    Placed move{target, {}};
    const fs::file_status old = fs::symlink_status(target, ec);
    // A link counts as a file and is parked as a link. A folder of the same name is not parked, so
    // the rename below fails and the swap is undone.
    if (fs::exists(old) && !fs::is_directory(old)) {
      move.parked = parking / relative;
      if (!makeFolders(move.parked.parent_path(), parkingFolders) ||
          (fs::rename(target, move.parked, ec), ec)) {
        failure = copyFailure(relative);
        break;
      }
    }
    fs::rename(staged / relative, target, ec);
    if (ec) {
      // This file is not in `placed` yet, so the undo loop below would not bring its earlier
      // version back.
      if (!move.parked.empty()) fs::rename(move.parked, target, ec);
      failure = copyFailure(relative);
      break;
    }
    placed.push_back(move);
  }
  if (failure.isEmpty()) return failure;
  // Undone in reverse. The new file is removed first to free the name for the parked one.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    std::error_code ec;
    fs::remove(it->target, ec);
    if (!it->parked.empty()) fs::rename(it->parked, it->target, ec);
  }
  placed.clear();
  return failure;
}

}  // namespace

fs::path toPath(const QString& path) { return QFileInfo(path).filesystemFilePath(); }

QString fromPath(const fs::path& path) { return QFileInfo(path).filePath(); }

CopyOutcome copyPayload(const QString& payload, const QString& dest,
                        const std::atomic<int>& cancelled,
                        const std::function<void(qint64 copiedBytes)>& onFileCopied) {
  CopyOutcome outcome;
  const fs::path root = toPath(payload);
  const fs::path folder = normalFolder(dest);
  std::vector<fs::path> destFolders;
  const bool made = makeFolders(folder, destFolders);
  // Recorded even when the creation failed halfway, so that the caller can remove the folders that
  // were made.
  outcome.createdFolders = toStrings(destFolders);
  if (!made) {
    outcome.error = QStringLiteral("The folder %1 could not be created.")
                        .arg(QDir::toNativeSeparators(dest));
    return outcome;
  }

  const fs::path staging =
      folder / (kStagingPrefix + std::to_string(QCoreApplication::applicationPid()));
  const fs::path staged = staging / "files";
  const fs::path parking = staging / "parked";
  std::error_code ec;
  // Clears what an earlier process with the same id may have left; `create_directory` returns
  // false for an existing folder, which would count as a failure below.
  fs::remove_all(staging, ec);
  if (!fs::create_directory(staging, ec) || !fs::create_directory(staged, ec)) {
    outcome.error = folderFailure(staging);
    fs::remove_all(staging, ec);
    return outcome;
  }

  const std::vector<fs::path> files = payloadFiles(root);
  qint64 copiedBytes = 0;
  for (const fs::path& relative : files) {
    if (cancelled.load(std::memory_order_relaxed) != 0) {
      outcome.error = QStringLiteral("Cancelled.");
      break;
    }
    const fs::path to = staged / relative;
    // An error here is not tested, because the copy into the missing folder then fails and is
    // reported.
    fs::create_directories(to.parent_path(), ec);
    if (!fs::copy_file(root / relative, to, fs::copy_options::overwrite_existing, ec)) {
      outcome.error = copyFailure(relative);
      break;
    }
    const std::uintmax_t size = fs::file_size(to, ec);
    // An unreadable size only makes the progress lag; the file is still copied.
    if (!ec) copiedBytes += static_cast<qint64>(size);
    if (onFileCopied) onFileCopied(copiedBytes);
  }
  // Catches a cancel that came during the last file. This is the last chance to stop, as the swap
  // does not read the flag.
  if (outcome.error.isEmpty() && cancelled.load(std::memory_order_relaxed) != 0) {
    outcome.error = QStringLiteral("Cancelled.");
  }

  if (outcome.error.isEmpty()) {
    std::vector<Placed> placed;
    std::vector<fs::path> swapFolders;
    outcome.error = swapIntoPlace(files, staged, parking, folder, placed, swapFolders);
    if (outcome.error.isEmpty()) {
      for (const Placed& move : placed) outcome.copied.append(fromPath(move.target));
      // Appended after the folders made for `dest`, which keeps parents before children.
      outcome.createdFolders += toStrings(swapFolders);
    } else {
      // The undo has moved the files out again, so the subfolders made for them are empty and can
      // go.
      removeEmptyFolders(swapFolders);
    }
  }
  // On success this discards the replaced files, on failure the staged copies.
  fs::remove_all(staging, ec);
  return outcome;
}

// Files go first, since that is what empties the folders. A folder that has since gained other
// files stays.
void removeCreated(const QStringList& files, const QStringList& folders) {
  for (const QString& file : files) {
    std::error_code ec;
    // If a real folder now stands at a listed path it is kept; a link is deleted itself, not its
    // target.
    if (!fs::is_directory(fs::symlink_status(toPath(file), ec))) fs::remove(toPath(file), ec);
  }
  std::vector<fs::path> paths;
  for (const QString& folder : folders) paths.push_back(toPath(folder));
  removeEmptyFolders(std::move(paths));
}

}  // namespace zef::installer
