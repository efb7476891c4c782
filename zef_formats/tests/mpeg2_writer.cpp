/*
 * Writes MPEG-2 video streams for the tests, from single bits up to whole random streams. The
 * Mpeg2Writer methods append syntax elements in call order and check little, so a test can also
 * build broken streams. Variable length codes are looked up backwards in the decoder's own tables,
 * so writer and decoder share one definition of them. RandomStream sits on top: it picks legal
 * values at random and keeps the same predictors a decoder keeps, because most values are sent as
 * differences from them.
 */
#include "mpeg2_writer.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "zef/formats/mpeg2.hpp"

namespace zef::formats::test {
namespace {

// Length 0 means no code was found. Passing that to bits() writes nothing, so a caller that does
// not check it drops the element silently.
struct CodeBits {
  std::uint32_t code = 0;
  int length = 0;
};

// The code of `value` in `table`, or length 0 when it has none.
CodeBits find_code(const VlcTable& table, std::int16_t value) {
  for (std::uint32_t i = 0; i < table.entries.size(); ++i) {
    const VlcEntry e = table.entries[i];
    if (e.length == 0 || e.value != value) continue;
    const std::uint32_t shift = table.maxlen - e.length;
    if ((i & ((1u << shift) - 1)) != 0) continue;
    return {i >> shift, e.length};
  }
  return {};
}

// Packs the pair as the coefficient tables store it: run in the low byte, level above it. A level
// over 255 does not fit and loses its upper bits in the cast.
std::int16_t run_level(int run, int level) {
  return static_cast<std::int16_t>(run | (level << 8));
}

}  // namespace

// Appends the low `count` bits, highest first, and ignores any bits above them. A byte is stored
// once eight bits are together, so acc_ holds seven at most between calls.
Mpeg2Writer& Mpeg2Writer::bits(std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    acc_ = (acc_ << 1) | ((value >> i) & 1);
    if (++acc_bits_ == 8) {
      bytes_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ = 0;
      acc_bits_ = 0;
    }
  }
  return *this;
}

// Takes a code as printed in binary. Spaces are for reading only, and a character other than 1 or
// a space writes a 0.
Mpeg2Writer& Mpeg2Writer::code(std::string_view text) {
  for (char c : text) {
    if (c != ' ') bits(c == '1' ? 1 : 0, 1);
  }
  return *this;
}

Mpeg2Writer& Mpeg2Writer::start_code(std::uint8_t value) {
  while (acc_bits_ != 0) bits(0, 1);
  // Goes straight into the byte buffer, which is right only because the zero bits above have
  // emptied the accumulator.
  bytes_.insert(bytes_.end(), {0, 0, 1, value});
  return *this;
}

// Matrices are sent in the order given, so the caller has to pass them in zigzag order. A null
// pointer clears the load flag and sends none. Each size has 12 bits here; the higher bits would
// belong to the sequence extension.
Mpeg2Writer& Mpeg2Writer::sequence_header(int width, int height, const std::uint8_t* intra,
                                          const std::uint8_t* non_intra) {
  start_code(0xB3);
  bits(static_cast<std::uint32_t>(width), 12).bits(static_cast<std::uint32_t>(height), 12);
  bits(1, 4).bits(3, 4);         // square samples, 25 pictures per second
  bits(0x3FFFF, 18).bits(1, 1);  // bit rate, marker
  bits(112, 10).bits(0, 1);      // buffer size, not constrained
  bits(intra != nullptr, 1);
  for (int k = 0; intra != nullptr && k < 64; ++k) bits(intra[k], 8);
  bits(non_intra != nullptr, 1);
  for (int k = 0; non_intra != nullptr && k < 64; ++k) bits(non_intra[k], 8);
  return *this;
}

// The four size bits hold two extra high bits for the width and two for the height. A
// chroma_format of 1 is 4:2:0.
Mpeg2Writer& Mpeg2Writer::sequence_extension(int chroma_format, int size_extension_bits) {
  start_code(0xB5).bits(1, 4);
  bits(0x48, 8).bits(1, 1);  // main profile at main level, progressive
  bits(static_cast<std::uint32_t>(chroma_format), 2);
  bits(static_cast<std::uint32_t>(size_extension_bits), 4);
  bits(0, 12).bits(1, 1).bits(0, 8).bits(0, 1);  // bit rate ext, marker, buffer ext, low delay
  bits(0, 2).bits(0, 5);                         // frame rate extension
  return *this;
}

Mpeg2Writer& Mpeg2Writer::group(bool closed) {
  // The time code is zero except for bit 12, the marker bit that has to be set between minutes and
  // seconds.
  start_code(0xB8).bits(1u << 12, 25).bits(closed, 1).bits(0, 1);
  return *this;
}

Mpeg2Writer& Mpeg2Writer::picture(int type) {
  // The temporal reference is 0 in every picture, so a decoder cannot take the display order from
  // it. The type is written unchecked.
  start_code(0x00).bits(0, 10).bits(static_cast<std::uint32_t>(type), 3).bits(0xFFFF, 16);
  // The f_code fields of the old picture header are filled with 7; the values in use are sent by
  // coding_extension().
  if (type == 2 || type == 3) bits(0, 1).bits(7, 3);
  if (type == 3) bits(0, 1).bits(7, 3);
  bits(0, 1);  // extra_bit_picture
  return *this;
}

Mpeg2Writer& Mpeg2Writer::coding_extension(const Coding& c) {
  start_code(0xB5).bits(8, 4);
  // Order in the stream: forward horizontal, forward vertical, backward horizontal, backward
  // vertical.
  for (const auto& d : c.f_code) {
    for (int f : d) bits(static_cast<std::uint32_t>(f), 4);
  }
  bits(static_cast<std::uint32_t>(c.intra_dc_precision), 2);
  bits(static_cast<std::uint32_t>(c.picture_structure), 2);
  bits(0, 1);  // top_field_first
  bits(c.frame_pred_frame_dct, 1).bits(c.concealment_motion_vectors, 1);
  bits(c.q_scale_type, 1).bits(c.intra_vlc_format, 1).bits(c.alternate_scan, 1);
  bits(0, 1).bits(1, 1).bits(1, 1).bits(0, 1);  // repeat, chroma_420_type, progressive, composite
  return *this;
}

// Belongs after the coding extension and before the slices of a picture. Matrices are expected in
// zigzag order, as in sequence_header().
Mpeg2Writer& Mpeg2Writer::quant_matrix_extension(const std::uint8_t* intra,
                                                 const std::uint8_t* non_intra) {
  start_code(0xB5).bits(3, 4);
  bits(intra != nullptr, 1);
  for (int k = 0; intra != nullptr && k < 64; ++k) bits(intra[k], 8);
  bits(non_intra != nullptr, 1);
  for (int k = 0; non_intra != nullptr && k < 64; ++k) bits(non_intra[k], 8);
  bits(0, 1).bits(0, 1);  // no chroma matrices
  return *this;
}

Mpeg2Writer& Mpeg2Writer::slice(int row, int quantiser_scale_code) {
  // The row is sent as the start code itself, counted from 1, so row 0 is code 1 and row 174 is
  // 0xAF.
  start_code(static_cast<std::uint8_t>(row + 1));
  bits(static_cast<std::uint32_t>(quantiser_scale_code), 5).bits(0, 1);
  return *this;
}

Mpeg2Writer& Mpeg2Writer::address_increment(int increment) {
  const VlcTable& t = mpeg2::vlc_tables().macroblock_address_increment;
  // One escape adds 33. The comparison is > and not >= because 33 has a code of its own: 40
  // becomes an escape and 7, 66 an escape and 33.
  while (increment > 33) {
    const CodeBits c = find_code(t, kMacroblockEscape);
    bits(c.code, c.length);
    increment -= 33;
  }
  const CodeBits c = find_code(t, static_cast<std::int16_t>(increment));
  return bits(c.code, c.length);
}

Mpeg2Writer& Mpeg2Writer::macroblock_type(int picture_type, int flags) {
  const VlcTables& t = mpeg2::vlc_tables();
  const VlcTable& table = picture_type == 1   ? t.macroblock_type_i
                          : picture_type == 2 ? t.macroblock_type_p
                                              : t.macroblock_type_b;
  const CodeBits c = find_code(table, static_cast<std::int16_t>(flags));
  // Not all flag combinations exist in each picture type. Throwing here shows the mistake at its
  // source, where writing nothing would shift the rest of the stream.
  if (c.length == 0) throw std::logic_error("no macroblock_type code for these flags");
  return bits(c.code, c.length);
}

Mpeg2Writer& Mpeg2Writer::coded_block_pattern(int pattern) {
  const CodeBits c =
      find_code(mpeg2::vlc_tables().coded_block_pattern, static_cast<std::int16_t>(pattern));
  return bits(c.code, c.length);
}

// Splits the size of the difference, less 1, into a motion code for the high part and r residual
// bits for the low part. For 16 with f 2: magnitude 15, code (15 >> 1) + 1 = 8, residual 1. The
// codes end at 16, so the difference may not exceed 16 << r either way.
Mpeg2Writer& Mpeg2Writer::motion_difference(int difference, int f) {
  const VlcTable& t = mpeg2::vlc_tables().motion_code;
  const int r = f - 1;
  // Zero has neither sign nor residual bits, so it must return before they are written.
  if (difference == 0) {
    const CodeBits c = find_code(t, 0);
    return bits(c.code, c.length);
  }
  const int magnitude = std::abs(difference) - 1;
  const CodeBits c = find_code(t, static_cast<std::int16_t>((magnitude >> r) + 1));
  bits(c.code, c.length).bits(difference < 0, 1);
  if (r > 0) bits(static_cast<std::uint32_t>(magnitude & ((1 << r) - 1)), r);
  return *this;
}

Mpeg2Writer& Mpeg2Writer::dc_differential(int difference, bool chroma) {
  const VlcTables& t = mpeg2::vlc_tables();
  // The size is the number of bits needed for the absolute value: 0 for 0, 7 for -118, 11 for
  // 2047.
  int size = 0;
  while ((1 << size) <= std::abs(difference)) ++size;
  const CodeBits c = find_code(chroma ? t.dct_dc_size_chrominance : t.dct_dc_size_luminance,
                               static_cast<std::int16_t>(size));
  bits(c.code, c.length);
  if (size > 0) {
    // Negative values are shifted up so that their top bit is 0, which is how a decoder tells the
    // sign: -118 becomes -118 + 127 = 9, or 0001001.
    const int v = difference > 0 ? difference : difference + (1 << size) - 1;
    bits(static_cast<std::uint32_t>(v), size);
  }
  return *this;
}

// Uses the short code if the table has one and an escape otherwise. `first` selects the table for
// the opening coefficient of a non-intra block and takes precedence over `one`.
Mpeg2Writer& Mpeg2Writer::coefficient(int run, int level, bool first, bool one) {
  const VlcTables& t = mpeg2::vlc_tables();
  const VlcTable& table = first ? t.dct_first : one ? t.dct_coefficients_one : t.dct_coefficients;
  const CodeBits c = find_code(table, run_level(run, std::abs(level)));
  // The limit of 255 guards against a false match: level 257 loses its upper bits in run_level()
  // and would be found as level 1.
  if (c.length == 0 || std::abs(level) > 255) return escape(run, level);
  return bits(c.code, c.length).bits(level < 0, 1);
}

// The level goes out as 12 bits in two's complement, so -1500 becomes 2596. Levels that are not
// allowed, such as 0 and -2048, pass through for the tests that need them.
Mpeg2Writer& Mpeg2Writer::escape(int run, int level) {
  return code("0000 01")
      .bits(static_cast<std::uint32_t>(run), 6)
      .bits(static_cast<std::uint32_t>(level) & 0xFFF, 12);
}

Mpeg2Writer& Mpeg2Writer::end_of_block(bool one) {
  // The code depends on the coefficient table in use, so `one` must match the value given for the
  // block's coefficients.
  return code(one ? "0110" : "10");
}

Mpeg2Writer& Mpeg2Writer::flat_intra_block(int difference, bool chroma, bool one) {
  // With no AC coefficient the block is flat, and a difference of 0 repeats the level of the
  // previous block of the same component.
  return dc_differential(difference, chroma).end_of_block(one);
}

std::vector<std::uint8_t> Mpeg2Writer::finish(bool sequence_end) {
  if (sequence_end) {
    start_code(0xB7);
  } else {
    while (acc_bits_ != 0) bits(0, 1);
  }
  // Moves the buffer out, so this has to be the last call on a writer.
  return std::move(bytes_);
}

std::vector<std::pair<int, int>> coefficient_pairs() {
  std::vector<std::pair<int, int>> pairs;
  const VlcTable& t = mpeg2::vlc_tables().dct_coefficients;
  for (const VlcEntry& e : t.entries) {
    if (e.length == 0) continue;
    const int run = e.value & 0xFF;
    // Values whose low byte is kDctEndOfBlock or more are special codes and not runs.
    if (run >= kDctEndOfBlock) continue;
    const std::pair<int, int> p{run, e.value >> 8};
    // A short code fills many entries, so the same pair turns up repeatedly and is kept once.
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  }
  return pairs;
}

namespace {

constexpr int kI = 1, kP = 2, kB = 3;

// Both scans map a place in the coded order to an index in the 8x8 block, row by row. Matrices are
// always sent in the zigzag order, whichever scan a picture uses.
const std::uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
const std::uint8_t kAlternate[64] = {0,  8,  16, 24, 1, 9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
                                     41, 33, 26, 18, 3, 11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
                                     51, 59, 20, 28, 5, 13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
                                     53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};
// Stands for the matrix a decoder uses when the stream sends none, in row order. max_level()
// relies on it, so it has to agree with the decoder's default.
const std::uint8_t kDefaultIntra[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
// quantiser_scale by quantiser_scale_code when q_scale_type is set. Entry 0 is never used, as
// codes start at 1.
const std::uint8_t kNonLinear[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10, 12,
                                     14, 16, 18, 20, 22, 24, 28, 32, 36,  40, 44,
                                     48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

// Keeps the quantiser, DC predictors, vector predictors and matrices in step with what a decoder
// would hold at the same point. If one update is missed, later differences still parse but stand
// for other values than those chosen, and the limits no longer hold.
class RandomStream {
 public:
  RandomStream(const RandomStreamOptions& o, std::uint32_t seed)
      : o_(o), rng_(seed), pairs_(coefficient_pairs()) {}

  std::vector<std::uint8_t> build() {
    // intra_ and non_intra_ stay in row order, because max_level() indexes them by block position.
    // Copies in zigzag order are made for sending.
    std::copy(std::begin(kDefaultIntra), std::end(kDefaultIntra), intra_.begin());
    non_intra_.fill(16);
    const bool matrices = o_.vary_picture_flags && chance(50);
    if (matrices) {
      random_matrix(intra_);
      random_matrix(non_intra_);
    }
    std::array<std::uint8_t, 64> intra_zz{}, non_intra_zz{};
    for (int k = 0; k < 64; ++k) {
      intra_zz[k] = intra_[kZigzag[k]];
      non_intra_zz[k] = non_intra_[kZigzag[k]];
    }
    w_.sequence_header(o_.width, o_.height, matrices ? intra_zz.data() : nullptr,
                       matrices ? non_intra_zz.data() : nullptr);
    w_.sequence_extension();
    w_.group(true);
    for (int n = 0; n < o_.pictures; ++n) {
      // Gives I P B B P B B and so on in coded order, so each B picture has two references before
      // it.
      const int type = n == 0 ? kI : (n % 3 == 1 ? kP : kB);
      write_picture(type);
    }
    return w_.finish();
  }

 private:
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // 0 is never true and 100 is always true. Each call takes a number from the generator, so adding
  // or moving one changes the streams that follow for a given seed.
  bool chance(int percent) { return uniform(0, 99) < percent; }

  void random_matrix(std::array<std::uint8_t, 64>& m) {
    // Starts at 1: a zero entry is not allowed in a matrix and would make max_level() divide by
    // zero.
    for (auto& v : m) v = static_cast<std::uint8_t>(uniform(1, 64));
    m[0] = 8;
  }

  void write_picture(int type) {
    type_ = type;
    c_ = Mpeg2Writer::Coding{};
    c_.alternate_scan = o_.alternate_scan || (o_.vary_picture_flags && chance(30));
    c_.intra_vlc_format = o_.intra_vlc_format || (o_.vary_picture_flags && chance(30));
    if (o_.vary_picture_flags) {
      c_.intra_dc_precision = uniform(0, 3);
      c_.q_scale_type = chance(50);
      c_.concealment_motion_vectors = chance(25);
    }
    for (int d = 0; d < 2; ++d) {
      const bool used =
          (type == kP && d == 0) || type == kB || (d == 0 && c_.concealment_motion_vectors);
      for (int t = 0; t < 2; ++t) c_.f_code[d][t] = used ? uniform(1, 4) : 15;
    }
    w_.picture(type).coding_extension(c_);
    if (o_.vary_picture_flags && chance(25)) {
      // New matrices are stored before they are sent and stay in force for later pictures too, so
      // the level limits follow them.
      random_matrix(intra_);
      random_matrix(non_intra_);
      std::array<std::uint8_t, 64> a{}, b{};
      for (int k = 0; k < 64; ++k) {
        a[k] = intra_[kZigzag[k]];
        b[k] = non_intra_[kZigzag[k]];
      }
      w_.quant_matrix_extension(a.data(), b.data());
    }
    const int mb_w = (o_.width + 15) / 16;
    const int mb_h = (o_.height + 15) / 16;
    for (int row = 0; row < mb_h; ++row) {
      // One or two slices per row.
      const int split = mb_w > 1 && chance(30) ? uniform(1, mb_w - 1) : mb_w;
      // Columns from begin up to, but not including, end. A split lies between 1 and mb_w - 1, so
      // neither slice is empty; without a split it equals mb_w and the second call is left out.
      write_slice(row, 0, split, mb_w);
      if (split < mb_w) write_slice(row, split, mb_w, mb_w);
    }
  }

  void set_quantiser(int code) { qs_ = c_.q_scale_type ? kNonLinear[code] : 2 * code; }

  // The predictor restarts at mid grey at the precision of the picture: 128 for precision 0, 1024
  // for precision 3.
  void reset_dc() { dc_[0] = dc_[1] = dc_[2] = 128 << c_.intra_dc_precision; }

  // Small quantisers half of the time, so that large levels fit.
  int random_quantiser_code() { return chance(50) ? uniform(1, 3) : uniform(1, 31); }

  void write_slice(int row, int begin, int end, int mb_w) {
    const int q = random_quantiser_code();
    w_.slice(row, q);
    set_quantiser(q);
    reset_dc();
    for (auto& d : pmv_) d[0] = d[1] = 0;
    int previous = -1;
    int previous_flags = 0;
    for (int col = begin; col < end; ++col) {
      const bool first = col == begin;
      const bool last = col == end - 1;
      // The first and last macroblock of a slice must be coded, so just those between them may be
      // skipped.
      if (!first && !last) {
        // A skipped macroblock of a B picture reuses the previous vectors at its own place.
        const bool can_skip =
            type_ == kP || (type_ == kB && (previous_flags & kMacroblockIntra) == 0 &&
                            (!(previous_flags & kMacroblockMotionForward) || inside(0, col, row)) &&
                            (!(previous_flags & kMacroblockMotionBackward) || inside(1, col, row)));
        if (can_skip && chance(o_.skip_percent)) {
          // A skipped macroblock writes no bits, but it resets state as in a decoder: the DC
          // predictors always, the vector predictor in P pictures only. In a B picture the vectors
          // must survive, as the skip uses them.
          reset_dc();
          if (type_ == kP) pmv_[0][0] = pmv_[0][1] = 0;
          continue;
        }
      }
      // The first increment counts from the left edge, so a slice that starts at column 4 sends 5.
      // Later ones count from the last coded macroblock and so include the skips: from 2 to 5
      // sends 3.
      w_.address_increment(first ? col + 1 : col - previous);
      previous_flags = write_macroblock(col, row, mb_w);
      previous = col;
    }
  }

  // Lists the flag sets that have a code in each picture type; another set would make
  // macroblock_type() throw. The bounds passed to uniform() below must match the array lengths: 2,
  // 7 and 11.
  int pick_flags() {
    static const int kIFlags[] = {kMacroblockIntra, kMacroblockIntra | kMacroblockQuant};
    static const int kPFlags[] = {kMacroblockMotionForward | kMacroblockPattern,
                                  kMacroblockPattern,
                                  kMacroblockMotionForward,
                                  kMacroblockIntra,
                                  kMacroblockQuant | kMacroblockMotionForward | kMacroblockPattern,
                                  kMacroblockQuant | kMacroblockPattern,
                                  kMacroblockQuant | kMacroblockIntra};
    static const int kBFlags[] = {
        kMacroblockMotionForward | kMacroblockMotionBackward,
        kMacroblockMotionForward | kMacroblockMotionBackward | kMacroblockPattern,
        kMacroblockMotionBackward,
        kMacroblockMotionBackward | kMacroblockPattern,
        kMacroblockMotionForward,
        kMacroblockMotionForward | kMacroblockPattern,
        kMacroblockIntra,
        kMacroblockQuant | kMacroblockMotionForward | kMacroblockMotionBackward |
            kMacroblockPattern,
        kMacroblockQuant | kMacroblockMotionForward | kMacroblockPattern,
        kMacroblockQuant | kMacroblockMotionBackward | kMacroblockPattern,
        kMacroblockQuant | kMacroblockIntra};
    if (type_ == kI) return kIFlags[uniform(0, 1)];
    if (type_ == kP) return kPFlags[uniform(0, 6)];
    return kBFlags[uniform(0, 10)];
  }

  // The range of vector component t for the macroblock at (col, row) that
  // keeps its prediction inside the picture (ffmpeg drops predictions that
  // leave it, as vectors past the border are not allowed).
  std::pair<int, int> inside_range(int t, int col, int row) const {
    const int mb = t == 0 ? col : row;
    const int extent = t == 0 ? (o_.width + 15) / 16 * 16 : (o_.height + 15) / 16 * 16;
    // In half samples, 32 to a macroblock. For column 1 of a picture 64 samples wide the range is
    // -32 to 64, from the left edge to the last macroblock.
    return {-32 * mb, 2 * (extent - 16) - 32 * mb};
  }

  bool inside(int d, int col, int row) const {
    for (int t = 0; t < 2; ++t) {
      const auto [lo, hi] = inside_range(t, col, row);
      if (pmv_[d][t] < lo || pmv_[d][t] > hi) return false;
    }
    return true;
  }

  // A vector for direction d that the writer's predictor turns into `v`.
  void write_vector(int d, int col, int row) {
    for (int t = 0; t < 2; ++t) {
      const int f = c_.f_code[d][t];
      const int r = f - 1;
      const int range = 16 << r;
      // The f_code range and the picture range both contain 0, so their overlap is never empty and
      // clamp() gets a valid pair.
      int lo = -range, hi = range - 1;
      const auto [in_lo, in_hi] = inside_range(t, col, row);
      lo = std::max(lo, in_lo);
      hi = std::min(hi, in_hi);
      const int v = chance(30) ? std::clamp(pmv_[d][t], lo, hi) : uniform(lo, hi);
      int diff = v - pmv_[d][t];
      // Differences wrap round the vector range. With f_code 1, a predictor of 15 and a vector of
      // -16 differ by -31, which is sent as -31 + 32 = 1.
      if (diff < -range) diff += 2 * range;
      if (diff > range - 1) diff -= 2 * range;
      w_.motion_difference(diff, f);
      pmv_[d][t] = v;
    }
  }

  // Writes the parts in the order of the syntax: type, quantiser, vectors, marker bit, pattern,
  // blocks. Returns the flags that write_slice() needs to decide whether the next macroblock may
  // be skipped.
  int write_macroblock(int col, int row, int) {
    int flags = pick_flags();
    const bool intra = flags & kMacroblockIntra;
    w_.macroblock_type(type_, flags);
    if (flags & kMacroblockQuant) {
      const int q = random_quantiser_code();
      w_.bits(static_cast<std::uint32_t>(q), 5);
      // The new scale also applies to the macroblocks after this one, until the next change or
      // slice.
      set_quantiser(q);
    }
    const bool concealment = intra && c_.concealment_motion_vectors;
    if ((flags & kMacroblockMotionForward) || concealment) write_vector(0, col, row);
    if (flags & kMacroblockMotionBackward) write_vector(1, col, row);
    if (concealment) w_.bits(1, 1);
    int pattern = 0;
    if (flags & kMacroblockPattern) {
      pattern = uniform(1, 63);
      w_.coded_block_pattern(pattern);
    } else if (intra) {
      pattern = 63;
    }
    if (!intra) {
      // DC prediction does not run across a non-intra macroblock.
      reset_dc();
      // A P macroblock without a vector is predicted with a zero vector, so it counts as forward
      // and clears the predictor.
      if (type_ == kP && (flags & kMacroblockMotionForward) == 0) {
        pmv_[0][0] = pmv_[0][1] = 0;
        flags |= kMacroblockMotionForward;
      }
    } else if (!c_.concealment_motion_vectors) {
      for (auto& d : pmv_) d[0] = d[1] = 0;
    }
    for (int k = 0; k < 6; ++k) {
      // The highest of the six bits is the first luma block, and the two lowest are the chroma
      // blocks.
      if (pattern & (0x20 >> k)) write_block(k, intra);
    }
    return flags;
  }

  // Largest level magnitude whose dequantised value stays within kMaxValue.
  // Real encoders keep blocks in this range; far larger ones overflow the
  // transform's 16-bit row results, where decoders differ.
  int max_level(bool intra, int position) const {
    constexpr int kMaxValue = 160;
    const int product = (intra ? intra_[position] : non_intra_[position]) * qs_;
    const int level =
        intra ? (16 * (kMaxValue + 1) - 1) / product : (32 * (kMaxValue + 1) / product - 1) / 2;
    // For an intra product of 16 * 2 = 32 the limit is 2575 / 32 = 80, which dequantises to 160. A
    // large product makes the quotient 0; the clamp then gives 1, since level 0 cannot be coded.
    return std::clamp(level, 1, 2047);
  }

  void write_block(int k, bool intra) {
    const bool chroma = k >= 4;
    const std::uint8_t* scan = c_.alternate_scan ? kAlternate : kZigzag;
    int index = 0;
    const bool one = intra && c_.intra_vlc_format;
    if (intra) {
      // Predictor 0 serves all four luma blocks, while blocks 4 and 5 have their own, 1 and 2.
      const int comp = chroma ? k - 3 : 0;
      const int top = (256 << c_.intra_dc_precision) - 1;
      // Mostly small steps, sometimes a jump to either end (the longest DC sizes).
      const int target =
          chance(5)
              ? (chance(50) ? 0 : top)
              : std::clamp(dc_[comp] + uniform(-40, 40) * (1 << c_.intra_dc_precision), 0, top);
      w_.dc_differential(target - dc_[comp], chroma);
      dc_[comp] = target;
      // The DC has taken position 0, so runs count from position 1.
      index = 1;
    }
    // A non-intra block needs at least one coefficient, because the table for its first code has
    // no end of block.
    const int count = intra ? uniform(0, 8) : uniform(1, 8);
    for (int n = 0; n < count && index <= 63; ++n) {
      int run, level;
      const int kind = uniform(0, 99);
      if (kind < 35) {
        const auto& p =
            pairs_[static_cast<std::size_t>(uniform(0, static_cast<int>(pairs_.size()) - 1))];
        run = p.first;
        level = p.second;
      } else if (kind < 45) {
        run = uniform(0, 10);
        level = uniform(1, 60);
      } else {
        run = uniform(0, 3);
        level = uniform(1, 3);
      }
      // Shortens a run that would pass the last position: at index 60 a run of 10 becomes 3 and
      // lands on 63, which ends the loop. This comes before the level is chosen, as the limit
      // depends on the position.
      if (index + run > 63) run = 63 - index;
      const int position = scan[index + run];
      level = std::min(level, max_level(intra, position));
      if (chance(50)) level = -level;
      const bool first = !intra && index == 0 && n == 0;
      // Sends some levels as an escape even if a table code may exist, since a decoder has to
      // accept both forms.
      if (kind >= 35 && kind < 45 && chance(50)) {
        w_.escape(run, level);
      } else {
        w_.coefficient(run, level, first, one);
      }
      index += run + 1;
    }
    w_.end_of_block(one);
  }

  RandomStreamOptions o_;
  std::mt19937 rng_;
  std::vector<std::pair<int, int>> pairs_;
  Mpeg2Writer w_;
  Mpeg2Writer::Coding c_;
  int type_ = kI;
  int qs_ = 2;
  // DC predictors for luma and the two chroma components.
  int dc_[3] = {};
  // Vector predictors in half samples, by direction (forward, backward) and component (horizontal,
  // vertical).
  int pmv_[2][2] = {};
  std::array<std::uint8_t, 64> intra_{};
  std::array<std::uint8_t, 64> non_intra_{};
};

}  // namespace

std::vector<std::uint8_t> random_stream(const RandomStreamOptions& options, std::uint32_t seed) {
  // A fresh object per call means that the result depends on the options and the seed alone. The
  // distributions may differ between standard libraries, so a seed need not give the same bytes on
  // another one.
  return RandomStream(options, seed).build();
}

}  // namespace zef::formats::test
