// A synthetic disc of the supported layout, for the importer's, the game's
// and the installer's tests: the same file names and kinds as the supported
// release, with small made-up content.
//
// Files (paths on the disc):
//   SYSTEM.CNF       boot configuration naming cdrom0:\SLUS_391.58;1
//   SLUS_391.58      the console executable of game_executable.hpp (with
//                    the monster type table of sample_game_data.hpp)
//   WAD.BIN          the game archive (made by WadWriter): stored,
//                    compressed, empty and path-hash-sharing entries (the
//                    tower's level data, the audio table and the static
//                    package's first members among them), then the game data
//                    of sample_game_data.hpp and sample_front_end_data.hpp
//   IRX/ZRQ.IRX      the sound-driver module (an ELF32 whose one segment at
//                    address 0 spans the module's table area)
//   MPEG/INTRO.PSS   a movie of several image chunks (over 512 KiB)
//   MPEG2/END.PSS    a short movie
//
// Besides the files the disc gives the two inputs of the importer's
// maintenance commands (the expected digests for make-supported and the
// archive entry list for make-catalog) and makes ISO 9660 images of the
// folder with xorriso or genisoimage.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zef::testkit {

struct DiscFileContent {
  std::string path;  // on the disc, "/" between folders
  std::vector<std::uint8_t> bytes;
};

// One entry of the sample archive, in table order.
struct SampleWadEntry {
  std::uint32_t path_hash = 0;
  std::vector<std::string> names;  // the catalog's proposed names
  std::vector<std::uint8_t> content;
  bool compressed = true;
};

struct SampleDisc {
  std::vector<SampleWadEntry> wad_entries;
  std::vector<DiscFileContent> files;  // sorted by path; WAD.BIN holds wad_entries

  const DiscFileContent& file(std::string_view path) const;
};

inline constexpr std::string_view kSampleDiscLabel = "SAMPLE_DISC";

SampleDisc sample_disc();

// The sample disc grown to at least `min_bytes` of files, for benchmarks of
// large installs: about three quarters of the growth are archive entries of
// 4 MiB without proposed names (stored and compressed in turn, each half
// patterned and half repeated text), the rest movies "MPEG2/BULKnn.PSS" of
// up to 64 MiB. A disc that is large enough already is returned as it is.
SampleDisc sample_disc(std::uint64_t min_bytes);

// Writes every file under the folder (made with its parents as needed).
void write_disc_folder(const SampleDisc& disc, const std::filesystem::path& folder);

// PROFILE of make-supported: "profile_id", "image" {"sha256"}, "executable"
// {"sha256"} and "archive" {"sha256"} of this disc.
std::string profile_input_json(const SampleDisc& disc, std::string_view image_sha256);

// INPUT of make-catalog: the archive's "source_sha256" and one element per
// entry with "index", "path_hash", "decoded_sha256" and "proposed_names".
std::string catalog_input_json(const SampleDisc& disc);

enum class IsoMaker { Xorriso, Genisoimage };

// A plain (2048-byte block) ISO 9660 image of the folder, made by the tool;
// the error is the tool's own report.
std::expected<void, std::string> make_iso(IsoMaker maker, const std::filesystem::path& folder,
                                          const std::filesystem::path& image,
                                          std::string_view label = kSampleDiscLabel);

}  // namespace zef::testkit
