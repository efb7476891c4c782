#include "zef/install/extract.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "file_io.hpp"
#include "zef/base/sha256.hpp"
#include "zef/formats/wad.hpp"

namespace zef::install::install {

namespace {

constexpr std::string_view kManifestTemporaryName = "manifest.json.tmp";
constexpr std::string_view kEntryFileSuffix = ".dat";
constexpr std::size_t kIndexDigitsMin = 6;
constexpr std::size_t kHashDigits = 8;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_lower_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f');
}

}  // namespace

bool is_entry_file_name(std::string_view name) {
  if (!name.ends_with(kEntryFileSuffix)) return false;
  name.remove_suffix(kEntryFileSuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view index = name.substr(0, dash);
  const std::string_view hash = name.substr(dash + 1);
  return index.size() >= kIndexDigitsMin && std::all_of(index.begin(), index.end(), is_digit) &&
         hash.size() == kHashDigits && std::all_of(hash.begin(), hash.end(), is_lower_hex);
}

ImportResult<ExtractionManifest> extract_archive(std::span<const std::uint8_t> archive,
                                                 std::string_view archive_sha256,
                                                 const ArchiveCatalog& catalog,
                                                 const std::filesystem::path& staging,
                                                 ProgressReporter& progress) {
  const auto parsed = formats::wad::parse(archive, formats::kImporterWadPolicy);
  if (!parsed) return import_error(parsed.error().display());
  const auto digests = catalog_index(catalog);
  if (!digests) return std::unexpected(digests.error());
  if (digests->size() != parsed->entries.size()) {
    return import_error("the catalog does not describe this archive");
  }

  emit_event(step_event(Step::Extract), progress.out());
  const std::filesystem::path wad = staging / kWadFolderName;
  if (::mkdir(wad.c_str(), 0755) != 0) return path_error(wad, system_text(errno));

  ExtractionManifest manifest;
  manifest.source_sha256 = archive_sha256;
  manifest.declared_decoded_bytes = parsed->total_decoded;
  manifest.duplicate_hashes = parsed->duplicates;
  manifest.entries.reserve(parsed->entries.size());
  const StepInfo& step = step_info(Step::Extract);
  const std::uint64_t total = parsed->entries.size();

  for (const formats::WadEntry& entry : parsed->entries) {
    const std::string number = std::to_string(entry.index);
    std::string decoded_sha256;
    {
      const auto decoded = formats::wad::read_entry(*parsed, entry.index);
      if (!decoded)
        return import_error("archive entry " + number + ": " + decoded.error().display());
      decoded_sha256 = sha256_hex(*decoded);
      const auto expected = digests->find(entry.index);
      if (expected == digests->end() || expected->second != decoded_sha256) {
        return import_error("archive entry " + number +
                            " decodes differently from the supported disc's");
      }
      const std::string name = formats::wad::entry_file_name(entry);
      if (auto written = file_io::write_file(wad / name, *decoded, file_io::Create::New);
          !written) {
        return import_error("cannot write " + name + ": " + written.error());
      }
    }
    const auto stored = formats::wad::raw_entry(*parsed, entry.index);
    if (!stored) return import_error("archive entry " + number + ": " + stored.error().display());
    manifest.entries.push_back({
        .index = entry.index,
        .decoded_size = entry.decoded_size,
        .file_offset = entry.file_offset,
        .path_hash = entry.path_hash,
        .raw_compressed_size = entry.raw_compressed_size,
        .identity = entry_identity(archive_sha256, entry.index, entry.path_hash),
        .stored_sha256 = sha256_hex(*stored),
        .decoded_sha256 = std::move(decoded_sha256),
        .output_file = formats::wad::entry_file_name(entry),
        .error = std::nullopt,
    });
    emit_progress(progress, step.id, manifest.entries.size(), total, step.low, step.high);
  }

  const std::filesystem::path temporary = wad / kManifestTemporaryName;
  const std::string text = manifest_text(manifest);
  if (auto written = write_file_synced(
          temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      !written) {
    return path_error(temporary, written.error());
  }
  if (auto renamed = rename_path(temporary, wad / kManifestFileName); !renamed) {
    return path_error(wad / kManifestFileName, renamed.error());
  }
  sync_folder(wad);
  return manifest;
}

}  // namespace zef::install::install
