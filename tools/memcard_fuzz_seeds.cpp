// Writes the committed seed images of the memory-card fuzz target:
//   memcard_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "zef/formats/memcard.hpp"
#include "zef/testkit/memcard_image.hpp"

namespace {

using zef::formats::CardFile;

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Counts up from first and wraps after 255: filled(1500, 7) reaches 0 again at index 249. Shifted
// or swapped data therefore shows up, which constant bytes would hide.
std::vector<std::uint8_t> filled(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: memcard_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  namespace memcard = zef::formats::memcard;

  // The three files differ in size, from 32 to 1500 bytes, and in their first byte, so their
  // contents can be told apart.
  const std::vector<CardFile> game = {{"BASLUS-39158DirInfo", filled(128, 1)},
                                      {"BASLUS-39158save0001", filled(1500, 7)},
                                      {"BASLUS-39158GameOpts", filled(32, 3)}};
  const auto plain = memcard::build_synthetic_image("BASLUS-39158ZEF", game);
  const std::vector<CardFile> one = {{"DATA", filled(100, 9)}};
  const auto small = memcard::build_synthetic_image("SAVE", one);
  // Both images must exist before the first write, so a failed build leaves no seed files behind.
  if (!plain || !small) return 1;
  bool ok = write(dir / "game_folder.ps2", *plain);
  // The write stands before && ok, so the second seed is still tried when the first one failed.
  ok = write(dir / "small_ecc.ps2", zef::testkit::with_ecc_spares(*small)) && ok;
  return ok ? 0 : 1;
}
