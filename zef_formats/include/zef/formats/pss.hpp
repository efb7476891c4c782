// PSS movies: an MPEG-2 program stream carrying one MPEG video stream and,
// in private stream 1, an ADS sound track.
//
// The demultiplexer walks the file unit by unit from offset 0 (pack headers,
// PES packets, the program end code) and never searches for a lost start
// code: anything else where a unit should start is an error. Every walk is
// bounded by the input. Errors are AudioError texts beginning with "PSS: ".
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zef/formats/audio.hpp"
#include "zef/formats/binary.hpp"

namespace zef::formats {

// The two elementary streams of a movie and the walk's counts.
struct PssStreams {
  std::vector<std::uint8_t> audio;  // private stream 1 payloads without their substream headers
  std::vector<std::uint8_t> video;  // video payloads of ids 0xE0-0xEF, in file order
  std::uint64_t pack_count = 0;
  std::uint64_t video_bytes = 0;     // sum of the video packets' length fields
  std::uint64_t audio_bytes = 0;     // audio payload bytes kept
  std::uint64_t padding_bytes = 0;   // sum of the padding packets' length fields
  std::uint64_t trailing_bytes = 0;  // from the program end code to the file's end; 0 without one
  bool operator==(const PssStreams&) const = default;
};

// A movie's decoded sound track.
struct MovieAudio {
  std::vector<std::int16_t> pcm;  // interleaved frames, channel 0 first
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  bool operator==(const MovieAudio&) const = default;
};

namespace pss {

// Splits a PSS file into its audio and video streams.
AudioResult<PssStreams> demux(Bytes bytes);

// The video elementary stream of a PSS file.
AudioResult<std::vector<std::uint8_t>> video_stream(Bytes bytes);

// The decoded sound track; nullopt when the file has no private stream 1
// payload. A sound track that is not a valid ADS stream is an error.
AudioResult<std::optional<MovieAudio>> open_movie(Bytes bytes);

// demux without collecting the video bytes (`video` stays empty).
AudioResult<PssStreams> demux_audio(Bytes bytes);

}  // namespace pss
}  // namespace zef::formats
