// Console ADPCM audio: the sound processor's 4-bit ADPCM blocks and the two
// containers that hold them.
//
// A block is 16 bytes: a filter/shift byte, a flags byte and 28 four-bit
// samples. An ADS stream ("SShd" header, "SSbd" body) carries a streamed track,
// mono or interleaved stereo; a VBNK bank carries a call list and a run of
// VAGp samples. Every operation is a pure function of its bytes; failures are
// one-text AudioError values, never aborts.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

// The one-text error of the audio and movie readers.
struct AudioError {
  std::string text;

  // "audio: <text>"
  std::string display() const;
  bool operator==(const AudioError&) const = default;
};

template <class T>
using AudioResult = std::expected<T, AudioError>;

// Decoder state carried from block to block: s1 is the last sample produced,
// s2 the one before it.
struct AdpcmHistory {
  std::int32_t s1 = 0;
  std::int32_t s2 = 0;
  bool operator==(const AdpcmHistory&) const = default;
};

inline constexpr std::size_t kAdpcmBlockSize = 16;
inline constexpr std::size_t kAdpcmBlockSamples = 28;

// Header of an ADS stream. The body is the bytes [data_offset, data_offset +
// data_size) of the file, cut short at the file's end.
struct AdsHeader {
  std::uint32_t codec = 0;
  std::uint32_t sample_rate = 0;  // per channel
  std::uint32_t channels = 0;     // 1 or 2
  std::uint32_t interleave = 0;   // bytes per channel chunk, a multiple of 16
  std::uint64_t data_offset = 0;  // header size + 16
  std::uint32_t data_size = 0;    // as stored; may exceed the bytes present
  bool operator==(const AdsHeader&) const = default;
};

// One call of a bank's call list, kept as read for the bank player. The three
// words after the call's negative word are the sound's base volume, duck share
// and sub-priority; `value` and `param` are the same words read as a float and
// a word.
struct VbnkCall {
  std::vector<std::int16_t> words;  // ends with the call's one negative word
  float value = 0.0F;
  std::uint16_t param = 0;
  std::int16_t base_volume = 0;
  std::uint16_t duck_share = 0;
  std::int16_t sub_priority = 0;
  bool operator==(const VbnkCall&) const = default;
};

// One VAGp sample of a bank.
struct VagSample {
  std::string name;
  std::uint32_t index = 0;  // position in VbnkBank::samples
  std::uint32_t sample_rate = 0;
  std::uint64_t data_offset = 0;  // absolute offset of the ADPCM data in the bank file
  std::uint32_t data_size = 0;
  bool operator==(const VagSample&) const = default;
};

struct VbnkBank {
  std::vector<VbnkCall> calls;
  std::vector<VagSample> samples;
  std::vector<std::uint8_t> header;  // the first 20 bytes (fewer when the file is shorter)
  std::uint16_t version = 0;
  std::uint16_t word10 = 0;
};

namespace audio {

// Decodes the whole 16-byte blocks at the start of `bytes` (a shorter tail is
// ignored), 28 samples each, updating `history`. With `stop_at_end` decoding
// ends after the first block whose flags have bit 0 set.
std::vector<std::int16_t> decode_adpcm(Bytes bytes, AdpcmHistory& history, bool stop_at_end);

// Reads and checks the header of an ADS stream file.
AudioResult<AdsHeader> parse_ads(Bytes bytes);

// Decodes the body of the file `header` was parsed from into interleaved
// frames (channel 0 first), as long as the shortest channel.
std::vector<std::int16_t> decode_ads(const AdsHeader& header, Bytes bytes);

// Reads a VBNK bank: its header, call list and the VAGp samples after the call area.
AudioResult<VbnkBank> parse_vbnk(Bytes bytes);

// Decodes sample `index` of `bank`; `bytes` is the file the bank was parsed from.
AudioResult<std::vector<std::int16_t>> decode_sample(const VbnkBank& bank, Bytes bytes,
                                                     std::uint32_t index);

}  // namespace audio
}  // namespace zef::formats
