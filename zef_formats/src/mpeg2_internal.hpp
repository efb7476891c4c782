// Decoder state shared by the stream layer (mpeg2.cpp) and the slice layer
// (mpeg2_macroblock.cpp).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "mpeg2_dsp.hpp"
#include "zef/formats/mpeg2.hpp"

namespace zef::formats::mpeg2::detail {

// Most-significant-bit-first reading of the stream; bits past its end read as zero.
struct BitReader {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;  // bytes of data
  std::uint64_t pos = 0;   // in bits

  // The next 57 or more bits, left-aligned.
  std::uint64_t peek_word() const { return word_at(pos); }
  // The 64 - (at mod 8) bits from bit `at` on, left-aligned.
  std::uint64_t word_at(std::uint64_t at) const {
    const std::uint64_t byte = at >> 3;
    std::uint64_t w = 0;
    if (byte + 8 <= size) [[likely]] {
      std::memcpy(&w, data + byte, 8);
    } else if (byte < size) {
      std::memcpy(&w, data + byte, size - byte);
    }
    if constexpr (std::endian::native == std::endian::little) w = std::byteswap(w);
    return w << (at & 7);
  }
  // n in 1..57.
  std::uint32_t peek(unsigned n) const {
    return static_cast<std::uint32_t>(peek_word() >> (64 - n));
  }
  std::uint32_t read(unsigned n) {
    const std::uint32_t v = peek(n);
    pos += n;
    return v;
  }
  bool read_bit() { return read(1) != 0; }
  void skip(std::uint64_t n) { pos += n; }
  // True when the bit position is past the end of the data.
  bool past_end() const { return pos > size * 8; }
};

// A DCT coefficient table for the block loop. An entry holds the code's run
// and its level with the sign bit applied, and the length of code and sign
// together, so most coefficients cost one lookup; codes that do not fit the
// first level continue in a second-level block. Built from the VlcTable, so
// both decode alike.
struct DctVlc {
  static constexpr unsigned kFastBits = 11;
  // Runs besides 0-63.
  static constexpr std::uint8_t kEndOfBlock = kDctEndOfBlock;
  static constexpr std::uint8_t kEscape = kDctEscape;
  static constexpr std::uint8_t kInvalid = 66;
  static constexpr std::uint8_t kSubTable = 67;  // level: start of the block in `second`

  struct Entry {
    std::int16_t level = 0;
    std::uint8_t run = kInvalid;
    std::uint8_t length = 0;
    bool operator==(const Entry&) const = default;
  };

  std::uint32_t bits = 0;  // longest code and its sign bit
  std::array<Entry, 1u << kFastBits> first{};
  std::vector<Entry> second;

  // With `non_intra`, levels are stored as 2 * level + sign(level), the
  // factor of the non-intra inverse quantisation.
  DctVlc(const VlcTable& table, bool non_intra);

  // The entry for the left-aligned bit string `w`.
  Entry lookup(std::uint64_t w) const {
    Entry e = first[w >> (64 - kFastBits)];
    if (e.run == kSubTable) [[unlikely]] {
      e = second[static_cast<std::uint16_t>(e.level) +
                 ((w << kFastBits) >> (64 - (bits - kFastBits)))];
    }
    return e;
  }
};

struct DctTables {
  DctVlc first;           // non-intra
  DctVlc zero_non_intra;  // non-intra
  DctVlc zero;            // intra
  DctVlc one;             // intra
};
const DctTables& dct_tables();

// Scan orders (scan index -> raster position) and constant tables.
extern const std::array<std::uint8_t, 64> kZigzag;
extern const std::array<std::uint8_t, 64> kAlternateScan;
extern const std::array<std::uint8_t, 64> kDefaultIntraMatrix;  // raster order
extern const std::array<std::uint8_t, 32> kNonLinearQuantiserScale;

// A picture at the padded size: W x H luma, (W/2) x (H/2) for each chroma plane.
// The planes of a reused buffer keep old samples until the picture is
// finished; then the macroblocks no slice wrote are zeroed (`clear_unwritten`).
struct PictureBuffer {
  std::vector<std::uint8_t> y, cb, cr;
  std::uint32_t width = 0;            // W, a multiple of 16
  std::uint32_t height = 0;           // H, a multiple of 16
  std::vector<std::uint8_t> written;  // per macroblock address: 1 once decoded
  std::uint32_t unwritten = 0;        // macroblocks not yet decoded

  void mark_written(std::uint32_t address) {
    if (written[address] == 0) {
      written[address] = 1;
      --unwritten;
    }
  }
};

enum class SequenceState { None, HeaderSeen, ExtensionSeen };

struct DecoderState {
  // Stream and bit position.
  std::vector<std::uint8_t> stream;
  BitReader bits;

  std::deque<VideoFrame> queue;
  std::unique_ptr<PictureBuffer> current, older, newer;
  std::vector<std::unique_ptr<PictureBuffer>> spare;  // released buffers for reuse

  // Sequence.
  std::uint64_t horizontal_size = 0;
  std::uint64_t vertical_size = 0;
  std::uint32_t chroma_format = 0;
  SequenceState sequence = SequenceState::None;
  std::array<std::uint8_t, 64> intra_matrix{};
  std::array<std::uint8_t, 64> non_intra_matrix{};

  // Picture header and coding extension.
  std::uint32_t picture_coding_type = 0;
  std::uint32_t f_code[2][2] = {};
  std::uint32_t intra_dc_precision = 0;
  std::uint32_t picture_structure = 0;
  bool coding_extension = false;
  bool frame_pred_frame_dct = false;
  bool concealment_motion_vectors = false;
  bool q_scale_type = false;
  bool intra_vlc_format = false;
  bool alternate_scan = false;

  // Macroblock state.
  std::uint32_t quantiser_scale = 0;
  std::int32_t dc_predictor[3] = {};
  std::int32_t motion_predictor[2][2] = {};
  std::uint16_t previous_type = 0;

  bool closed_gop = false;
  bool skip = false;
  bool end = false;

  const VlcTables* tables = nullptr;
  const DctTables* dct = nullptr;
  const DspKernels* dsp = nullptr;

  // Coefficients of the macroblock's six blocks, raster order; all zero
  // between macroblocks.
  alignas(32) std::int16_t blocks[6][64] = {};
};

using Status = std::expected<void, Mpeg2Error>;

std::unexpected<Mpeg2Error> fail(std::string text);

// "invalid {name} code at bit {pos}"
[[gnu::cold]] std::unexpected<Mpeg2Error> invalid_code(const VlcTable& table, std::uint64_t pos);

// Reads one code of `table`; fails with "invalid {name} code at bit {pos}".
inline std::expected<std::int16_t, Mpeg2Error> read_vlc(BitReader& bits, const VlcTable& table) {
  const VlcEntry e = table.lookup(bits.peek_word());
  if (e.length == 0) [[unlikely]]
    return invalid_code(table, bits.pos);
  bits.skip(e.length);
  return e.value;
}

// Decodes the slice with start code value `slice_code` (1 to 0xAF) into the
// current picture; the bit position is just after the start code.
Status decode_slice(DecoderState& s, std::uint32_t slice_code);

}  // namespace zef::formats::mpeg2::detail
