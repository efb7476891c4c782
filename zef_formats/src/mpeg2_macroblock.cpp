// MPEG-2 video: slices, macroblocks, motion compensation, coefficients,
// inverse quantisation and the inverse DCT.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mpeg2_internal.hpp"
#include "zef/base/fault.hpp"

namespace zef::formats::mpeg2 {
namespace detail {
namespace {

// These match the values of picture_coding_type. type_table treats anything other than kTypeI and
// kTypeP as a B picture.
constexpr std::uint32_t kTypeI = 1;
constexpr std::uint32_t kTypeP = 2;
constexpr std::uint32_t kTypeB = 3;

// ---------------------------------------------------------------------------
// Prediction

// Prediction of a Size x Size block from (x, y) in half samples, borders repeated.
template <int Size>
void fetch(const DspKernels& dsp, const std::uint8_t* plane, std::uint32_t stride,
           std::uint32_t rows, std::int32_t x, std::int32_t y, bool average, std::uint8_t* dst,
           std::ptrdiff_t ds) {
  // The shift rounds down, also for negative positions, and the low bit is the remaining half: x =
  // -3 gives sx = -2 and hx = 1, that is -2 + 0.5.
  const std::int64_t sx = x >> 1;
  const std::int64_t sy = y >> 1;
  const int hx = x & 1;
  const int hy = y & 1;
  const std::uint8_t* src;
  std::ptrdiff_t ss;
  // One row and one column more than the block, so the same buffer serves every half-sample
  // position.
  std::uint8_t edge[(Size + 1) * (Size + 1)];
  // The extra column or row counts only when its half flag is set, so a whole-sample block
  // touching the right or bottom border is still read straight from the plane. The stride also
  // serves as the plane width here.
  if (sx >= 0 && sy >= 0 && sx + Size + hx <= std::int64_t{stride} &&
      sy + Size + hy <= std::int64_t{rows}) [[likely]] {
    src = plane + sy * stride + sx;
    ss = stride;
  } else {
    const std::int64_t max_x = std::int64_t{stride} - 1;
    const std::int64_t max_y = std::int64_t{rows} - 1;
    for (int i = 0; i <= Size; ++i) {
      // Each coordinate is clamped by itself, so a block wholly outside the plane works too: with
      // sx = -20 and Size 16 all 17 columns read column 0.
      const std::int64_t r = std::clamp<std::int64_t>(sy + i, 0, max_y);
      for (int j = 0; j <= Size; ++j) {
        const std::int64_t c = std::clamp<std::int64_t>(sx + j, 0, max_x);
        edge[i * (Size + 1) + j] = plane[r * stride + c];
      }
    }
    src = edge;
    ss = Size + 1;
  }
  // Forms the index 0 to 3 of the kernel tables: bit 0 horizontal, bit 1 vertical.
  const int half = hx | (hy << 1);
  const PredictFn predict =
      Size == 16 ? dsp.predict16[average ? 1 : 0][half] : dsp.predict8[average ? 1 : 0][half];
  predict(src, ss, dst, ds);
}

// A P picture predicts forward from the newer buffer and has no backward reference; other pictures
// use older for forward and newer for backward. The result is null when there is no such picture,
// which the caller has to check.
const PictureBuffer* reference(const DecoderState& s, int direction) {
  if (s.picture_coding_type == kTypeP) return direction == 0 ? s.newer.get() : nullptr;
  return direction == 0 ? s.older.get() : s.newer.get();
}

// Writes the macroblock's prediction into the current picture.
Status predict_macroblock(DecoderState& s, std::uint32_t mb_x, std::uint32_t mb_y,
                          std::uint16_t flags) {
  // The reference planes are addressed with the current picture's width and height, so both
  // buffers need the same dimensions.
  PictureBuffer& cur = *s.current;
  const std::uint32_t w = cur.width;
  const std::uint32_t h = cur.height;
  const std::uint32_t cw = w / 2;
  const std::uint32_t ch = h / 2;
  std::uint8_t* dy = cur.y.data() + std::size_t{16 * mb_y} * w + 16 * mb_x;
  const std::size_t coff = std::size_t{8 * mb_y} * cw + 8 * mb_x;
  // Doubles as the average flag for fetch: the first direction overwrites the destination and the
  // second is averaged into it.
  bool predicted = false;
  for (int d = 0; d < 2; ++d) {
    const std::uint16_t bit = d == 0 ? kMacroblockMotionForward : kMacroblockMotionBackward;
    if ((flags & bit) == 0) continue;
    const PictureBuffer* ref = reference(s, d);
    if (ref == nullptr) return fail("prediction from a missing reference picture");
    const std::int32_t vx = s.motion_predictor[d][0];
    const std::int32_t vy = s.motion_predictor[d][1];
    const auto x = static_cast<std::int32_t>(mb_x);
    const auto y = static_cast<std::int32_t>(mb_y);
    // Positions are in half samples, so a macroblock step of 16 samples counts 32. The vector is
    // read from motion_predictor, which therefore has to be up to date before this call.
    fetch<16>(*s.dsp, ref->y.data(), w, h, 32 * x + vx, 32 * y + vy, predicted, dy, w);
    // Chroma has half the resolution, so the vector is halved and again counted in half samples.
    // The division truncates toward zero: -3 gives -1, where a shift would give -2.
    const std::int32_t cx = 16 * x + vx / 2;
    const std::int32_t cy = 16 * y + vy / 2;
    fetch<8>(*s.dsp, ref->cb.data(), cw, ch, cx, cy, predicted, cur.cb.data() + coff, cw);
    fetch<8>(*s.dsp, ref->cr.data(), cw, ch, cx, cy, predicted, cur.cr.data() + coff, cw);
    predicted = true;
  }
  if (!predicted) return fail("a non-intra macroblock without prediction");
  return {};
}

// Inverse DCT of the decoded block, written into the picture.
template <bool Add>
void transform_and_write(const DspKernels& dsp, std::int16_t* block, std::uint32_t row_mask,
                         std::uint8_t* dst, std::ptrdiff_t stride) {
  // read_block sets kAcBit for any position other than 0, so a further coefficient in row 0 makes
  // the mask 0x101 and does not match here.
  if (row_mask == 1) {  // coefficient 0 alone
    // Gives what the full transform would give for each sample: a coefficient of 801 becomes 6408
    // in the row pass and (16383 * 6440) >> 20 = 100 in the column pass.
    const std::int32_t v = idct_dc_value(block[0]);
    // The other 63 entries are zero already, so this alone restores the all-zero block that the
    // next macroblock expects.
    block[0] = 0;
    if constexpr (Add) {
      dsp.dc_add(v, dst, stride);
    } else {
      const auto sample = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      for (int r = 0; r < 8; ++r) std::memset(dst + r * stride, sample, 8);
    }
    return;
  }
  if constexpr (Add) {
    // The mask drops kAcBit, which is not a row.
    dsp.idct_add(block, row_mask & 0xFF, dst, stride);
  } else {
    dsp.idct_put(block, row_mask & 0xFF, dst, stride);
  }
}

// ---------------------------------------------------------------------------
// Macroblocks

// Per scan index: the raster position (bits 0-7), the bit of its row (bits
// 8-15), kAcBit (bit 16) for every position but 0, and the matrix entry there
// times quantiser_scale (bits 17-31).
using QuantTable = std::array<std::uint32_t, 64>;

// In the row mask of a block: a coefficient other than coefficient 0 is set.
constexpr std::uint32_t kAcBit = 0x100;

// Values that stay fixed for a slice, plus the two quantiser tables, which follow the current
// quantiser_scale and are rebuilt when it changes.
struct SliceContext {
  std::uint32_t mb_width = 0;
  std::uint32_t mb_count = 0;
  std::int32_t dc_reset = 0;
  const std::uint8_t* scan = nullptr;
  QuantTable intra_quant{};
  QuantTable non_intra_quant{};
};

// Folds scan, matrix and scale into one word so the coefficient loop needs a single lookup.
// Position 9 with matrix entry 16 and scale 4 gives 9 in the low byte, row bits 0x102 above it and
// 64 from bit 17 on. The product has 15 bits of room; the linear scale reaches at most 255 * 62 =
// 15810.
void fill_quant(QuantTable& table, const std::uint8_t* scan,
                const std::array<std::uint8_t, 64>& matrix, std::uint32_t quantiser_scale) {
  for (std::uint32_t i = 0; i < 64; ++i) {
    const std::uint32_t pos = scan[i];
    const std::uint32_t rows = (1u << (pos >> 3)) | (pos != 0 ? kAcBit : 0);
    table[i] = pos | (rows << 8) | ((matrix[pos] * quantiser_scale) << 17);
  }
}

Status read_quantiser_scale(DecoderState& s, BitReader& b, SliceContext& ctx) {
  const std::uint32_t code = b.read(5);
  if (code == 0) return fail("quantiser_scale_code 0");
  const std::uint32_t scale = s.q_scale_type ? kNonLinearQuantiserScale[code] : 2 * code;
  // Refilling two tables of 64 entries is avoided when a macroblock repeats the current scale.
  // This holds only because every change of scale within a slice goes through here.
  if (scale != s.quantiser_scale) {
    s.quantiser_scale = scale;
    fill_quant(ctx.intra_quant, ctx.scan, s.intra_matrix, scale);
    fill_quant(ctx.non_intra_quant, ctx.scan, s.non_intra_matrix, scale);
  }
  return {};
}

// Reads the horizontal and then the vertical component and updates motion_predictor in place, so
// the result is both the vector for this macroblock and the base for the next difference.
Status read_motion_vector(DecoderState& s, BitReader& b, int direction) {
  for (int t = 0; t < 2; ++t) {
    const std::uint32_t f = s.f_code[direction][t];
    if (f < 1 || f > 9) return fail(fmt::format("f_code {}", f));
    const std::uint32_t r = f - 1;
    const auto m = read_vlc(b, s.tables->motion_code);
    if (!m) return std::unexpected(m.error());
    std::int32_t difference = 0;
    if (*m != 0) {
      // A zero motion code carries neither sign nor residual, so nothing more may be read for it.
      const bool negative = b.read_bit();
      const std::int32_t residual = r > 0 ? static_cast<std::int32_t>(b.read(r)) : 0;
      // With f = 3, so r = 2, motion code 2 and residual 3 give (1 << 2) + 3 + 1 = 8.
      difference = ((*m - 1) << r) + residual + 1;
      if (negative) difference = -difference;
    }
    std::int32_t v = s.motion_predictor[direction][t] + difference;
    // Vectors wrap around within -range..range - 1. For r = 2 the range is 64, so a predictor of
    // 60 plus 8 gives 68, which becomes 68 - 128 = -60.
    const std::int32_t range = 16 << r;
    if (v < -range) v += 2 * range;
    if (v > range - 1) v -= 2 * range;
    s.motion_predictor[direction][t] = v;
  }
  return {};
}

void reset_dc(DecoderState& s, const SliceContext& ctx) {
  s.dc_predictor[0] = s.dc_predictor[1] = s.dc_predictor[2] = ctx.dc_reset;
}

// Decodes the coefficients of block `index_in_mb` into s.blocks; returns the
// rows that may be non-zero, with kAcBit when a coefficient besides 0 is set.
template <bool Intra>
std::expected<std::uint32_t, Mpeg2Error> read_block(DecoderState& s, BitReader& reader,
                                                    const SliceContext& ctx, int index_in_mb) {
  BitReader& b = reader;
  std::int16_t* blk = s.blocks[index_in_mb];  // all zero: each transform clears it
  std::uint32_t row_mask = 0;
  // The XOR of all coefficients; its lowest bit tells whether their sum is odd, which decides the
  // adjustment at the end.
  std::uint32_t parity = 0;
  std::uint32_t index;
  const DctVlc* table;
  const DctVlc* next_table;
  const QuantTable& quant = Intra ? ctx.intra_quant : ctx.non_intra_quant;
  if constexpr (Intra) {
    const VlcTable& sizes =
        index_in_mb < 4 ? s.tables->dct_dc_size_luminance : s.tables->dct_dc_size_chrominance;
    const auto size = read_vlc(b, sizes);
    if (!size) return std::unexpected(size.error());
    std::int32_t diff = 0;
    if (*size != 0) {
      const std::uint32_t v = b.read(static_cast<unsigned>(*size));
      // Values with a leading 0 bit stand for negative differences. For size 3, v = 4..7 is taken
      // as it is, while v = 2 gives 2 - 8 + 1 = -5.
      diff = v < (1u << (*size - 1)) ? static_cast<std::int32_t>(v) - (1 << *size) + 1
                                     : static_cast<std::int32_t>(v);
    }
    // Blocks 0 to 3 share the luma predictor; blocks 4 and 5 use entries 1 and 2.
    std::int32_t& predictor = s.dc_predictor[index_in_mb < 4 ? 0 : index_in_mb - 3];
    predictor += diff;
    // Saturated like every other coefficient, so a hostile stream cannot
    // overflow the transform; valid streams never reach the bounds.
    const std::int64_t dc = std::clamp<std::int64_t>(
        std::int64_t{predictor} * (1 << (3 - s.intra_dc_precision)), -2048, 2047);
    blk[0] = static_cast<std::int16_t>(dc);
    parity = static_cast<std::uint32_t>(dc);
    // Row 0 is marked even when the coefficient is 0, and the coefficient loop starts at scan
    // index 1 because index 0 is taken.
    row_mask = 1;
    index = 1;
    table = s.intra_vlc_format ? &s.dct->one : &s.dct->zero;
    next_table = table;
  } else {
    index = 0;
    // Only the first coefficient of a non-intra block uses this table; the loop switches to
    // next_table after it.
    table = &s.dct->first;
    next_table = &s.dct->zero_non_intra;
  }
  // The coefficient loop reads from `w`, the bits from `bit` on (`valid` of
  // them), so that the next code does not wait for a load from the stream.
  std::uint64_t bit = b.pos;
  std::uint64_t w = b.word_at(bit);
  std::uint32_t valid = 64 - static_cast<std::uint32_t>(bit & 7);
  const auto consume = [&](std::uint32_t n) {
    w <<= n;
    valid -= n;
    bit += n;
  };
  constexpr std::uint32_t kLongestCode = 24;  // an escape
  for (;;) {
    // A refill gives at least 57 bits, enough for two of the longest codes, so most passes skip
    // it. Without this check lookup would see zeros in place of stream bits.
    if (valid < kLongestCode) {
      w = b.word_at(bit);
      valid = 64 - static_cast<std::uint32_t>(bit & 7);
    }
    const DctVlc::Entry e = table->lookup(w);
    std::uint32_t run = e.run;
    std::int32_t level = e.level;
    if (run >= DctVlc::kEndOfBlock) [[unlikely]] {
      if (run == DctVlc::kEndOfBlock) {
        consume(e.length);
        break;
      }
      if (run != DctVlc::kEscape) {
        // The loop keeps its own position in bit, so the reader has to be brought up to date
        // before the error is returned.
        b.pos = bit;
        return invalid_code(s.tables->dct_coefficients, bit);
      }
      // An escape is a 6-bit code followed by a 6-bit run and a 12-bit signed level. The
      // arithmetic right shift extends the sign, so 0xFFF reads as -1. Both fields have to be
      // taken before consume shifts w.
      run = static_cast<std::uint32_t>((w << 6) >> 58);
      level = static_cast<std::int32_t>(static_cast<std::int64_t>(w << 12) >> 52);
      if (level == 0 || level == -2048) return fail("escape level");
      // Brings the level into the form that the non-intra tables already store: -3 becomes -7. The
      // intra tables hold plain levels.
      if constexpr (!Intra) level = 2 * level + ((level >> 31) | 1);
      consume(kLongestCode);
    } else {
      consume(e.length);
    }
    // The run counts the zero coefficients skipped before this one. The limit has to be checked
    // before index is used in the quantiser table.
    index += run;
    if (index > 63) [[unlikely]] {
      return fail("more than 64 coefficients");
    }
    const std::uint32_t q = quant[index];
    const std::uint32_t pos = q & 0xFF;
    row_mask |= (q >> 8) & 0x1FF;
    // Divisions truncating toward zero, without a branch on the sign.
    std::int32_t value = level * static_cast<std::int32_t>(q >> 17);
    if constexpr (Intra) {
      // Adding 15 to negative values makes the shift truncate toward zero: -17 gives (-17 + 15) >>
      // 4 = -1, where a plain shift would give -2. The non-intra case divides by 32 in the same
      // way.
      value = (value + ((value >> 31) & 15)) >> 4;
    } else {
      value = (value + ((value >> 31) & 31)) >> 5;
    }
    // Has to come before the parity update, which counts the saturated values.
    value = std::clamp(value, -2048, 2047);
    blk[pos] = static_cast<std::int16_t>(value);
    parity ^= static_cast<std::uint32_t>(value);
    ++index;
    table = next_table;
  }
  b.pos = bit;
  // An even sum is made odd by flipping the lowest bit of the last coefficient. Row 7 and kAcBit
  // then have to be set, or the transform would treat the block as coefficient 0 alone: an intra
  // block holding only 1024 gets blk[63] = 1 and the mask 0x181.
  if ((parity & 1) == 0) {
    blk[63] ^= 1;
    row_mask |= 0x80 | kAcBit;
  }
  return row_mask;
}

// Decodes every coded block of the macroblock first and transforms them
// after, so the transform does not wait on the coefficient stores just made.
Status decode_blocks(DecoderState& s, BitReader& b, const SliceContext& ctx, std::uint32_t mb_x,
                     std::uint32_t mb_y, std::uint32_t pattern, bool intra) {
  std::uint32_t rows[6] = {};
  for (int k = 0; k < 6; ++k) {
    // The pattern lists the blocks from its top bit down: 0x20 is block 0 and 0x01 is block 5.
    // Both loops have to use the same test, since rows[k] is filled only for coded blocks.
    if ((pattern & (0x20u >> k)) == 0) continue;
    const auto r = intra ? read_block<true>(s, b, ctx, k) : read_block<false>(s, b, ctx, k);
    if (!r) return std::unexpected(r.error());
    rows[k] = *r;
  }
  PictureBuffer& cur = *s.current;
  const std::uint32_t w = cur.width;
  const std::uint32_t cw = w / 2;
  for (int k = 0; k < 6; ++k) {
    if ((pattern & (0x20u >> k)) == 0) continue;
    std::uint8_t* dst;
    std::ptrdiff_t stride;
    if (k < 4) {
      // The four luma blocks lie in a 2 x 2 square: k = 3 is 8 rows down and 8 columns right.
      dst = cur.y.data() + std::size_t{16 * mb_y + 8 * (k / 2)} * w + 16 * mb_x + 8 * (k % 2);
      stride = w;
    } else {
      std::vector<std::uint8_t>& plane = k == 4 ? cur.cb : cur.cr;
      dst = plane.data() + std::size_t{8 * mb_y} * cw + 8 * mb_x;
      stride = cw;
    }
    if (intra) {
      // Intra blocks replace the samples. The other branch adds to the prediction, so
      // predict_macroblock has to have run for this macroblock before.
      transform_and_write<false>(*s.dsp, s.blocks[k], rows[k], dst, stride);
    } else {
      transform_and_write<true>(*s.dsp, s.blocks[k], rows[k], dst, stride);
    }
  }
  return {};
}

const VlcTable& type_table(const DecoderState& s) {
  switch (s.picture_coding_type) {
    case kTypeI:
      return s.tables->macroblock_type_i;
    case kTypeP:
      return s.tables->macroblock_type_p;
    default:
      return s.tables->macroblock_type_b;
  }
}

// Nothing is read from the stream for a skipped macroblock. It has no residual, so the prediction
// is its final content.
Status skipped_macroblock(DecoderState& s, const SliceContext& ctx, std::uint32_t address) {
  constexpr const char* kBadSkip = "a skipped macroblock in an I picture or after an intra one";
  reset_dc(s, ctx);
  const std::uint32_t x = address % ctx.mb_width;
  const std::uint32_t y = address / ctx.mb_width;
  if (s.picture_coding_type == kTypeP) {
    // In a P picture the macroblock is copied from the same place in the reference, and the zeroed
    // vector is also the base for the next coded one.
    s.motion_predictor[0][0] = s.motion_predictor[0][1] = 0;
    return predict_macroblock(s, x, y, kMacroblockMotionForward);
  }
  // A B picture repeats the directions of the last coded macroblock with the vectors still in
  // motion_predictor. previous_type is not changed here, so a run of skipped macroblocks all
  // repeat the same one.
  if (s.picture_coding_type == kTypeB && (s.previous_type & kMacroblockIntra) == 0) {
    return predict_macroblock(
        s, x, y, s.previous_type & (kMacroblockMotionForward | kMacroblockMotionBackward));
  }
  return fail(kBadSkip);
}

Status decode_macroblocks(DecoderState& s, BitReader& b, SliceContext& ctx, std::uint32_t row) {
  bool first = true;
  std::uint64_t previous = std::uint64_t{row} * ctx.mb_width;
  const VlcTable& types = type_table(s);
  for (;;) {
    std::uint64_t increment = 0;
    // Stuffing adds nothing and each escape adds 33, so one escape followed by 5 gives an
    // increment of 38.
    for (;;) {
      const auto v = read_vlc(b, s.tables->macroblock_address_increment);
      if (!v) return std::unexpected(v.error());
      if (*v == kMacroblockStuffing) continue;
      if (*v == kMacroblockEscape) {
        increment += 33;
        continue;
      }
      increment += static_cast<std::uint64_t>(*v);
      break;
    }
    // The first increment counts from the start of the row, so 1 means its first macroblock. With
    // 45 per row, row 2 and increment 3 give 90 + 3 - 1 = 92; a second increment of 3 leads to 95
    // and leaves 93 and 94 skipped.
    const std::uint64_t address =
        first ? std::uint64_t{row} * ctx.mb_width + increment - 1 : previous + increment;
    if (address >= ctx.mb_count) return fail("macroblock address past the picture");
    // A gap before the first macroblock of a slice is not filled in. Later gaps have to be handled
    // before the type code is read, because they depend on the previous macroblock's type, vectors
    // and predictors.
    if (!first) {
      for (std::uint64_t a = previous + 1; a < address; ++a) {
        if (auto st = skipped_macroblock(s, ctx, static_cast<std::uint32_t>(a)); !st) return st;
        s.current->mark_written(static_cast<std::uint32_t>(a));
      }
    }
    const std::uint32_t mb_x = static_cast<std::uint32_t>(address % ctx.mb_width);
    const std::uint32_t mb_y = static_cast<std::uint32_t>(address / ctx.mb_width);

    const auto type_code = read_vlc(b, types);
    if (!type_code) return std::unexpected(type_code.error());
    auto type = static_cast<std::uint16_t>(*type_code);
    const bool intra = (type & kMacroblockIntra) != 0;
    // The fields follow each other in stream order: scale, forward vector, backward vector,
    // marker, pattern. Moving one of these reads would put all later ones out of step.
    if (type & kMacroblockQuant) {
      if (auto st = read_quantiser_scale(s, b, ctx); !st) return st;
    }
    // An intra macroblock may carry a forward vector that is not used to predict it; it is still
    // read and stays in motion_predictor.
    const bool concealment = intra && s.concealment_motion_vectors;
    if ((type & kMacroblockMotionForward) || concealment) {
      if (auto st = read_motion_vector(s, b, 0); !st) return st;
    }
    if (type & kMacroblockMotionBackward) {
      if (auto st = read_motion_vector(s, b, 1); !st) return st;
    }
    if (concealment) b.skip(1);  // marker bit

    // Without a pattern code an intra macroblock has all six blocks coded and a non-intra one has
    // none.
    std::uint32_t pattern = 0;
    if (type & kMacroblockPattern) {
      const auto cbp = read_vlc(b, s.tables->coded_block_pattern);
      if (!cbp) return std::unexpected(cbp.error());
      pattern = static_cast<std::uint32_t>(*cbp);
    } else if (intra) {
      pattern = 63;
    }

    if (!intra) {
      // The DC predictors carry over only between consecutive intra macroblocks.
      reset_dc(s, ctx);
      // In a P picture a missing forward flag means a zero vector, not a missing prediction. The
      // flag is set so that predict_macroblock and previous_type both see a forward macroblock.
      if (s.picture_coding_type == kTypeP && (type & kMacroblockMotionForward) == 0) {
        s.motion_predictor[0][0] = s.motion_predictor[0][1] = 0;
        type |= kMacroblockMotionForward;
      }
      if (auto st = predict_macroblock(s, mb_x, mb_y, type); !st) return st;
    } else if (!s.concealment_motion_vectors) {
      std::memset(s.motion_predictor, 0, sizeof s.motion_predictor);
    }
    // Stored only after the skipped macroblocks before this one are done, as they still need the
    // earlier type.
    s.previous_type = type;
    s.current->mark_written(static_cast<std::uint32_t>(address));

    if (auto st = decode_blocks(s, b, ctx, mb_x, mb_y, pattern, intra); !st) return st;

    // 23 zero bits mark the end of the slice. Bits past the end of the data read as zero, so the
    // last slice of a stream ends here as well.
    if (b.peek(23) == 0) return {};
    if (b.past_end()) return fail("a slice past the end of the stream");
    first = false;
    previous = address;
  }
}

}  // namespace

// Sets up the per-slice state and hands over to decode_macroblocks, which for each macroblock
// predicts first and then adds or writes the coded blocks. It needs s.current and the table
// pointers in place.
Status decode_slice(DecoderState& s, std::uint32_t slice_code) {
  const PictureBuffer& cur = *s.current;
  SliceContext ctx;
  ctx.mb_width = cur.width / 16;
  ctx.mb_count = ctx.mb_width * (cur.height / 16);
  // Chosen so that the scaled coefficient is 1024 at every precision: 128 * 8 at precision 0 and
  // 512 * 2 at precision 2.
  ctx.dc_reset = 128 << s.intra_dc_precision;
  ctx.scan = s.alternate_scan ? kAlternateScan.data() : kZigzag.data();
  const std::uint32_t mb_height = cur.height / 16;

  // Start code values count from 1, so value 1 is row 0. A row outside the picture is refused
  // before any bit is read.
  const std::uint32_t row = slice_code - 1;
  if (row >= mb_height) return fail(fmt::format("slice row {}", row));
  BitReader b = s.bits;
  // The slice is read through the local copy b, and the destructor stores its position back on
  // every return, errors included. Until then s.bits is out of date, so the functions called here
  // have to use b.
  struct WriteBack {
    DecoderState& s;
    BitReader& b;
    ~WriteBack() { s.bits = b; }
  } write_back{s, b};

  s.quantiser_scale = 0;  // fills the quantiser tables below
  if (auto st = read_quantiser_scale(s, b, ctx); !st) return st;
  if (b.read_bit()) {
    b.skip(8);                       // intra_slice, reserved bits
    while (b.read_bit()) b.skip(8);  // extra_information_slice
  }
  reset_dc(s, ctx);
  std::memset(s.motion_predictor, 0, sizeof s.motion_predictor);
  return decode_macroblocks(s, b, ctx, row);
}

}  // namespace detail

// Gives access to fetch with the best kernel set, for planes and blocks held by the caller. The
// block is written without gaps, its stride equal to size; with average set it has to hold the
// earlier prediction already.
void fetch_prediction(std::span<const std::uint8_t> plane, std::uint32_t stride, std::uint32_t rows,
                      std::uint32_t size, std::int32_t x, std::int32_t y, bool average,
                      std::span<std::uint8_t> block) {
  ZEF_ASSERT(size == 16 || size == 8, "prediction block size is 8 or 16");
  ZEF_ASSERT(stride > 0 && rows > 0 && plane.size() >= std::size_t{stride} * rows,
             "prediction plane smaller than its stride and rows");
  ZEF_ASSERT(block.size() >= std::size_t{size} * size, "prediction block too small");
  const detail::DspKernels& dsp = detail::dsp_kernels(Mpeg2Kernels::Best);
  if (size == 16) {
    detail::fetch<16>(dsp, plane.data(), stride, rows, x, y, average, block.data(), 16);
  } else {
    detail::fetch<8>(dsp, plane.data(), stride, rows, x, y, average, block.data(), 8);
  }
}

}  // namespace zef::formats::mpeg2
