// Writes the committed seed archives of the WAD fuzz target:
//   wad_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "zef/testkit/wad_writer.hpp"

namespace {

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> text(std::string_view s) {
  return {s.begin(), s.end()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wad_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  using zef::testkit::WadWriter;
  // Two entries share the hash 0x1234, one stored and one compressed, and the third is empty. The
  // table ends at 4 + 16 * 3 = 52, so the 12-byte stored text lies at 52 and the compressed stream
  // starts at 64.
  write(dir / "mixed.wad", WadWriter()
                               .stored(0x1234, text("stored entry"))
                               .compressed(0x1234, text("compressed entry, compressed entry"))
                               .stored(0x99, {})
                               .build());
  // 64 equal bytes compress well, so the decoded size is clearly larger than the stream size.
  write(dir / "single_compressed.wad",
        WadWriter().compressed(7, std::vector<std::uint8_t>(64, 'z')).build());
  return 0;
}
