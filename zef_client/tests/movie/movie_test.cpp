/*
 * Checks movie playback against small movies encoded with ffmpeg, and the picture-to-RGBA
 * conversion against worked numbers. A fixture builds the movies once for the suite and shares
 * them through one static pointer; while that is null, its tests are skipped. Playback tests open
 * a movie, wait until the decoder has filled its channel or ended, then advance the clock by hand
 * through next_picture, so the results do not hang on decoding speed. Shown pictures are compared
 * with the same stream decoded directly. The conversion tests need no movie and run without
 * ffmpeg.
 */
#include "zef/client/movie/movie.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "zef/testkit/audio_files.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/pss_muxer.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::movie {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

#ifdef ZEF_FFMPEG
constexpr const char* kFfmpeg = ZEF_FFMPEG;
#else
constexpr const char* kFfmpeg = nullptr;
#endif

// At 30 pictures a second the last of the 20 is due at 19/30 s, about 0.63 s, so a clock step of
// 1.0 s makes the whole movie due.
constexpr int kMoviePictures = 20;
// Frame times a hair above 1/30 and 1/60 s, so that the sums of the clock
// reach each picture's time despite rounding.
constexpr double kFrame30 = 1.0 / 30 + 1e-9;
// Two steps give 1/30 + 2e-9 s, just past the second picture's time. With a plain 1/60 a rounded
// sum could fall short and show a picture one frame late.
constexpr double kFrame60 = 1.0 / 60 + 1e-9;

// An MPEG-2 elementary stream of ffmpeg's test pattern.
std::vector<std::uint8_t> encode(const testkit::TempDir& dir, const std::string& size, int frames) {
  const fs::path out = dir / ("v" + size + ".m2v");
  // The file name depends on the size alone, and 640x480 is encoded twice, so -y is needed: with
  // -nostdin ffmpeg would refuse to replace the first file. The first stream is already in memory
  // by then.
  const int code = testkit::run_process(
      {kFfmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
       "testsrc=size=" + size + ":rate=30", "-frames:v", std::to_string(frames), "-c:v",
       "mpeg2video", "-q:v", "8", "-f", "mpeg2video", out.string()});
  EXPECT_EQ(code, 0) << "ffmpeg " << size;
  return testkit::read_file(out);
}

std::vector<std::uint8_t> sound_track() {
  // 64 bytes are two rounds of one 16-byte block for each of the two channels.
  std::vector<std::uint8_t> body(64, 0x11);
  return testkit::AdsBuilder().channels(2).sample_rate(44100).interleave(16).body(body).build();
}

struct Movies {
  testkit::TempDir dir{"zef-movie"};
  std::vector<std::uint8_t> stream;  // the 640x480 movie's video
  fs::path good, wide, change, empty, garbage;
  std::uint64_t change_pictures = 0;  // decoded before the size change stops the decoder
};

class MovieTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves movies_ null, which SetUp takes as the sign to skip.
    if (kFfmpeg == nullptr) return;
    auto* m = new Movies;
    m->stream = encode(m->dir, "640x480", kMoviePictures);
    m->good = m->dir.write("good.pss", testkit::PssMuxer::movie(m->stream, sound_track()));
    m->wide = m->dir.write("wide.pss", testkit::PssMuxer::movie(encode(m->dir, "720x480", 2), {}));
    std::vector<std::uint8_t> change = encode(m->dir, "640x480", 4);
    const auto small = encode(m->dir, "320x240", 2);
    change.insert(change.end(), small.begin(), small.end());
    // Counts the leading pictures of full width with the decoder itself, so the test compares
    // playback with what the decoder really yields and not with the four pictures encoded.
    formats::Mpeg2Decoder decoder(change);
    for (;;) {
      auto f = formats::mpeg2::decode_picture(decoder);
      if (!f || !f->has_value() || (*f)->width != kWidth) break;
      ++m->change_pictures;
    }
    m->change = m->dir.write("change.pss", testkit::PssMuxer::movie(change, {}));
    // A lone MPEG-2 sequence end code: a video stream that is present but holds no picture.
    const std::vector<std::uint8_t> end_only = {0, 0, 1, 0xB7};
    m->empty = m->dir.write("empty.pss", testkit::PssMuxer::movie(end_only, {}));
    // Equal non-zero bytes cannot contain a start code, which begins 0, 0, 1.
    m->garbage = m->dir.write("garbage.pss", std::vector<std::uint8_t>(64, 0x42));
    movies_ = m;
  }
  static void TearDownTestSuite() {
    delete movies_;
    movies_ = nullptr;
  }
  void SetUp() override {
    if (movies_ == nullptr) GTEST_SKIP() << "ffmpeg not found at configure time";
  }

  // The pictures of the 640x480 stream, decoded directly.
  static const std::vector<Picture>& expected() {
    // Decoded once, on the first call. It reads movies_, so call it from a test body, which runs
    // after SetUp has ruled out null.
    static const std::vector<Picture> pictures = [] {
      std::vector<Picture> out;
      formats::Mpeg2Decoder decoder(movies_->stream);
      while (auto f = formats::mpeg2::decode_picture(decoder)) {
        // A result without a picture is the end of the stream; a failed result ends the loop
        // condition instead. A short list is caught by the size check in ThirtyPicturesASecond.
        if (!f->has_value()) break;
        out.push_back(picture_to_rgba(**f));
      }
      return out;
    }();
    return pictures;
  }

  // Waits until the decoder has filled the channel or ended.
  static void settle(Movie& m) {
    // Gives up after 10000 sleeps of 1 ms, so at least ten seconds. FAIL then returns from this
    // helper alone; the calling test carries on.
    for (int i = 0; i < 10000; ++i) {
      if (m.pictures->queued() == kQueuedPictures || m.pictures->sender_closed()) return;
      std::this_thread::sleep_for(1ms);
    }
    FAIL() << "the decoder neither filled the channel nor ended";
  }

  static Movie open(const fs::path& path) {
    auto m = start(path);
    EXPECT_TRUE(m.has_value()) << m.error();
    return std::move(*m);
  }

  static Movies* movies_;
};

Movies* MovieTest::movies_ = nullptr;

TEST_F(MovieTest, ThirtyPicturesASecond) {
  ASSERT_EQ(expected().size(), static_cast<std::size_t>(kMoviePictures));
  Movie m = open(movies_->good);
  ASSERT_TRUE(m.sound.has_value());
  EXPECT_EQ(m.sound->rate, 44100U);
  EXPECT_EQ(m.sound->channels, 2U);

  settle(m);
  // A step of 0 leaves the clock at 0, where the first picture is already due.
  auto first = next_picture(m, 0.0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, expected()[0]);
  // Every second frame at 60 a second shows the next picture.
  for (std::size_t k = 1; k < 6; ++k) {
    settle(m);
    // For k = 1 the clock is now about 1/60 s and the second picture is due at 1/30 s, so nothing
    // new is shown; the next step reaches it.
    EXPECT_FALSE(next_picture(m, kFrame60).has_value()) << k;
    settle(m);
    auto p = next_picture(m, kFrame60);
    ASSERT_TRUE(p.has_value()) << k;
    EXPECT_EQ(*p, expected()[k]);
  }
}

TEST_F(MovieTest, AStallShowsTheNewestPictureOnly) {
  Movie m = open(movies_->good);
  settle(m);
  ASSERT_TRUE(next_picture(m, 0.0).has_value());
  settle(m);
  // All queued pictures are overdue after this step. The call must drain them and return the last
  // one taken, whose index is received - 1.
  auto p = next_picture(m, 1.0);
  ASSERT_TRUE(p.has_value());
  EXPECT_GE(m.received, 1U + kQueuedPictures);
  EXPECT_EQ(*p, expected()[m.received - 1]);

  // Everything is due now: each call takes what has arrived, to the end.
  while (!m.finished) {
    settle(m);
    // The step is 0 because the clock already stands past the last picture; what limits progress
    // now is the decoder.
    if (auto q = next_picture(m, 0.0)) {
      EXPECT_EQ(*q, expected()[m.received - 1]);
    }
    ASSERT_LT(m.clock, 10.0);
  }
  EXPECT_EQ(m.received, static_cast<std::uint64_t>(kMoviePictures));
  EXPECT_FALSE(next_picture(m, 1.0).has_value());
}

TEST_F(MovieTest, APictureOfAnotherSizeEndsTheMovie) {
  Movie m = open(movies_->change);
  EXPECT_FALSE(m.sound.has_value());
  int shown = 0;
  for (double step = 0.0; !m.finished; step = kFrame30) {
    settle(m);
    if (next_picture(m, step).has_value()) ++shown;
    // Bounds the loop: at 1/30 s a step, a movie that never finishes fails after about 300 rounds.
    ASSERT_LT(m.clock, 10.0);
  }
  EXPECT_GE(movies_->change_pictures, 1U);
  // Six pictures were encoded, so a count below six proves that the size change did stop the
  // decoder.
  EXPECT_LT(movies_->change_pictures, 4U + 2);
  EXPECT_EQ(static_cast<std::uint64_t>(shown), movies_->change_pictures);
  EXPECT_EQ(m.received, movies_->change_pictures);
}

TEST_F(MovieTest, MoviesThatCannotPlay) {
  const fs::path missing = movies_->dir / "missing.pss";
  // A file above the ceiling is refused before it is read (sparse, nothing is written).
  const fs::path huge = movies_->dir / "huge.pss";
  fs::copy_file(movies_->good, huge, fs::copy_options::overwrite_existing);
  // One byte over the ceiling, the smallest size that must be refused. The content is a copy of
  // the good movie, so size is the only reason to fail.
  fs::resize_file(huge, kMovieFileCeiling + 1);
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {movies_->wide, "720x480 video"},
      {movies_->empty, "no video pictures"},
      {missing, missing.string() + ": No such file or directory"},
      {huge, huge.string() + ": input exceeds policy"},
  };
  for (const auto& [path, text] : cases) {
    auto m = start(path);
    ASSERT_FALSE(m.has_value()) << path;
    EXPECT_EQ(m.error(), text);
  }
  auto garbage = start(movies_->garbage);
  ASSERT_FALSE(garbage.has_value());
  EXPECT_TRUE(garbage.error().starts_with("PSS: ")) << garbage.error();
}

TEST_F(MovieTest, DroppingAMovieStopsItsThread) {
  auto m = std::make_unique<Movie>(open(movies_->good));
  settle(*m);  // the thread now waits on a full channel
  // Must return although the thread is blocked on sending. A destructor that waited for the thread
  // without waking it first would hang here.
  m.reset();
  SUCCEED();
}

TEST(MoviePicture, IntegerFormula) {
  // Four 2x2 blocks: (luma, cb, cr) -> RGB worked out by hand.
  formats::VideoFrame f;
  f.width = 8;
  f.height = 2;
  // Two rows of eight lumas. Each chroma entry covers a 2x2 block, so four entries serve the 16
  // pixels.
  f.y = {0, 0, 255, 255, 128, 128, 100, 100, 0, 0, 255, 255, 128, 128, 100, 100};
  f.cb = {128, 128, 0, 140};
  f.cr = {128, 128, 255, 90};
  const Picture p = picture_to_rgba(f);
  // Third block, luma 128, cb 0, cr 255: the luma term is 16688 >> 6 = 260. Red is (260 + 404 + 1)
  // >> 1 = 332, clamped to 255; green is (260 - 207 + 100 + 1) >> 1 = 77; blue is (260 - 516 + 1)
  // >> 1 = -128, clamped to 0.
  const std::vector<std::array<std::uint8_t, 4>> expected = {
      {0, 0, 0, 255}, {255, 255, 255, 255}, {255, 77, 0, 255}, {37, 123, 122, 255}};
  ASSERT_EQ(p.rgba.size(), 8U * 2 * 4);
  for (std::size_t i = 0; i < 16; ++i) {
    const std::array<std::uint8_t, 4> px = {p.rgba[4 * i], p.rgba[4 * i + 1], p.rgba[4 * i + 2],
                                            p.rgba[4 * i + 3]};
    EXPECT_EQ(px, expected[(i % 8) / 2]) << i;
  }
}

// The conversion pixel by pixel, as written down.
std::array<std::uint8_t, 4> reference_pixel(const formats::VideoFrame& f, std::uint64_t x,
                                            std::uint64_t y) {
  const std::uint64_t i = y * f.width + x;
  const std::uint64_t c = (y / 2) * (f.width / 2) + x / 2;
  // Luma below 16 is raised to 16, which gives exactly 0 as 16 * 149 = 2384. The shift by 6 leaves
  // twice the final value; the later + 1 and >> 1 halve it with rounding.
  const int yy = (std::max<int>(f.y[i], 16) * 149 - 2384) >> 6;
  const int cr = f.cr[c] - 128;
  const int cb = f.cb[c] - 128;
  const auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  // Each chroma product is shifted on its own, and negative ones round down: -7752 >> 6 is -122,
  // not -121. Adding the products before shifting could change the last bit.
  return {clamp((yy + ((cr * 204) >> 6) + 1) >> 1),
          clamp((yy + ((cr * -104) >> 6) + ((cb * -50) >> 6) + 1) >> 1),
          clamp((yy + ((cb * 258) >> 6) + 1) >> 1), 255};
}

TEST(MoviePicture, EveryChromaPairMatchesTheFormula) {
  // Chroma (cb, cr) = (column, row) over all 65536 pairs, luma varying.
  formats::VideoFrame f;
  f.width = 512;
  f.height = 512;
  f.y.resize(512 * 512);
  // 512 * 37 is a multiple of 256, so without the row number i / 512 all rows would have the same
  // lumas. Pixel (3, 5) gets 111 + 5 = 116.
  for (std::size_t i = 0; i < f.y.size(); ++i) f.y[i] = static_cast<std::uint8_t>(i * 37 + i / 512);
  f.cb.resize(256 * 256);
  f.cr.resize(256 * 256);
  for (std::size_t i = 0; i < f.cb.size(); ++i) {
    f.cb[i] = static_cast<std::uint8_t>(i % 256);
    f.cr[i] = static_cast<std::uint8_t>(i / 256);
  }
  const Picture p = picture_to_rgba(f);
  for (std::uint64_t y = 0; y < f.height; ++y) {
    for (std::uint64_t x = 0; x < f.width; ++x) {
      const std::size_t at = 4 * (y * f.width + x);
      const std::array<std::uint8_t, 4> got = {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2],
                                               p.rgba[at + 3]};
      ASSERT_EQ(got, reference_pixel(f, x, y)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zef::client::movie
