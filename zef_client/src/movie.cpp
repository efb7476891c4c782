#include "zef/client/movie.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/client/paths.hpp"
#include "zef/formats/pss.hpp"

namespace zef::client::movie {
namespace {

bool playable(const formats::VideoFrame& f) { return f.width == kWidth && f.height == kHeight; }

std::uint8_t clamp_byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

void decode_pictures(formats::Mpeg2Decoder decoder, formats::VideoFrame first,
                     std::shared_ptr<audio::Channel<Picture>> channel) {
  pthread_setname_np(pthread_self(), "movie");
  std::optional<formats::VideoFrame> frame = std::move(first);
  while (frame && playable(*frame) && channel->send(picture_to_rgba(*frame))) {
    auto next = formats::mpeg2::decode_picture(decoder);
    frame = next ? std::move(*next) : std::nullopt;
  }
  channel->close_sender();
}

}  // namespace

Movie::~Movie() {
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
  bytes->clear();
  bytes->shrink_to_fit();

  formats::Mpeg2Decoder decoder(std::move(*video));
  auto first = formats::mpeg2::decode_picture(decoder);
  if (!first) return std::unexpected(first.error().text);
  if (!first->has_value()) return std::unexpected("no video pictures");
  if (!playable(**first)) {
    return std::unexpected(fmt::format("{}x{} video", (*first)->width, (*first)->height));
  }

  Movie movie;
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

std::optional<Picture> next_picture(Movie& movie, double frame_time) {
  if (movie.finished || !movie.pictures) return std::nullopt;
  movie.clock += std::max(frame_time, 0.0);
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
    if (poll == audio::Channel<Picture>::Poll::disconnected) movie.finished = true;
    break;
  }
  return latest;
}

Picture picture_to_rgba(const formats::VideoFrame& f) {
  const std::uint64_t chroma_width = f.width / 2;
  ZEF_ASSERT(f.width % 2 == 0 && f.height % 2 == 0 && f.y.size() == f.width * f.height &&
                 f.cb.size() == chroma_width * (f.height / 2) && f.cr.size() == f.cb.size(),
             "a picture to convert has even sizes and whole planes");
  Picture out{f.width, f.height, std::vector<std::uint8_t>(f.width * f.height * 4)};
  std::uint8_t* dst = out.rgba.data();
  for (std::uint64_t y = 0; y < f.height; ++y) {
    const std::uint8_t* luma = f.y.data() + y * f.width;
    const std::uint8_t* cb_row = f.cb.data() + (y / 2) * chroma_width;
    const std::uint8_t* cr_row = f.cr.data() + (y / 2) * chroma_width;
    for (std::uint64_t x = 0; x < f.width; ++x) {
      const std::int32_t yy = (std::max<std::int32_t>(luma[x], 16) * 149 - 2384) >> 6;
      const std::int32_t cr = cr_row[x / 2] - 128;
      const std::int32_t cb = cb_row[x / 2] - 128;
      dst[0] = clamp_byte((yy + ((cr * 204) >> 6) + 1) >> 1);
      dst[1] = clamp_byte((yy + ((cr * -104) >> 6) + ((cb * -50) >> 6) + 1) >> 1);
      dst[2] = clamp_byte((yy + ((cb * 258) >> 6) + 1) >> 1);
      dst[3] = 255;
      dst += 4;
    }
  }
  return out;
}

}  // namespace zef::client::movie
