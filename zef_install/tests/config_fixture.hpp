// Data folders for the configuration tests, laid out as an install leaves
// them: the archive's entries under "wad/" with "wad/manifest.json", the
// catalog copy "catalog.json" and the disc's copied files under "disc/".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/formats/elf.hpp"
#include "zef/install/package_tables.hpp"
#include "zef/install/reference.hpp"
#include "zef/testkit/monster_data.hpp"
#include "zef/testkit/sample_disc.hpp"

namespace zef::install::fixture {

using Data = std::vector<std::uint8_t>;

// An executable whose monster type table holds the rows.
Data executable_with(const std::vector<testkit::MonsterTypeRow>& rows);

class DataFolder {
 public:
  // What every document needs: an empty WDATA file for each realm not named
  // in `realms_with_levels`, the packages POWERUPS, WEAPONS and STATIC, the
  // audio ROM and an executable with an empty monster type table.
  static DataFolder minimal(const std::vector<std::string>& realms_with_levels = {});

  // An archive entry proposed under the labels; without content it holds the
  // first label's text.
  DataFolder& entry(std::vector<std::string> labels, std::optional<Data> content = {},
                    std::optional<std::uint32_t> path_hash = {});
  // The entries "<label>/OBJECTS.PS2", "TEXDEF", "TEXTURES" and, with
  // animation, "ANIM".
  DataFolder& package(std::string_view label, bool with_anim = true);
  // A file under "disc/".
  DataFolder& disc_file(std::string relative, Data bytes);
  DataFolder& executable(Data bytes) { return disc_file("SLUS_391.58", std::move(bytes)); }

  ArchiveCatalog catalog() const;
  ExtractionManifest manifest() const;
  // The manifest's output file names, in entry order.
  std::vector<std::string> output_files() const;
  const Data& disc(const std::string& relative) const { return disc_files_.at(relative); }

  void write(const std::filesystem::path& dir) const;

 private:
  struct Entry {
    std::vector<std::string> labels;
    Data content;
    std::uint32_t path_hash = 0;
  };
  std::vector<Entry> entries_;
  std::map<std::string, Data> disc_files_;
};

// What the build of the document reads, loaded from a DataFolder.
struct Loaded {
  CatalogIndex index;
  Data executable_bytes;
  formats::ElfFile executable;
};
Loaded load(const DataFolder& folder);

// The data folder an install makes of the sample disc: its archive extracted
// against the catalog of its entry list, the catalog, and the copied files.
void write_sample_data_folder(const testkit::SampleDisc& disc, const std::filesystem::path& dir);

}  // namespace zef::install::fixture
