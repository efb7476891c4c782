/*
 * Runs the installer's window: welcome, disc choice, folder choice, progress and a last page that
 * can start the game. The pages pass their results on through the wizard: the disc page stores the
 * supported source, the folder page the destination and shortcut choices, and the progress page
 * installs from these. Probe and Installation do the work and answer by signals, and the pages
 * turn those answers into texts and into the state of the Next button. Dialogs, the disc list and
 * starting the game go through `WizardServices`, so a caller can replace them.
 */
#include "zef/installer/wizard.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include "zef/installer/installation.hpp"
#include "zef/installer/probe.hpp"
#include "zef/installer/shortcuts.hpp"

namespace zef::installer {

namespace {

constexpr int kSpacing = 12;
// Steps of the progress bar: an overall value of 0.25 is shown as 250.
constexpr int kBarRange = 1000;

const char kWelcomeText[] =
    "<p>This installs the native port of <b>Cairnwold: Ember Oath</b> (PlayStation 2) for this "
    "computer.</p><p>The port contains none of the game's own data. You need <b>your own copy "
    "of the PlayStation 2 game</b> (USA, SLUS-39158): the disc in an optical drive, or an image "
    "of it (.iso or .bin). The installer reads the game's files from it and checks each one "
    "against the supported release.</p><p>About 1 GB of disk space is needed. No PlayStation 2 "
    "BIOS or emulator is used.</p><p></p>";

// Units are powers of 1024 with one decimal, so 1610612736 bytes read as 1.5 GB, with the decimal
// sign of the system's locale.
QString dataSize(qint64 bytes) {
  return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// "Disc: " and the source's path in native separators.
QString sourceText(const QString& source) {
  return QStringLiteral("Disc: %1").arg(QDir::toNativeSeparators(source));
}

// The shortcut box of the applications menu: the Start menu only on Windows.
QString menuShortcutText() {
#ifdef Q_OS_WIN
  return QStringLiteral("Add to the Start menu");
#else
  return QStringLiteral("Add to the applications menu");
#endif
}

// The typed folder, trimmed, with forward slashes.
QString typedFolder(const QLineEdit* folder) {
  return QDir::fromNativeSeparators(folder->text().trimmed());
}

}  // namespace

// The services that act for real: message boxes, file dialogs, the drive list and a started game.
// A cancelled file or folder dialog returns an empty string, which the pages take as no choice.
WizardServices defaultServices() {
  WizardServices services;
  services.ask = [](QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  services.warn = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
  };
  services.openFile = [](QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
  };
  services.chooseFolder = [](QWidget* parent, const QString& title, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
  };
  services.discs = [] { return discList(); };
  services.startGame = [](const QString& program, const QString& folder) {
    // Detached, so that the game keeps running after the installer has closed.
    QProcess::startDetached(program, {}, folder);
  };
  services.payload = payloadDir();
  return services;
}

InstallerWizard::InstallerWizard(QWidget* parent, WizardServices services)
    : QWizard(parent), services(std::move(services)) {
  setWindowTitle(QStringLiteral("Cairnwold: Ember Oath — Installer"));
  setWizardStyle(QWizard::ModernStyle);
  setMinimumSize(720, 520);
  // On the last page the installation is done, so there is nothing to go back to or to cancel.
  setOptions(options() | QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButtonOnLastPage);

  auto* welcome = new QWizardPage;
  welcome->setTitle(QStringLiteral("Welcome"));
  welcome->setSubTitle(QStringLiteral("Install the native PC version of Cairnwold: Ember Oath."));
  auto* label = new QLabel(QString::fromUtf8(kWelcomeText));
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  auto* layout = new QVBoxLayout(welcome);
  layout->addWidget(label);
  layout->addStretch();

  setPage(kWelcome, welcome);
  // The disc and progress pages read `services.payload` in their constructors, so `services` has
  // to be set before they are made, as the initializer list does.
  setPage(kDisc, new DiscSelectPage(this));
  setPage(kDestination, new DestinationSelectPage(this));
  setPage(kProgress, new InstallProgressPage(this));
  setPage(kFinished, new FinishedPage(this));
}

// Cancel, Escape and closing the window all arrive here. During an installation the window stays
// open whichever answer is given: a yes only asks the installation to stop, and the progress page
// deals with its end. At other times the wizard closes at once.
void InstallerWizard::reject() {
  auto* progress = qobject_cast<InstallProgressPage*>(page(kProgress));
  if (progress != nullptr && progress->isRunning()) {
    if (services.ask(this, windowTitle(),
                     QStringLiteral(
                         "Stop the installation? Nothing is kept of an unfinished import."))) {
      progress->stop();
    }
    return;
  }
  QWizard::reject();
}

DiscSelectPage::DiscSelectPage(InstallerWizard* wizard)
    : wizard(wizard),
      drives(new QListWidget),
      status(new QLabel),
      chosen(new QLabel),
      probe(new Probe(this, wizard->services.payload)) {
  setTitle(QStringLiteral("Your game disc"));
  setSubTitle(
      QStringLiteral("Choose the drive with the Cairnwold: Ember Oath disc, or an image of the disc."));
  drives->setObjectName(QStringLiteral("drives"));
  status->setObjectName(QStringLiteral("status"));
  status->setWordWrap(true);
  status->setMinimumHeight(48);
  chosen->setObjectName(QStringLiteral("chosen"));
  // The path is shown as it is; characters such as "<" in a folder name must not be read as
  // markup.
  chosen->setTextFormat(Qt::PlainText);
  chosen->setWordWrap(true);

  auto* again = new QPushButton(QStringLiteral("Look again"));
  auto* image = new QPushButton(QStringLiteral("Disc image file…"));
  auto* folderButton = new QPushButton(QStringLiteral("Folder…"));
  again->setObjectName(QStringLiteral("lookAgain"));
  image->setObjectName(QStringLiteral("image"));
  folderButton->setObjectName(QStringLiteral("folder"));
  folderButton->setToolTip(
      QStringLiteral("A folder holding the disc's files (for example a disc mounted elsewhere)."));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(again);
  buttons->addStretch();
  buttons->addWidget(image);
  buttons->addWidget(folderButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Drives with a disc:")));
  layout->addWidget(drives);
  layout->addLayout(buttons);
  layout->addWidget(chosen);
  layout->addWidget(status);

  connect(again, &QPushButton::clicked, this, &DiscSelectPage::refreshDrives);
  connect(image, &QPushButton::clicked, this, [this] {
    const QString path = this->wizard->services.openFile(
        this, QStringLiteral("Disc image"), QDir::homePath(),
        QStringLiteral("Disc images (*.iso *.ISO *.bin *.BIN *.img *.IMG);;All files (*)"));
    if (!path.isEmpty()) check(path, QFileInfo(path).fileName());
  });
  connect(folderButton, &QPushButton::clicked, this, [this] {
    const QString path = this->wizard->services.chooseFolder(
        this, QStringLiteral("Folder with the disc's files"), QDir::homePath());
    if (!path.isEmpty()) check(path, QDir::toNativeSeparators(path));
  });
  connect(drives, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing the list reports row -1, which stands for no drive and must not start a check.
    if (row < 0) return;
    const QListWidgetItem* item = drives->item(row);
    check(item->data(Qt::UserRole).toString(), item->text());
  });
  connect(probe, &Probe::finished, this, &DiscSelectPage::onProbeFinished);
}

// Runs when the page is entered by going forward, so the drives are read afresh at that moment.
void DiscSelectPage::initializePage() { refreshDrives(); }

// Next needs both a positive answer and an idle probe.
bool DiscSelectPage::isComplete() const { return supported && !probe->isRunning(); }

// Refills the list and selects the first drive. The selection triggers the row handler and with it
// a check, so a disc in a drive is probed without a click.
void DiscSelectPage::refreshDrives() {
  drives->clear();
  for (const DiscEntry& entry : wizard->services.discs()) {
    auto* item = new QListWidgetItem(entry.label, drives);
    // The path has to be stored before the row is selected below, because the row handler reads it
    // from the item.
    item->setData(Qt::UserRole, entry.rootPath);
  }
  if (drives->count() > 0) {
    drives->setCurrentRow(0);
  } else {
    status->setText(
        QStringLiteral("No disc found in a drive. Insert the disc and choose “Look again”, or "
                       "choose a disc image file."));
  }
}

// Makes `path` the source being checked. An earlier positive answer is withdrawn and Next disabled
// before the probe starts, so the user cannot go on with a disc that has not been checked yet.
void DiscSelectPage::check(const QString& path, const QString& label) {
  candidate = path;
  chosen->setText(sourceText(path));
  status->setText(QStringLiteral("Checking %1 …").arg(label.toHtmlEscaped()));
  supported = false;
  emit completeChanged();
  probe->start(path);
}

void DiscSelectPage::onProbeFinished(const QString& source, bool isSupported,
                                     const QString& message) {
  // An answer for a source that is no longer the chosen one is ignored.
  if (source != candidate) return;
  supported = isSupported;
  status->setText((isSupported ? QStringLiteral("✔ ") : QStringLiteral("✘ ")) +
                  message.toHtmlEscaped());
  // Stored on success alone: the later pages take `wizard->source` as a disc that passed the
  // check.
  if (isSupported) wizard->source = source;
  emit completeChanged();
}

DestinationSelectPage::DestinationSelectPage(InstallerWizard* wizard)
    : wizard(wizard),
      from(new QLabel),
      folder(new QLineEdit),
      status(new QLabel),
      desktopBox(new QCheckBox(QStringLiteral("Create a desktop shortcut"))),
      startMenuBox(new QCheckBox(menuShortcutText())) {
  setTitle(QStringLiteral("Where to install"));
  setSubTitle(
      QStringLiteral("The game is installed into a folder of its own. Your saved characters are "
                     "kept separately and survive a reinstall."));
  // A commit page shows the commit button in place of Next, and the page after it offers no way
  // back, since by then the installation has started.
  setCommitPage(true);
  setButtonText(QWizard::CommitButton, QStringLiteral("Install"));
  folder->setObjectName(QStringLiteral("folder"));
  status->setObjectName(QStringLiteral("status"));
  status->setWordWrap(true);
  desktopBox->setObjectName(QStringLiteral("desktop"));
  startMenuBox->setObjectName(QStringLiteral("startMenu"));
  desktopBox->setChecked(true);
  startMenuBox->setChecked(true);

  auto* browse = new QPushButton(QStringLiteral("Browse…"));
  browse->setObjectName(QStringLiteral("browse"));
  auto* row = new QHBoxLayout;
  row->addWidget(folder);
  row->addWidget(browse);
  from->setObjectName(QStringLiteral("from"));
  from->setTextFormat(Qt::PlainText);
  from->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(from);
  layout->addSpacing(kSpacing);
  layout->addWidget(new QLabel(QStringLiteral("Install folder:")));
  layout->addLayout(row);
  layout->addWidget(status);
  layout->addSpacing(kSpacing);
  layout->addWidget(startMenuBox);
  layout->addWidget(desktopBox);
  layout->addStretch();

  // Each change of the text checks the folder again, whether typed or set by the Browse button.
  connect(folder, &QLineEdit::textChanged, this, &DestinationSelectPage::updateStatus);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = this->wizard->services.chooseFolder(
        this, QStringLiteral("Install folder"), QDir::homePath());
    if (!chosen.isEmpty()) {
      // The chosen folder is taken as the parent: picking `/games` gives
      // `/games/CairnwoldEmberOath`, so the game does not mix with other files there.
      folder->setText(
          QDir::toNativeSeparators(QDir(chosen).filePath(QStringLiteral("CairnwoldEmberOath"))));
    }
  });
}

void DestinationSelectPage::initializePage() {
  from->setText(sourceText(wizard->source));
  // A folder entered earlier is kept when the user comes back to this page from the disc page.
  if (folder->text().isEmpty()) {
    folder->setText(QDir::toNativeSeparators(
        QDir(QDir::homePath()).filePath(QStringLiteral("CairnwoldEmberOath"))));
  }
  // Needed even though setting the text also does this: with a kept folder the text does not
  // change, while the source, and with it the space needed, may have.
  updateStatus();
}

bool DestinationSelectPage::isComplete() const { return ok; }

// Judges the typed folder, explains the result in the status line and sets `ok`, which decides
// whether the Install button is enabled. Nothing is created on disk here.
void DestinationSelectPage::updateStatus() {
  ok = false;
  const QString path = typedFolder(folder);
  if (path.isEmpty() || QDir::isRelativePath(path)) {
    status->setText(QStringLiteral("Choose a full folder path."));
    emit completeChanged();
    return;
  }
  QString volumePath = path;
  // Free space can be asked only of a path that exists, so this climbs to the nearest existing
  // parent: for `/home/a/games/new` with nothing below `/home/a`, it stops at `/home/a`. A root is
  // its own parent, which ends the loop when even that is missing.
  while (!QFileInfo::exists(volumePath)) {
    const QString parent = QFileInfo(volumePath).path();
    if (parent == volumePath) break;
    volumePath = parent;
  }
  const qint64 needed = requiredSpace(wizard->services.payload, wizard->source);
  const bool existing = QFileInfo::exists(QDir(path).filePath(QStringLiteral("install.json")));
  const QFileInfo target(path);
  const QStorageInfo volume(volumePath);
  if (target.exists() && !target.isDir()) {
    status->setText(QStringLiteral("That path is a file."));
  } else if (volume.isValid() && volume.bytesAvailable() < needed) {
    status->setText(QStringLiteral("Not enough free space: %1 needed, %2 free.")
                        .arg(dataSize(needed), dataSize(volume.bytesAvailable())));
  } else {
    ok = true;
    status->setText(
        QStringLiteral("%1 needed, %2 free.%3")
            .arg(dataSize(needed),
                 volume.isValid() ? dataSize(volume.bytesAvailable()) : QStringLiteral("?"),
                 existing ? QStringLiteral(" An existing installation there will be replaced.")
                          : QString()));
  }
  emit completeChanged();
}

// Runs when Install is pressed. Returning false keeps the user on the page; otherwise the cleaned
// path and the shortcut choices are handed to the wizard for the pages that follow.
bool DestinationSelectPage::validatePage() {
  const QString path = QDir::cleanPath(typedFolder(folder));
  const QDir dir(path);
  // Hidden and system entries count as well, so a folder that merely looks empty still leads to
  // the question below.
  const bool holdsFiles =
      dir.exists() &&
      !dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
           .isEmpty();
  // A folder with an install.json is not asked about: the status line has already said that the
  // installation there will be replaced.
  if (holdsFiles && !dir.exists(QStringLiteral("install.json")) &&
      !wizard->services.ask(this, wizard->windowTitle(),
                            QStringLiteral("%1 already has files in it. Install into it anyway?")
                                .arg(QDir::toNativeSeparators(path)))) {
    return false;
  }
  wizard->dest = path;
  wizard->desktop = desktopBox->isChecked();
  wizard->startMenu = startMenuBox->isChecked();
  return true;
}

InstallProgressPage::InstallProgressPage(InstallerWizard* wizard)
    : wizard(wizard),
      stepLabel(new QLabel),
      bar(new QProgressBar),
      logView(new QPlainTextEdit),
      installation(new Installation(this, wizard->services.payload)) {
  setTitle(QStringLiteral("Installing"));
  setSubTitle(QStringLiteral("The game's files are read from your disc, checked and installed."));
  stepLabel->setObjectName(QStringLiteral("step"));
  bar->setObjectName(QStringLiteral("bar"));
  logView->setObjectName(QStringLiteral("log"));
  bar->setRange(0, kBarRange);
  logView->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(stepLabel);
  layout->addWidget(bar);
  layout->addWidget(logView);

  connect(installation, &Installation::step, stepLabel, &QLabel::setText);
  // The cast cuts off the fraction: 0.2567 becomes 256 of 1000.
  connect(installation, &Installation::progress, bar,
          [this](double overall) { bar->setValue(static_cast<int>(kBarRange * overall)); });
  connect(installation, &Installation::log, logView, &QPlainTextEdit::appendPlainText);
  connect(installation, &Installation::finished, this, &InstallProgressPage::onFinished);
}

// Entering the page starts the installation, with the log, bar and result of an earlier run
// cleared first.
void InstallProgressPage::initializePage() {
  succeeded = false;
  logView->clear();
  bar->setValue(0);
  installation->start(wizard->source, wizard->dest);
}

bool InstallProgressPage::isComplete() const { return succeeded; }

bool InstallProgressPage::isRunning() const { return installation->isRunning(); }

// Asks for the stop and returns; the final text is set by `onFinished`.
void InstallProgressPage::stop() {
  stepLabel->setText(QStringLiteral("Stopping…"));
  installation->cancel();
}

// Ends the page's work. On success the shortcuts are made and the wizard moves on by itself; on
// failure `succeeded` stays false, so Next remains disabled and the renamed Cancel button is the
// way out.
void InstallProgressPage::onFinished(bool ok, const QString& message) {
  succeeded = ok;
  if (ok) {
    QString error;
    // A shortcut that fails is noted in the log, but the installation still counts as done.
    if ((wizard->desktop || wizard->startMenu) &&
        !createShortcuts(wizard->dest, wizard->desktop, wizard->startMenu, &error)) {
      logView->appendPlainText(error);
    }
    stepLabel->setText(QStringLiteral("Installed."));
    logView->appendPlainText(
        QStringLiteral("Installed to %1").arg(QDir::toNativeSeparators(wizard->dest)));
    emit completeChanged();
    wizard->next();
    return;
  }
  stepLabel->setText(QStringLiteral("The installation did not finish."));
  logView->appendPlainText(message);
  wizard->services.warn(wizard, wizard->windowTitle(), message);
  wizard->setButtonText(QWizard::CancelButton, QStringLiteral("Close"));
}

FinishedPage::FinishedPage(InstallerWizard* wizard)
    : wizard(wizard),
      text(new QLabel),
      startGame(new QCheckBox(QStringLiteral("Start the game now"))) {
  setTitle(QStringLiteral("Ready to play"));
  text->setObjectName(QStringLiteral("text"));
  text->setWordWrap(true);
  startGame->setObjectName(QStringLiteral("startGame"));
  startGame->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addSpacing(kSpacing);
  layout->addWidget(startGame);
  layout->addStretch();
}

void FinishedPage::initializePage() {
  // The label shows HTML, so the folder is escaped. Both values go in with one `arg` call, so a
  // "%2" in the folder's name stays as it is.
  text->setText(
      QStringLiteral(
          "<p>Cairnwold: Ember Oath is installed in <b>%1</b>.</p><p>Start it from the shortcut, "
          "or run <i>%2</i> in that folder. README.txt there explains the controls, the settings "
          "(F10) and how to uninstall.</p>")
          .arg(QDir::toNativeSeparators(wizard->dest).toHtmlEscaped(),
               QFileInfo(gameProgram(wizard->dest)).fileName()));
}

// Runs when Finish is pressed. The game gets the install folder as its working folder, and the
// wizard closes whether or not it was started.
bool FinishedPage::validatePage() {
  if (startGame->isChecked()) wizard->services.startGame(gameProgram(wizard->dest), wizard->dest);
  return true;
}

}  // namespace zef::installer
