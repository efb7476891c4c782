// Writes a synthetic disc of the supported layout and its images, for tests
// of the importer, the game and the installer.
//
//   zef_sample_disc disc OUT [--maker xorriso|genisoimage] [--label LABEL] [--no-images]
//                            [--size BYTES]
//     OUT/disc/                the disc's files: SYSTEM.CNF, SLUS_391.58, WAD.BIN,
//                              IRX/ZRQ.IRX, MPEG/INTRO.PSS, MPEG2/END.PSS
//     OUT/disc.iso             ISO 9660 image of 2048-byte blocks (default maker: xorriso)
//     OUT/disc-mode1.bin       the same image as raw 2352-byte sectors, Mode 1
//     OUT/disc-mode2.bin       the same image as raw 2352-byte sectors, Mode 2 Form 1
//     OUT/profile-input.json   PROFILE of "zef_import make-supported" (expected digests)
//     OUT/catalog-input.json   INPUT of "zef_import make-catalog" (archive entries)
//     OUT/expected/wad/NNNNNN-HHHHHHHH.dat
//                              every archive entry's decoded bytes, under the
//                              name an install gives it
//   With --no-images only the folder, the two inputs (the image digest
//   empty) and the expected entries are written. With --size the disc is
//   grown to at least BYTES of files (see sample_disc(min_bytes)), for
//   benchmarks.
//
//   zef_sample_disc raw mode1|mode2 IN.iso OUT.bin
//     converts a plain image into raw 2352-byte sectors (error codes left zero).
//
// Exit code 0 on success, 1 on failure, 2 on a usage error.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "zef/base/sha256.hpp"
#include "zef/formats/wad.hpp"
#include "zef/testkit/iso_builder.hpp"
#include "zef/testkit/sample_disc.hpp"

namespace {

namespace fs = std::filesystem;
using zef::testkit::RawMode;

constexpr const char* kUsage =
    "usage: zef_sample_disc disc OUT [--maker xorriso|genisoimage] [--label LABEL] "
    "[--no-images] [--size BYTES]\n"
    "       zef_sample_disc raw mode1|mode2 IN.iso OUT.bin\n";

bool write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return out.good();
}

bool write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  return write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool read(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool write_raw(const std::vector<std::uint8_t>& plain, RawMode mode, const fs::path& out) {
  return write(out, zef::testkit::raw_sectors(plain, mode));
}

int make_disc(const std::vector<std::string>& args) {
  fs::path out;
  auto maker = zef::testkit::IsoMaker::Xorriso;
  std::string label(zef::testkit::kSampleDiscLabel);
  bool images = true;
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-images") {
      images = false;
    } else if (a == "--maker" && i + 1 < args.size()) {
      const std::string& m = args[++i];
      if (m == "xorriso") {
        maker = zef::testkit::IsoMaker::Xorriso;
      } else if (m == "genisoimage") {
        maker = zef::testkit::IsoMaker::Genisoimage;
      } else {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (a == "--size" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), size);
      if (n.empty() || error != std::errc() || end != n.data() + n.size()) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (a == "--label" && i + 1 < args.size()) {
      label = args[++i];
    } else if (out.empty() && !a.starts_with("--")) {
      out = a;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  const zef::testkit::SampleDisc disc = zef::testkit::sample_disc(size);
  const fs::path folder = out / "disc";
  std::error_code ec;
  fs::remove_all(folder, ec);
  zef::testkit::write_disc_folder(disc, folder);

  const fs::path expected = out / "expected" / "wad";
  fs::remove_all(expected, ec);
  fs::create_directories(expected);
  for (std::size_t i = 0; i < disc.wad_entries.size(); ++i) {
    zef::formats::WadEntry entry;
    entry.index = static_cast<std::uint32_t>(i);
    entry.path_hash = disc.wad_entries[i].path_hash;
    if (!write(expected / zef::formats::wad::entry_file_name(entry), disc.wad_entries[i].content)) {
      return 1;
    }
  }

  std::string image_sha256;
  if (images) {
    const fs::path iso = out / "disc.iso";
    if (auto made = zef::testkit::make_iso(maker, folder, iso, label); !made) {
      std::fprintf(stderr, "%s\n", made.error().c_str());
      return 1;
    }
    std::vector<std::uint8_t> plain;
    if (!read(iso, plain)) return 1;
    image_sha256 = zef::sha256_hex(plain);
    if (!write_raw(plain, RawMode::Mode1, out / "disc-mode1.bin") ||
        !write_raw(plain, RawMode::Mode2Form1, out / "disc-mode2.bin")) {
      return 1;
    }
  }
  if (!write(out / "profile-input.json", zef::testkit::profile_input_json(disc, image_sha256)) ||
      !write(out / "catalog-input.json", zef::testkit::catalog_input_json(disc))) {
    return 1;
  }
  return 0;
}

int convert_raw(const std::vector<std::string>& args) {
  if (args.size() != 3 || (args[0] != "mode1" && args[0] != "mode2")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<std::uint8_t> plain;
  if (!read(args[1], plain)) return 1;
  return write_raw(plain, args[0] == "mode1" ? RawMode::Mode1 : RawMode::Mode2Form1, args[2]) ? 0
                                                                                              : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  const std::string_view command = argc >= 2 ? argv[1] : "";
  if (command == "disc") return make_disc(args);
  if (command == "raw") return convert_raw(args);
  std::fputs(kUsage, stderr);
  return 2;
}
