#include "zef/formats/audio.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/base/text.hpp"

namespace zef::formats {

std::string AudioError::display() const {
  return fmt::format("audio: {}", text);
}

namespace audio {
namespace {

struct Filter {
  std::int32_t f0;
  std::int32_t f1;
};
// Filter numbers 4 to 15 all use the last row.
constexpr std::array<Filter, 5> kFilters{{{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}}};
constexpr std::uint8_t kEndFlag = 0x01;

constexpr std::uint32_t kAdsCodecAdpcm = 0x10;
constexpr std::uint16_t kVbnkVersion = 0x106;
constexpr std::uint32_t kVbnkCallLimit = 1280;
constexpr std::uint64_t kVbnkCallArea = 20;
constexpr std::uint64_t kVagDataSize = 12;
constexpr std::uint64_t kVagSampleRate = 16;
constexpr std::uint64_t kVagName = 32;
constexpr std::uint64_t kVagNameWidth = 16;
constexpr std::uint64_t kVagData = 48;

AudioError error(std::string text) {
  return AudioError{std::move(text)};
}

bool fits(Bytes bytes, std::uint64_t offset, std::uint64_t width) {
  return offset <= bytes.size() && width <= bytes.size() - offset;
}
// Callers check fits() first.
std::uint16_t le16(Bytes b, std::uint64_t o) {
  return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8));
}
std::uint32_t le32(Bytes b, std::uint64_t o) {
  return std::uint32_t{b[o]} | (std::uint32_t{b[o + 1]} << 8) | (std::uint32_t{b[o + 2]} << 16) |
         (std::uint32_t{b[o + 3]} << 24);
}
std::uint32_t be32(Bytes b, std::uint64_t o) {
  return (std::uint32_t{b[o]} << 24) | (std::uint32_t{b[o + 1]} << 16) |
         (std::uint32_t{b[o + 2]} << 8) | std::uint32_t{b[o + 3]};
}
bool tag_at(Bytes b, std::uint64_t o, const char (&tag)[5]) {
  return fits(b, o, 4) && std::memcmp(b.data() + o, tag, 4) == 0;
}

AudioResult<std::uint32_t> read_u32(Bytes b, std::uint64_t o) {
  if (!fits(b, o, 4)) return std::unexpected(error(fmt::format("read u32 at {}", hex(o))));
  return le32(b, o);
}
AudioResult<std::uint16_t> read_u16(Bytes b, std::uint64_t o) {
  if (!fits(b, o, 2)) return std::unexpected(error(fmt::format("read u16 at {}", hex(o))));
  return le16(b, o);
}

// One channel's decoder: the history and the current block's parameters.
class BlockDecoder {
 public:
  explicit BlockDecoder(AdpcmHistory h) : s1_(h.s1), s2_(h.s2) {}

  void start(const std::uint8_t* block) {
    // Shifts 13 to 15 act as 12: the nibble itself. (n * 4096) >> shift is
    // exact for shifts up to 12, so it is n times a power of two.
    scale_ = std::int32_t{1} << (12 - std::min(block[0] & 15, 12));
    const Filter filter = kFilters[std::min(block[0] >> 4, 4)];
    f0_ = filter.f0;
    f1_ = filter.f1;
  }

  // The sample for nibble i (0..27) of the block: byte 2 low, byte 2 high, ...
  std::int16_t next(const std::uint8_t* block, std::size_t i) {
    const std::uint8_t byte = block[2 + i / 2];
    const auto high = static_cast<std::uint8_t>((i & 1) != 0 ? byte & 0xF0 : byte << 4);
    const std::int32_t n = static_cast<std::int8_t>(high) >> 4;
    const std::int32_t prediction =
        wrapping_add(wrapping_add(wrapping_mul(s1_, f0_), wrapping_mul(s2_, f1_)), 32) >> 6;
    const std::int32_t sample = std::clamp(wrapping_add(n * scale_, prediction), -32768, 32767);
    s2_ = s1_;
    s1_ = sample;
    return static_cast<std::int16_t>(sample);
  }

  AdpcmHistory history() const { return AdpcmHistory{s1_, s2_}; }

 private:
  std::int32_t s1_;
  std::int32_t s2_;
  std::int32_t scale_ = 1;
  std::int32_t f0_ = 0;
  std::int32_t f1_ = 0;
};

// Decodes `blocks` whole blocks starting at `in` into `out`. Returns the
// number of samples written.
std::size_t decode_blocks(const std::uint8_t* in, std::size_t blocks, AdpcmHistory& history,
                          bool stop_at_end, std::int16_t* out) {
  BlockDecoder d(history);
  std::size_t written = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* block = in + b * kAdpcmBlockSize;
    d.start(block);
    for (std::size_t i = 0; i < kAdpcmBlockSamples; ++i) out[written + i] = d.next(block, i);
    written += kAdpcmBlockSamples;
    if (stop_at_end && (block[1] & kEndFlag) != 0) break;
  }
  history = d.history();
  return written;
}

// Decodes two independent runs of the same number of blocks side by side (a
// left and a right chunk), so that the two channels' chains overlap.
// Outputs are interleaved frames: out_a and out_b step by 2.
void decode_pair(const std::uint8_t* in_a, const std::uint8_t* in_b, std::size_t blocks,
                 AdpcmHistory& history_a, AdpcmHistory& history_b, std::int16_t* out_a,
                 std::int16_t* out_b) {
  BlockDecoder a(history_a);
  BlockDecoder b(history_b);
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::uint8_t* block_a = in_a + k * kAdpcmBlockSize;
    const std::uint8_t* block_b = in_b + k * kAdpcmBlockSize;
    a.start(block_a);
    b.start(block_b);
    std::int16_t* fa = out_a + 2 * k * kAdpcmBlockSamples;
    std::int16_t* fb = out_b + 2 * k * kAdpcmBlockSamples;
    for (std::size_t i = 0; i < kAdpcmBlockSamples; ++i) {
      fa[2 * i] = a.next(block_a, i);
      fb[2 * i] = b.next(block_b, i);
    }
  }
  history_a = a.history();
  history_b = b.history();
}

}  // namespace

std::vector<std::int16_t> decode_adpcm(Bytes bytes, AdpcmHistory& history, bool stop_at_end) {
  const std::size_t blocks = bytes.size() / kAdpcmBlockSize;
  std::vector<std::int16_t> out(blocks * kAdpcmBlockSamples);
  const std::size_t written = decode_blocks(bytes.data(), blocks, history, stop_at_end, out.data());
  out.resize(written);
  return out;
}

AudioResult<AdsHeader> parse_ads(Bytes bytes) {
  if (!tag_at(bytes, 0, "SShd")) return std::unexpected(error("not an ADS stream"));
  std::array<std::uint32_t, 5> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto v = read_u32(bytes, 4 + 4 * i);
    if (!v) return std::unexpected(v.error());
    fields[i] = *v;
  }
  const auto [header_size, codec, sample_rate, channels, interleave] = fields;
  const std::uint64_t body_tag = 8 + std::uint64_t{header_size};
  if (body_tag + 4 > bytes.size() || !tag_at(bytes, body_tag, "SSbd")) {
    return std::unexpected(error("SSbd missing"));
  }
  auto data_size = read_u32(bytes, body_tag + 4);
  if (!data_size) return std::unexpected(data_size.error());
  if (codec != kAdsCodecAdpcm || (channels != 1 && channels != 2) || interleave == 0 ||
      interleave % kAdpcmBlockSize != 0) {
    return std::unexpected(error(fmt::format("unsupported ADS kind {} channels {} interleave {}",
                                             hex(codec), channels, interleave)));
  }
  return AdsHeader{codec, sample_rate, channels, interleave, body_tag + 8, *data_size};
}

std::vector<std::int16_t> decode_ads(const AdsHeader& header, Bytes bytes) {
  ZEF_ASSERT((header.channels == 1 || header.channels == 2) && header.interleave != 0 &&
                 header.interleave % kAdpcmBlockSize == 0,
             "decode_ads takes a header made by parse_ads");
  const std::uint64_t start = std::min<std::uint64_t>(header.data_offset, bytes.size());
  const std::uint64_t end = std::min<std::uint64_t>(start + header.data_size, bytes.size());
  const Bytes body = bytes.subspan(start, end - start);

  if (header.channels == 1) {
    // Chunk edges fall on block edges, so a mono body is one run of blocks.
    AdpcmHistory history;
    return decode_adpcm(body, history, false);
  }

  // Chunk k belongs to channel k mod 2; the last chunk may be short.
  const std::uint64_t interleave = header.interleave;
  const std::uint64_t chunk_blocks = interleave / kAdpcmBlockSize;
  const std::uint64_t full_chunks = body.size() / interleave;
  const std::uint64_t tail_blocks = (body.size() % interleave) / kAdpcmBlockSize;
  const std::uint64_t chunk_count = full_chunks + (body.size() % interleave != 0 ? 1 : 0);
  const std::array<std::uint64_t, 2> channel_blocks{
      (full_chunks / 2 + full_chunks % 2) * chunk_blocks + (full_chunks % 2 == 0 ? tail_blocks : 0),
      (full_chunks / 2) * chunk_blocks + (full_chunks % 2 == 1 ? tail_blocks : 0)};
  // Blocks past the shortest channel are dropped, so they are not decoded.
  const std::uint64_t kept = std::min(channel_blocks[0], channel_blocks[1]);

  std::vector<std::int16_t> out(2 * kept * kAdpcmBlockSamples);
  std::array<AdpcmHistory, 2> histories{};
  std::array<std::uint64_t, 2> done{};  // blocks decoded per channel
  auto blocks_of_chunk = [&](std::uint64_t k) -> std::uint64_t {
    if (k >= chunk_count) return 0;
    return std::min(
        {chunk_blocks, (body.size() - k * interleave) / kAdpcmBlockSize, kept - done[k % 2]});
  };
  auto output = [&](std::size_t c) { return out.data() + 2 * done[c] * kAdpcmBlockSamples + c; };
  for (std::uint64_t k = 0; k < chunk_count; k += 2) {
    // A left chunk and the right chunk after it are decoded side by side.
    // Only the last chunk can be short, and the kept length is the shorter
    // channel's, so both keep the same number of blocks.
    const std::uint64_t left = blocks_of_chunk(k);
    ZEF_ASSERT(left == blocks_of_chunk(k + 1), "stereo chunk pair of unequal kept length");
    if (left == 0) break;
    const std::uint8_t* in = body.data() + k * interleave;
    decode_pair(in, in + interleave, left, histories[0], histories[1], output(0), output(1));
    done[0] += left;
    done[1] += left;
  }
  return out;
}

AudioResult<VbnkBank> parse_vbnk(Bytes bytes) {
  if (!tag_at(bytes, 0, "VBNK")) return std::unexpected(error("not a VBNK bank"));
  auto call_area = read_u32(bytes, 4);
  if (!call_area) return std::unexpected(call_area.error());
  auto version = read_u16(bytes, 8);
  if (!version) return std::unexpected(version.error());
  auto word10 = read_u16(bytes, 10);
  if (!word10) return std::unexpected(word10.error());
  auto call_count = read_u32(bytes, 12);
  if (!call_count) return std::unexpected(call_count.error());
  if (*version != kVbnkVersion || *call_count >= kVbnkCallLimit) {
    return std::unexpected(
        error(fmt::format("unsupported bank version {} / {} calls", hex(*version), *call_count)));
  }

  // The call area's words; an odd last byte is not part of one.
  const std::uint64_t word_count = *call_area / 2;
  if (word_count != 0 && !fits(bytes, kVbnkCallArea, 2 * word_count)) {
    const std::uint64_t present = bytes.size() > kVbnkCallArea ? bytes.size() - kVbnkCallArea : 0;
    return std::unexpected(
        error(fmt::format("read u16 at {}", hex(kVbnkCallArea + 2 * (present / 2)))));
  }
  auto word = [&](std::uint64_t i) {
    return static_cast<std::int16_t>(le16(bytes, kVbnkCallArea + 2 * i));
  };

  VbnkBank bank;
  bank.version = *version;
  bank.word10 = *word10;
  bank.calls.reserve(*call_count);
  // A call is a run of words ending with the only negative one, then a float
  // (two words) and a parameter word.
  std::uint64_t call_start = 0;
  for (std::uint64_t i = 0; i < word_count && bank.calls.size() < *call_count;) {
    if (word(i) >= 0) {
      ++i;
      continue;
    }
    if (i + 4 > word_count) return std::unexpected(error("call parameters truncated"));
    VbnkCall call;
    call.words.reserve(i + 1 - call_start);
    for (std::uint64_t j = call_start; j <= i; ++j) call.words.push_back(word(j));
    call.value = std::bit_cast<float>(le32(bytes, kVbnkCallArea + 2 * (i + 1)));
    call.param = static_cast<std::uint16_t>(word(i + 3));
    call.base_volume = word(i + 1);
    call.duck_share = static_cast<std::uint16_t>(word(i + 2));
    call.sub_priority = word(i + 3);
    bank.calls.push_back(std::move(call));
    i += 4;
    call_start = i;
  }
  if (bank.calls.size() < *call_count) {
    return std::unexpected(
        error(fmt::format("call list has {} calls, header {}", bank.calls.size(), *call_count)));
  }

  // Samples are found by their tag after the call area; the search resumes
  // after each sample's data, so a tag pattern inside the data is skipped.
  static constexpr std::array<std::uint8_t, 4> kVagTag{'V', 'A', 'G', 'p'};
  for (std::uint64_t p = kVbnkCallArea + std::uint64_t{*call_area}; p <= bytes.size();) {
    const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(p), bytes.end(),
                                   kVagTag.begin(), kVagTag.end());
    if (found == bytes.end()) break;
    const std::uint64_t s = static_cast<std::uint64_t>(found - bytes.begin());
    if (!fits(bytes, s + kVagDataSize, 4)) {
      return std::unexpected(error(fmt::format("read u32 at {}", hex(s + kVagDataSize))));
    }
    const std::uint32_t data_size = be32(bytes, s + kVagDataSize);
    if (!fits(bytes, s + kVagSampleRate, 4)) {
      return std::unexpected(error(fmt::format("read u32 at {}", hex(s + kVagSampleRate))));
    }
    const std::uint32_t sample_rate = be32(bytes, s + kVagSampleRate);
    std::string name;
    if (fits(bytes, s, kVagData)) {
      Bytes field = bytes.subspan(s + kVagName, kVagNameWidth);
      const auto zero = std::find(field.begin(), field.end(), 0);
      name = utf8_lossy(field.first(static_cast<std::size_t>(zero - field.begin())));
    }
    if (!fits(bytes, s + kVagData, data_size)) {
      return std::unexpected(error(fmt::format("VAG {} truncated", name)));
    }
    bank.samples.push_back(VagSample{std::move(name),
                                     static_cast<std::uint32_t>(bank.samples.size()), sample_rate,
                                     s + kVagData, data_size});
    p = s + kVagData + data_size;
  }

  const std::size_t header_size = std::min<std::size_t>(bytes.size(), kVbnkCallArea);
  bank.header.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header_size));
  return bank;
}

AudioResult<std::vector<std::int16_t>> decode_sample(const VbnkBank& bank, Bytes bytes,
                                                     std::uint32_t index) {
  if (index >= bank.samples.size()) return std::unexpected(error(fmt::format("sample {}", index)));
  const VagSample& sample = bank.samples[index];
  ZEF_ASSERT(fits(bytes, sample.data_offset, sample.data_size),
             "decode_sample takes the bytes the bank was parsed from");
  AdpcmHistory history;
  return decode_adpcm(bytes.subspan(sample.data_offset, sample.data_size), history, true);
}

}  // namespace audio
}  // namespace zef::formats
