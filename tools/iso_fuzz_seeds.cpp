// Writes the committed seed images of the ISO 9660 fuzz target:
//   iso_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "zef/testkit/iso_builder.hpp"

namespace {

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Copies the characters without a terminating zero, so file sizes equal the text lengths.
std::vector<std::uint8_t> text(std::string_view s) {
  return {s.begin(), s.end()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: iso_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  using namespace zef::testkit;
  // Covers a file in the root, files one and two folders deep, and an empty file whose name has no
  // extension.
  const std::vector<std::uint8_t> tree =
      build_iso_tree({{"SYSTEM.CNF;1", text("BOOT2 = cdrom0:\\SLUS_391.58;1\r\n")},
                      {"IRX/ZRQ.IRX;1", text("module")},
                      {"MPEG/A/B.PSS;1", text("movie")},
                      {"NOEXT.;1", {}}},
                     "SEED");
  write(dir / "tree.iso", tree);
  // Wraps the same image in raw sectors, so both seeds hold the same files and differ only in
  // sector format.
  write(dir / "tree_mode2.bin", raw_sectors(tree, RawMode::Mode2Form1));
  return 0;
}
