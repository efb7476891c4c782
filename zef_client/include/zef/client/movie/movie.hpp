// Movie playback: a PSS movie's sound for the audio output and its pictures
// at 30 a second.
//
// `start` reads the file, decodes its sound track and its first picture, and
// starts the thread "movie", which decodes and converts the further pictures
// into a channel of at most 6. The caller owns the movie, takes its sound
// once, and asks `next_picture` every frame with the frame's time: it returns
// the newest picture that is due, dropping older ones when the caller was
// slow. Only 640 x 480 video is played; a picture of another size, a
// decoding error or the end of the stream ends the movie there. Dropping the
// movie closes the channel and joins the thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "zef/client/audio/channel.hpp"
#include "zef/formats/mpeg2.hpp"

namespace zef::client::movie {

inline constexpr std::uint64_t kWidth = 640;
inline constexpr std::uint64_t kHeight = 480;
inline constexpr double kPicturesPerSecond = 30.0;
inline constexpr std::size_t kQueuedPictures = 6;
// The size ceiling of a movie file read whole: 1 GiB.
inline constexpr std::uint64_t kMovieFileCeiling = 1ULL << 30;

// RGBA8, row-major, alpha 255.
struct Picture {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const Picture&) const = default;
};

// A movie's decoded sound track, interleaved.
struct Sound {
  std::vector<std::int16_t> samples;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
};

class Movie {
 public:
  Movie() = default;
  Movie(Movie&&) noexcept = default;
  Movie& operator=(Movie&&) = delete;
  // Closes the channel and joins the thread.
  ~Movie();

  std::optional<Sound> sound;  // for the caller to take once
  std::shared_ptr<audio::Channel<Picture>> pictures;
  std::uint64_t received = 0;  // pictures taken from the channel so far
  double clock = 0.0;          // movie time in seconds
  bool finished = false;       // no further picture can come
  std::thread thread;
};

// Opens a movie and starts its thread; an error text when it cannot play.
std::expected<Movie, std::string> start(const std::filesystem::path& path);

// Advances the movie's clock by `frame_time` seconds (negative counts as 0)
// and returns the newest picture that is due, if a new one is.
std::optional<Picture> next_picture(Movie& movie, double frame_time);

// Studio-range BT.601 to RGBA in integers, with half-step rounding.
Picture picture_to_rgba(const formats::VideoFrame& frame);

// "movie thread: {}".
std::string thread_error(const std::system_error& error);

}  // namespace zef::client::movie
