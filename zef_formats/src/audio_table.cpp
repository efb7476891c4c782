/*
 * Turns the bytes of a sound table into banks and sounds, and looks up a sound's handle by name.
 * parse_table reads six header words, takes the bounds of the bank region from two of them and
 * treats what follows as sounds. find_sound then walks the banks in order and searches the slice
 * of sounds that each one claims.
 */
#include "zef/formats/audio_table.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "zef/base/text.hpp"

namespace zef::formats::audio {
namespace {

constexpr std::size_t kHeaderWords = 6;
constexpr std::size_t kBankTableStartWord = 4;
constexpr std::size_t kBankTableEndWord = 5;
constexpr std::size_t kNameWidth = 16;
// Names match on this many leading bytes.
constexpr std::size_t kNameMatchLength = 15;

// A name that fills all 16 bytes has no terminator and is kept whole. The field must lie inside
// the input, because ByteReader::bytes asserts on its range.
std::string text_at(const ByteReader& r, std::uint64_t at) {
  Bytes field = r.bytes(ByteRange{at, at + kNameWidth});
  const void* zero = std::memchr(field.data(), 0, field.size());
  if (zero != nullptr) {
    field = field.first(
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field.data()));
  }
  return utf8_lossy(field);
}

std::string_view match_part(std::string_view name) {
  return name.substr(0, std::min(name.size(), kNameMatchLength));
}

}  // namespace

AudioResult<AudioTable> parse_table(Bytes bytes) {
  const ByteReader r(bytes, "audio table");
  AudioTable table;
  for (std::size_t i = 0; i < kHeaderWords; ++i) {
    const std::uint64_t at = 4 * i;
    // u32_at asserts on a short input, so this test turns a truncated header into an ordinary
    // error.
    if (at + 4 > r.size()) return std::unexpected(AudioError{fmt::format("read u32 at {:#x}", at)});
    table.header_words[i] = r.u32_at(at);
  }
  const std::uint64_t b = table.header_words[kBankTableStartWord];
  const std::uint64_t e = table.header_words[kBankTableEndWord];
  if (!(b < e && e <= r.size() && (e - b) % kAudioBankSize == 0)) {
    return std::unexpected(AudioError{"unexpected AUDATPS2 table layout"});
  }

  const std::uint64_t bank_count = (e - b) / kAudioBankSize;
  table.banks.reserve(bank_count);
  for (std::uint64_t i = 0; i < bank_count; ++i) {
    const std::uint64_t at = b + i * kAudioBankSize;
    AudioBank bank;
    bank.name = text_at(r, at);
    bank.second_name = text_at(r, at + 16);
    bank.raw = r.array_at<kAudioBankSize>(at);
    bank.word32 = r.u32_at(at + 32);
    const std::uint32_t range = r.u32_at(at + 36);
    // The low half is the count and the high half the first index: 0x00050003 means 3 sounds
    // starting at index 5.
    bank.sound_count = static_cast<std::uint16_t>(range & 0xFFFF);
    bank.first_sound = static_cast<std::uint16_t>(range >> 16);
    table.banks.push_back(std::move(bank));
  }

  // Sounds run to the end of the input, and the division drops a partial record there.
  const std::uint64_t sound_count = (r.size() - e) / kAudioSoundSize;
  table.sounds.reserve(sound_count);
  table.handles.reserve(sound_count);
  for (std::uint64_t i = 0; i < sound_count; ++i) {
    const std::uint64_t at = e + i * kAudioSoundSize;
    AudioTableSound sound{text_at(r, at), r.u32_at(at + 16),
                          std::bit_cast<float>(r.u32_at(at + 20))};
    table.handles.push_back(sound.handle);
    table.sounds.push_back(std::move(sound));
  }
  return table;
}

std::optional<std::uint32_t> find_sound(const AudioTable& table, std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::string_view wanted = match_part(name);
  for (const AudioBank& bank : table.banks) {
    const std::uint16_t first = bank.first_sound;
    // The sum is cut to 16 bits: first 65530 with count 10 gives 4, which is not above first, so
    // the bank is skipped, as is one with count 0.
    const auto end = static_cast<std::uint16_t>(first + bank.sound_count);
    if (end <= first) continue;
    for (std::size_t i = first; i < end && i < table.sounds.size(); ++i) {
      if (match_part(table.sounds[i].name) == wanted) return table.sounds[i].handle;
    }
  }
  return std::nullopt;
}

}  // namespace zef::formats::audio
