/*
 * Assembles audio test data in memory: single ADPCM blocks, ADS streams, VAG samples and VBNK
 * banks. The builder setters just store values or append bytes, and build() puts the header
 * together from them. Sizes and counts come from the data unless a declared value replaces them,
 * so a header can disagree with its contents on purpose.
 */
#include "zef/testkit/audio_files.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

std::array<std::uint8_t, 16> adpcm_block(std::uint8_t filter, std::uint8_t shift,
                                         std::uint8_t flags, std::span<const std::int8_t> nibbles) {
  ZEF_ASSERT(filter < 16 && shift < 16 && nibbles.size() <= 28, "ADPCM block fields out of range");
  std::array<std::uint8_t, 16> block{};
  block[0] = static_cast<std::uint8_t>(filter << 4 | shift);
  block[1] = flags;
  // Two nibbles share a byte, the even one in the low half: 1 and -2 become 0x1 and 0xE, giving
  // the byte 0xE1. Nibbles not given stay zero.
  for (std::size_t i = 0; i < nibbles.size(); ++i) {
    ZEF_ASSERT(nibbles[i] >= -8 && nibbles[i] <= 7, "ADPCM nibbles are -8..7");
    const auto bits = static_cast<std::uint8_t>(nibbles[i] & 15);
    block[2 + i / 2] |= static_cast<std::uint8_t>((i & 1) != 0 ? bits << 4 : bits);
  }
  return block;
}

AdsBuilder& AdsBuilder::header_size(std::uint32_t h) {
  header_size_ = h;
  return *this;
}
AdsBuilder& AdsBuilder::codec(std::uint32_t v) {
  codec_ = v;
  return *this;
}
AdsBuilder& AdsBuilder::sample_rate(std::uint32_t v) {
  sample_rate_ = v;
  return *this;
}
AdsBuilder& AdsBuilder::channels(std::uint32_t v) {
  channels_ = v;
  return *this;
}
AdsBuilder& AdsBuilder::interleave(std::uint32_t v) {
  interleave_ = v;
  return *this;
}
AdsBuilder& AdsBuilder::body(std::vector<std::uint8_t> data) {
  body_ = std::move(data);
  return *this;
}
AdsBuilder& AdsBuilder::declared_body_size(std::uint32_t size) {
  declared_body_size_ = size;
  return *this;
}

std::vector<std::uint8_t> AdsBuilder::build() const {
  ByteWriter w;
  w.text("SShd").u32(header_size_).u32(codec_).u32(sample_rate_).u32(channels_).u32(interleave_);
  // A header size below 16 puts the body tag over the fields, as a broken file would.
  std::vector<std::uint8_t> out = w.take();
  const std::size_t body_tag = 8 + std::size_t{header_size_};
  // The tag and fields take 24 bytes, so header size 16 puts the body tag right after them and a
  // larger one leaves zeros between. Taking the maximum keeps the fields when the header size is
  // small: with 0 the tag goes to 8 and the body still starts at 24.
  out.resize(std::max(out.size(), body_tag + 8));
  ByteWriter tail;
  tail.text("SSbd").u32(declared_body_size_.value_or(static_cast<std::uint32_t>(body_.size())));
  std::copy(tail.data().begin(), tail.data().end(),
            out.begin() + static_cast<std::ptrdiff_t>(body_tag));
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

std::vector<std::uint8_t> vag_sample(std::string_view name, std::uint32_t sample_rate,
                                     std::span<const std::uint8_t> data,
                                     std::optional<std::uint32_t> declared_size) {
  const std::uint32_t size = declared_size.value_or(static_cast<std::uint32_t>(data.size()));
  ByteWriter w;
  w.text("VAGp").zeros(8);
  for (std::uint32_t v : {size, sample_rate}) {
    // Size and rate are stored most significant byte first: 44100 is written as 00 00 AC 44. The
    // sample header comes to 48 bytes.
    for (int shift = 24; shift >= 0; shift -= 8) w.u8(static_cast<std::uint8_t>(v >> shift));
  }
  w.zeros(12).fixed(name, 16).bytes(data);
  return w.take();
}

VbnkBuilder& VbnkBuilder::version(std::uint16_t v) {
  version_ = v;
  return *this;
}
VbnkBuilder& VbnkBuilder::word10(std::uint16_t v) {
  word10_ = v;
  return *this;
}
VbnkBuilder& VbnkBuilder::word16(std::uint32_t v) {
  word16_ = v;
  return *this;
}
VbnkBuilder& VbnkBuilder::call_count(std::uint32_t n) {
  call_count_ = n;
  return *this;
}
// A call takes two bytes per word plus six for the float and the parameter, so three words make 12
// bytes. Calls may differ in length, which is why they are counted separately.
VbnkBuilder& VbnkBuilder::call(std::vector<std::int16_t> words, float value, std::uint16_t param) {
  ByteWriter w;
  for (std::int16_t word : words) w.i16(word);
  w.f32(value).u16(param);
  call_words_.insert(call_words_.end(), w.data().begin(), w.data().end());
  ++calls_;
  return *this;
}
VbnkBuilder& VbnkBuilder::call_area(std::vector<std::uint8_t> raw) {
  // Replaces the bytes collected by call() at build time, whichever came first. The number of
  // calls is not derived from these bytes; call_count() sets it.
  call_area_ = std::move(raw);
  return *this;
}
VbnkBuilder& VbnkBuilder::sample(std::string_view name, std::uint32_t sample_rate,
                                 std::vector<std::uint8_t> data) {
  const std::vector<std::uint8_t> s = vag_sample(name, sample_rate, data);
  // Samples and raw bytes go into the same tail, so they appear in the file in the order they were
  // added.
  tail_.insert(tail_.end(), s.begin(), s.end());
  return *this;
}
VbnkBuilder& VbnkBuilder::raw(std::vector<std::uint8_t> bytes) {
  tail_.insert(tail_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<std::uint8_t> VbnkBuilder::build() const {
  // The size field describes the area chosen here and leaves out the 20-byte header and the tail.
  // Two calls of three words give 24, and the tail then starts at 44.
  const std::vector<std::uint8_t>& area = call_area_ ? *call_area_ : call_words_;
  ByteWriter w;
  w.text("VBNK")
      .u32(static_cast<std::uint32_t>(area.size()))
      .u16(version_)
      .u16(word10_)
      .u32(call_count_.value_or(calls_))
      .u32(word16_)
      .bytes(area)
      .bytes(tail_);
  return w.take();
}

}  // namespace zef::testkit
