// The mounted volumes that look like a game disc: a CD or DVD file system,
// or a root folder that holds "SYSTEM.CNF".
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zef::installer {

// One row of the drive list.
struct DiscEntry {
  QString label;     // "display name  (native root path)"
  QString rootPath;  // the root path as Qt gives it: what is probed and installed from
  bool operator==(const DiscEntry&) const = default;
};

// What the drive list needs of a mounted volume.
struct Volume {
  QString rootPath;
  QString displayName;
  QByteArray fileSystemType;
  bool ready = false;  // valid and ready
};

// The mounted volumes, in Qt's order.
QList<Volume> mountedVolumes();

// The disc candidates among `volumes`, in their order.
QList<DiscEntry> discList(const QList<Volume>& volumes);
QList<DiscEntry> discList();

}  // namespace zef::installer
