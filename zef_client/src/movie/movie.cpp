/*
 * Opens a movie and feeds its pictures to the caller in time with a clock, decoding them on a
 * separate thread. start checks the file and its first picture, then start_thread launches the
 * decoding loop, which passes RGBA pictures through a shared channel. next_picture drains that
 * channel without waiting, and the destructor stops the loop from the receiving end.
 */
#include "zef/client/movie/movie.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zef/client/config/paths.hpp"
#include "zef/formats/pss.hpp"

namespace zef::client::movie {
namespace {

bool playable(const formats::VideoFrame& f) {
  return f.width == kWidth && f.height == kHeight;
}

void decode_pictures(formats::Mpeg2Decoder decoder, formats::VideoFrame first,
                     std::shared_ptr<audio::Channel<Picture>> channel) {
  pthread_setname_np(pthread_self(), "movie");
  std::optional<formats::VideoFrame> frame = std::move(first);
  // The loop ends when the video is over, a picture can't be decoded or has another size, or the
  // receiver has closed the channel.
  while (frame && playable(*frame) && channel->send(picture_to_rgba(*frame))) {
    auto next = formats::mpeg2::decode_picture(decoder);
    frame = next ? std::move(*next) : std::nullopt;
  }
  channel->close_sender();
}

// Turns the exception of the std::thread constructor into an error string, so start reports it
// like its other failures.
std::expected<std::thread, std::string> start_thread(
    formats::Mpeg2Decoder decoder, formats::VideoFrame first,
    std::shared_ptr<audio::Channel<Picture>> channel) {
  try {
    return std::thread(decode_pictures, std::move(decoder), std::move(first), std::move(channel));
  } catch (const std::system_error& e) {
    return std::unexpected(thread_error(e));
  }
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
  if (!bytes) return std::unexpected(bytes.error().message);
  auto sound = formats::pss::open_movie(*bytes);
  if (!sound) return std::unexpected(sound.error().text);
  auto video = formats::pss::video_stream(*bytes);
  if (!video) return std::unexpected(video.error().text);
  bytes->clear();
  bytes->shrink_to_fit();

  formats::Mpeg2Decoder decoder(std::move(*video));
  auto first = formats::mpeg2::decode_picture(decoder);
  if (!first) return std::unexpected(first.error().text);
  // Decoding succeeded but the stream held no picture, which is a different case from the error
  // above.
  if (!first->has_value()) return std::unexpected("no video pictures");
  if (!playable(**first)) {
    return std::unexpected(fmt::format("{}x{} video", (*first)->width, (*first)->height));
  }

  auto pictures = std::make_shared<audio::Channel<Picture>>(kQueuedPictures);
  // pictures is passed as a copy, so the thread and the Movie each keep the channel alive.
  auto thread = start_thread(std::move(decoder), std::move(**first), pictures);
  if (!thread) return std::unexpected(thread.error());

  std::expected<Movie, std::string> result(std::in_place);
  result->pictures = std::move(pictures);
  result->thread = std::move(*thread);
  if (*sound) {
    result->sound.emplace(
        Sound{std::move((*sound)->pcm), (*sound)->sample_rate, (*sound)->channels});
  }
  return result;
}

std::optional<Picture> next_picture(Movie& movie, double frame_time) {
  if (movie.finished || !movie.pictures) return std::nullopt;
  // A negative frame time counts as zero, so the clock can't run backwards.
  movie.clock += std::max(frame_time, 0.0);
  const auto due = static_cast<std::uint64_t>(std::floor(movie.clock * kPicturesPerSecond)) + 1;
  std::optional<Picture> latest;
  // Takes every due picture that is ready and keeps the last, so a slow caller skips pictures
  // instead of falling behind the clock.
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

}  // namespace zef::client::movie
