/*
 * Builds the payload folders the installer tests run against, either around a shell script whose
 * body the test supplies or around the built importer, which is copied in and then run to make its
 * reference files from a generated sample disc. Both ways give the same layout: zef_import and
 * README.txt at the top and two JSON files under import. The other helpers wait while the Qt event
 * loop keeps turning and tie an environment override to an object's scope.
 */
#include "support.hpp"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fstream>

#include "zef/testkit/process.hpp"

namespace zef::installer::test {

namespace fs = std::filesystem;

void writeStubPayload(const fs::path& payload, std::string_view body) {
  fs::create_directories(payload / "import");
  {
    // The inner block closes the stream, which flushes the script; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream script(payload / "zef_import", std::ios::trunc);
    script << "#!/bin/sh\n" << body << '\n';
  }
  fs::permissions(payload / "zef_import", fs::perms::owner_all, fs::perm_options::add);
  std::ofstream(payload / "README.txt") << "readme\n";
  std::ofstream(payload / "import" / "catalog.json") << "{}\n";
  std::ofstream(payload / "import" / "supported-disc.json") << "{}\n";
}

bool waitUntil(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

std::string makeSamplePayload(const fs::path& dir, const fs::path& payload) {
  if (testkit::run_process({ZEF_SAMPLE_DISC_EXE, "disc", dir.string()}) != 0) {
    return "the sample-disc tool failed";
  }
  fs::create_directories(payload / "import");
  // Without an overwrite option this throws if zef_import is already there, so the payload folder
  // must be new.
  fs::copy_file(ZEF_IMPORT_EXE, payload / "zef_import");
  std::ofstream(payload / "README.txt") << "readme\n";
  if (testkit::run_process({ZEF_IMPORT_EXE, "make-supported", (dir / "disc.iso").string(),
                            (dir / "profile-input.json").string(),
                            (payload / "import" / "supported-disc.json").string()}) != 0 ||
      testkit::run_process({ZEF_IMPORT_EXE, "make-catalog", (dir / "catalog-input.json").string(),
                            (payload / "import" / "catalog.json").string()}) != 0) {
    return "the reference files could not be made";
  }
  return {};
}

QString qpath(const fs::path& path) { return QFileInfo(path).filePath(); }

// Members are set before the body runs, so the old value is read before qputenv replaces it. The
// name is kept as a pointer and must outlive the object.
ScopedEnv::ScopedEnv(const char* name, const fs::path& value)
    : name(name), wasSet(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
  qputenv(name, QFile::encodeName(qpath(value)));
}

ScopedEnv::~ScopedEnv() {
  // qgetenv gives an empty array both for an unset and for an empty variable, so wasSet decides
  // between removing it and setting it back.
  if (wasSet) {
    qputenv(name, old);
  } else {
    qunsetenv(name);
  }
}

}  // namespace zef::installer::test
