/*
 * Takes an MPEG-2 program stream apart into its audio and video payloads. The public functions all
 * run walk, which steps from start code to start code, checks lengths before it reads, and appends
 * payloads in stream order. They differ in whether video is copied and in what they return;
 * open_movie goes on to decode the collected audio as ADS.
 */
#include "zef/formats/pss.hpp"

#include <fmt/format.h>

#include "zef/base/text.hpp"

namespace zef::formats::pss {
namespace {

constexpr std::uint8_t kPackHeader = 0xBA;
constexpr std::uint8_t kProgramEnd = 0xB9;
constexpr std::uint8_t kPrivateStream1 = 0xBD;
constexpr std::uint8_t kPadding = 0xBE;
constexpr std::uint8_t kVideoFirst = 0xE0;
constexpr std::uint8_t kVideoLast = 0xEF;
constexpr std::uint64_t kPackHeaderSize = 14;
constexpr std::uint64_t kPacketHeaderSize = 6;
constexpr std::uint64_t kPesHeaderLength = 8;  // offset of the PES header data length byte
constexpr std::uint64_t kSubstreamHeaderSize = 4;

AudioError error(std::string text) {
  return AudioError{std::move(text)};
}

// Where a PES packet's payload starts, after the checks shared by audio and video.
AudioResult<std::uint64_t> payload_start(Bytes b, std::uint64_t p, std::uint64_t end,
                                         std::uint8_t id) {
  if (p + kPesHeaderLength >= b.size()) return std::unexpected(error("PSS: short PES"));
  // The length byte counts the header bytes after itself, so a value of 5 puts the payload at p +
  // 14. A packet too short for this header is caught by the next check, because the start then
  // lies past its end.
  const std::uint64_t s = p + kPesHeaderLength + 1 + b[p + kPesHeaderLength];
  if (s > end) {
    return std::unexpected(
        error(fmt::format("PSS: PES header past packet {} at {}", hex(id), hex(p))));
  }
  return s;
}

AudioResult<PssStreams> walk(Bytes b, bool keep_video) {
  PssStreams out;
  const std::uint64_t len = b.size();
  // Every unit starts with at least four bytes inside the input; a pack
  // header's stuffing may move p past the end, which ends the walk.
  for (std::uint64_t p = 0; p + 4 <= len;) {
    if (b[p] != 0 || b[p + 1] != 0 || b[p + 2] != 1) {
      return std::unexpected(error(fmt::format("PSS: no start code at {}", hex(p))));
    }
    const std::uint8_t id = b[p + 3];
    if (id == kPackHeader) {
      if (p + 13 >= len) return std::unexpected(error("PSS: short pack header"));
      // The top two bits 01 mark an MPEG-2 pack, whose length rule is used below.
      if ((b[p + 4] & 0xC0) != 0x40) {
        return std::unexpected(error(fmt::format("PSS: MPEG-1 pack at {}", hex(p))));
      }
      ++out.pack_count;
      // The low three bits of byte 13 give 0 to 7 stuffing bytes; 0xFB gives 3, so the pack takes
      // 17 bytes.
      p += kPackHeaderSize + (b[p + 13] & 7);
      continue;
    }
    if (id == kProgramEnd) {
      // The count starts at the end code itself and so includes its four bytes.
      out.trailing_bytes = len - p;
      break;
    }
    if (p + kPacketHeaderSize > len) return std::unexpected(error("PSS: short packet header"));
    // The length is big-endian and excludes the six header bytes: 0x07 0xEC is 2028, so the packet
    // ends at p + 2034.
    const std::uint64_t n = (std::uint64_t{b[p + 4]} << 8) | b[p + 5];
    const std::uint64_t end = p + kPacketHeaderSize + n;
    if (end > len) {
      return std::unexpected(
          error(fmt::format("PSS: packet {} at {} past the end", hex(id), hex(p))));
    }
    if (id == kPrivateStream1) {
      auto s = payload_start(b, p, end, id);
      if (!s) return std::unexpected(s.error());
      // A packet that holds just the substream header passes and adds no audio.
      if (*s + kSubstreamHeaderSize > end) {
        return std::unexpected(
            error(fmt::format("PSS: private packet at {} without a substream header", hex(p))));
      }
      out.audio.insert(out.audio.end(),
                       b.begin() + static_cast<std::ptrdiff_t>(*s + kSubstreamHeaderSize),
                       b.begin() + static_cast<std::ptrdiff_t>(end));
      out.audio_bytes += end - *s - kSubstreamHeaderSize;
    } else if (id == kPadding) {
      out.padding_bytes += n;
    } else if (id >= kVideoFirst && id <= kVideoLast) {
      auto s = payload_start(b, p, end, id);
      if (!s) return std::unexpected(s.error());
      if (keep_video) {
        out.video.insert(out.video.end(), b.begin() + static_cast<std::ptrdiff_t>(*s),
                         b.begin() + static_cast<std::ptrdiff_t>(end));
      }
      out.video_bytes += n;
    }
    p = end;
  }
  return out;
}

}  // namespace

AudioResult<PssStreams> demux(Bytes bytes) {
  return walk(bytes, true);
}

AudioResult<PssStreams> demux_audio(Bytes bytes) {
  return walk(bytes, false);
}

AudioResult<std::vector<std::uint8_t>> video_stream(Bytes bytes) {
  auto streams = walk(bytes, true);
  if (!streams) return std::unexpected(streams.error());
  return std::move(streams->video);
}

AudioResult<std::optional<MovieAudio>> open_movie(Bytes bytes) {
  auto streams = walk(bytes, false);
  if (!streams) return std::unexpected(streams.error());
  // A movie without audio is a success with an empty optional, which callers must tell apart from
  // an error.
  if (streams->audio.empty()) return std::optional<MovieAudio>{};
  auto header = audio::parse_ads(streams->audio);
  if (!header) return std::unexpected(header.error());
  return MovieAudio{audio::decode_ads(*header, streams->audio), header->sample_rate,
                    header->channels};
}

}  // namespace zef::formats::pss
