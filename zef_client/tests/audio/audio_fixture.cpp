/*
 * Builds a tiny sound bank, an audio table and two ADS streams in memory, then writes the bank and
 * the streams to the caller's temporary folder. The table is parsed first, since a failed parse
 * ends the function before anything reaches the disk. The resulting paths go into the two file
 * maps, and the raw table bytes stay in the struct for a test that needs the table as a file.
 */
#include "audio_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>

#include "zef/formats/audio_table.hpp"
#include "zef/testkit/audio_files.hpp"
#include "zef/testkit/audio_table_file.hpp"

namespace zef::client::audio::test {
namespace {

std::vector<std::uint8_t> blocks(std::initializer_list<std::pair<std::int8_t, std::uint8_t>> list) {
  std::vector<std::uint8_t> out;
  for (const auto& [nibble, flags] : list) {
    const std::vector<std::int8_t> nibbles(28, nibble);
    const auto b = testkit::adpcm_block(0, 0, flags, nibbles);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// The float that carries a call's base volume and duck share.
float volume_and_share(std::uint16_t base_volume, std::uint16_t share) {
  // The share fills the high half and the base volume the low half: 100 and 40 give the bits
  // 0x00280064.
  return std::bit_cast<float>(std::uint32_t{share} << 16 | base_volume);
}

constexpr std::int16_t kEnd = -0x8000;

}  // namespace

void write_sound_files(SoundFiles& f) {
  f.table_bytes = testkit::AudioTableBuilder()
                      .bank("sfx", 0, 4)
                      .bank("MISSING", 4, 1)
                      .sound("Hit", 0x0)
                      .sound("Silent", 0x1)
                      .sound("Hum", 0x2)
                      .sound("Boom", 0x3)
                      .sound("Ghost", 0x10000)
                      .build();
  auto table = formats::audio::parse_table(f.table_bytes);
  ASSERT_TRUE(table.has_value()) << table.error().display();
  f.table = *table;

  const auto bank =
      testkit::VbnkBuilder()
          .call({0, kEnd | 1}, volume_and_share(127, 0), 0)
          .call({kEnd | 9}, volume_and_share(127, 0), 0)
          .call({0x4000 | 1, static_cast<std::int16_t>(kEnd | 0x2000)}, volume_and_share(127, 0), 0)
          .call({kEnd}, volume_and_share(100, 40), 2)
          .sample("ramp", 48000, blocks({{7, 0}, {-4, 1}}))
          .sample("tick", 24000, blocks({{3, 1}}))
          .build();
  // The key differs in case from the table's "sfx", so a sound of this bank plays only if the
  // lookup ignores case.
  f.banks["Sfx"] = f.dir.write("sfx.vbnk", bank);

  std::vector<std::uint8_t> music_body;
  for (int i = 0; i < 4; ++i) {
    // One block for the left side, then one for the right, matching the 16-byte interleave.
    const auto pair = blocks({{2, 0}, {-2, 0}});
    music_body.insert(music_body.end(), pair.begin(), pair.end());
  }
  f.streams["music"] = f.dir.write(
      "music.ads", testkit::AdsBuilder().channels(2).interleave(16).body(music_body).build());
  f.streams["THEME"] = f.dir.write("theme.ads", testkit::AdsBuilder()
                                                    .channels(1)
                                                    .sample_rate(24000)
                                                    .interleave(16)
                                                    .body(blocks({{5, 0}, {5, 0}}))
                                                    .build());
}

}  // namespace zef::client::audio::test
