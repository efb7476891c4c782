#include "support.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <objbase.h>
#include <shobjidl.h>

#include <fstream>

namespace zef::installer::wintest {

namespace fs = std::filesystem;

namespace {

constexpr int kRunLimitMs = 120000;
const QString kLinkName = QStringLiteral("Cairnwold Ember Oath.lnk");

QString sampleFile(const char* name) {
  return QDir(QStringLiteral(ZEF_SAMPLE_DIR)).filePath(QString::fromLatin1(name));
}

}  // namespace

Run run(const QString& program, const QStringList& args, const QString& workingFolder) {
  QProcess process;
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  process.start(program, args);
  Run result;
  if (!process.waitForStarted() || !process.waitForFinished(kRunLimitMs)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
  return result;
}

QStringList lines(const QByteArray& text) {
  QStringList result = QString::fromUtf8(text).split(u'\n');
  if (!result.isEmpty() && result.back().isEmpty()) result.removeLast();
  for (QString& line : result) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  return result;
}

QString qpath(const fs::path& path) { return QFileInfo(path).absoluteFilePath(); }

QString sampleDisc() { return sampleFile("disc"); }
QString sampleImage() { return sampleFile("disc.iso"); }

QString makeSamplePayload(const fs::path& payload) {
  fs::create_directories(payload / "import");
  std::error_code ec;
  fs::copy_file(fs::path(ZEF_IMPORT_EXE), payload / "zef_import.exe",
                fs::copy_options::overwrite_existing, ec);
  if (ec) return QStringLiteral("the importer could not be copied");
  std::ofstream(payload / "README.txt") << "readme\n";
  const QString importer = qpath(payload / "zef_import.exe");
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
    QDir(link).removeRecursively();
    QFile::remove(link);
  }
}

std::optional<ShellLink> readShellLink(const QString& path) {
  if (!QFileInfo(path).isFile()) return std::nullopt;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::optional<ShellLink> result;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      const QString native = QDir::toNativeSeparators(path);
      wchar_t target[MAX_PATH] = {};
      wchar_t folder[MAX_PATH] = {};
      if (SUCCEEDED(file->Load(reinterpret_cast<const wchar_t*>(native.utf16()), STGM_READ)) &&
          SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
          SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH))) {
        result = ShellLink{QString::fromWCharArray(target), QString::fromWCharArray(folder)};
      }
      file->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}

}  // namespace zef::installer::wintest
