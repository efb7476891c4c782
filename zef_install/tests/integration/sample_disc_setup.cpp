/*
 * Builds test inputs by running two command-line programs as child processes, one step after
 * another. The sample-disc tool fills the folder first, the importer's maintenance commands then
 * turn its inputs into reference files, and an install can run on the result. The first nonzero
 * exit code ends the chain and comes back as an error that starts with the step's name.
 */
#include "sample_disc_setup.hpp"

namespace zef::install::integration {

testkit::ProcessOutput run_import(std::vector<std::string> args) {
  // The program path goes in front, so callers pass only the command words and their arguments.
  args.insert(args.begin(), ZEF_IMPORT_EXE);
  return testkit::run_capture(args);
}

std::expected<void, std::string> make_sample_disc(const std::filesystem::path& dir) {
  const testkit::ProcessOutput made = testkit::run_capture({ZEF_SAMPLE_DISC_EXE, "disc", dir});
  if (made.exit_code != 0) return std::unexpected("sample disc: " + made.err);
  const std::filesystem::path reference = dir / "import";
  // A folder that already exists is accepted; a failure to create it throws instead of returning
  // an error.
  std::filesystem::create_directories(reference);
  const testkit::ProcessOutput profile =
      run_import({"make-supported", dir / "disc.iso", dir / "profile-input.json",
                  reference / "supported-disc.json"});
  if (profile.exit_code != 0) return std::unexpected("make-supported: " + profile.out);
  const testkit::ProcessOutput catalog =
      run_import({"make-catalog", dir / "catalog-input.json", reference / "catalog.json"});
  if (catalog.exit_code != 0) return std::unexpected("make-catalog: " + catalog.out);
  return {};
}

std::expected<std::filesystem::path, std::string> install_sample_data(
    const std::filesystem::path& dir, const std::filesystem::path& dest) {
  if (auto made = make_sample_disc(dir); !made) return std::unexpected(made.error());
  const testkit::ProcessOutput installed =
      run_import({"install", (dir / "disc").string(), dest.string(), "--reference",
                  (dir / "import").string()});
  if (installed.exit_code != 0) return std::unexpected("install: " + installed.out);
  return dest / "data";
}

}  // namespace zef::install::integration
