/*
 * Lets the Windows tests act on the real system: run a program and collect its output, build a
 * payload by running the copied importer on the sample disc, and locate, remove and read back the
 * two shortcut files. The payload builder goes through the process runner and takes every exit
 * code but 0 as failure, which covers the -1 of a program that did not start or end. Both shortcut
 * paths share one file name, and reading a link first checks that something is there.
 */
#include "support.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>

namespace zef::installer::wintest {

namespace fs = std::filesystem;

namespace {

constexpr int kRunLimitMs = 120000;
const QString kLinkName = QStringLiteral("Cairnwold Ember Oath.lnk");

// Goes through a wide string, since a narrow one would be read in the ANSI code page and lose
// characters outside it.
fs::path fsPath(const QString& path) { return fs::path(QDir::toNativeSeparators(path).toStdWString()); }

QString sampleFile(const char* name) {
  return QDir(QStringLiteral(ZEF_SAMPLE_DIR)).filePath(QString::fromLatin1(name));
}

}  // namespace

Run run(const QString& program, const QStringList& args, const QString& workingFolder) {
  QProcess process;
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  process.start(program, args);
  Run result;
  // After a failed start or a timeout the process is killed and waited for, so that the QProcess
  // is not destroyed while it still runs. The result then keeps its defaults: -1 and no output.
  if (!process.waitForStarted() || !process.waitForFinished(kRunLimitMs)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  // A crashed program has no meaningful exit code, so -1 stays, but the output it wrote is still
  // returned.
  if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
  return result;
}

QStringList lines(const QByteArray& text) {
  // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty rest; the rest is dropped and each \r cut,
  // which leaves "a" and "b". Empty text splits into one empty string and so gives an empty list.
  QStringList result = QString::fromUtf8(text).split(u'\n');
  if (!result.isEmpty() && result.back().isEmpty()) result.removeLast();
  for (QString& line : result) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  return result;
}

// The result has forward slashes, so tests convert it with toNativeSeparators before they compare
// it with paths that Windows shows.
QString qpath(const fs::path& path) { return QFileInfo(path).absoluteFilePath(); }

QString sampleDisc() { return sampleFile("disc"); }
QString sampleImage() { return sampleFile("disc.iso"); }

QString makeSamplePayload(const fs::path& payload) {
  fs::create_directories(payload / "import");
  std::error_code ec;
  // Copy errors come back through ec and become a message, while create_directories above throws.
  fs::copy_file(fs::path(ZEF_IMPORT_EXE), payload / "zef_import.exe",
                fs::copy_options::overwrite_existing, ec);
  if (ec) return QStringLiteral("the importer could not be copied");
  std::ofstream(payload / "README.txt") << "readme\n";
  const QString importer = qpath(payload / "zef_import.exe");
  // Both commands run before either is checked, so the message can carry the output of both.
  const Run supported =
      run(importer, {QStringLiteral("make-supported"), sampleImage(),
                     sampleFile("profile-input.json"), qpath(payload / "import" / "supported-disc.json")});
  const Run catalog = run(importer, {QStringLiteral("make-catalog"), sampleFile("catalog-input.json"),
                                     qpath(payload / "import" / "catalog.json")});
  if (supported.exitCode != 0 || catalog.exitCode != 0) {
    return QStringLiteral("the reference files could not be made: ") +
           QString::fromUtf8(supported.out + supported.err + catalog.out + catalog.err);
  }
  return {};
}

QString menuLink() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
      .filePath(kLinkName);
}

QString desktopLink() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).filePath(kLinkName);
}

void removeLinks() {
  for (const QString& link : {menuLink(), desktopLink()}) {
    std::error_code ec;
    // remove_all rather than remove, because some tests put a folder with content at a link's
    // path. A link that is not there is no error.
    fs::remove_all(fsPath(link), ec);
  }
}

bool present(const QString& path) {
  std::error_code ec;
  // symlink_status does not follow a symbolic link, so one whose target is gone still counts as
  // present. If the status cannot be read, the answer is false.
  return fs::exists(fs::symlink_status(fsPath(path), ec));
}

std::optional<ShellLink> readShellLink(const QString& path) {
  if (!present(path)) return std::nullopt;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::optional<ShellLink> result;
  // Names the step about to be tried, so the warning at the end tells which one stopped the chain.
  const char* failed = "CoCreateInstance";
  HRESULT hr = S_OK;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    failed = "QueryInterface";
    if (SUCCEEDED(hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      const QString native = QDir::toNativeSeparators(path);
      wchar_t folder[MAX_PATH] = {};
      wchar_t target[MAX_PATH] = {};
      PIDLIST_ABSOLUTE items = nullptr;
      failed = "Load";
      if (SUCCEEDED(hr = file->Load(reinterpret_cast<const wchar_t*>(native.utf16()), STGM_READ))) {
        failed = "GetWorkingDirectory";
        if (SUCCEEDED(hr = link->GetWorkingDirectory(folder, MAX_PATH))) {
          failed = "GetIDList";
          // GetIDList can succeed and still give no list, hence the null check. The list belongs
          // to the caller and is freed with CoTaskMemFree.
          if (SUCCEEDED(hr = link->GetIDList(&items)) && items != nullptr) {
            failed = "SHGetPathFromIDListW";
            if (SHGetPathFromIDListW(items, target)) {
              result = ShellLink{QString::fromWCharArray(target), QString::fromWCharArray(folder)};
            }
            CoTaskMemFree(items);
          }
        }
      }
      file->Release();
    }
    link->Release();
  }
  if (!result) {
    qWarning("%s of %s failed: 0x%08lx", failed, qPrintable(path), static_cast<unsigned long>(hr));
  }
  // A successful CoInitializeEx, including S_FALSE for a thread that was already initialised,
  // needs its own CoUninitialize; a failed one must have none. By now both interfaces are
  // released, as they must be before COM closes.
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}

}  // namespace zef::installer::wintest
