// Writer of console audio table files for tests: six header words, the bank
// records right after the header and the sound records after the banks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zef::testkit {

class AudioTableBuilder {
 public:
  // A bank owning `sound_count` sounds from index `first_sound`.
  AudioTableBuilder& bank(std::string name, std::uint16_t first_sound, std::uint16_t sound_count,
                          std::string second_name = "", std::uint32_t word32 = 0);
  // A sound record; `name` is written as given, at most 16 bytes.
  AudioTableBuilder& sound(std::string name, std::uint32_t handle, float length = 0.0F);
  // Bytes appended after the sound records.
  AudioTableBuilder& tail(std::vector<std::uint8_t> bytes);

  std::vector<std::uint8_t> build() const;

  static constexpr std::uint32_t kBankTableStart = 24;

 private:
  std::vector<std::uint8_t> banks_, sounds_, tail_;
};

}  // namespace zef::testkit
