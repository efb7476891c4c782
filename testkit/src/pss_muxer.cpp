/*
 * Assembles an MPEG program stream in memory by appending packs and packets to one byte buffer.
 * Each packet is a start code, a 16-bit length and a body, and most calls return the muxer so they
 * can be chained. Nothing checks the order of calls, so a test can also lay out unusual streams
 * with raw(). movie() is the ready-made path: it cuts video and sound into alternating packets and
 * closes the stream.
 */
#include "zef/testkit/pss_muxer.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

namespace {
void start_code(std::vector<std::uint8_t>& out, std::uint8_t id) {
  out.insert(out.end(), {0x00, 0x00, 0x01, id});
}
void length16(std::vector<std::uint8_t>& out, std::size_t n) {
  // The length goes out high byte first: 300 becomes 0x01 0x2C.
  ZEF_ASSERT(n <= 0xFFFF, "a packet holds at most 65535 bytes");
  out.push_back(static_cast<std::uint8_t>(n >> 8));
  out.push_back(static_cast<std::uint8_t>(n));
}
}  // namespace

PssMuxer& PssMuxer::pack_header(std::uint8_t stuffing, bool mpeg1_form) {
  // The count shares its byte with five set bits and has room for three, so 3 is written as 0xFB.
  ZEF_ASSERT(stuffing <= 7, "pack stuffing is 0..7 bytes");
  start_code(data_, 0xBA);
  // System clock reference 0 with its marker bits, a mux rate, and the stuffing length.
  data_.insert(data_.end(),
               {static_cast<std::uint8_t>(mpeg1_form ? 0x21 : 0x44), 0x00, 0x04, 0x00, 0x04, 0x01,
                0x01, 0x89, 0xC3, static_cast<std::uint8_t>(0xF8 | stuffing)});
  data_.insert(data_.end(), stuffing, 0xFF);
  return *this;
}

PssMuxer& PssMuxer::system_header() {
  static constexpr std::uint8_t kBody[] = {0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF,
                                           0xE0, 0xE0, 0xE8, 0xBD, 0xE0, 0x20};
  return packet(0xBB, kBody);
}

PssMuxer& PssMuxer::pes(std::uint8_t id, std::span<const std::uint8_t> payload,
                        std::span<const std::uint8_t> header_data) {
  ZEF_ASSERT(header_data.size() <= 0xFF, "PES header data is at most 255 bytes");
  start_code(data_, id);
  // The 3 covers the two flag bytes and the header length byte, which the length field counts too:
  // 5 header bytes and 100 of payload give 108.
  length16(data_, 3 + header_data.size() + payload.size());
  // '10' marker, no scrambling, no PTS/DTS or other optional fields.
  data_.insert(data_.end(), {0x81, 0x00, static_cast<std::uint8_t>(header_data.size())});
  data_.insert(data_.end(), header_data.begin(), header_data.end());
  data_.insert(data_.end(), payload.begin(), payload.end());
  return *this;
}

PssMuxer& PssMuxer::video(std::span<const std::uint8_t> payload, std::uint8_t id) {
  return pes(id, payload);
}

PssMuxer& PssMuxer::private_stream(std::span<const std::uint8_t> payload,
                                   std::array<std::uint8_t, 4> substream) {
  // The substream bytes lead the payload, so they count towards the packet's length.
  std::vector<std::uint8_t> body(substream.begin(), substream.end());
  body.insert(body.end(), payload.begin(), payload.end());
  return pes(0xBD, body);
}

PssMuxer& PssMuxer::padding(std::uint16_t n) {
  // Padding has no flag bytes, just the length and n bytes of 0xFF.
  start_code(data_, 0xBE);
  length16(data_, n);
  data_.insert(data_.end(), n, 0xFF);
  return *this;
}

PssMuxer& PssMuxer::packet(std::uint8_t id, std::span<const std::uint8_t> body) {
  start_code(data_, id);
  length16(data_, body.size());
  data_.insert(data_.end(), body.begin(), body.end());
  return *this;
}

PssMuxer& PssMuxer::end_code() {
  start_code(data_, 0xB9);
  return *this;
}

PssMuxer& PssMuxer::raw(std::span<const std::uint8_t> bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<std::uint8_t> PssMuxer::movie(std::span<const std::uint8_t> video_es,
                                          std::span<const std::uint8_t> sound,
                                          std::size_t payload_size) {
  // The margin of 16 leaves room for the 7 bytes a sound packet adds inside its length: 3 of PES
  // header and 4 of substream.
  ZEF_ASSERT(payload_size > 0 && payload_size <= 0xFFFF - 16, "payload size out of range");
  PssMuxer m;
  m.pack_header().system_header();
  std::size_t v = 0;
  std::size_t a = 0;
  bool first = true;
  while (v < video_es.size() || a < sound.size()) {
    // The first pack header is already out, ahead of the system header, so only later rounds write
    // one.
    if (!first) m.pack_header();
    first = false;
    // The streams run out independently. With a payload size of 2000, 5000 bytes of video and 1500
    // of sound make three packs, and only the first carries sound.
    if (v < video_es.size()) {
      const std::size_t n = std::min(payload_size, video_es.size() - v);
      m.video(video_es.subspan(v, n));
      v += n;
    }
    if (a < sound.size()) {
      const std::size_t n = std::min(payload_size, sound.size() - a);
      m.private_stream(sound.subspan(a, n));
      a += n;
    }
  }
  m.end_code();
  return m.take();
}

}  // namespace zef::testkit
