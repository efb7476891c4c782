// Writes the committed fuzz seeds of the ADS, VBNK, PSS and TEXTROM readers
// from the test kit's writers: write_audio_text_seeds <corpus folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zef/testkit/audio_files.hpp"
#include "zef/testkit/pss_muxer.hpp"
#include "zef/testkit/textrom_file.hpp"

namespace {

using Data = std::vector<std::uint8_t>;

bool write(const std::filesystem::path& dir, const std::string& target, const std::string& name,
           const Data& bytes) {
  // Creates the target's folder on demand; one that exists already is no error.
  std::filesystem::create_directories(dir / target);
  std::ofstream out(dir / target / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Makes n blocks whose settings change from block to block, so a reader meets many combinations in
// a short stream. An n of 0 gives no bytes.
Data blocks(int n, std::uint8_t flags_of_last) {
  Data out;
  for (int i = 0; i < n; ++i) {
    // i % 8 stays within 0 to 7, the positive half of a signed 4-bit value; the fixed values
    // include its lowest, -8.
    const std::int8_t nibbles[] = {static_cast<std::int8_t>(i % 8), -3, 5, -8, 7};
    // The two settings cycle with different periods: block 4 gets 4 and 12, block 6 gets 1 and 18
    // % 16 = 2. Blocks before the last one have flags 0.
    const auto b = zef::testkit::adpcm_block(static_cast<std::uint8_t>(i % 5),
                                             static_cast<std::uint8_t>(i * 3 % 16),
                                             i == n - 1 ? flags_of_last : 0, nibbles);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_audio_text_seeds CORPUS_DIR\n");
    return 2;
  }
  using namespace zef::testkit;
  const std::filesystem::path dir = argv[1];
  // An odd number of blocks in both ADS seeds, 5 for mono and 7 for two channels, keeps them from
  // dividing evenly into pairs.
  const Data mono = AdsBuilder().interleave(0x20).body(blocks(5, 0)).build();
  const Data stereo = AdsBuilder().channels(2).interleave(0x20).body(blocks(7, 0)).build();
  // Three raw bytes stand between the two samples, so the second one does not directly follow the
  // first.
  const Data bank = VbnkBuilder()
                        .call({3, -1}, 0.5F, 2)
                        .call({-7}, 1.0F, 0)
                        .sample("one", 22050, blocks(2, 1))
                        .raw({0, 0, 0})
                        .sample("two", 11025, blocks(1, 1))
                        .build();
  // Strings together units of different kinds, with the end code last. The private stream gets
  // just the first 20 bytes of the ADS file, a stream that breaks off early.
  PssMuxer units;
  units.pack_header(2)
      .system_header()
      .video(Data{0, 0, 1, 0xB3})
      .padding(3)
      .packet(0xC0, Data(4, 1));
  units.private_stream(Data(mono.begin(), mono.begin() + 20)).end_code();
  const Data rom = TextRomBuilder()
                       .font("F")
                       .def("TITLE", {"Hello", "World"})
                       .def("EMPTY", {})
                       .list("MENU", {1, 0})
                       .build();
  // The && chain stops at the first failed write, so later seeds are not written and the exit code
  // is 1.
  bool ok = write(dir, "fuzz_ads", "mono.ads", mono) &&
            write(dir, "fuzz_ads", "stereo.ads", stereo) &&
            write(dir, "fuzz_vbnk", "bank.vbnk", bank) &&
            write(dir, "fuzz_pss", "movie.pss", PssMuxer::movie(Data(40, 0x11), mono, 24)) &&
            write(dir, "fuzz_pss", "units.pss", units.take()) &&
            write(dir, "fuzz_textrom", "small.rom", rom);
  return ok ? 0 : 1;
}
