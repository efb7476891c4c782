// A small MPEG-2 program stream muxer for tests: pack headers, system
// headers, PES packets (video, private stream 1 with a 4-byte substream
// header, padding, any other id) and the program end code, written unit by
// unit, plus a whole-movie helper that interleaves a video elementary stream
// with a sound track the way a movie file carries them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zef::testkit {

class PssMuxer {
 public:
  // 00 00 01 BA and ten header bytes (MPEG-2 form; byte 4 = 0x21 when
  // `mpeg1_form`), then `stuffing` (0..7) bytes of 0xFF counted in byte 13.
  PssMuxer& pack_header(std::uint8_t stuffing = 0, bool mpeg1_form = false);
  // A system header (id 0xBB) naming one video stream and private stream 1.
  PssMuxer& system_header();
  // A PES packet: 00 00 01 id, length, two flag bytes, header data length,
  // header data, payload.
  PssMuxer& pes(std::uint8_t id, std::span<const std::uint8_t> payload,
                std::span<const std::uint8_t> header_data = {});
  PssMuxer& video(std::span<const std::uint8_t> payload, std::uint8_t id = 0xE0);
  // Private stream 1 (0xBD): the substream header, then the payload.
  PssMuxer& private_stream(std::span<const std::uint8_t> payload,
                           std::array<std::uint8_t, 4> substream = {0xA0, 0x00, 0x00, 0x00});
  // A padding packet (0xBE) with `n` bytes of 0xFF.
  PssMuxer& padding(std::uint16_t n);
  // A packet with any id and body bytes as given (length = body size).
  PssMuxer& packet(std::uint8_t id, std::span<const std::uint8_t> body);
  PssMuxer& end_code();
  PssMuxer& raw(std::span<const std::uint8_t> bytes);

  std::size_t size() const { return data_.size(); }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::vector<std::uint8_t> take() { return std::move(data_); }

  // A movie: a pack header with a system header, then per pack one video
  // packet and one sound packet of at most `payload_size` bytes each until
  // both streams are written, then the end code.
  static std::vector<std::uint8_t> movie(std::span<const std::uint8_t> video_es,
                                         std::span<const std::uint8_t> sound,
                                         std::size_t payload_size = 2016);

 private:
  std::vector<std::uint8_t> data_;
};

}  // namespace zef::testkit
