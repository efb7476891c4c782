// The console audio table: the sound banks and the named sounds they own.
//
// The game never refers to a sound by a fixed number: it builds a name and
// looks it up here (audio::find_sound) to get the handle its sound events
// carry. A handle holds the bank number in its top 16 bits and the sound's
// position within the bank in its low 12 bits; that position plus the bank's
// first_sound is the sound's index in AudioTable::sounds.
//
// File layout: six header words; word 4 is the start of the 44-byte bank
// records, word 5 their end and the start of the 28-byte sound records, which
// run to the end of the file (a shorter tail is ignored).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zef/formats/audio.hpp"
#include "zef/formats/binary.hpp"

namespace zef::formats {

inline constexpr std::size_t kAudioBankSize = 44;
inline constexpr std::size_t kAudioSoundSize = 28;

struct AudioBank {
  std::string name;
  std::string second_name;
  std::array<std::uint8_t, kAudioBankSize> raw{};
  std::uint32_t word32 = 0;
  std::uint16_t sound_count = 0;
  std::uint16_t first_sound = 0;  // index in AudioTable::sounds of the bank's first sound
  bool operator==(const AudioBank&) const = default;
};

struct AudioTableSound {
  std::string name;
  std::uint32_t handle = 0;
  float length = 0.0F;  // seconds
  bool operator==(const AudioTableSound&) const = default;
};

struct AudioTable {
  std::array<std::uint32_t, 6> header_words{};
  std::vector<AudioBank> banks;
  std::vector<AudioTableSound> sounds;
  std::vector<std::uint32_t> handles;  // the handle of every sound, in file order
  bool operator==(const AudioTable&) const = default;
};

namespace audio {

// Reads the table file.
AudioResult<AudioTable> parse_table(Bytes bytes);

// The handle of the first sound (earliest bank, then lowest index) whose name
// agrees with `name` on their first 15 bytes; only sounds inside a bank's
// range are searched. Nothing for an empty name or no match.
std::optional<std::uint32_t> find_sound(const AudioTable& table, std::string_view name);

}  // namespace audio
}  // namespace zef::formats
