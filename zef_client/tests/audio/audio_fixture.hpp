// Small sound files for the audio output's tests: an audio table, one bank
// with four sounds and two music streams, written into a temporary folder.
//
// Bank "SFX" (sounds 0-3, handles 0x0000-0x0003):
//   0 "Hit": samples 0 and 1, base volume 127
//   1 "Silent": names sample 9 only, which the bank lacks
//   2 "Hum": loop start at its first word, repeat; samples 1 and 0
//   3 "Boom": sample 0, base volume 100, duck share 40, sub-priority 2
// Bank "MISSING" (handle 0x10000) has no file.
// Sample 0: 28 x 28672 then 28 x -16384 at 48000 Hz; sample 1: 28 x 12288 at 24000 Hz.
// Stream "MUSIC": stereo 48000 Hz, 112 frames of (8192, -8192).
// Stream "THEME": mono 24000 Hz, 56 frames of 20480.
#pragma once

#include <cstdint>
#include <vector>

#include "zef/client/audio/output.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::audio::test {

struct SoundFiles {
  testkit::TempDir dir{"zef-audio"};
  std::vector<std::uint8_t> table_bytes;
  formats::AudioTable table;
  FileMap banks;
  FileMap streams;
};

// Writes the files; the maps' names are as the configuration would give them.
void write_sound_files(SoundFiles& files);

}  // namespace zef::client::audio::test
