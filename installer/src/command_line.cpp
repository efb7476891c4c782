/*
 * Turns the arguments into one of three runs: printing the disc candidates, a batch install
 * without windows, or the wizard. The batch run is a chain in which each stage must succeed before
 * the next begins: probe the source, install, then make shortcuts if asked. Probe and installation
 * report through signals, so each stage spins a local event loop until its `finished` arrives. The
 * output is one prefixed line per event, and the exit code tells how the run ended.
 */
#include "zef/installer/command_line.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <string_view>

#include "zef/installer/drives.hpp"
#include "zef/installer/installation.hpp"
#include "zef/installer/probe.hpp"
#include "zef/installer/shortcuts.hpp"
#include "zef/installer/wizard.hpp"

namespace zef::installer {

namespace {

// A refusal means that nothing was installed because the request did not qualify: a missing option
// or an unsupported disc. Failures after that point, and a payload without reference files, give
// kFailed.
enum ExitCode { kOk = 0, kFailed = 1, kRefused = 2 };

// Options that need no window: help and version text, the list and the batch run.
bool needsNoWindow(int argc, char** argv) {
  // The raw arguments are scanned because the application object must exist before the parser
  // runs, and its class depends on the answer: a QApplication needs a display, which a batch run
  // may not have.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "-v" || arg == "--help" || arg == "--batch" ||
        arg == "--version" || arg == "--list-discs") {
      return true;
    }
  }
  return false;
}

class LineWriter {
 public:
  explicit LineWriter(FILE* file) : stream(file) {}
  void line(const QString& text) {
    stream << text << '\n';
    // Flushed per line so that a program reading a pipe sees progress while the install still
    // runs.
    stream.flush();
  }

 private:
  QTextStream stream;
};

int listDiscs(LineWriter& out) {
  for (const DiscEntry& entry : discList()) {
    out.line(entry.label + u'\t' + QDir::toNativeSeparators(entry.rootPath));
  }
  return kOk;
}

int runBatch(const QString& source, const QString& dest, bool shortcuts, LineWriter& out) {
  bool supported = false;
  QString message;
  {
    QEventLoop loop;
    Probe probe;
    // No probe can run: that is this installer's fault, not the disc's.
    if (!probe.carriesReferences()) {
      out.line(QStringLiteral("error: ") + probe.noReferencesText());
      return kFailed;
    }
    // The lambdas capture locals by reference, which holds because the probe and the loop both end
    // with this block.
    QObject::connect(&probe, &Probe::finished, &loop,
                     [&](const QString&, bool isSupported, const QString& text) {
                       supported = isSupported;
                       message = text;
                       loop.quit();
                     });
    probe.start(source);
    loop.exec();
  }
  out.line(QStringLiteral("probe: %1: %2")
               .arg(supported ? QStringLiteral("supported") : QStringLiteral("not supported"),
                    message));
  if (!supported) return kRefused;

  bool ok = false;
  {
    QEventLoop loop;
    Installation installation;
    // Starts below every percentage, so that 0% is printed too.
    int printed = -1;
    QObject::connect(&installation, &Installation::step, &loop,
                     [&](const QString& title) { out.line(QStringLiteral("step: ") + title); });
    QObject::connect(&installation, &Installation::log, &loop,
                     [&](const QString& line) { out.line(QStringLiteral("log: ") + line); });
    QObject::connect(&installation, &Installation::progress, &loop, [&](double overall) {
      // Truncated to whole percents, and repeats are dropped: 0.421 and 0.427 both give 42 and
      // print one line.
      const int percent = static_cast<int>(100.0 * overall);
      if (percent == printed) return;
      printed = percent;
      out.line(QStringLiteral("progress: %1%").arg(percent));
    });
    QObject::connect(&installation, &Installation::finished, &loop,
                     [&](bool succeeded, const QString& text) {
                       ok = succeeded;
                       message = text;
                       loop.quit();
                     });
    // Returns while the copy is still running on its thread. The end is delivered through this
    // thread's event loop, so `quit` cannot come before `exec`.
    installation.start(source, dest);
    loop.exec();
  }
  if (!ok) {
    out.line(QStringLiteral("error: ") + message);
    return kFailed;
  }
  if (shortcuts) {
    QString error;
    // A shortcut failure changes the exit code but leaves the finished installation in place.
    if (!createShortcuts(dest, true, true, &error)) {
      out.line(QStringLiteral("error: ") + error);
      return kFailed;
    }
  }
  out.line(QStringLiteral("installed: ") + QDir::toNativeSeparators(dest));
  return kOk;
}

}  // namespace

int runInstaller(int argc, char** argv) {
  std::unique_ptr<QCoreApplication> app;
  if (needsNoWindow(argc, argv)) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName(QStringLiteral("Cairnwold Ember Oath Installer"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kInstallerVersion));

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption batch(QStringLiteral("batch"), QStringLiteral("Install without pages."));
  const QCommandLineOption source(QStringLiteral("source"),
                                  QStringLiteral("The disc, drive or image."),
                                  QStringLiteral("path"));
  const QCommandLineOption dest(QStringLiteral("dest"), QStringLiteral("The install folder."),
                                QStringLiteral("path"));
  const QCommandLineOption shortcuts(
      QStringLiteral("shortcuts"),
      QStringLiteral("With --batch: create the menu and desktop shortcuts."));
  const QCommandLineOption listDiscsOption(
      QStringLiteral("list-discs"),
      QStringLiteral("List the drives with a disc, as the disc page does."));
  parser.addOptions({batch, source, dest, shortcuts, listDiscsOption});
  // Ends the process itself for help, version and unknown options, so the code below sees only
  // valid arguments.
  parser.process(*app);

  LineWriter out(stdout);
  if (parser.isSet(listDiscsOption)) return listDiscs(out);
  if (parser.isSet(batch)) {
    if (!parser.isSet(source) || !parser.isSet(dest)) {
      LineWriter(stderr).line(QStringLiteral("--batch needs --source and --dest"));
      return kRefused;
    }
    // A relative folder is resolved against the current directory and tidied: "games/../zef" run
    // from "/home/u" becomes "/home/u/zef".
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(parser.value(dest)));
    return runBatch(parser.value(source), folder, parser.isSet(shortcuts), out);
  }
  InstallerWizard wizard;
  wizard.show();
  return QApplication::exec();
}

}  // namespace zef::installer
