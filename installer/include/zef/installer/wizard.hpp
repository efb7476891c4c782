// The installer wizard: welcome, the game disc, the install folder, the run
// with its live log, and the last page that offers to start the game. Its
// questions, warnings, file dialogs, drive list and game start go through
// `WizardServices`, which tests replace.
#pragma once

#include <QList>
#include <QString>
#include <QWizard>
#include <QWizardPage>

#include <functional>

#include "zef/installer/drives.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;

namespace zef::installer {

class Installation;
class Probe;

struct WizardServices {
  // A question with Yes and No buttons; true for Yes.
  std::function<bool(QWidget* parent, const QString& title, const QString& text)> ask;
  // A warning with an OK button.
  std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;
  // A file to open; empty when none was chosen.
  std::function<QString(QWidget* parent, const QString& title, const QString& folder,
                        const QString& filter)>
      openFile;
  // A folder; empty when none was chosen.
  std::function<QString(QWidget* parent, const QString& title, const QString& folder)>
      chooseFolder;
  std::function<QList<DiscEntry>()> discs;
  // Starts the game detached in its folder; the result is not reported.
  std::function<void(const QString& program, const QString& folder)> startGame;
  QString payload;
};

// Message boxes, Qt's file dialogs, the mounted volumes and the payload
// beside the program.
WizardServices defaultServices();

class InstallerWizard : public QWizard {
  Q_OBJECT

 public:
  enum PageId { kWelcome = 0, kDisc = 1, kDestination = 2, kProgress = 3, kFinished = 4 };

  explicit InstallerWizard(QWidget* parent = nullptr, WizardServices services = defaultServices());

  void reject() override;

  QString source;
  QString dest;
  bool desktop = true;
  bool startMenu = true;
  WizardServices services;
};

class DiscSelectPage : public QWizardPage {
  Q_OBJECT

 public:
  explicit DiscSelectPage(InstallerWizard* wizard);

  void initializePage() override;
  bool isComplete() const override;
  void refreshDrives();
  void check(const QString& path, const QString& label);

 private:
  void onProbeFinished(const QString& source, bool isSupported, const QString& message);

  InstallerWizard* wizard;
  QListWidget* drives;
  QLabel* status;
  QLabel* chosen;  // the path being or last checked
  Probe* probe;
  QString candidate;
  bool supported = false;
};

class DestinationSelectPage : public QWizardPage {
  Q_OBJECT

 public:
  explicit DestinationSelectPage(InstallerWizard* wizard);

  void initializePage() override;
  bool validatePage() override;
  bool isComplete() const override;
  void updateStatus();

 private:
  InstallerWizard* wizard;
  QLabel* from;  // the accepted disc's path
  QLineEdit* folder;
  QLabel* status;
  QCheckBox* desktopBox;
  QCheckBox* startMenuBox;
  bool ok = false;
};

class InstallProgressPage : public QWizardPage {
  Q_OBJECT

 public:
  explicit InstallProgressPage(InstallerWizard* wizard);

  void initializePage() override;
  bool isComplete() const override;
  void stop();
  bool isRunning() const;

 private:
  void onFinished(bool ok, const QString& message);

  InstallerWizard* wizard;
  QLabel* stepLabel;
  QProgressBar* bar;
  QPlainTextEdit* logView;
  Installation* installation;
  bool succeeded = false;
};

class FinishedPage : public QWizardPage {
  Q_OBJECT

 public:
  explicit FinishedPage(InstallerWizard* wizard);

  void initializePage() override;
  bool validatePage() override;

 private:
  InstallerWizard* wizard;
  QLabel* text;
  QCheckBox* startGame;
};

}  // namespace zef::installer
