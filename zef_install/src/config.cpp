/*
 * Builds the configuration document of a data folder and writes it there. The command reads the
 * catalog from the folder and passes it to write_config, which has data_folder_config gather the
 * archive manifest, catalog index, executable and movie names. build_config turns these into one
 * JSON document, with a single ConfigContext shared by the package and level steps. The first
 * error ends the run before the configuration file is replaced.
 */
#include "zef/install/config.hpp"

#include <algorithm>

#include "zef/base/file_io.hpp"
#include "zef/base/platform.hpp"
#include "zef/base/text.hpp"
#include "zef/install/commands.hpp"
#include "zef/install/event.hpp"
#include "zef/install/level_tables.hpp"
#include "zef/install/source.hpp"

namespace zef::install {

namespace config {

namespace {

using nlohmann::json;

// Added in this order, ahead of the level tables.
constexpr std::array<std::string_view, 3> kFixedPackages = {"POWERUPS", "WEAPONS", "STATIC"};
constexpr std::array<std::string_view, 2> kMovieFolders = {"MPEG", "MPEG2"};
// Compared as is, so letter case counts: "A.PSS" is listed, "a.pss" is not.
constexpr std::string_view kMovieSuffix = ".PSS";

}  // namespace

// Each name is given as folder and file, such as "MPEG/A.PSS". A folder that cannot be opened adds
// nothing and is no error. Sorting is by bytes within one folder, which makes the result
// independent of the file system's listing order, while the MPEG names stay ahead of the MPEG2
// ones.
std::vector<std::string> movie_list(const std::filesystem::path& data_dir) {
  std::vector<std::string> movies;
  for (std::string_view folder : kMovieFolders) {
    std::vector<std::string> names;
    for (const std::string& listed :
         source::list_folder(data_dir / "disc" / folder).value_or(std::vector<std::string>{})) {
      const std::string name = utf8_lossy(std::string_view(listed));
      if (name.ends_with(kMovieSuffix)) names.push_back(std::string(folder) + "/" + name);
    }
    std::sort(names.begin(), names.end());
    movies.insert(movies.end(), names.begin(), names.end());
  }
  return movies;
}

ImportResult<json> build_config(const std::filesystem::path& data_dir, const CatalogIndex& index,
                                const formats::ElfFile& executable,
                                std::span<const std::string> movies) {
  ConfigContext context(index, data_dir, executable);

  for (std::string_view name : kFixedPackages) {
    if (auto added = add_package(context, name, name); !added) {
      return std::unexpected(added.error());
    }
  }

  json levels = json::array();
  // The order of kRealmOrder, and of the levels within each realm, becomes the order of the
  // "levels" array.
  for (char letter : kRealmOrder) {
    ImportResult<std::vector<json>> realm = build_level_tables(context, letter);
    if (!realm) return std::unexpected(realm.error());
    for (json& level : *realm) levels.push_back(std::move(level));
  }

  ImportResult<json> audio = audio_table(index, data_dir);
  if (!audio) return std::unexpected(audio.error());

  // Read after the packages and levels are built, because those steps work on the same context.
  // The packages are moved out of it below, so the context is not to be used for them afterwards.
  json monsters = json::array();
  for (const MonsterType& m : context.monsters) monsters.push_back(monster_record(m));

  json document = json::object();
  document["base"] = "config";
  document["elf"] = kExecutablePath;
  document["levels"] = std::move(levels);
  document["catalog"] = {
      {"names", kCatalogFileName}, {"archive", "wad/manifest.json"}, {"root", "wad"}};
  document["packages"] = std::move(context.packages);
  document["monsters"] = std::move(monsters);
  document["audio"] = std::move(*audio);
  document["movies"] = movie_table(movies);
  return document;
}

// Indents by two spaces and leaves non-ASCII text as UTF-8. Invalid UTF-8 becomes U+FFFD; with the
// library's default handler, dump would throw instead.
std::string config_text(const json& document) {
  return document.dump(2, ' ', false, json::error_handler_t::replace);
}

// Reads what build_config needs from the data folder, and writes nothing. The manifest gives only
// the output file names, which are then joined with the catalog into the index.
ImportResult<json> data_folder_config(const std::filesystem::path& data_dir,
                                      const ArchiveCatalog& catalog) {
  ImportResult<json> manifest = install::read_json_file(data_dir / "wad" / kManifestFileName);
  if (!manifest) return std::unexpected(manifest.error());

  ImportResult<std::vector<std::string>> output_files = manifest_output_files(*manifest);
  if (!output_files) return std::unexpected(output_files.error());
  ImportResult<CatalogIndex> index = index_catalog(catalog, std::move(*output_files));
  if (!index) return std::unexpected(index.error());

  ImportResult<std::vector<std::uint8_t>> executable_bytes =
      read_data_file(data_dir, kExecutablePath);
  if (!executable_bytes) return std::unexpected(executable_bytes.error());
  const formats::ParseResult<formats::ElfFile> executable = formats::elf::parse(*executable_bytes);
  if (!executable) return std::unexpected(ImportError::from(executable.error()));

  const std::vector<std::string> movies = movie_list(data_dir);
  return build_config(data_dir, *index, *executable, movies);
}

// Replaces the configuration in one step: the text goes to a temporary file first and is then
// renamed over the final name, so a failed build or write leaves an earlier configuration as it
// was.
ImportResult<> write_config(const std::filesystem::path& data_dir, const ArchiveCatalog& catalog) {
  ImportResult<json> document = data_folder_config(data_dir, catalog);
  if (!document) return std::unexpected(document.error());

  // In the same folder as the final file, so that the rename stays within one file system.
  const std::filesystem::path temp = data_dir / kConfigTempName;
  const std::string text = config_text(*document);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto written = write_file_synced(temp, bytes); !written) {
    return path_error(temp, written.error());
  }
  if (auto renamed = rename_path(temp, data_dir / kConfigFileName); !renamed) {
    return path_error(data_dir / kConfigFileName, renamed.error());
  }
  // Comes after the rename, since it is the folder's changed entry that has to reach the disk.
  sync_folder(data_dir);
  return {};
}

}  // namespace config

namespace commands {

ImportResult<> config(const std::filesystem::path& data_dir) {
  ImportResult<nlohmann::json> catalog = install::read_json_file(data_dir / kCatalogFileName);
  if (!catalog) return std::unexpected(catalog.error());
  // The "done" event below is emitted only when the file is in place.
  if (auto written = config::write_config(data_dir, *catalog); !written) return written;
  install::emit_event(
      {{"event", "done"}, {"config", utf8_lossy(path_to_utf8(data_dir / kConfigFileName))}});
  return {};
}

}  // namespace commands
}  // namespace zef::install
