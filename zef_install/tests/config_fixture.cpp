/*
 * Keeps archive entries and disc files in memory and derives the catalog, the manifest and the
 * output file names from the same entry list, so that index, hash and digest agree between them.
 * An entry's position in the list is its archive index, so the order of the calls that add entries
 * decides the file names. A folder can then be written to disk, or loaded directly for code that
 * takes a parsed catalog and executable. The sample disc's folder takes another path: it goes
 * through the real extraction. Setup failures go to ZEF_ASSERT and are not returned to the test.
 */
#include "config_fixture.hpp"

#include <fstream>

#include "test_helpers.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/platform.hpp"
#include "zef/base/sha256.hpp"
#include "zef/formats/wad.hpp"
#include "zef/install/extract.hpp"
#include "zef/install/maintenance.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/captured_stream.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::install::fixture {

namespace {

// Shared by the catalog, the manifest and the entry identities, so that they name one archive. A
// DataFolder builds no archive that could be hashed for it.
constexpr std::string_view kArchiveSha256 =
    "0000000000000000000000000000000000000000000000000000000000000000";
// Default path hashes are this plus the entry's position, which keeps them distinct: entry 13 gets
// 0x5100000d and the file 000013-5100000d.dat.
constexpr std::uint32_t kHashBase = 0x5100'0000;

constexpr const char* kRealmNames[] = {"CASTLE", "MOUNT",  "DESERT", "FOREST", "TEMPLE",
                                       "HELL",   "TOWN",   "BATTLE", "ICE",    "DREAM",
                                       "SKY",    "SECRET", "TOWER"};

// Missing parent folders are made first, so callers can name nested paths, and an earlier file is
// replaced.
void write_bytes(const std::filesystem::path& path, const Data& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open shows up here too, because it leaves the stream in a failed state.
  ZEF_ASSERT(out.good(), "cannot write " + path.string());
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  write_bytes(path, testkit::text_bytes(text));
}

// Takes the name from the formats library instead of spelling it here. Index 4 with hash
// 0x51000004 gives 000004-51000004.dat.
std::string file_name(std::uint32_t index, std::uint32_t path_hash) {
  formats::WadEntry entry;
  entry.index = index;
  entry.path_hash = path_hash;
  return formats::wad::entry_file_name(entry);
}

}  // namespace

Data executable_with(const std::vector<testkit::MonsterTypeRow>& rows) {
  return testkit::ElfBuilder()
      .data(testkit::kMonsterTypeTableAddress, testkit::monster_type_table(rows))
      .build()
      .bytes;
}

// With no realm named, the thirteen WDATA labels share entry 0, the packages take entries 1 to 12
// and the audio ROM entry 13. If each realm is named, the WDATA entry is left out and the rest
// move down by one.
DataFolder DataFolder::minimal(const std::vector<std::string>& realms_with_levels) {
  DataFolder folder;
  std::vector<std::string> wdata;
  for (const char* realm : kRealmNames) {
    if (std::find(realms_with_levels.begin(), realms_with_levels.end(), realm) ==
        realms_with_levels.end()) {
      wdata.push_back(std::string("WDATA/") + realm + ".WAD");
    }
  }
  if (!wdata.empty()) folder.entry(std::move(wdata), testkit::ChunkFileBuilder().build());
  folder.package("POWERUPS").package("WEAPONS").package("STATIC");
  folder.entry({"AUDIO/AUDATPS2.ROM"});
  folder.executable(executable_with({}));
  return folder;
}

DataFolder& DataFolder::entry(std::vector<std::string> labels, std::optional<Data> content,
                              std::optional<std::uint32_t> path_hash) {
  // Has to come before the labels are moved into the list, since the default content is read from
  // the first label.
  Data bytes =
      content ? std::move(*content) : testkit::text_bytes(labels.empty() ? "" : labels.front());
  // The list has not grown yet, so its size is the new entry's index.
  const std::uint32_t hash =
      path_hash.value_or(kHashBase + static_cast<std::uint32_t>(entries_.size()));
  entries_.push_back({std::move(labels), std::move(bytes), hash});
  return *this;
}

DataFolder& DataFolder::package(std::string_view label, bool with_anim) {
  for (const char* part : {"OBJECTS", "TEXDEF", "TEXTURES", "ANIM"}) {
    if (!with_anim && std::string_view(part) == "ANIM") continue;
    entry({std::string(label) + "/" + part + ".PS2"});
  }
  return *this;
}

DataFolder& DataFolder::disc_file(std::string relative, Data bytes) {
  // A second call for the same path replaces the bytes, which is how a test swaps the executable
  // that minimal() has set.
  disc_files_[std::move(relative)] = std::move(bytes);
  return *this;
}

ArchiveCatalog DataFolder::catalog() const {
  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries.push_back({{"index", i},
                       {"path_hash", entries_[i].path_hash},
                       {"decoded_sha256", sha256_hex(entries_[i].content)},
                       {"proposed_names", entries_[i].labels}});
  }
  return {{"entries", std::move(entries)},
          {"names_source", "test"},
          {"schema_version", 1},
          {"source_sha256", kArchiveSha256}};
}

ExtractionManifest DataFolder::manifest() const {
  ExtractionManifest manifest;
  manifest.source_sha256 = kArchiveSha256;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    const std::uint32_t hash = entries_[i].path_hash;
    const std::string digest = sha256_hex(entries_[i].content);
    manifest.declared_decoded_bytes += entries_[i].content.size();
    // Describes the entry as stored uncompressed: both digests are the content's, and -1 stands in
    // place of a compressed size.
    manifest.entries.push_back({index, static_cast<std::uint32_t>(entries_[i].content.size()), 0,
                                hash, -1, install::entry_identity(kArchiveSha256, index, hash),
                                digest, digest, file_name(index, hash), std::nullopt});
  }
  return manifest;
}

std::vector<std::string> DataFolder::output_files() const {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    files.push_back(file_name(static_cast<std::uint32_t>(i), entries_[i].path_hash));
  }
  return files;
}

void DataFolder::write(const std::filesystem::path& dir) const {
  const std::vector<std::string> files = output_files();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    write_bytes(dir / "wad" / files[i], entries_[i].content);
  }
  write_text(dir / "wad" / kManifestFileName, install::manifest_text(manifest()));
  write_text(dir / kCatalogFileName, install::catalog_text(catalog()));
  // The keys are UTF-8, for example a movie name with accents, and are converted before they
  // become file system paths.
  for (const auto& [relative, bytes] : disc_files_) {
    write_bytes(dir / "disc" / path_from_utf8(relative), bytes);
  }
}

Loaded load(const DataFolder& folder) {
  ImportResult<CatalogIndex> index = config::index_catalog(folder.catalog(), folder.output_files());
  ZEF_ASSERT(index.has_value(), "fixture catalog");
  // disc() throws if the folder has no executable; one made by minimal() has it.
  Loaded loaded{std::move(*index), folder.disc("SLUS_391.58"), {}};
  auto exe = formats::elf::parse(loaded.executable_bytes);
  ZEF_ASSERT(exe.has_value(), "fixture executable");
  loaded.executable = std::move(*exe);
  return loaded;
}

void write_sample_data_folder(const testkit::SampleDisc& disc, const std::filesystem::path& dir) {
  // The extraction and the catalog are the importer's own.
  const ImportResult<ArchiveCatalog> catalog =
      main::archive_catalog(nlohmann::json::parse(testkit::catalog_input_json(disc)));
  ZEF_ASSERT(catalog.has_value(), "sample catalog");
  const Data& archive = disc.file("WAD.BIN").bytes;
  const testkit::CapturedStream events;
  ProgressReporter progress(events.get());
  // The target must not hold a "wad" folder yet, because the extraction refuses an existing one.
  const auto manifest =
      fixture::extract_archive(archive, sha256_hex(archive), *catalog, dir, progress);
  ZEF_ASSERT(manifest.has_value(), "sample extraction");
  write_text(dir / kCatalogFileName, install::catalog_text(*catalog));
  // The files an install copies from the disc.
  for (const testkit::DiscFileContent& f : disc.files) {
    // WAD.BIN itself is not copied; its entries are already under "wad/".
    if (f.path == "SLUS_391.58" || f.path == "IRX/ZRQ.IRX" || main::is_movie_path(f.path)) {
      write_bytes(dir / "disc" / f.path, f.bytes);
    }
  }
}

}  // namespace zef::install::fixture
