/*
 * Checks how pss::demux walks an MPEG program stream unit by unit and joins the payloads of the
 * video packets and of private stream 1. PssMuxer writes small streams one unit at a time, and the
 * tests compare the joined bytes, the counters and the exact error texts. demux_audio,
 * video_stream and open_movie are checked against demux or against the bytes that went in;
 * open_movie also decodes the sound as ADS. The two peer tests compare with ffmpeg and fail when
 * it was not found at configure time.
 */
#include "zef/formats/pss.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zef/testkit/audio_files.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/pss_muxer.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::formats {
namespace {

using testkit::PssMuxer;
using testkit::text_bytes;
using Data = std::vector<std::uint8_t>;

// A small ADS stream: two mono blocks that decode to their nibbles.
Data small_ads() {
  const std::int8_t ramp[28] = {0,  1,  2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3,
                                -2, -1, 0, 1, 2, 3, 4, 5, 6,  7,  -8, -7, -6, -5};
  const auto a = testkit::adpcm_block(0, 12, 0, ramp);
  const auto b = testkit::adpcm_block(0, 12, 0, {});
  Data body(a.begin(), a.end());
  body.insert(body.end(), b.begin(), b.end());
  return testkit::AdsBuilder().sample_rate(22050).interleave(16).body(body).build();
}

TEST(Pss, PackVideoAndEndCode) {
  // The hex escape ends at the p, which is no hex digit; a text starting with a letter from a to f
  // would become part of the escape.
  const Data payload = text_bytes("\x00\x00\x01\xB3picture");
  const Data file = PssMuxer().pack_header().video(payload).end_code().take();
  auto s = pss::demux(file);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(s->video, payload);
  EXPECT_TRUE(s->audio.empty());
  EXPECT_EQ(s->pack_count, 1U);
  // The PES header is 3 bytes here, the last of which gives the length of the optional header, 0.
  EXPECT_EQ(s->video_bytes, 3 + payload.size());  // the packet length includes the PES header
  // The end code itself counts as trailing, even with nothing after it.
  EXPECT_EQ(s->trailing_bytes, 4U);
}

TEST(Pss, EndCodeCountsEverythingAfterIt) {
  const Data file =
      PssMuxer().video(text_bytes("v")).end_code().raw(text_bytes("junk after")).take();
  auto s = pss::demux(file);
  ASSERT_TRUE(s.has_value());
  // 4 bytes of end code and 10 of junk. The junk would be a missing start code if the walk went on
  // into it.
  EXPECT_EQ(s->trailing_bytes, 14U);
  EXPECT_EQ(s->pack_count, 0U);
}

TEST(Pss, ShortTailWithoutEndCodeIsIgnored) {
  // A start code takes 4 bytes, so up to 3 left over cannot begin a unit. They end the walk
  // without an error and are not counted as trailing.
  for (std::size_t tail = 0; tail <= 3; ++tail) {
    const Data file =
        PssMuxer().pack_header().video(text_bytes("abc")).raw(Data(tail, 0x55)).take();
    auto s = pss::demux(file);
    ASSERT_TRUE(s.has_value()) << tail << ": " << s.error().display();
    EXPECT_EQ(s->video, text_bytes("abc"));
    EXPECT_EQ(s->trailing_bytes, 0U);
  }
  // The same rule from offset 0: inputs this short, even the empty one, give the default result.
  for (std::size_t size = 0; size < 4; ++size) {
    auto s = pss::demux(Data(size, 0xAB));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, PssStreams{});
  }
}

TEST(Pss, PackStuffingUsesLowThreeBits) {
  // Byte 13 = 0xFB: three stuffing bytes, then the next unit.
  const Data file = PssMuxer().pack_header(3).video(text_bytes("x")).take();
  // A pack header is 14 bytes and the low three bits of byte 13 give the stuffing: 0xFB & 7 is 3,
  // so the video packet starts at 17.
  ASSERT_EQ(file[13], 0xFB);
  auto s = pss::demux(file);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(s->video, text_bytes("x"));
}

TEST(Pss, PackStuffingPastTheEndEndsTheWalk) {
  // A pack header whose stuffing count points past the input's end.
  Data file = PssMuxer().pack_header().take();
  // 0xFF & 7 is 7, so the next unit would start at 21 in a file of 14 bytes. The pack still counts
  // and the walk ends without an error.
  file[13] = 0xFF;
  auto s = pss::demux(file);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(s->pack_count, 1U);
  EXPECT_EQ(s->trailing_bytes, 0U);
  file.push_back(0);  // 15 bytes: still fewer than 4 left at 14 + 7
  EXPECT_TRUE(pss::demux(file).has_value());
}

TEST(Pss, SkipsOtherPacketsAndJoinsVideoNumbers) {
  const Data file = PssMuxer()
                        .pack_header()
                        .system_header()
                        .video(text_bytes("one"), 0xE0)
                        .packet(0xC0, text_bytes("mpeg audio"))
                        .padding(9)
                        .video(text_bytes("two"), 0xE1)
                        .pes(0xEF, text_bytes("three"), text_bytes("hdr"))
                        .private_stream(text_bytes("snd"))
                        .take();
  auto s = pss::demux(file);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(s->video, text_bytes("onetwothree"));
  // Each packet counts its 3 PES bytes too: 3 + 3, 3 + 3, and 3 + 3 + 5 for the one with the
  // three-byte optional header.
  EXPECT_EQ(s->video_bytes, 6U + 6 + 11);
  EXPECT_EQ(s->padding_bytes, 9U);
  EXPECT_EQ(s->audio, text_bytes("snd"));
  // Unlike the video counter, this one leaves out the PES header, and the 4-byte substream header
  // as well. The 0xC0 packet adds nothing to it.
  EXPECT_EQ(s->audio_bytes, 3U);

  auto only_audio = pss::demux_audio(file);
  ASSERT_TRUE(only_audio.has_value());
  // demux_audio still counts the video packets but does not return their bytes.
  EXPECT_TRUE(only_audio->video.empty());
  EXPECT_EQ(only_audio->video_bytes, s->video_bytes);
  EXPECT_EQ(only_audio->audio, s->audio);
  EXPECT_EQ(pss::video_stream(file), s->video);
}

TEST(Pss, PrivateStreamSubstreamHeader) {
  // L = 0, n = 7: the four payload bytes are the substream header alone.
  auto empty = pss::demux(PssMuxer().private_stream({}).take());
  ASSERT_TRUE(empty.has_value()) << empty.error().display();
  EXPECT_TRUE(empty->audio.empty());
  EXPECT_EQ(empty->audio_bytes, 0U);

  // n = 6: no room for the substream header.
  const Data three = {0xA0, 0, 0};
  // 3 PES bytes and 3 payload bytes make 6, one short of the 7 that an empty private packet needs.
  auto missing = pss::demux(PssMuxer().pes(0xBD, three).take());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text, "PSS: private packet at 0x0 without a substream header");
}

TEST(Pss, Errors) {
  struct Case {
    const char* name;
    Data file;
    std::string error;
  };
  // v is a copy, so pack and one_video stay whole for the other cases.
  auto cut = [](Data v, std::size_t n) {
    v.resize(n);
    return v;
  };
  const Data pack = PssMuxer().pack_header().take();
  // 15 bytes: start code 4, length 2, PES header 3 and text 6. Cut to 5 it ends inside the length
  // field; cut to 14 the packet claims one byte more than the file has.
  const Data one_video = PssMuxer().video(text_bytes("abcdef")).take();
  // A one-letter video packet takes 4 + 2 + 3 + 1 = 10 bytes, so a bad unit after it is reported
  // at 0xa. In the packets written as bytes the length field is what matters: 2 ends before the
  // byte that gives the PES header's length, and 3 with an optional header of 5 runs past the
  // packet, although five more bytes follow in the file.
  const Case cases[] = {
      {"zero bytes between packets",
       PssMuxer().video(text_bytes("a")).raw(Data(4, 0)).video(text_bytes("b")).take(),
       "PSS: no start code at 0xa"},
      {"garbage at the start", text_bytes("RIFF...."), "PSS: no start code at 0x0"},
      {"MPEG-1 pack", PssMuxer().video(text_bytes("a")).pack_header(0, true).take(),
       "PSS: MPEG-1 pack at 0xa"},
      {"short pack header", cut(pack, 13), "PSS: short pack header"},
      {"short packet header", cut(one_video, 5), "PSS: short packet header"},
      {"packet past the end", cut(one_video, one_video.size() - 1),
       "PSS: packet 0xe0 at 0x0 past the end"},
      {"video without PES length byte", {0, 0, 1, 0xE0, 0, 2, 0x81, 0}, "PSS: short PES"},
      {"audio without PES length byte", {0, 0, 1, 0xBD, 0, 2, 0x81, 0}, "PSS: short PES"},
      {"PES header past the packet",
       {0, 0, 1, 0xE1, 0, 3, 0x81, 0, 5, 0, 0, 0, 0, 0},
       "PSS: PES header past packet 0xe1 at 0x0"},
      {"audio PES header past the packet",
       {0, 0, 1, 0xBD, 0, 4, 0x81, 0, 2, 0},
       "PSS: PES header past packet 0xbd at 0x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = pss::demux(c.file);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().text, c.error);
    EXPECT_EQ(s.error().display(), "audio: " + c.error);
    // Both wrappers pass on the error that demux gives.
    EXPECT_EQ(pss::open_movie(c.file).error(), s.error());
    EXPECT_EQ(pss::video_stream(c.file).error(), s.error());
  }
}

TEST(Pss, OpenMovieDecodesTheSoundTrack) {
  const Data ads = small_ads();
  const Data video = text_bytes("\x00\x00\x01\xB3 not really a picture");
  // Packets of 7 bytes split the ADS header across packets.
  const Data file = PssMuxer::movie(video, ads, 7);
  auto movie = pss::open_movie(file);
  ASSERT_TRUE(movie.has_value()) << movie.error().display();
  // There are two layers: the outer one says that the file was read, the inner one that it has a
  // sound track.
  ASSERT_TRUE(movie->has_value());
  const auto header = audio::parse_ads(ads);
  ASSERT_TRUE(header.has_value());
  // The ADS stream is also decoded directly from its own bytes, so a byte lost or added where
  // packets join would show.
  EXPECT_EQ((*movie)->pcm, audio::decode_ads(*header, ads));
  // Two blocks of 28 samples each; sample 8 is the first negative nibble of the ramp in small_ads.
  EXPECT_EQ((*movie)->pcm.size(), 56U);
  EXPECT_EQ((*movie)->pcm[8], -8);
  EXPECT_EQ((*movie)->sample_rate, 22050U);
  EXPECT_EQ((*movie)->channels, 1U);
  EXPECT_EQ(pss::video_stream(file), video);
}

TEST(Pss, OpenMovieWithoutOrWithBadSound) {
  const Data silent = PssMuxer::movie(text_bytes("pictures"), {});
  auto none = pss::open_movie(silent);
  ASSERT_TRUE(none.has_value());
  // Missing sound is not an error: the result is a success that holds no track.
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(pss::video_stream(silent), text_bytes("pictures"));

  const Data not_ads = PssMuxer::movie(text_bytes("pictures"), text_bytes("AC-3 frames"));
  // The text has no PSS prefix: the walk succeeds, and the joined bytes are then refused as ADS.
  EXPECT_EQ(pss::open_movie(not_ads).error().text, "not an ADS stream");
  // The video is still there for a caller that asks for it.
  EXPECT_EQ(pss::video_stream(not_ads), text_bytes("pictures"));
}

#ifdef ZEF_FFMPEG
// Runs ffmpeg with the arguments; fails the test with its log when it fails.
void ffmpeg(const testkit::TempDir& dir, std::vector<std::string> args) {
  // -nostdin keeps ffmpeg from reading standard input and -y lets it overwrite files without
  // asking, so a run does not wait for an answer.
  args.insert(args.begin(), {ZEF_FFMPEG, "-nostdin", "-v", "error", "-y"});
  const auto log = dir / "ffmpeg.log";
  // ASSERT_EQ returns from this helper only. The caller goes on, and its own checks see whatever
  // output there is.
  ASSERT_EQ(testkit::run_process(args, log), 0) << testkit::read_text(log);
}

// A short MPEG-2 video elementary stream made by ffmpeg.
Data ffmpeg_video_es(const testkit::TempDir& dir) {
  const auto es = dir / "made.m2v";
  ffmpeg(dir, {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "12", "-c:v",
               "mpeg2video", "-f", "mpeg2video", es.string()});
  return testkit::read_file(es);
}

// The video stream ffmpeg takes out of a program stream file.
Data ffmpeg_pss_video(const testkit::TempDir& dir, const Data& file) {
  const auto pss_path = dir.write("movie.pss", file);
  const auto m2v = dir / "back.m2v";
  // -c copy takes the video out without encoding it again, so the result can be compared byte for
  // byte.
  ffmpeg(dir, {"-f", "mpeg", "-i", pss_path.string(), "-map", "0:v", "-c", "copy", "-f",
               "mpeg2video", m2v.string()});
  return testkit::read_file(m2v);
}
#endif

TEST(PssPeer, FfmpegProgramStreamDemuxesAsFfmpegDoes) {
#ifndef ZEF_FFMPEG
  FAIL() << "ffmpeg not found at configure time (scripts/setup installs it)";
#else
  testkit::TempDir dir;
  const auto vob = dir / "movie.vob";
  // AC-3 sound goes into private stream 1 behind a 4-byte substream header.
  ffmpeg(dir, {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "mpeg2video", "-c:a",
               "ac3", "-f", "vob", vob.string()});
  const auto m2v = dir / "video.m2v";
  const auto ac3 = dir / "audio.ac3";
  // The expected streams are copied out of the same file that demux reads, so both sides start
  // from identical packets.
  ffmpeg(dir, {"-i", vob.string(), "-map", "0:v", "-c", "copy", "-f", "mpeg2video", m2v.string()});
  ffmpeg(dir, {"-i", vob.string(), "-map", "0:a", "-c", "copy", "-f", "ac3", ac3.string()});

  const Data file = testkit::read_file(vob);
  auto s = pss::demux(file);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_GT(s->pack_count, 1U);
  const Data expected_video = testkit::read_file(m2v);
  ASSERT_FALSE(expected_video.empty());
  // EXPECT_TRUE with == prints just the two sizes on failure, where EXPECT_EQ would print contents
  // of the vectors.
  EXPECT_TRUE(s->video == expected_video) << s->video.size() << " vs " << expected_video.size();
  const Data expected_audio = testkit::read_file(ac3);
  ASSERT_FALSE(expected_audio.empty());
  EXPECT_TRUE(s->audio == expected_audio) << s->audio.size() << " vs " << expected_audio.size();
#endif
}

// The test muxer's movie, and packs with 4 to 7 stuffing bytes each followed
// by a video packet: ffmpeg and the demultiplexer take the same video out.
TEST(PssPeer, FfmpegReadsTheTestMuxersVideo) {
#ifndef ZEF_FFMPEG
  FAIL() << "ffmpeg not found at configure time (scripts/setup installs it)";
#else
  testkit::TempDir dir;
  const Data es = ffmpeg_video_es(dir);
  ASSERT_FALSE(es.empty());
  const Data movie = PssMuxer::movie(es, small_ads(), 2016);
  EXPECT_TRUE(ffmpeg_pss_video(dir, movie) == es);
  EXPECT_EQ(pss::video_stream(movie), es);

  PssMuxer muxer;
  constexpr std::size_t kChunk = 512;
  // The stuffing cycles through 4, 5, 6 and 7 bytes, so four chunks are needed: 3 x 512 + 1 = 1537
  // bytes is the least that gives a fourth.
  ASSERT_GE(es.size(), 3 * kChunk + 1) << "too short for every stuffing length";
  for (std::size_t at = 0, n = 0; at < es.size(); at += kChunk, ++n) {
    // The last chunk may be shorter than 512 bytes; subspan must not reach past the end of es.
    const std::size_t size = std::min(kChunk, es.size() - at);
    muxer.pack_header(static_cast<std::uint8_t>(4 + n % 4))
        .video(std::span<const std::uint8_t>(es).subspan(at, size));
  }
  const Data stuffed = muxer.end_code().take();
  ASSERT_EQ(stuffed[13] & 7, 4);
  EXPECT_TRUE(ffmpeg_pss_video(dir, stuffed) == es);
  auto s = pss::demux(stuffed);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_TRUE(s->video == es);
  // One pack for each chunk, rounded up: 1537 bytes would give (1537 + 511) / 512 = 4.
  EXPECT_EQ(s->pack_count, (es.size() + kChunk - 1) / kChunk);
  EXPECT_EQ(s->trailing_bytes, 4U);
#endif
}

}  // namespace
}  // namespace zef::formats
