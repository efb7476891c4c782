// Writers of console ADPCM audio files for tests: single ADPCM blocks, ADS
// streams ("SShd"/"SSbd") and VBNK banks with their VAGp samples. The
// writers make broken files too: every field can be set to any value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef::testkit {

// One 16-byte ADPCM block: byte 0 = filter << 4 | shift, byte 1 = flags, then
// the nibbles (-8..7), low nibble first in each byte; missing nibbles are 0.
std::array<std::uint8_t, 16> adpcm_block(std::uint8_t filter, std::uint8_t shift,
                                         std::uint8_t flags, std::span<const std::int8_t> nibbles);

// An ADS stream: "SShd", header size h, codec, sample rate, channels,
// interleave, zero padding up to 8 + h, "SSbd", body size, body.
class AdsBuilder {
 public:
  AdsBuilder& header_size(std::uint32_t h);  // default 24 (body tag right after the fields)
  AdsBuilder& codec(std::uint32_t v);        // default 0x10
  AdsBuilder& sample_rate(std::uint32_t v);  // default 48000
  AdsBuilder& channels(std::uint32_t v);     // default 1
  AdsBuilder& interleave(std::uint32_t v);   // default 0x800
  AdsBuilder& body(std::vector<std::uint8_t> data);
  // Writes this body size instead of the body's length.
  AdsBuilder& declared_body_size(std::uint32_t size);

  std::vector<std::uint8_t> build() const;

 private:
  std::uint32_t header_size_ = 24;
  std::uint32_t codec_ = 0x10;
  std::uint32_t sample_rate_ = 48000;
  std::uint32_t channels_ = 1;
  std::uint32_t interleave_ = 0x800;
  std::vector<std::uint8_t> body_;
  std::optional<std::uint32_t> declared_body_size_;
};

// A VAGp sample as stored in a bank: tag, big-endian data size at 12 and
// sample rate at 16, a 16-byte name at 32, the data at 48.
std::vector<std::uint8_t> vag_sample(std::string_view name, std::uint32_t sample_rate,
                                     std::span<const std::uint8_t> data,
                                     std::optional<std::uint32_t> declared_size = std::nullopt);

// A VBNK bank: 20-byte header, call area, then the samples and raw byte runs in
// the order they were added.
class VbnkBuilder {
 public:
  VbnkBuilder& version(std::uint16_t v);  // default 0x106
  VbnkBuilder& word10(std::uint16_t v);
  VbnkBuilder& word16(std::uint32_t v);
  // Writes this call count instead of the number of calls added.
  VbnkBuilder& call_count(std::uint32_t n);
  // A call: its words (the last one negative), the float and the parameter word.
  VbnkBuilder& call(std::vector<std::int16_t> words, float value, std::uint16_t param);
  // Replaces the call area written from the calls.
  VbnkBuilder& call_area(std::vector<std::uint8_t> raw);
  VbnkBuilder& sample(std::string_view name, std::uint32_t sample_rate,
                      std::vector<std::uint8_t> data);
  // Bytes placed as they are after the call area, in order with the samples.
  VbnkBuilder& raw(std::vector<std::uint8_t> bytes);

  std::vector<std::uint8_t> build() const;

 private:
  std::uint16_t version_ = 0x106;
  std::uint16_t word10_ = 0;
  std::uint32_t word16_ = 0;
  std::optional<std::uint32_t> call_count_;
  std::uint32_t calls_ = 0;
  std::vector<std::uint8_t> call_words_;
  std::optional<std::vector<std::uint8_t>> call_area_;
  std::vector<std::uint8_t> tail_;
};

}  // namespace zef::testkit
