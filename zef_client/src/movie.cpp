/*
 * Plays a movie file by decoding its video on a thread of its own while the caller takes pictures
 * at the movie's pace. start reads the file, splits off the sound, decodes the first picture
 * itself and gives the decoder to the thread. The thread converts each picture to RGBA and sends
 * it through a channel, from which next_picture takes what the clock says is due. Destroying the
 * Movie closes the channel and joins the thread.
 */
#include "zef/client/movie.hpp"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/client/paths.hpp"
#include "zef/formats/pss.hpp"

namespace zef::client::movie {
namespace {

static_assert(std::endian::native == std::endian::little, "packed pixels are stored as in memory");

bool playable(const formats::VideoFrame& f) { return f.width == kWidth && f.height == kHeight; }

// The colour terms of one row of chroma samples, each written for both
// pixels it covers: ((cr * 204) >> 6) + 1 and so on, the + 1 being the
// half-step rounding of the final halving.
struct ChromaTerms {
  std::vector<std::int32_t> red, green, blue;

  explicit ChromaTerms(std::size_t width) : red(width), green(width), blue(width) {}

  // Writes two entries per sample, so chroma_width may be at most half the width given to the
  // constructor. The terms are at twice the output scale: cr 255 with cb 128 gives red 405, green
  // -206 and blue 1.
  void fill(const std::uint8_t* cb, const std::uint8_t* cr, std::size_t chroma_width) {
    for (std::size_t c = 0; c < chroma_width; ++c) {
      const std::int32_t c_r = cr[c] - 128;
      const std::int32_t c_b = cb[c] - 128;
      const std::int32_t r = ((c_r * 204) >> 6) + 1;
      const std::int32_t g = ((c_r * -104) >> 6) + ((c_b * -50) >> 6) + 1;
      const std::int32_t b = ((c_b * 258) >> 6) + 1;
      red[2 * c] = red[2 * c + 1] = r;
      green[2 * c] = green[2 * c + 1] = g;
      blue[2 * c] = blue[2 * c + 1] = b;
    }
  }
};

// One row of pixels, packed R, G, B, A from the lowest byte up; written so
// that the compiler vectorises it.
void convert_row(const std::uint8_t* luma, const ChromaTerms& t, std::size_t width,
                 std::uint32_t* out) {
  const std::int32_t* red = t.red.data();
  const std::int32_t* green = t.green.data();
  const std::int32_t* blue = t.blue.data();
  for (std::size_t x = 0; x < width; ++x) {
    // Luma 16 is black and lower values count as 16. The result is at twice the output scale like
    // the chroma terms: luma 235 gives 509, and with the neutral term 1 the halving below yields
    // 255.
    const std::int32_t yy = (std::max<std::int32_t>(luma[x], 16) * 149 - 2384) >> 6;
    const std::int32_t r = std::clamp((yy + red[x]) >> 1, 0, 255);
    const std::int32_t g = std::clamp((yy + green[x]) >> 1, 0, 255);
    const std::int32_t b = std::clamp((yy + blue[x]) >> 1, 0, 255);
    // Red 1, green 2 and blue 3 pack to 0xFF030201; alpha is fully opaque.
    out[x] = static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
             static_cast<std::uint32_t>(b) << 16 | 0xFF000000U;
  }
}

void decode_pictures(formats::Mpeg2Decoder decoder, formats::VideoFrame first,
                     std::shared_ptr<audio::Channel<Picture>> channel) {
  pthread_setname_np(pthread_self(), "movie");
  std::optional<formats::VideoFrame> frame = std::move(first);
  while (frame && playable(*frame) && channel->send(picture_to_rgba(*frame))) {
    auto next = formats::mpeg2::decode_picture(decoder);
    // A decoding error ends the movie just as the end of the video does; the pictures already sent
    // stay valid.
    frame = next ? std::move(*next) : std::nullopt;
  }
  // Reached on every normal way out of the loop; next_picture learns from it that no more pictures
  // will come.
  channel->close_sender();
}

}  // namespace

Movie::~Movie() {
  // The close has to come before the join: it makes send return false, which is what ends the
  // decoding loop early. A Movie without a channel or thread skips both steps.
  if (pictures) pictures->close_receiver();
  if (thread.joinable()) thread.join();
}

std::string thread_error(const std::system_error& error) {
  return fmt::format("movie thread: {}", error.what());
}

std::expected<Movie, std::string> start(const std::filesystem::path& path) {
  auto bytes = zef::client::read_file_bounded(path, kMovieFileCeiling);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", path.string(), bytes.error().message));
  auto sound = formats::pss::open_movie(*bytes);
  if (!sound) return std::unexpected(sound.error().text);
  auto video = formats::pss::video_stream(*bytes);
  if (!video) return std::unexpected(video.error().text);
  // The whole file is released before decoding starts, so sound and video must not refer into it.
  bytes->clear();
  bytes->shrink_to_fit();

  formats::Mpeg2Decoder decoder(std::move(*video));
  // Decoding one picture here lets a broken, empty or wrongly sized video be returned as an error
  // before a thread exists.
  auto first = formats::mpeg2::decode_picture(decoder);
  if (!first) return std::unexpected(first.error().text);
  if (!first->has_value()) return std::unexpected("no video pictures");
  if (!playable(**first)) {
    return std::unexpected(fmt::format("{}x{} video", (*first)->width, (*first)->height));
  }

  Movie movie;
  // A movie without sound is accepted and leaves movie.sound empty.
  if (*sound) movie.sound = Sound{std::move((*sound)->pcm), (*sound)->sample_rate, (*sound)->channels};
  movie.pictures = std::make_shared<audio::Channel<Picture>>(kQueuedPictures);
  try {
    movie.thread = std::thread(decode_pictures, std::move(decoder), std::move(**first), movie.pictures);
  } catch (const std::system_error& e) {
    movie.pictures.reset();
    return std::unexpected(thread_error(e));
  }
  return movie;
}

// Returns the newest picture that has become due, or nothing when the one on display should stay.
std::optional<Picture> next_picture(Movie& movie, double frame_time) {
  if (movie.finished || !movie.pictures) return std::nullopt;
  movie.clock += std::max(frame_time, 0.0);
  // The + 1 makes the first picture due at clock zero. If the product is 2.5, three pictures are
  // due; with one received so far, the second is dropped and the third returned.
  const auto due = static_cast<std::uint64_t>(std::floor(movie.clock * kPicturesPerSecond)) + 1;
  std::optional<Picture> latest;
  while (movie.received < due) {
    std::optional<Picture> p;
    const auto poll = movie.pictures->try_receive(p);
    if (poll == audio::Channel<Picture>::Poll::value) {
      ++movie.received;
      latest = std::move(p);
      continue;
    }
    // An empty channel that is still open only ends this call. The clock has moved on all the
    // same, so a later call catches up by skipping pictures.
    if (poll == audio::Channel<Picture>::Poll::disconnected) movie.finished = true;
    break;
  }
  return latest;
}

Picture picture_to_rgba(const formats::VideoFrame& f) {
  const std::uint64_t chroma_width = f.width / 2;
  // The loops below read the planes through raw pointers, so the plane sizes must be right before
  // they start.
  ZEF_ASSERT(f.width % 2 == 0 && f.height % 2 == 0 && f.y.size() == f.width * f.height &&
                 f.cb.size() == chroma_width * (f.height / 2) && f.cr.size() == f.cb.size(),
             "a picture to convert has even sizes and whole planes");
  const auto width = static_cast<std::size_t>(f.width);
  ChromaTerms terms(width);
  std::vector<std::uint32_t> row(width);
  Picture out{f.width, f.height, std::vector<std::uint8_t>(width * f.height * 4)};
  for (std::uint64_t y = 0; y < f.height; ++y) {
    // One chroma row serves two luma rows. An odd row reuses the terms of the row above it, so the
    // rows must be converted in order.
    if (y % 2 == 0) {
      const std::uint64_t c = (y / 2) * chroma_width;
      terms.fill(f.cb.data() + c, f.cr.data() + c, chroma_width);
    }
    convert_row(f.y.data() + y * width, terms, width, row.data());
    std::memcpy(out.rgba.data() + y * width * 4, row.data(), width * 4);
  }
  return out;
}

}  // namespace zef::client::movie
