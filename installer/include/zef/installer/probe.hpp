// Asks the payload's importer whether a disc, folder or image is the
// supported game disc. A new probe abandons the one before it, whose answer
// is never reported.
#pragma once

#include <QObject>
#include <QString>

#include "zef/installer/installation.hpp"

class QProcess;

namespace zef::installer {

class Probe : public QObject {
  Q_OBJECT

 public:
  explicit Probe(QObject* parent = nullptr, QString payload = payloadDir());

  // Without reference files in the payload no importer is run: the answer
  // is `noReferencesText`, unsupported.
  void start(const QString& source);
  bool isRunning() const;

  // Whether the payload's "import" folder holds both reference files.
  bool carriesReferences() const;
  // What the user reads when it does not.
  QString noReferencesText() const;

 signals:
  void finished(QString source, bool supported, QString message);

 private:
  void onFinished(QProcess* finishing);
  void onError(QProcess* failing, int failure);

  QString payload;
  QProcess* process = nullptr;
  QString source;
};

}  // namespace zef::installer
