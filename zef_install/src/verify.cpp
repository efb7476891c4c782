/*
 * Checks an installed data folder against the profile, catalog and manifest stored in it.
 * verify_install hashes the copied disc files and the extracted archive entries, then checks the
 * configuration, and gathers what differs in a report. Differing files do not stop the check, but
 * a document that does not load or has the wrong shape does. verify emits the report as an event
 * before it turns any difference into an error.
 */
#include "zef/install/verify.hpp"

#include "file_io.hpp"
#include "zef/base/platform.hpp"
#include "zef/install/commands.hpp"
#include "zef/install/config.hpp"
#include "zef/install/extract.hpp"
#include "zef/install/install.hpp"
#include "zef/install/reference.hpp"

namespace zef::install {

namespace {

using nlohmann::json;


// The pointer refers into document, which must outlive it. A missing key and a value that is not
// an array both give nullptr.
const json* array_member(const json& document, std::string_view key) {
  if (!document.is_object()) return nullptr;
  const auto it = document.find(key);
  return it != document.end() && it->is_array() ? &*it : nullptr;
}

// A file that is missing or cannot be read counts as not matching, so it ends up in the differing
// list and not as an error.
bool file_matches(const std::filesystem::path& path, const std::string& sha256) {
  const auto digest = file_io::sha256_file(path);
  return digest && *digest == sha256;
}

}  // namespace

namespace install {

namespace {

// "config.json" must load and be the document the data folder gives. When
// the folder cannot give one (a file it is built from differs), only the
// load is checked: the differing files are already listed.
void check_config(const std::filesystem::path& data_dir, const ArchiveCatalog& catalog,
                  VerifyReport& report) {
  const std::filesystem::path path = data_dir / kConfigFileName;
  const auto config = read_json_file(path);
  if (!config) {
    // A config that does not load is recorded twice: in the differing list like other files, and
    // in config_error so that verify can give a more specific message.
    report.differing.push_back(std::string(kConfigFileName));
    report.config_error = config.error().display();
    return;
  }
  const auto expected = config::data_folder_config(data_dir, catalog);
  if (expected && *expected != *config) report.differing.push_back(std::string(kConfigFileName));
}

}  // namespace

ImportResult<VerifyReport> verify_install(const std::filesystem::path& data_dir) {
  const auto profile = read_json_file(data_dir / kProfileFileName);
  if (!profile) return std::unexpected(profile.error());
  const auto catalog = install::read_json_file(data_dir / kCatalogFileName);
  if (!catalog) return std::unexpected(catalog.error());
  const auto manifest = install::read_json_file(data_dir / kWadFolderName / kManifestFileName);
  if (!manifest) return std::unexpected(manifest.error());

  VerifyReport report;
  for (const DiscFile& file : disc_file_list(*profile)) {
    // Files with another "use" are not looked for under the disc folder and do not count as
    // checked.
    if (file.use != "copy") continue;
    ++report.checked;
    // The path is tested first, so one that is not plain is listed as differing without being
    // opened.
    if (!is_plain_disc_path(file.path) ||
        !file_matches(data_dir / kDiscFolderName / path_from_utf8(file.path), file.sha256)) {
      report.differing.push_back(std::string(kDiscFolderName) + "/" + file.path);
    }
  }

  const json* outputs = array_member(*manifest, "entries");
  if (!outputs) return import_error("manifest entries");
  const json* entries = array_member(*catalog, "entries");
  if (!entries) return import_error("catalog entries");
  // Entries are counted up front: 10 copied files and 200 entries give 210. The configuration file
  // is not counted, though it can appear among the differing ones.
  report.checked += entries->size();

  for (const json& entry : *entries) {
    // contains comes first because operator[] on a const object requires the key to exist.
    const auto index = entry.is_object() && entry.contains("index")
                           ? non_negative_integer(entry["index"])
                           : std::nullopt;
    if (!index) return import_error("index");
    // operator[] on a const array does not check its bound, so an index equal to the size must
    // already be refused here.
    if (*index >= outputs->size()) return import_error("manifest file");
    const json& element = (*outputs)[static_cast<std::size_t>(*index)];
    // An element that is not an object gives end() here, so the test below covers it together with
    // a missing key.
    const auto name = element.is_object() ? element.find("output_file") : element.end();
    if (name == element.end() || !name->is_string() ||
        !is_entry_file_name(name->get_ref<const std::string&>())) {
      return import_error("manifest file");
    }
    const std::string& file = name->get_ref<const std::string&>();
    // entry is known to be an object at this point, since otherwise index would be empty. A
    // missing digest marks the file as differing and lets the check go on.
    const auto digest = entry.find("decoded_sha256");
    if (digest == entry.end() || !digest->is_string() ||
        !file_matches(data_dir / kWadFolderName / file, digest->get_ref<const std::string&>())) {
      report.differing.push_back(std::string(kWadFolderName) + "/" + file);
    }
  }
  check_config(data_dir, *catalog, report);
  return report;
}

// config_error is not part of the event; a config that fails to load shows up in "differing"
// alone.
Event verify_event(const VerifyReport& report) {
  return {{"event", "verify"}, {"checked", report.checked}, {"differing", report.differing}};
}

}  // namespace install

namespace commands {

ImportResult<> verify(const std::filesystem::path& data_dir) {
  const auto report = install::verify_install(data_dir);
  if (!report) return std::unexpected(report.error());
  // The event goes out before the checks below, so the list of differing files is reported even
  // when the command fails.
  install::emit_event(install::verify_event(*report));
  // Tested before the general count because a config that does not load is in the differing list
  // too, and would otherwise get the less helpful message.
  if (report->config_error) {
    return import_error(path_to_utf8(data_dir / kConfigFileName) + " does not load (" +
                        *report->config_error + "): run zef_import config " +
                        path_to_utf8(data_dir) + " to write it again");
  }
  if (!report->differing.empty()) {
    return import_error(std::to_string(report->differing.size()) + " installed files differ");
  }
  return {};
}

}  // namespace commands
}  // namespace zef::install
