/*
 * Runs an installation as a chain of asynchronous stages: `start` copies the payload on a worker
 * thread, `onCopyFinished` launches the copied importer, and `onImporterFinished` judges the
 * result. Every stage that ends the run goes through `finish`, which cleans up and reports. Apart
 * from the copy itself, the work is done on the object's own thread. The worker shares the atomic
 * `cancelled` with it and hands over its results in plain members, which are read only after the
 * thread has ended.
 */
#include "zef/installer/installation.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include <filesystem>
#include <system_error>

#include "zef/installer/payload_copy.hpp"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace zef::installer {

namespace fs = std::filesystem;

namespace {

constexpr qint64 kImportedDataBytes = 0x35200000;  // 850 MiB
// The copy fills the first 5% of the progress bar and the importer the other 95%.
constexpr double kCopyShare = 0.05;
// Bounds how long the destructor waits for a killed importer.
constexpr int kKillWaitMs = 5000;

}  // namespace

QString exeName(const QString& base) {
#ifdef Q_OS_WIN
  return base + QStringLiteral(".exe");
#else
  return base;
#endif
}

QString payloadDir() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("payload"));
}

QString gameProgram(const QString& dest) {
  return QDir(dest).filePath(exeName(QStringLiteral("zef_play")));
}

QProcess* importer(QObject* parent, const QString& program) {
  auto* process = new QProcess(parent);
  process->setProgram(program);
  process->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_WIN
  process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
    args->flags |= CREATE_NO_WINDOW;
  });
#endif
  return process;
}

qint64 folderSize(const QString& dir) {
  qint64 total = 0;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}

qint64 importedDataSize(const QString& source) {
  const QFileInfo info(source);
  qint64 disc = 0;
  if (info.isDir()) {
    disc = folderSize(source);
  } else if (info.isFile()) {
    disc = info.size();
  }
  // A 700 MiB image gives 1400 MiB. The fallback also serves an empty folder or a missing path,
  // whose size comes out as 0.
  return disc > 0 ? 2 * disc : kImportedDataBytes;
}

qint64 requiredSpace(const QString& payload, const QString& source) {
  return folderSize(payload) + importedDataSize(source);
}

void removeImportLeftovers(const QString& dest) {
  const fs::path folder = toPath(dest);
  std::error_code ec;
  // The link itself is examined, so a symbolic link named "data" does not count as the data
  // folder.
  const bool hasData = fs::is_directory(fs::symlink_status(folder / "data", ec));
  // Names are gathered first and deleted afterwards, so the folder does not change under the
  // iterator.
  std::vector<fs::path> leftovers;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool work = name.starts_with(".zef-import-") || name.starts_with(kStagingPrefix);
    const bool old = name.starts_with(".zef-old-");
    if (work || (old && hasData)) leftovers.push_back(it->path());
  }
  for (const fs::path& leftover : leftovers) fs::remove_all(leftover, ec);
}

Installation::Installation(QObject* parent, QString payload)
    : QObject(parent), payload(std::move(payload)) {}

Installation::~Installation() {
  // Makes the copy stop before its next file, which keeps the wait below short. The wait is
  // required because the worker uses this object's members.
  cancelled.store(1, std::memory_order_relaxed);
  if (copyThread != nullptr) {
    copyThread->wait();
    delete copyThread;
  }
  if (process != nullptr && process->state() != QProcess::NotRunning) {
    // Disconnected before the kill, so that no slot runs on an object that is being destroyed.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(kKillWaitMs);
  }
}

// Returns at once; the outcome comes through `finished`. Call it only while no run is in progress,
// because it replaces `copyThread` and resets members that the worker writes.
void Installation::start(const QString& source, const QString& dest) {
  this->source = source;
  this->dest = dest;
  running = true;
  error.clear();
  cancelled.store(0, std::memory_order_relaxed);
  // Decided before anything is copied. Without a record this is a first install, which `finish`
  // may take back on failure; with one, the programs in place are kept.
  fresh = !QFileInfo::exists(QDir(dest).filePath(QStringLiteral("install.json")));
  copied.clear();
  createdFolders.clear();
  emit step(QStringLiteral("Copying the game's programs"));
  const qint64 total = folderSize(payload);
  copyThread = QThread::create([this, from = payload, to = dest, total] {
    auto posted = [this, total](qint64 bytes) {
      // The callback runs on the worker, so the signal is posted to this object's thread. With 50
      // of 200 bytes copied it reports 0.05 * 50 / 200 = 0.0125; an empty payload reports the full
      // 0.05.
      QMetaObject::invokeMethod(
          this,
          [this, bytes, total] {
            emit progress(total > 0 ? kCopyShare * static_cast<double>(bytes) /
                                          static_cast<double>(total)
                                    : kCopyShare);
          },
          Qt::QueuedConnection);
    };
    CopyOutcome outcome = copyPayload(from, to, cancelled, posted);
    // No lock is needed: `onCopyFinished` reads these three only after the thread's `finished`
    // signal.
    error = outcome.error;
    copied = outcome.copied;
    createdFolders = outcome.createdFolders;
  });
  connect(copyThread, &QThread::finished, this, &Installation::onCopyFinished,
          Qt::QueuedConnection);
  copyThread->start(QThread::InheritPriority);
}

// Only asks for the stop. The run still ends through `onCopyFinished` or `onImporterFinished`, and
// the flag is set before the kill so that the latter reports a cancellation, not a crash.
void Installation::cancel() {
  cancelled.store(1, std::memory_order_relaxed);
  if (process != nullptr && process->state() != QProcess::NotRunning) process->kill();
}

void Installation::onCopyFinished() {
  copyThread->deleteLater();
  copyThread = nullptr;
  // A cancel may arrive after the copy's last check but before this slot runs. Without this test
  // the importer would still be started.
  if (error.isEmpty() && cancelled.load(std::memory_order_relaxed) != 0) {
    error = QStringLiteral("Cancelled.");
  }
  if (!error.isEmpty()) {
    finish(false, error);
  } else {
    runImporter();
  }
}

void Installation::runImporter() {
  emit step(QStringLiteral("Importing the game from your disc"));
  // The importer and its reference files are taken from the install folder, so this stage needs
  // the copy to be complete.
  process = importer(this, QDir(dest).filePath(exeName(QStringLiteral("zef_import"))));
  // An absolute path never begins with "-", so the source cannot pass for an option.
  process->setArguments({QStringLiteral("install"), QFileInfo(source).absoluteFilePath(),
                         QFileInfo(dest).absoluteFilePath(), QStringLiteral("--reference"),
                         QFileInfo(QDir(dest).filePath(QStringLiteral("import"))).absoluteFilePath()});
  // Connected before `start`, so that an immediate failure to start is not missed.
  connect(process, &QProcess::readyReadStandardOutput, this, &Installation::onStandardOutput);
  connect(process, &QProcess::readyReadStandardError, this, &Installation::onStandardError);
  connect(process, &QProcess::finished, this, &Installation::onImporterFinished);
  connect(process, &QProcess::errorOccurred, this, &Installation::onImporterError);
  process->start(QIODevice::ReadWrite);
}

void Installation::onStandardOutput() {
  stdoutBuffer += process->readAllStandardOutput();
  // A read may end in the middle of a line. Complete lines are handled and the remainder waits in
  // the buffer for the next read.
  for (qsizetype end = stdoutBuffer.indexOf('\n'); end >= 0; end = stdoutBuffer.indexOf('\n')) {
    const QByteArray line = stdoutBuffer.left(end);
    stdoutBuffer.remove(0, end + 1);
    handleEventLine(line);
  }
}

void Installation::handleEventLine(const QByteArray& line) {
  // A line that is not a JSON object yields an empty one, matches no kind and is ignored.
  const QJsonObject event = QJsonDocument::fromJson(line).object();
  const QString kind = event.value(QStringLiteral("event")).toString();
  if (kind == QLatin1String("progress")) {
    // Maps the importer's own fraction onto its share of the bar: 0.5 becomes 0.05 + 0.95 * 0.5 =
    // 0.525.
    emit progress(kCopyShare +
                  (1.0 - kCopyShare) * event.value(QStringLiteral("overall")).toDouble());
  } else if (kind == QLatin1String("step")) {
    const QString title = event.value(QStringLiteral("title")).toString();
    emit step(title);
    emit log(title);
  } else if (kind == QLatin1String("done")) {
    // Does not end the run; the exit code must confirm it.
    done = true;
    emit progress(1.0);
  } else if (kind == QLatin1String("log")) {
    emit log(event.value(QStringLiteral("message")).toString());
  } else if (kind == QLatin1String("error")) {
    // Kept until the process ends, when it becomes the final message. A later error replaces an
    // earlier one.
    error = event.value(QStringLiteral("message")).toString();
    emit log(QStringLiteral("Error: ") + error);
  }
}

void Installation::onStandardError() {
  const QString text = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
  if (!text.isEmpty()) emit log(text);
}

void Installation::onImporterError(QProcess::ProcessError failure) {
  // The one failure after which QProcess sends no `finished`. A crash also arrives here but is
  // left to `onImporterFinished`.
  if (failure == QProcess::FailedToStart) {
    finish(false, QStringLiteral("The importer could not be started."));
  }
}

void Installation::onImporterFinished(int exitCode, QProcess::ExitStatus exitStatus) {
  // The last line may lack its newline, and it can be the "done" event that success depends on.
  if (!stdoutBuffer.isEmpty()) {
    handleEventLine(stdoutBuffer);
    stdoutBuffer.clear();
  }
  // Tested first, so a cancelled run counts as cancelled even if the importer had just succeeded.
  if (cancelled.load(std::memory_order_relaxed) != 0) {
    // Called here as well as in `finish`, which cleans up only after a first install.
    removeImportLeftovers(dest);
    finish(false, QStringLiteral("Cancelled."));
  } else if (exitCode == 0 && exitStatus == QProcess::NormalExit && done) {
    writeInstallRecord();
    finish(true, QString());
  } else {
    removeImportLeftovers(dest);
    finish(false, !error.isEmpty()
                      ? error
                      : QStringLiteral("The import stopped unexpectedly (exit code %1).")
                            .arg(exitCode));
  }
}

void Installation::writeInstallRecord() {
  const QJsonObject record{
      {QStringLiteral("installed"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
      {QStringLiteral("installer"), QString::fromLatin1(kInstallerVersion)},
      {QStringLiteral("source"), QDir::toNativeSeparators(source)},
  };
  const QString path = QDir(dest).filePath(QStringLiteral("install.json"));
  // QSaveFile replaces the target only on commit, so a failed write keeps an earlier record. The
  // failure is logged and the run still counts as successful.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QJsonDocument(record).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
    emit log(QStringLiteral("%1 could not be written (%2).")
                 .arg(QDir::toNativeSeparators(path), file.errorString()));
  }
}

void Installation::finish(bool ok, const QString& message) {
  // Later calls are dropped, which keeps `finished` to one per run. The flag is cleared before the
  // signal, so receivers already see `isRunning()` as false.
  if (!running) return;
  running = false;
  if (!ok && fresh) {
    // A failed first install takes back what this run put there, and only that.
    removeImportLeftovers(dest);
    // Must follow the removal of the leftovers: only empty folders are deleted, and one leftover
    // would keep `dest` alive.
    removeCreated(copied, createdFolders);
  }
  emit finished(ok, message);
}

}  // namespace zef::installer
