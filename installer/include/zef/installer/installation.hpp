// The installation run: the payload (the programs shipped beside the
// installer) is copied into the install folder on a worker thread, then the
// copied importer runs its install command on the user's disc. Its JSON-lines
// events become step titles, log lines and one overall progress fraction;
// success writes "install.json"; a failed or stopped first install takes
// back what it put there. Exactly one `finished` ends a run.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>

class QThread;

namespace zef::installer {

// The version written into "install.json" and shown by the command line.
inline constexpr char kInstallerVersion[] = "1.3.2";

// A program's file name on this platform: ".exe" added on Windows only.
QString exeName(const QString& base);
// The folder "payload" beside the installer's own program.
QString payloadDir();
// The game program inside an install folder.
QString gameProgram(const QString& dest);
// A not yet started importer process, child of `parent`, whose standard
// output and error stay apart; on Windows it opens no console window.
QProcess* importer(QObject* parent, const QString& program);
// The bytes of every file below `dir`, hidden ones included; 0 when missing.
qint64 folderSize(const QString& dir);
// The imported game data's size from the disc it comes from: twice the
// disc's bytes (an image file's size, a folder's files), which hold the
// copied files and the archive, whose entries the import also writes
// decoded; 850 MiB when the size cannot be read (a drive's device).
qint64 importedDataSize(const QString& source);
// The payload's size plus the imported game data's.
qint64 requiredSpace(const QString& payload, const QString& source);
// Removes the importer's and the copy's leftover working folders in dest
// (".zef-import-*", ".zef-install-*", and ".zef-old-*" while dest holds a
// "data" folder, so the only copy of earlier data is kept).
void removeImportLeftovers(const QString& dest);

class Installation : public QObject {
  Q_OBJECT

 public:
  explicit Installation(QObject* parent = nullptr, QString payload = payloadDir());
  ~Installation() override;

  void start(const QString& source, const QString& dest);
  void cancel();
  bool isRunning() const { return running; }

 signals:
  void step(QString title);
  void progress(double overall);
  void log(QString line);
  void finished(bool ok, QString message);

 private:
  void runImporter();
  void onStandardOutput();
  void handleEventLine(const QByteArray& line);
  void onStandardError();
  void onCopyFinished();
  void onImporterError(QProcess::ProcessError failure);
  void onImporterFinished(int exitCode, QProcess::ExitStatus exitStatus);
  void writeInstallRecord();
  void finish(bool ok, const QString& message);

  QString payload;
  QString source;
  QString dest;
  QProcess* process = nullptr;
  QThread* copyThread = nullptr;
  std::atomic<int> cancelled{0};
  bool running = false;
  bool done = false;
  bool fresh = false;
  QStringList copied;
  QStringList createdFolders;
  QString error;
  QByteArray stdoutBuffer;
};

}  // namespace zef::installer
