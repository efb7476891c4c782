/*
 * Reduces the mounted volumes to those that may hold the game. Reading the system's volumes is
 * kept apart from choosing among them, so the choice can run on a hand-made list.
 */
#include "zef/installer/drives.hpp"

#include <QDir>
#include <QStorageInfo>

namespace zef::installer {

namespace {

bool discFileSystem(const QByteArray& type) {
  const QByteArray lower = type.toLower();
  return lower == "iso9660" || lower == "udf" || lower == "cdfs" || lower == "cd9660";
}

// The root lists "SYSTEM.CNF" (any case, ISO 9660 version suffix allowed).
bool holdsSystemCnf(const QString& root) {
  // Only the root's own files are listed. The part before the first ";" is compared, so
  // "system.cnf;1" matches as "system.cnf".
  const QStringList names = QDir(root).entryList(QDir::Files);
  return std::any_of(names.begin(), names.end(), [](const QString& name) {
    return name.section(QLatin1Char(';'), 0, 0).compare(QLatin1String("SYSTEM.CNF"),
                                                        Qt::CaseInsensitive) == 0;
  });
}

}  // namespace

QList<Volume> mountedVolumes() {
  QList<Volume> volumes;
  for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
    volumes.append({info.rootPath(), info.displayName(), info.fileSystemType(),
                    info.isValid() && info.isReady()});
  }
  return volumes;
}

QList<DiscEntry> discList(const QList<Volume>& volumes) {
  QList<DiscEntry> entries;
  for (const Volume& volume : volumes) {
    // Skipped before the root is read, since an empty drive has no files to list.
    if (!volume.ready) continue;
    // The file system type is tested first, so a recognised disc is accepted without listing its
    // root.
    if (!discFileSystem(volume.fileSystemType) && !holdsSystemCnf(volume.rootPath)) continue;
    const QString name = volume.displayName.isEmpty() ? volume.rootPath : volume.displayName;
    entries.append({QStringLiteral("%1  (%2)").arg(name, QDir::toNativeSeparators(volume.rootPath)),
                    volume.rootPath});
  }
  return entries;
}

QList<DiscEntry> discList() { return discList(mountedVolumes()); }

}  // namespace zef::installer
