/*
 * Builds a sample game disc in memory and turns it into a folder, an ISO image and two JSON
 * descriptions. The large disc starts from the small one, adds movies and archive entries until a
 * wanted size is reached, and rebuilds WAD.BIN. The entry list kept in the disc must stay in step
 * with the bytes of WAD.BIN, since the catalog lists the one and hashes the other. An image is
 * made from a folder written beforehand, and the profile takes the image's hash from its caller.
 */
#include "zef/testkit/sample_disc.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "zef/base/fault.hpp"
#include "zef/base/sha256.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/game_executable.hpp"
#ifndef _WIN32
#include "zef/testkit/process.hpp"
#endif
#include "zef/testkit/pss_muxer.hpp"
#include "zef/testkit/sample_front_end_data.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/wad_writer.hpp"

namespace zef::testkit {

namespace {

using Buffer = std::vector<std::uint8_t>;

Buffer text(std::string_view s) {
  return Buffer(s.begin(), s.end());
}

// Bytes that differ from sector to sector, so that a misplaced read shows.
Buffer pattern(std::size_t n, std::uint32_t seed) {
  Buffer out(n);
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on each run. The top
  // byte is used because the lowest bit of x merely alternates: an odd factor and an odd increment
  // flip it at each step.
  std::uint32_t x = seed * 2654435761U + 1;
  for (std::uint8_t& b : out) {
    x = x * 1664525U + 1013904223U;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

// The module's table area ends 45,960 bytes into its segment.
constexpr std::size_t kModuleSegmentSize = 45'960;

// The static package's texture definitions, padded to a size that the
// archive reader takes in several chunks.
constexpr std::size_t kStaticTexdefBytes = 70'000;

Buffer static_texdef() {
  Buffer out = shared_fixed_package().texdef;
  // The package's own definitions must not exceed kStaticTexdefBytes, or this unsigned subtraction
  // wraps to a huge length.
  const Buffer padding = pattern(kStaticTexdefBytes - out.size(), 4);
  out.insert(out.end(), padding.begin(), padding.end());
  return out;
}

Buffer sound_module() {
  return ElfBuilder().segment(0, pattern(kModuleSegmentSize, 2)).build().bytes;
}

// The sound takes seed + 1, so callers space their seeds by two: 5 and 7 use up 5 to 8, and the
// bulk movies start at 102.
Buffer movie(std::size_t video_bytes, std::size_t sound_bytes, std::uint32_t seed) {
  return PssMuxer::movie(pattern(video_bytes, seed), pattern(sound_bytes, seed + 1));
}

std::vector<SampleWadEntry> wad_entries() {
  // The fixed entries cover the odd cases: two with different contents share a path hash, one has
  // two names, one has neither name nor content, and one is named but empty. A hash alone
  // therefore does not identify an entry; its position does.
  std::vector<SampleWadEntry> entries = {
      {0x1A2B'3C4D, {"WDATA/TOWER.WAD"}, tower_wdata(), true},
      {0x0000'00FF, {"AUDIO/AUDATPS2.ROM"}, sample_audio_table(), false},
      {0x7777'0001,
       {"STATIC/OBJECTS.PS2", "WEAPONS/OBJECTS.PS2"},
       shared_fixed_package().objects,
       true},
      {0x7777'0001, {"STATIC/TEXDEF.PS2"}, static_texdef(), true},
      {0x0BAD'F00D, {}, {}, true},
      {0x0000'0007, {"STREAMS/TRACK1.ADS"}, {}, false},
  };
  for (SampleWadEntry& e : sample_game_entries()) entries.push_back(std::move(e));
  for (SampleWadEntry& e : sample_front_end_entries(GameExecutable::sample_fields())) {
    entries.push_back(std::move(e));
  }
  return entries;
}

// Bulk entries are compressed fast: they only make the archive large.
constexpr int kBulkCompressionLevel = 1;

// The level matters for compressed entries only; stored ones ignore it.
WadWriter& add_entry(WadWriter& wad, const SampleWadEntry& e, int level = 6) {
  return e.compressed ? wad.compressed(e.path_hash, e.content, level)
                      : wad.stored(e.path_hash, e.content);
}

Buffer archive(const std::vector<SampleWadEntry>& entries) {
  WadWriter wad;
  for (const SampleWadEntry& e : entries) add_entry(wad, e);
  return wad.build();
}

constexpr std::size_t kBulkEntryBytes = std::size_t{4} << 20;
constexpr std::size_t kBulkMovieBytes = std::size_t{64} << 20;
constexpr std::uint32_t kBulkHashBase = 0xB000'0000;

// Half patterned, half a repeated line: compresses to about half.
Buffer bulk_content(std::uint32_t seed) {
  Buffer out = pattern(kBulkEntryBytes / 2, seed);
  const std::string line = "bulk entry " + std::to_string(seed) + " of the large sample disc\n";
  while (out.size() < kBulkEntryBytes)
    out.push_back(static_cast<std::uint8_t>(line[out.size() % line.size()]));
  return out;
}

}  // namespace

// The reference points into the files vector, so adding or sorting files can invalidate it or
// leave it on another file.
const DiscFileContent& SampleDisc::file(std::string_view path) const {
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const DiscFileContent& f) { return f.path == path; });
  ZEF_ASSERT(it != files.end(), "sample disc has no " + std::string(path));
  return *it;
}

SampleDisc sample_disc() {
  SampleDisc disc;
  disc.wad_entries = wad_entries();
  disc.files = {
      {"IRX/ZRQ.IRX", sound_module()},
      {"MPEG/INTRO.PSS", movie(400'000, 200'000, 5)},
      {"MPEG2/END.PSS", movie(1500, 500, 7)},
      {"SLUS_391.58", GameExecutable().build()},
      {"SYSTEM.CNF", text("BOOT2 = cdrom0:\\SLUS_391.58;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n")},
      {"WAD.BIN", archive(disc.wad_entries)},
  };
  return disc;
}

SampleDisc sample_disc(std::uint64_t min_bytes) {
  SampleDisc disc = sample_disc();
  std::uint64_t others = 0;
  for (const DiscFileContent& f : disc.files) {
    if (f.path != "WAD.BIN") others += f.bytes.size();
  }
  const std::uint64_t archive_bytes = disc.file("WAD.BIN").bytes.size();
  if (others + archive_bytes >= min_bytes) return disc;

  // A quarter of the shortfall goes to movies, the rest to archive entries. If 400 MiB are
  // lacking, movies get 100 MiB: the first is asked for 64 MiB, three quarters of it video, and
  // the next for whatever the first one's muxed size leaves.
  std::uint64_t movie_growth = (min_bytes - others - archive_bytes) / 4;
  for (std::uint32_t k = 1; movie_growth > 0; ++k) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(movie_growth, kBulkMovieBytes));
    char name[32];
    std::snprintf(name, sizeof name, "MPEG2/BULK%02u.PSS", k);
    disc.files.push_back({name, movie(n - n / 4, n / 4, 100 + 2 * k)});
    others += disc.files.back().bytes.size();
    // A muxed movie need not be exactly n bytes long, so the subtraction is capped to keep the
    // unsigned count from wrapping.
    movie_growth -= std::min<std::uint64_t>(movie_growth, disc.files.back().bytes.size());
  }

  // The archive is written anew from the first entry. The loop below leaves the last entry's
  // payload out of its count, so the disc reaches min_bytes even before that payload is added.
  WadWriter wad;
  for (const SampleWadEntry& e : disc.wad_entries) add_entry(wad, e);
  // Entry i's offset is the archive's size before its payload.
  while (others + wad.file_offset(disc.wad_entries.size() - 1) < min_bytes) {
    // The new entry's index serves as its seed and its hash offset, which keeps bulk entries
    // distinct. Index 40 gives hash 0xB0000028 and is compressed; 41 is stored.
    const auto k = static_cast<std::uint32_t>(disc.wad_entries.size());
    disc.wad_entries.push_back({kBulkHashBase + k, {}, bulk_content(k), k % 2 == 0});
    add_entry(wad, disc.wad_entries.back(), kBulkCompressionLevel);
  }
  // The search cannot fail, as sample_disc() put WAD.BIN in the list.
  std::find_if(disc.files.begin(), disc.files.end(), [](const DiscFileContent& f) {
    return f.path == "WAD.BIN";
  })->bytes = wad.build();
  // The bulk movies were appended after WAD.BIN; sorting restores the path order that the small
  // disc's list has.
  std::sort(disc.files.begin(), disc.files.end(),
            [](const DiscFileContent& a, const DiscFileContent& b) { return a.path < b.path; });
  return disc;
}

void write_disc_folder(const SampleDisc& disc, const std::filesystem::path& folder) {
  for (const DiscFileContent& f : disc.files) {
    const std::filesystem::path path = folder / f.path;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps Windows from expanding newline bytes. Files of the same name are
    // overwritten, but others already in the folder stay and would end up in an image made from
    // it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()),
              static_cast<std::streamsize>(f.bytes.size()));
    ZEF_ASSERT(out.good(), "cannot write " + path.string());
  }
}

std::string profile_input_json(const SampleDisc& disc, std::string_view image_sha256) {
  // The double braces make a nested object; a single pair would become an array of two strings.
  const nlohmann::json profile = {
      {"profile_id", "sample-disc-1"},
      {"image", {{"sha256", image_sha256}}},
      {"executable", {{"sha256", sha256_hex(disc.file("SLUS_391.58").bytes)}}},
      {"archive", {{"sha256", sha256_hex(disc.file("WAD.BIN").bytes)}}},
  };
  return profile.dump(2);
}

std::string catalog_input_json(const SampleDisc& disc) {
  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < disc.wad_entries.size(); ++i) {
    const SampleWadEntry& e = disc.wad_entries[i];
    // The hash covers the content before compression, and the index matches the archive because
    // entries are added in list order.
    entries.push_back({{"index", i},
                       {"path_hash", e.path_hash},
                       {"decoded_sha256", sha256_hex(e.content)},
                       {"proposed_names", e.names}});
  }
  const nlohmann::json input = {
      {"source_sha256", sha256_hex(disc.file("WAD.BIN").bytes)},
      {"names_dictionary", {{"origin", "zef_sample_disc"}, {"revision", "1"}}},
      {"entries", std::move(entries)},
  };
  return input.dump(2);
}

#ifdef _WIN32
// The ISO tools are Linux programs that a Windows program cannot start.
std::expected<void, std::string> make_iso(IsoMaker, const std::filesystem::path&,
                                          const std::filesystem::path&, std::string_view) {
  return std::unexpected(std::string("no ISO tools on Windows"));
}
#else
std::expected<void, std::string> make_iso(IsoMaker maker, const std::filesystem::path& folder,
                                          const std::filesystem::path& image,
                                          std::string_view label) {
  std::vector<std::string> argv;
  if (maker == IsoMaker::Xorriso) {
    argv = {"xorriso", "-as", "mkisofs"};
  } else {
    argv = {"genisoimage", "-quiet"};
  }
  // Both tools take these options, xorriso through its mkisofs emulation. The folder's contents,
  // not the folder itself, become the image's root.
  argv.insert(argv.end(), {"-V", std::string(label), "-o", image.string(), folder.string()});
  const ProcessOutput run = run_capture(argv);
  if (run.exit_code != 0) {
    return std::unexpected(argv[0] + " failed (exit " + std::to_string(run.exit_code) +
                           "): " + run.err);
  }
  return {};
}
#endif

}  // namespace zef::testkit
