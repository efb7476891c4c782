/*
 * Checks the ADPCM decoder and the two containers that use it, ADS streams and VBNK banks, against
 * expected values worked out by hand. Files are put together in memory by builders, then parsed,
 * and the parsed header or bank goes to the decode call together with the same file bytes, since
 * it holds only offsets and sizes for the sample data. ADPCM data comes in 16-byte blocks: a
 * filter and shift byte, a flag byte, then 14 bytes of nibbles that give 28 samples. Two samples
 * of history pass from block to block, and the caller owns them. One further test compares ADS
 * output with ffmpeg when ZEF_FFMPEG is defined.
 */
#include "zef/formats/audio.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zef/testkit/audio_files.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::formats {
namespace {

using testkit::adpcm_block;
using testkit::AdsBuilder;
using testkit::ByteWriter;
using testkit::VbnkBuilder;
using Samples = std::vector<std::int16_t>;

std::vector<std::uint8_t> blocks_of(std::initializer_list<std::array<std::uint8_t, 16>> blocks) {
  std::vector<std::uint8_t> out;
  for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Blocks of filter 0 and shift 12 decode to their own nibbles.
std::array<std::uint8_t, 16> literal_block(std::span<const std::int8_t> nibbles,
                                           std::uint8_t flags = 0) {
  return adpcm_block(0, 12, flags, nibbles);
}

// Random blocks with the given filters and shifts (filter 0 and shifts 0-12
// are the ones ffmpeg's decoder computes the same way).
std::vector<std::uint8_t> random_blocks(std::size_t n, std::uint32_t seed, int max_filter,
                                        int max_shift) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(16 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto filter = static_cast<std::uint8_t>(rng() % (max_filter + 1));
    const auto shift = static_cast<std::uint8_t>(rng() % (max_shift + 1));
    out.push_back(static_cast<std::uint8_t>(filter << 4 | shift));
    // The flag byte stays 0, so no random block can end a stream early.
    out.push_back(0);
    // 14 bytes hold the 28 nibbles that complete a 16-byte block.
    for (int b = 0; b < 14; ++b) out.push_back(static_cast<std::uint8_t>(rng()));
  }
  return out;
}

// A file the reader must refuse and the text of its error.
struct ErrorCase {
  const char* name;
  std::vector<std::uint8_t> file;
  std::string error;
};

// The first `n` bytes of `v`.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> v, std::size_t n) {
  v.resize(n);
  return v;
}

TEST(AudioError, Display) {
  // The prefix is added by display() alone, which is why the error cases further down compare
  // `text` without it.
  EXPECT_EQ(AudioError{"sample 3"}.display(), "audio: sample 3");
}

TEST(Adpcm, ZeroBlockKeepsHistory) {
  // A zero first byte means filter 0 and shift 0, so zero nibbles decode to zero samples.
  const std::vector<std::uint8_t> zeros(16);
  AdpcmHistory h;
  EXPECT_EQ(audio::decode_adpcm(zeros, h, false), Samples(28, 0));
  EXPECT_EQ(h, (AdpcmHistory{0, 0}));
}

TEST(Adpcm, NibblesLowFirstAndSigned) {
  const std::int8_t nibbles[28] = {1,  2, 3, 4,  5, 6, 7, -8, -7, -6, -5, -4, -3, -2,
                                   -1, 0, 7, -8, 0, 0, 1, -1, 2,  -2, 3,  -3, 4,  -4};
  AdpcmHistory h;
  const Samples out = audio::decode_adpcm(literal_block(nibbles), h, false);
  EXPECT_EQ(out, Samples(std::begin(nibbles), std::end(nibbles)));
  // History holds the newest sample first: the block ends with 4, -4, which leaves {-4, 4}.
  EXPECT_EQ(h, (AdpcmHistory{-4, 4}));
}

// One block's first byte (filter in the high nibble, shift in the low one), its first nibble, the
// history before it and the first sample expected.
struct FirstSampleCase {
  std::uint8_t byte0;
  std::int8_t nibble;
  AdpcmHistory history;
  std::int16_t first;
};

TEST(Adpcm, FirstSampleOfBlock) {
  // A sample is (nibble << 12) >> shift plus the filter's prediction from the history. For byte
  // 0x04 and nibble -1 that is -4096 >> 4 = -256. For 0x40 and nibble 7 it is 28672 + 31743 =
  // 60415, which is clamped to 32767.
  const FirstSampleCase cases[] = {
      {0x0C, 7, {}, 7},  // shift 12: the nibble itself
      {0x0D, 7, {}, 7},  // shifts 13-15 act as 12
      {0x0E, 7, {}, 7},
      {0x0F, -8, {}, -8},
      {0x00, 7, {}, 28672},  // shift 0
      {0x04, -1, {}, -256},  // arithmetic shift of a negative value
      {0x00, -8, {}, -32768},
      {0x1C, 0, {100, 0}, 94},               // (60 * 100 + 32) >> 6
      {0x1C, 0, {-1, 0}, -1},                // the shift floors: (-60 + 32) >> 6 = -1
      {0x2C, 0, {100, 50}, 139},             // (115 * 100 - 52 * 50 + 32) >> 6
      {0x3C, 0, {-1000, 300}, -1789},        // (98 * -1000 - 55 * 300 + 32) >> 6
      {0x4C, 0, {1000, 500}, 1438},          // (122 * 1000 - 60 * 500 + 32) >> 6
      {0xFC, 0, {1000, 500}, 1438},          // filters 5-15 use the last row
      {0x40, 7, {32767, 32767}, 32767},      // clamped high
      {0x40, -8, {-32768, -32768}, -32768},  // clamped low
  };
  for (const FirstSampleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte0 " << int{c.byte0} << " nibble " << int{c.nibble});
    std::array<std::uint8_t, 16> block{};
    block[0] = c.byte0;
    // The low nibble of the first data byte is the block's first sample. The mask keeps a negative
    // nibble from spilling into the high one, which is the second sample.
    block[2] = static_cast<std::uint8_t>(c.nibble & 15);
    AdpcmHistory h = c.history;
    const Samples out = audio::decode_adpcm(block, h, false);
    ASSERT_EQ(out.size(), 28U);
    EXPECT_EQ(out[0], c.first);
  }
}

TEST(Adpcm, ClampedSampleBecomesHistory) {
  std::array<std::uint8_t, 16> block{};
  block[0] = 0x40;
  block[2] = 7;
  AdpcmHistory h{32767, 32767};
  const Samples out = audio::decode_adpcm(block, h, false);
  // Second sample: (122 * 32767 - 60 * 32767 + 32) >> 6 from the clamped value.
  EXPECT_EQ(out[0], 32767);
  // If the unclamped 60415 had become history, the prediction would be far above the 16-bit range
  // and this sample would be 32767 as well.
  EXPECT_EQ(out[1], 31743);
}

TEST(Adpcm, HistoryCarriesAcrossBlocksAndCalls) {
  // Only the last sample of the first block is nonzero, so whatever the second block decodes to
  // can come only from the history.
  std::array<std::int8_t, 28> last_only{};
  last_only[27] = 7;
  const auto first = adpcm_block(0, 6, 0, last_only);  // ends with 7 << 6 = 448
  const auto second = adpcm_block(1, 12, 0, {});       // prediction only
  const std::vector<std::uint8_t> both = blocks_of({first, second});

  AdpcmHistory whole;
  const Samples together = audio::decode_adpcm(both, whole, false);
  // The same history object goes through both calls. Decoding a stream in pieces gives the same
  // samples as one call only if the caller keeps it between them.
  AdpcmHistory split;
  Samples apart = audio::decode_adpcm(first, split, false);
  const Samples rest = audio::decode_adpcm(second, split, false);
  apart.insert(apart.end(), rest.begin(), rest.end());

  EXPECT_EQ(together, apart);
  EXPECT_EQ(whole, split);
  // The second block predicts from the first one's last sample: (60 * 448 + 32) >> 6.
  EXPECT_EQ(together[27], 448);
  EXPECT_EQ(together[28], 420);
  // The history left behind is the last two samples of the second block, newest first.
  EXPECT_EQ(whole, (AdpcmHistory{together[55], together[54]}));
}

TEST(Adpcm, StopsAfterEndFlagOnlyWhenAsked) {
  struct Case {
    std::uint8_t flags;
    bool stop;
    std::size_t samples;
  };
  // Bit 0 of the flag byte is the end mark: 0x01 and 0x07 have it and stop, 0x02 does not. The
  // marked block is itself still decoded, giving 28 samples rather than none, and 84 means all
  // three blocks.
  const Case cases[] = {{0x01, true, 28}, {0x01, false, 84}, {0x02, true, 84}, {0x07, true, 28}};
  for (const Case& c : cases) {
    const auto end = literal_block({}, c.flags);
    const std::vector<std::uint8_t> data = blocks_of({end, literal_block({}), literal_block({})});
    AdpcmHistory h;
    EXPECT_EQ(audio::decode_adpcm(data, h, c.stop).size(), c.samples)
        << "flags " << int{c.flags} << " stop " << c.stop;
  }
}

TEST(Adpcm, OnlyWholeBlocksDecode) {
  for (auto [size, samples] :
       {std::pair<std::size_t, std::size_t>{0, 0}, {15, 0}, {16, 28}, {31, 28}, {36, 56}}) {
    // The fill makes every flag byte 0x11, which has the end bit set, so the 36-byte case gives
    // two blocks only because the stop argument is false.
    const std::vector<std::uint8_t> data(size, 0x11);
    AdpcmHistory h;
    EXPECT_EQ(audio::decode_adpcm(data, h, false).size(), samples) << size;
  }
}

TEST(Ads, ParsesHeader) {
  const std::vector<std::uint8_t> file = AdsBuilder()
                                             .header_size(0x20)
                                             .sample_rate(22050)
                                             .channels(2)
                                             .interleave(0x400)
                                             .body(std::vector<std::uint8_t>(64))
                                             .declared_body_size(0x9000)
                                             .build();
  auto h = audio::parse_ads(file);
  ASSERT_TRUE(h.has_value()) << h.error().display();
  // The body starts at 0x30: 8 bytes of tag and size, 0x20 of header, then 8 for the body's own
  // tag and size. The declared size 0x9000 is reported as it stands, though only 64 bytes follow.
  EXPECT_EQ(*h, (AdsHeader{0x10, 22050, 2, 0x400, 0x30, 0x9000}));
}

TEST(Ads, HeaderErrors) {
  const std::vector<std::uint8_t> good = AdsBuilder().body(std::vector<std::uint8_t>(32)).build();
  std::vector<std::uint8_t> wrong_body_tag = good;
  // With the builder's default header the body tag is at byte 32 and its size at 36, which is why
  // cutting at 35 and at 38 gives different errors.
  wrong_body_tag[32] = 's';
  std::vector<std::uint8_t> huge_header = good;
  // Makes the little-endian header size 0xFFFFFFF8. Adding the 8 bytes before the header gives
  // 0x100000000, which is 0 in 32 bits.
  huge_header[4] = 0xF8;
  huge_header[5] = huge_header[6] = huge_header[7] = 0xFF;
  // Reads are checked in file order, so each cut names the first word that does not fit. The
  // unsupported cases show the limits: kind 0x10, one or two channels, and a nonzero interleave in
  // whole 16-byte blocks; 0x808 = 2056 is eight bytes over 128 blocks.
  const ErrorCase cases[] = {
      {"empty", {}, "not an ADS stream"},
      {"short tag", {'S', 'S', 'h'}, "not an ADS stream"},
      {"tag only", cut(good, 4), "read u32 at 0x4"},
      {"ten bytes", cut(good, 10), "read u32 at 0x8"},
      {"no interleave", cut(good, 23), "read u32 at 0x14"},
      {"body tag cut", cut(good, 35), "SSbd missing"},
      {"body tag wrong", wrong_body_tag, "SSbd missing"},
      {"header size huge", huge_header, "SSbd missing"},
      {"body size cut", cut(good, 38), "read u32 at 0x24"},
      {"codec", AdsBuilder().codec(0x11).build(),
       "unsupported ADS kind 0x11 channels 1 interleave 2048"},
      {"no channels", AdsBuilder().channels(0).build(),
       "unsupported ADS kind 0x10 channels 0 interleave 2048"},
      {"three channels", AdsBuilder().channels(3).build(),
       "unsupported ADS kind 0x10 channels 3 interleave 2048"},
      {"interleave 0", AdsBuilder().interleave(0).build(),
       "unsupported ADS kind 0x10 channels 1 interleave 0"},
      {"interleave unaligned", AdsBuilder().interleave(0x808).build(),
       "unsupported ADS kind 0x10 channels 1 interleave 2056"},
  };
  std::vector<std::uint8_t> other = good;
  // Differs from a good file in the fourth tag byte only, so all four have to match.
  other[3] = 'D';
  EXPECT_EQ(audio::parse_ads(other).error().text, "not an ADS stream");
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = audio::parse_ads(c.file);
    ASSERT_FALSE(h.has_value());
    EXPECT_EQ(h.error().text, c.error);
  }
}

// The left and right channels of a stereo stream with whole literal blocks.
std::vector<std::uint8_t> literal_chunk(std::size_t blocks, std::int8_t value) {
  std::vector<std::uint8_t> out;
  const std::vector<std::int8_t> nibbles(28, value);
  for (std::size_t i = 0; i < blocks; ++i) {
    const auto b = literal_block(nibbles);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

TEST(Ads, StereoChunksAlternateAndShortestChannelWins) {
  // Chunks left, right, left of 0x800 bytes: the left channel gets 7168
  // samples, the right 3584, and the second left chunk is dropped.
  std::vector<std::uint8_t> body = literal_chunk(128, 1);
  for (std::int8_t v : {2, 3}) {
    const auto chunk = literal_chunk(128, v);
    body.insert(body.end(), chunk.begin(), chunk.end());
  }
  const auto file = AdsBuilder().channels(2).interleave(0x800).body(body).build();
  auto h = audio::parse_ads(file);
  ASSERT_TRUE(h.has_value());
  const Samples pcm = audio::decode_ads(*h, file);
  // The output alternates left and right, so 7168 values are 3584 samples for each channel, the
  // length of the shorter one.
  ASSERT_EQ(pcm.size(), 7168U);
  // The loop covers the whole output, so a 3 from the dropped chunk would show up anywhere.
  for (std::size_t t = 0; t < 3584; ++t) {
    ASSERT_EQ(pcm[2 * t], 1) << t;
    ASSERT_EQ(pcm[2 * t + 1], 2) << t;
  }
}

TEST(Ads, EachChannelKeepsItsOwnHistory) {
  // Interleave of one block: L0 R0 L1 R1, where L1 and R1 only predict.
  std::array<std::int8_t, 28> left_last{};
  left_last[27] = 7;
  std::array<std::int8_t, 28> right_last{};
  right_last[27] = -8;
  const auto predict = adpcm_block(1, 12, 0, {});
  const auto body = blocks_of(
      {adpcm_block(0, 4, 0, left_last), adpcm_block(0, 4, 0, right_last), predict, predict});
  const auto file = AdsBuilder().channels(2).interleave(16).body(body).build();
  // Sample t of the left channel is at 2 * t and of the right at 2 * t + 1, so indices 54 and 55
  // are the last samples of L0 and R0, and 56 and 57 the first of L1 and R1.
  const Samples pcm = audio::decode_ads(*audio::parse_ads(file), file);
  ASSERT_EQ(pcm.size(), 112U);
  EXPECT_EQ(pcm[54], 7 << 8);
  EXPECT_EQ(pcm[55], -8 << 8);
  // With one history for both channels, L1 would predict from R0's -2048 and give -1920 here.
  EXPECT_EQ(pcm[56], 1680);   // (60 * 1792 + 32) >> 6
  EXPECT_EQ(pcm[57], -1920);  // (60 * -2048 + 32) >> 6, floored
}

TEST(Ads, DecodesOnlyTheBytesPresent) {
  // `samples` counts the values of all channels together, and `body_bytes` is what really follows
  // the header, whatever size is declared.
  struct Case {
    const char* name;
    std::uint32_t channels, interleave, declared;
    std::size_t body_bytes, samples;
  };
  // Decoding covers the smaller of the declared size and the bytes present, then whole blocks,
  // then the shorter channel. In the third stereo chunk case 160 bytes split into 64 left, 64
  // right and 32 left: six blocks against four, so 2 * 4 * 28 samples.
  const Case cases[] = {
      {"declared past the end", 1, 0x800, 0x10000, 64, 4 * 28},
      {"declared shorter than the body", 1, 0x800, 32, 64, 2 * 28},
      {"mono tail under a block", 1, 0x800, 40, 40, 2 * 28},
      {"stereo short last chunk", 2, 64, 64 + 48, 64 + 48, 2 * 3 * 28},
      {"stereo short third chunk", 2, 64, 160, 160, 2 * 4 * 28},
      {"stereo right chunk missing", 2, 64, 64, 64, 0},
      {"empty", 2, 64, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds at least one byte more than `body_bytes`, so the cut below stays inside the file. The
    // default header puts the body at byte 40.
    const auto file = AdsBuilder()
                          .channels(c.channels)
                          .interleave(c.interleave)
                          .body(random_blocks(c.body_bytes / 16 + 1, 7, 4, 15))
                          .declared_body_size(c.declared)
                          .build();
    // Cut the file so that only body_bytes of the body follow the header.
    const std::vector<std::uint8_t> cutoff(
        file.begin(), file.begin() + 40 + static_cast<std::ptrdiff_t>(c.body_bytes));
    auto h = audio::parse_ads(cutoff);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(audio::decode_ads(*h, cutoff).size(), c.samples);
  }
}

#ifdef ZEF_FFMPEG
// Decodes an ADS file with ffmpeg into signed 16-bit little-endian samples.
Samples ffmpeg_decode(const testkit::TempDir& dir, const std::vector<std::uint8_t>& ads) {
  const auto in = dir.write("in.ads", ads);
  const auto out = dir / "out.raw";
  const auto log = dir / "ffmpeg.log";
  const int rc =
      testkit::run_process({ZEF_FFMPEG, "-nostdin", "-v", "error", "-f", "ads", "-i", in.string(),
                            "-f", "s16le", "-acodec", "pcm_s16le", "-y", out.string()},
                           log);
  // ASSERT_* cannot be used in a function that returns a value, so a failed run is recorded here
  // and the function goes on.
  EXPECT_EQ(rc, 0) << testkit::read_text(log);
  const std::vector<std::uint8_t> raw = testkit::read_file(out);
  Samples pcm(raw.size() / 2);
  // Copies the bytes as they are, which gives the right samples on a little-endian host only.
  std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
  return pcm;
}
#endif

TEST(AdsPeer, FilterZeroMatchesFfmpeg) {
#ifndef ZEF_FFMPEG
  // Without ffmpeg the test fails instead of being skipped, so a missing comparison is noticed.
  FAIL() << "ffmpeg not found at configure time (scripts/setup installs it)";
#else
  struct Case {
    const char* name;
    std::uint32_t channels, interleave;
    std::size_t blocks;
  };
  // Whole chunks only: ffmpeg drops a short last chunk, which is kept here.
  const Case cases[] = {
      {"mono", 1, 0x800, 3 * 128},
      {"stereo, left chunk dropped", 2, 0x800, 3 * 128},
      {"stereo, small interleave", 2, 0x10, 41},
      {"stereo, even chunks", 2, 0x400, 6 * 64},
  };
  testkit::TempDir dir;
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = AdsBuilder()
                          .channels(c.channels)
                          .interleave(c.interleave)
                          .sample_rate(44100)
                          .body(random_blocks(c.blocks, seed++, 0, 12))
                          .build();
    auto h = audio::parse_ads(file);
    ASSERT_TRUE(h.has_value());
    const Samples ours = audio::decode_ads(*h, file);
    const Samples theirs = ffmpeg_decode(dir, file);
    // Keeps two empty results from counting as a match.
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours.size(), theirs.size());
    // Compared as a bool, so a mismatch does not print both sample lists.
    EXPECT_TRUE(ours == theirs);
  }
#endif
}

TEST(Vbnk, ParsesCallsAndSamples) {
  const auto kick = random_blocks(3, 11, 4, 12);
  const auto snare = blocks_of({literal_block(std::vector<std::int8_t>(28, 2), 0x01)});
  // Data after the end block, and a tag pattern within the declared size, must neither be decoded
  // nor start a third sample.
  std::vector<std::uint8_t> with_tag_inside = snare;
  with_tag_inside.insert(with_tag_inside.end(), {'V', 'A', 'G', 'p'});
  const std::vector<std::uint8_t> file =
      VbnkBuilder()
          .word10(0xBEEF)
          .word16(0x01020304)
          .call({5, 7, -1}, 1.5F, 9)
          .call({-2}, -0.25F, 0xFFFF)
          // Left over after the two calls the header names; holds a tag pattern.
          .call({0x4156, 0x7047, -3}, 0.0F, 0)
          .call_count(2)
          .sample("kick", 22050, kick)
          .raw({0xAA, 0xBB, 0xCC})  // a gap before the next tag
          .sample("sn\xFFre", 11025, with_tag_inside)
          .build();
  auto bank = audio::parse_vbnk(file);
  ASSERT_TRUE(bank.has_value()) << bank.error().display();
  EXPECT_EQ(bank->version, 0x106);
  EXPECT_EQ(bank->word10, 0xBEEF);
  // The first 20 bytes are kept unchanged, so the value given to word16 is checked here.
  EXPECT_EQ(bank->header, std::vector<std::uint8_t>(file.begin(), file.begin() + 20));
  ASSERT_EQ(bank->calls.size(), 2U);
  // The float's two words are the base volume and the duck share, the
  // parameter word the sub-priority.
  EXPECT_EQ(bank->calls[0], (VbnkCall{{5, 7, -1}, 1.5F, 9, 0, 0x3FC0, 9}));
  EXPECT_EQ(bank->calls[1], (VbnkCall{{-2}, -0.25F, 0xFFFF, 0, 0xBE80, -1}));

  // A call takes its list words, two words of float and one parameter word, two bytes each. The
  // unread third call counts too, so the samples begin at 20 + 12 + 8 + 12 = 52, and its tag
  // pattern is not taken for a sample.
  const std::uint64_t area = 20 + 2 * (3 + 3) + 2 * (1 + 3) + 2 * (3 + 3);
  ASSERT_EQ(bank->samples.size(), 2U);
  EXPECT_EQ(bank->samples[0], (VagSample{"kick", 0, 22050, area + 48, 48}));
  // The offset passes the first sample's 48-byte header and 48 data bytes, the gap of 3 and this
  // sample's own header. The size 20 is one block plus the four tag bytes.
  EXPECT_EQ(bank->samples[1],
            (VagSample{"sn\xEF\xBF\xBDre", 1, 11025, area + 48 + 48 + 3 + 48, 20}));

  auto first = audio::decode_sample(*bank, file, 0);
  ASSERT_TRUE(first.has_value());
  AdpcmHistory h;
  // Bank samples decode from a zero history and stop at the end flag, unlike the ADS decoding
  // above.
  EXPECT_EQ(*first, audio::decode_adpcm(kick, h, true));
  // The second sample's first block ends it; the tag bytes after it are a tail.
  EXPECT_EQ(audio::decode_sample(*bank, file, 1), Samples(28, 2));
  EXPECT_EQ(audio::decode_sample(*bank, file, 2).error().text, "sample 2");
}

TEST(Vbnk, CallKeepsBaseVolumeDuckShareAndSubPriority) {
  // Packs 100 into the low word and 40 into the high word, and passes them as a float because the
  // builder takes one. The list ends with -0x8000: any negative word ends it, not just -1.
  const float packed = std::bit_cast<float>(std::uint32_t{40} << 16 | 100);
  auto bank = audio::parse_vbnk(VbnkBuilder().call({3, -0x8000}, packed, 0xFFFE).build());
  ASSERT_TRUE(bank.has_value()) << bank.error().display();
  ASSERT_EQ(bank->calls.size(), 1U);
  EXPECT_EQ(bank->calls[0].base_volume, 100);
  EXPECT_EQ(bank->calls[0].duck_share, 40);
  EXPECT_EQ(bank->calls[0].sub_priority, -2);
}

TEST(Vbnk, SampleSearchEdges) {
  // Two empty samples back to back are both found.
  auto empty_pair = audio::parse_vbnk(VbnkBuilder().sample("a", 1, {}).sample("b", 2, {}).build());
  ASSERT_TRUE(empty_pair.has_value());
  ASSERT_EQ(empty_pair->samples.size(), 2U);
  EXPECT_EQ(empty_pair->samples[1].name, "b");
  // The second header begins right where the first one's empty data ends, so the search has to
  // resume there without skipping a byte.
  EXPECT_EQ(empty_pair->samples[1].data_offset, 20U + 48 + 48);

  // A tag pattern in a sample's data is skipped.
  std::vector<std::uint8_t> data(32, 0);
  // Lies inside the 32 bytes the sample declares, so the search, which continues after them, never
  // sees it.
  std::memcpy(data.data() + 8, "VAGp", 4);
  auto skipped = audio::parse_vbnk(VbnkBuilder().sample("x", 1, data).build());
  ASSERT_TRUE(skipped.has_value());
  EXPECT_EQ(skipped->samples.size(), 1U);

  // An odd call area: its last byte is no word, and the samples start after it.
  auto odd = audio::parse_vbnk(VbnkBuilder()
                                   .call_area({0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 'V'})
                                   .call_count(1)
                                   .sample("y", 1, {})
                                   .build());
  ASSERT_TRUE(odd.has_value()) << odd.error().display();
  EXPECT_EQ(odd->calls.size(), 1U);
  EXPECT_EQ(odd->samples.at(0).data_offset, 20U + 9 + 48);

  // With no calls the call area is not looked at.
  auto none = audio::parse_vbnk(VbnkBuilder().call_area({1, 0, 2, 0}).call_count(0).build());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->calls.empty());
  EXPECT_TRUE(none->samples.empty());
}

TEST(Vbnk, Errors) {
  const std::vector<std::uint8_t> base = VbnkBuilder().build();
  // `before_end` must be at least 4, for the tag to fit, and no more than the size of `v`, or the
  // tag would overwrite the 20-byte header.
  const auto tail = [](std::vector<std::uint8_t> v, std::size_t before_end) {
    // A "VAGp" tag starting `before_end` bytes before the end of the file.
    std::vector<std::uint8_t> file = VbnkBuilder().raw(v).build();
    std::memcpy(file.data() + file.size() - before_end, "VAGp", 4);
    return file;
  };
  const std::vector<std::uint8_t> sixty(60, 0);
  // 1279 calls pass the header check and fail only against the list, while 1280 are refused at
  // once. For the wrapping size, data at 68 plus 0xFFFFFFF0 would end at 52 in 32 bits, inside the
  // file. The tail files are 80 bytes: a tag 19 before the end is at 61, and its word 16 bytes on,
  // at 0x4d, lacks one byte. At 20 before the end that word fits but the 48-byte header does not,
  // and the empty name leaves two spaces in the text.
  const ErrorCase cases[] = {
      {"empty", {}, "not a VBNK bank"},
      {"other tag", {'V', 'B', 'N', 'X', 0, 0, 0, 0}, "not a VBNK bank"},
      {"tag only", cut(base, 4), "read u32 at 0x4"},
      {"no version", cut(base, 9), "read u16 at 0x8"},
      {"no word10", cut(base, 10), "read u16 at 0xa"},
      {"no call count", cut(base, 15), "read u32 at 0xc"},
      {"version", VbnkBuilder().version(0x105).build(), "unsupported bank version 0x105 / 0 calls"},
      {"too many calls", VbnkBuilder().call_count(1280).build(),
       "unsupported bank version 0x106 / 1280 calls"},
      {"call area past the end",
       cut(VbnkBuilder().call_area(std::vector<std::uint8_t>(100)).build(), 23),
       "read u16 at 0x16"},
      {"call area past a short header", cut(VbnkBuilder().call_area({1, 0}).build(), 16),
       "read u16 at 0x14"},
      {"parameters truncated",
       VbnkBuilder().call_area({5, 0, 0xFF, 0xFF, 0, 0, 0, 0}).call_count(1).build(),
       "call parameters truncated"},
      {"fewer calls", VbnkBuilder().call({-1}, 1.0F, 0).call_count(2).build(),
       "call list has 1 calls, header 2"},
      {"header names 1279 calls", VbnkBuilder().call_count(1279).build(),
       "call list has 0 calls, header 1279"},
      {"sample one byte short",
       cut(VbnkBuilder().sample("kick", 1, std::vector<std::uint8_t>(32)).build(), 20 + 48 + 31),
       "VAG kick truncated"},
      {"data size that wraps 32 bits",
       VbnkBuilder().raw(testkit::vag_sample("wrap", 1, sixty, 0xFFFFFFF0)).build(),
       "VAG wrap truncated"},
      {"tag 30 bytes before the end", tail(sixty, 30), "VAG  truncated"},
      {"tag 20 bytes before the end", tail(sixty, 20), "VAG  truncated"},
      {"tag 19 bytes before the end", tail(sixty, 19), "read u32 at 0x4d"},
      {"tag 14 bytes before the end", tail(sixty, 14), "read u32 at 0x4e"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto bank = audio::parse_vbnk(c.file);
    ASSERT_FALSE(bank.has_value());
    EXPECT_EQ(bank.error().text, c.error);
  }
}

}  // namespace
}  // namespace zef::formats
