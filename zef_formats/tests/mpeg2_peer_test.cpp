// The decoder against ffmpeg's bit-exact decoding of streams ffmpeg encodes here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zef/formats/mpeg2.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

#include "mpeg2_writer.hpp"

namespace zef::formats {
namespace {

#ifdef ZEF_FFMPEG
// A path fixed at configure time. Without it the pointer is null and the tests fail instead of
// being skipped.
constexpr const char* kFfmpeg = ZEF_FFMPEG;
#else
constexpr const char* kFfmpeg = nullptr;
#endif

// Encoder options as arguments: `options` is blank-separated, with no blank inside a value.
std::vector<std::string> split(const std::string& options) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < options.size()) {
    // `find` gives `npos` after the last blank, and `min` turns that into the end of the string.
    // `at` then becomes size + 1, which ends the loop.
    const std::size_t end = std::min(options.find(' ', at), options.size());
    // Drops empty pieces, so doubled or trailing blanks do no harm: "-g 1 -q:v 4" gives four
    // arguments.
    if (end > at) out.push_back(options.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool run_ffmpeg(const std::vector<std::string>& args) {
  // `-y` matters because the random tests write the same file names again for every seed. With
  // `-nostdin` ffmpeg cannot ask before overwriting and would give up.
  std::vector<std::string> argv = {kFfmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testkit::run_process(argv) == 0;
}

// ffmpeg's bit-exact decoding of an MPEG video file to yuv420p frames.
bool ffmpeg_decode(const std::filesystem::path& in, const std::filesystem::path& out) {
  // `passthrough` keeps one output frame per decoded picture. Frames repeated or dropped to hold a
  // rate would upset the frame count taken from the file size.
  return run_ffmpeg({"-threads", "1", "-idct", "simple", "-flags", "+bitexact", "-f", "mpegvideo",
                     "-i", in.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-fps_mode",
                     "passthrough", out.string()});
}

struct Encoded {
  std::vector<std::uint8_t> stream;
  std::vector<std::uint8_t> reference;  // ffmpeg's decoding, yuv420p frames
};

// Encodes `frames` pictures of a lavfi source with the given encoder options
// and decodes them again with ffmpeg's bit-exact decoder.
Encoded encode(const testkit::TempDir& dir, const std::string& source, int frames,
               const std::string& options, const std::string& codec = "mpeg2video",
               std::optional<std::pair<int, int>> size_override = std::nullopt) {
  const auto m2v = dir / "movie.m2v";
  const auto yuv = dir / "reference.yuv";
  Encoded e;
  std::vector<std::string> args = {
      "-f", "lavfi", "-i", source, "-frames:v", std::to_string(frames), "-c:v", codec};
  for (auto& a : split(options)) args.push_back(std::move(a));
  args.insert(args.end(), {"-f", "mpeg2video", m2v.string()});
  if (!run_ffmpeg(args)) {
    ADD_FAILURE() << "ffmpeg could not encode " << source << " with " << options;
    // Reported without stopping, since this function returns a value. `stream` and `reference`
    // stay empty, which callers check before they go on.
    return e;
  }
  e.stream = testkit::read_file(m2v);
  if (size_override) {
    // ffmpeg's encoder rounds odd sizes down to even ones: declare the odd
    // size in every sequence header of an encoding at the next even size.
    auto& d = e.stream;
    const auto [w, h] = *size_override;
    // Looks for the sequence header start code 00 00 01 B3. The bound keeps the three bytes after
    // it inside the stream.
    for (std::size_t i = 0; i + 7 <= d.size(); ++i) {
      if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xB3) {
        // Width and height are 12 bits each, packed into three bytes: 99x35 becomes 06 30 23.
        d[i + 4] = static_cast<std::uint8_t>(w >> 4);
        d[i + 5] = static_cast<std::uint8_t>(((w & 15) << 4) | (h >> 8));
        d[i + 6] = static_cast<std::uint8_t>(h & 255);
      }
    }
    // ffmpeg decodes the file, not `e.stream`, so the file needs the new size as well.
    dir.write("movie.m2v", d);
  }
  if (codec == "mpeg2video" && !ffmpeg_decode(m2v, yuv)) {
    ADD_FAILURE() << "ffmpeg could not decode its own stream";
    return e;
  }
  // For other codecs the reference stays empty; the refusal tests need only the stream.
  if (codec == "mpeg2video") e.reference = testkit::read_file(yuv);
  return e;
}

void expect_same_as_ffmpeg(const Encoded& e, int width, int height, Mpeg2Kernels kernels) {
  // ffmpeg's chroma planes are rounded up for odd sizes; ours are rounded down.
  const std::size_t w = width, h = height;
  const std::size_t fcw = (w + 1) / 2, fch = (h + 1) / 2;
  const std::size_t cw = w / 2, ch = h / 2;
  // At 99x35 the luma plane has 3465 bytes and each of ffmpeg's chroma planes 50 * 18 = 900, so a
  // frame is 5265 bytes. Our chroma planes are 49 by 17.
  const std::size_t frame_bytes = w * h + 2 * fcw * fch;
  ASSERT_EQ(e.reference.size() % frame_bytes, 0u);
  const std::size_t expected_frames = e.reference.size() / frame_bytes;

  Mpeg2Decoder decoder(e.stream, kernels);
  for (std::size_t n = 0; n < expected_frames; ++n) {
    // The outer result carries a decoding error; an empty inner optional means the stream has
    // ended.
    auto got = mpeg2::decode_picture(decoder);
    ASSERT_TRUE(got.has_value()) << "frame " << n << ": " << got.error().display();
    ASSERT_TRUE(got->has_value()) << "stream ended after " << n << " frames";
    const VideoFrame& f = **got;
    ASSERT_EQ(f.width, w);
    ASSERT_EQ(f.height, h);
    const std::uint8_t* ref = e.reference.data() + n * frame_bytes;
    ASSERT_EQ(f.y.size(), w * h);
    ASSERT_EQ(f.cb.size(), cw * ch);
    ASSERT_EQ(f.cr.size(), cw * ch);
    const std::uint8_t* planes[3] = {f.y.data(), f.cb.data(), f.cr.data()};
    const std::uint8_t* refs[3] = {ref, ref + w * h, ref + w * h + fcw * fch};
    for (int p = 0; p < 3; ++p) {
      // `rs` is the row length in ffmpeg's plane, which is one more than `pw` for chroma at odd
      // widths. ffmpeg's extra last column and row are not compared.
      const std::size_t pw = p == 0 ? w : cw, ph = p == 0 ? h : ch, rs = p == 0 ? w : fcw;
      for (std::size_t r = 0; r < ph; ++r) {
        for (std::size_t c = 0; c < pw; ++c) {
          // Fatal, so only the first differing sample is reported and not thousands after it.
          ASSERT_EQ(planes[p][r * pw + c], refs[p][r * rs + c])
              << "first difference in frame " << n << ", plane " << p << ", row " << r
              << ", column " << c;
        }
      }
    }
  }
  // One call past the last frame has to report the end of the stream, neither an error nor another
  // picture.
  auto after = mpeg2::decode_picture(decoder);
  ASSERT_TRUE(after.has_value()) << after.error().display();
  EXPECT_FALSE(after->has_value()) << "more frames than ffmpeg gives";
}

// Decodes the stream with both forms of the pixel kernels and compares every
// frame with ffmpeg's decoding.
void expect_same_as_ffmpeg(const Encoded& e, int width, int height) {
  for (const Mpeg2Kernels kernels : {Mpeg2Kernels::Best, Mpeg2Kernels::Portable}) {
    SCOPED_TRACE(kernels == Mpeg2Kernels::Best ? "best kernels" : "portable kernels");
    expect_same_as_ffmpeg(e, width, height, kernels);
    // A fatal assertion leaves only the function it stands in. Without this check the second
    // kernel form would run after the first had failed.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

struct PeerCase {
  const char* name;
  int width, height, frames;
  const char* source_extra;  // filters after the source
  const char* options;
};

class Mpeg2Peer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(Mpeg2Peer, SamePixelsAsFfmpeg) {
  // Has to come first: `run_ffmpeg` builds a string from this pointer, which must not be null.
  ASSERT_NE(kFfmpeg, nullptr) << "ffmpeg not found at configure time (scripts/setup installs it)";
  const PeerCase& c = GetParam();
  testkit::TempDir dir("zef-mpeg2");
  // Rounds up to even: 99 becomes 100, and 64 stays 64.
  const int even_w = (c.width + 1) & ~1;
  const int even_h = (c.height + 1) & ~1;
  const std::string source =
      fmt::format("testsrc2=size={}x{}:rate=25{}", even_w, even_h, c.source_extra);
  std::optional<std::pair<int, int>> size_override;
  if (even_w != c.width || even_h != c.height) size_override = {c.width, c.height};
  const Encoded e = encode(dir, source, c.frames, c.options, "mpeg2video", size_override);
  // `encode` records its own failures but does not end the test, and an empty reference would pass
  // as zero expected frames.
  ASSERT_FALSE(e.reference.empty());

  expect_same_as_ffmpeg(e, c.width, c.height);
}

// B pictures, closed groups of pictures and no scene-change I pictures.
#define ZEF_IPB "-bf 2 -g 6 -flags +cgop -sc_threshold 1000000000 "

// Each row turns on one feature of the stream, such as the second intra VLC table, custom matrices
// or a size that is no multiple of 16. `ZEF_IPB` ends in a blank so that further options can be
// joined to it as string literals.
const PeerCase kPeerCases[] = {
    {"IntraOnly", 64, 48, 3, "", "-g 1 -q:v 4"},
    {"IpbClosedGop", 96, 64, 10, "", ZEF_IPB},
    {"IntraVlcOne", 64, 48, 6, "", ZEF_IPB "-intra_vlc 1"},
    {"NonLinearQuant", 64, 48, 6, "", ZEF_IPB "-non_linear_quant 1 -q:v 20 -qmax 28"},
    {"CustomMatrices", 64, 48, 6, "",
     ZEF_IPB "-intra_matrix "
             "8,15,22,29,36,43,10,17,24,31,38,45,12,19,26,33,40,47,14,21,28,35,42,9,16,23,30,37,44,"
             "11,18,25,32,39,46,13,20,27,34,41,8,15,22,29,36,43,10,17,24,31,38,45,12,19,26,33,40,"
             "47,14,21,28,35,42,9 -inter_matrix "
             "10,15,20,25,30,35,10,15,20,25,30,35,10,15,20,25,30,35,10,15,20,25,30,35,10,15,20,25,"
             "30,35,10,15,20,25,30,35,10,15,20,25,30,35,10,15,20,25,30,35,10,15,20,25,30,35,10,15,"
             "20,25,30,35,10,15,20,25"},
    {"OddSize", 99, 35, 7, "", ZEF_IPB},
    {"Width100", 100, 36, 7, "", ZEF_IPB},
    {"DcPrecision10", 64, 48, 4, "", ZEF_IPB "-dc 10 -q:v 2"},
    {"FineNoise", 48, 32, 4, ",noise=alls=40:allf=t", ZEF_IPB "-q:v 1 -qmin 1"},
    // Large enough for row-pass values at the rounding edges of the transform.
    {"Sif45Frames", 352, 240, 45, ",noise=alls=20:allf=t", "-bf 2 -g 15 -b:v 4M"},
};

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Streams, Mpeg2Peer, ::testing::ValuesIn(kPeerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ffmpeg's bit-exact decoding of a stream written here.
Encoded decode_with_ffmpeg(const testkit::TempDir& dir, std::vector<std::uint8_t> stream) {
  Encoded e;
  // The file is written before `stream` is moved into the result.
  const auto m2v = dir.write("written.m2v", stream);
  const auto yuv = dir / "written.yuv";
  e.stream = std::move(stream);
  if (!ffmpeg_decode(m2v, yuv)) {
    ADD_FAILURE() << "ffmpeg could not decode the written stream";
    return e;
  }
  e.reference = testkit::read_file(yuv);
  return e;
}

// Streams written with every code of the tables, escapes, skipped
// macroblocks, all macroblock types, quantiser and matrix changes, concealment
// vectors and both scans, several seeds each.
struct RandomCase {
  const char* name;
  test::RandomStreamOptions options;
};

class Mpeg2RandomPeer : public ::testing::TestWithParam<RandomCase> {};

TEST_P(Mpeg2RandomPeer, SamePixelsAsFfmpeg) {
  ASSERT_NE(kFfmpeg, nullptr) << "ffmpeg not found at configure time (scripts/setup installs it)";
  const RandomCase& c = GetParam();
  testkit::TempDir dir("zef-mpeg2");
  // The directory is shared by the seeds, and each seed overwrites the files of the one before.
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    const Encoded e = decode_with_ffmpeg(dir, test::random_stream(c.options, seed));
    ASSERT_FALSE(e.reference.empty());
    const std::size_t w = c.options.width, h = c.options.height;
    // The comparison takes its frame count from the reference, so a picture ffmpeg left out has to
    // be caught here. At 64x48 a picture has 3072 + 2 * 768 = 4608 bytes.
    ASSERT_EQ(e.reference.size(), static_cast<std::size_t>(c.options.pictures) *
                                      (w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2)))
        << "ffmpeg did not decode every picture";
    expect_same_as_ffmpeg(e, c.options.width, c.options.height);
    if (HasFatalFailure()) return;
  }
}

// Sizes such as 45x27 end inside a macroblock. A 720-wide picture has 45 macroblocks in a row, so
// with 90 percent skipped, address steps can pass 33, the largest that a single code holds.
const RandomCase kRandomCases[] = {
    {"Mixed", {.width = 64, .height = 48}},
    {"AlternateScan", {.width = 48, .height = 32, .alternate_scan = true}},
    {"IntraVlcOne", {.width = 48, .height = 32, .intra_vlc_format = true}},
    {"PlainFlags", {.width = 64, .height = 32, .vary_picture_flags = false}},
    {"OddSize", {.width = 45, .height = 27}},
    {"LongSkipsAndLargeDcSteps", {.width = 720, .height = 16, .pictures = 4, .skip_percent = 90}},
};

INSTANTIATE_TEST_SUITE_P(Written, Mpeg2RandomPeer, ::testing::ValuesIn(kRandomCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Streams ffmpeg makes that the decoder refuses, with the message.
struct RefusalCase {
  const char* name;
  const char* codec;
  const char* options;
  const char* message;
};

class Mpeg2Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Mpeg2Refusal, RefusesTheStream) {
  ASSERT_NE(kFfmpeg, nullptr) << "ffmpeg not found at configure time (scripts/setup installs it)";
  const RefusalCase& c = GetParam();
  testkit::TempDir dir("zef-mpeg2");
  // Only the stream matters here. For MPEG-1 `encode` makes no reference at all.
  const Encoded e = encode(dir, "testsrc2=size=32x32:rate=25", 2, c.options, c.codec);
  ASSERT_FALSE(e.stream.empty());
  Mpeg2Decoder decoder(e.stream);
  auto f = mpeg2::decode_picture(decoder);
  // The very first call has to fail: a refused stream gives no picture before its error.
  ASSERT_FALSE(f.has_value()) << "decoded a picture";
  // Compares the text alone, not the position in the stream, which depends on what ffmpeg wrote.
  EXPECT_EQ(f.error().text, c.message);
}

// The message has to match exactly, so a changed wording in the decoder needs the same change
// here.
const RefusalCase kRefusalCases[] = {
    {"Mpeg1", "mpeg1video", "", "MPEG-1 video"},
    {"Chroma422", "mpeg2video", "-pix_fmt yuv422p", "chroma_format 2 (only 4:2:0)"},
    {"InterlacedDct", "mpeg2video", "-flags +ildct+ilme", "field pictures or field prediction"},
    // ffmpeg writes alternate-scan pictures with field prediction allowed.
    {"AlternateScanWithFieldPrediction", "mpeg2video", "-alternate_scan 1",
     "field pictures or field prediction"},
};

INSTANTIATE_TEST_SUITE_P(Streams, Mpeg2Refusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef::formats
