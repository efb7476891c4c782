/*
 * Asks the importer program whether a disc is supported and reports the answer through the
 * `finished` signal. `start` replaces a check still under way, then either launches the importer
 * or, when the payload lacks its reference files, queues a refusal. The importer answers in JSON
 * lines, which `onFinished` reads after the process has ended. The current process and source are
 * kept as members so that late answers to an older check can be told apart.
 */
#include "zef/installer/probe.hpp"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QProcess>

namespace zef::installer {

Probe::Probe(QObject* parent, QString payload) : QObject(parent), payload(std::move(payload)) {}

void Probe::start(const QString& source) {
  if (process != nullptr) {
    // Disconnected before the kill, so that the end of the old process does not report an answer
    // for the new source.
    process->disconnect(this);
    process->kill();
    process->deleteLater();
  }
  this->source = source;
  process = nullptr;
  if (!carriesReferences()) {
    // Queued, as a process's answer is: the caller connects after `start`.
    QMetaObject::invokeMethod(
        this,
        [this, source] {
          // By the time this runs another `start` may have launched a process or changed the
          // source; the refusal is then out of date and is dropped.
          if (process == nullptr && this->source == source) {
            emit finished(source, false, noReferencesText());
          }
        },
        Qt::QueuedConnection);
    return;
  }
  QProcess* current = importer(this, QDir(payload).filePath(exeName(QStringLiteral("zef_import"))));
  process = current;
  // An absolute path never begins with "-", so the source cannot pass for an option.
  current->setArguments({QStringLiteral("probe"), QFileInfo(source).absoluteFilePath(),
                         QStringLiteral("--reference"),
                         QFileInfo(QDir(payload).filePath(QStringLiteral("import")))
                             .absoluteFilePath()});
  connect(current, &QProcess::finished, this, [this, current] { onFinished(current); });
  connect(current, &QProcess::errorOccurred, this,
          [this, current](QProcess::ProcessError failure) { onError(current, failure); });
  current->start(QIODevice::ReadWrite);
}

bool Probe::carriesReferences() const {
  const QDir import(QDir(payload).filePath(QStringLiteral("import")));
  return QFileInfo(import.filePath(QStringLiteral("supported-disc.json"))).isFile() &&
         QFileInfo(import.filePath(QStringLiteral("catalog.json"))).isFile();
}

QString Probe::noReferencesText() const {
  return QStringLiteral(
             "This installer carries no reference files (%1 holds no supported-disc.json and "
             "catalog.json), so it cannot check any disc. It was built without them: see "
             "\"Reference files\" in the README.")
      .arg(QDir::toNativeSeparators(
          QFileInfo(QDir(payload).filePath(QStringLiteral("import"))).absoluteFilePath()));
}

bool Probe::isRunning() const {
  // A finished process stays in `process` until the next `start`, so its state has to be asked
  // too.
  return process != nullptr && process->state() != QProcess::NotRunning;
}

void Probe::onFinished(QProcess* finishing) {
  if (finishing != process) return;
  // Stands when the output holds no probe or error event. A line that is not a JSON object parses
  // to an empty one, has no event kind and is skipped.
  QString message = QStringLiteral("The disc could not be checked.");
  bool supported = false;
  for (const QByteArray& line : finishing->readAllStandardOutput().split('\n')) {
    const QJsonObject event = QJsonDocument::fromJson(line).object();
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("probe")) {
      supported = event.value(QStringLiteral("supported")).toBool();
      message = event.value(QStringLiteral("message")).toString();
    } else if (kind == QLatin1String("error")) {
      message = event.value(QStringLiteral("message")).toString();
    }
  }
  emit finished(source, supported, message);
}

void Probe::onError(QProcess* failing, int failure) {
  // A process that failed to start never emits its own finished signal, so the answer is given
  // here. After a crash that signal does come, and `onFinished` answers.
  if (failing != process || failure != QProcess::FailedToStart) return;
  emit finished(source, false,
                QStringLiteral("The importer (%1) could not be started.")
                    .arg(QDir::fromNativeSeparators(failing->program())));
}

}  // namespace zef::installer
