// Payloads for the installer's tests: a stand-in importer script that plays
// a scenario, or the built importer with reference files of the sample disc.
#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zef::installer::test {

// A payload folder with "zef_import" as a shell script of `body`, a
// README.txt and an "import" folder with both reference files (stand-ins).
void writeStubPayload(const std::filesystem::path& payload, std::string_view body);

// Runs the event loop until `done` holds or `ms` have passed.
bool waitUntil(const std::function<bool()>& done, int ms = 20000);

// The sample disc in `dir` ("disc.iso", "disc/") and a payload in `payload`
// with the built importer and reference files that describe that disc.
// Empty on success, else what failed.
std::string makeSamplePayload(const std::filesystem::path& dir,
                              const std::filesystem::path& payload);

QString qpath(const std::filesystem::path& path);

// Sets an environment variable for the object's life, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::filesystem::path& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name;
  bool wasSet;
  QByteArray old;
};

}  // namespace zef::installer::test
