// MPEG-2 video decoder for the movies' video streams.
//
// A decoder takes a whole MPEG-2 video elementary stream (as the movie
// demultiplexer returns it) and hands out its pictures one at a time, in
// display order, as planar 4:2:0 frames of 8-bit samples. It accepts the
// subset the movies use: 4:2:0 frame pictures with frame prediction and frame
// DCT, picture types I, P and B, sizes up to 4095 x 2800. Anything else
// (MPEG-1 video, other chroma formats, field pictures) is refused with an
// Mpeg2Error. Every error ends the decoding of the stream: there is no
// resynchronisation at a later start code.
//
// The code tables are built once per process on first use and shared by every
// decoder. A decoder is used by one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef::formats {

// The one-text error of the decoder.
struct Mpeg2Error {
  std::string text;

  // "MPEG-2: <text>"
  std::string display() const;
  bool operator==(const Mpeg2Error&) const = default;
};

// One decoded picture, cropped to the sequence size, without padding.
struct VideoFrame {
  std::vector<std::uint8_t> y;   // width x height
  std::vector<std::uint8_t> cb;  // (width / 2) x (height / 2), divisions rounding down
  std::vector<std::uint8_t> cr;  // same size as cb
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool operator==(const VideoFrame&) const = default;
};

// One entry of a code table, for every bit pattern of the table's longest
// code length. Length 0: no code starts with this pattern.
struct VlcEntry {
  std::int16_t value = 0;
  std::uint8_t length = 0;
};

struct VlcTable {
  std::string_view name;  // the name used in "invalid {} code at bit {}"
  std::uint32_t maxlen = 0;
  std::vector<VlcEntry> entries;  // 2^maxlen entries

  // The entry for the next maxlen bits of `bits` (a left-aligned bit string).
  VlcEntry lookup(std::uint64_t bits) const { return entries[bits >> (64 - maxlen)]; }
};

// Values of the DCT coefficient tables: run in the low byte, level in the high byte.
inline constexpr std::int16_t kDctEndOfBlock = 64;  // run 64
inline constexpr std::int16_t kDctEscape = 65;      // run 65

// Values of the macroblock_type tables.
inline constexpr std::uint16_t kMacroblockIntra = 1;
inline constexpr std::uint16_t kMacroblockPattern = 2;
inline constexpr std::uint16_t kMacroblockMotionBackward = 4;
inline constexpr std::uint16_t kMacroblockMotionForward = 8;
inline constexpr std::uint16_t kMacroblockQuant = 16;

// Values of the macroblock_address_increment table besides 1-33.
inline constexpr std::int16_t kMacroblockEscape = 34;
inline constexpr std::int16_t kMacroblockStuffing = 35;

// The variable-length code tables of the video syntax. Motion codes are
// magnitudes (the sign bit follows the code); DCT codes are without their sign bit.
struct VlcTables {
  VlcTable macroblock_address_increment;
  VlcTable macroblock_type_i;
  VlcTable macroblock_type_p;
  VlcTable macroblock_type_b;
  VlcTable coded_block_pattern;
  VlcTable motion_code;
  VlcTable dct_dc_size_luminance;
  VlcTable dct_dc_size_chrominance;
  VlcTable dct_first;             // first coefficient of a non-intra block
  VlcTable dct_coefficients;      // intra_vlc_format 0 and every non-intra coefficient
  VlcTable dct_coefficients_one;  // intra blocks with intra_vlc_format 1
};

class Mpeg2Decoder;

// Which form of the pixel kernels (inverse DCT, prediction) a decoder runs.
// Both give the same pictures bit for bit; Portable is the plain C++ form
// that Best falls back to where the build has no SIMD form.
enum class Mpeg2Kernels { Best, Portable };

namespace mpeg2 {

namespace detail {
struct DecoderState;
}

// The shared code tables, built on first use.
const VlcTables& vlc_tables();

// The next picture in display order; nothing once the stream is finished.
// After nothing or an error, every later call returns nothing.
std::expected<std::optional<VideoFrame>, Mpeg2Error> decode_picture(Mpeg2Decoder& decoder);

// Fills a size x size block (size 16 or 8) from a reference plane of
// `stride` x `rows` samples at the half-sample position (x, y): integer
// samples, or the rounded average of two or four neighbours. Coordinates
// outside the plane read its nearest border sample. With `average`, each
// sample of the block becomes the rounded average of its old value and the
// prediction. `block` holds size x size samples, rows one after another.
void fetch_prediction(std::span<const std::uint8_t> plane, std::uint32_t stride, std::uint32_t rows,
                      std::uint32_t size, std::int32_t x, std::int32_t y, bool average,
                      std::span<std::uint8_t> block);

}  // namespace mpeg2

// Decoder of one video elementary stream. Pull the pictures with
// mpeg2::decode_picture; a new stream needs a new decoder.
class Mpeg2Decoder {
 public:
  // Takes the whole stream; positioned at its start, with no sequence seen.
  explicit Mpeg2Decoder(std::vector<std::uint8_t> stream,
                        Mpeg2Kernels kernels = Mpeg2Kernels::Best);
  ~Mpeg2Decoder();
  Mpeg2Decoder(Mpeg2Decoder&&) noexcept;
  Mpeg2Decoder& operator=(Mpeg2Decoder&&) noexcept;

 private:
  friend std::expected<std::optional<VideoFrame>, Mpeg2Error> mpeg2::decode_picture(
      Mpeg2Decoder& decoder);
  std::unique_ptr<mpeg2::detail::DecoderState> state_;
};

}  // namespace zef::formats
