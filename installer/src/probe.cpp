#include "zef/installer/probe.hpp"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace zef::installer {

Probe::Probe(QObject* parent, QString payload) : QObject(parent), payload(std::move(payload)) {}

void Probe::start(const QString& source) {
  if (process != nullptr) {
    process->disconnect(this);
    process->kill();
    process->deleteLater();
  }
  this->source = source;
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

bool Probe::isRunning() const {
  return process != nullptr && process->state() != QProcess::NotRunning;
}

void Probe::onFinished(QProcess* finishing) {
  if (finishing != process) return;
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
  if (failing != process || failure != QProcess::FailedToStart) return;
  emit finished(source, false,
                QStringLiteral("The importer (%1) could not be started.")
                    .arg(QDir::fromNativeSeparators(failing->program())));
}

}  // namespace zef::installer
