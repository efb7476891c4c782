// MPEG-2 pixel kernels: portable and SSE2 forms of the same integer arithmetic.
#include "mpeg2_dsp.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zef::formats::mpeg2::detail {
namespace {

// ---------------------------------------------------------------------------
// Portable inverse DCT

// Row pass in 32 bits; outputs kept as 16-bit values. A row with only its
// first coefficient set takes the shortcut x0 * 8.
void idct_row(std::int16_t* r) {
  // Two 8-byte loads test coefficients 1 to 7 in one comparison; the mask leaves out r[0], which
  // sits in the low 16 bits of lo on little-endian machines and in the high 16 bits on big-endian
  // ones.
  std::uint64_t lo;
  std::uint64_t hi;
  std::memcpy(&lo, r, 8);
  std::memcpy(&hi, r + 4, 8);
  const std::uint64_t dc_mask =
      std::endian::native == std::endian::little ? 0xFFFFull : 0xFFFFull << 48;
  // This branch affects the values, not only the speed: for r[0] = 2047 the shortcut gives 16376,
  // while the general path gives (16383 * 2047 + 1024) >> 11 = 16375. Every other kernel set has
  // to apply the same rule to stay bit-exact.
  if (((lo & ~dc_mask) | hi) == 0) {
    const auto v = static_cast<std::int16_t>(r[0] * 8);
    for (int i = 0; i < 8; ++i) r[i] = v;
    return;
  }
  // With inputs within -2048..2047 the sums stay below 2048 * 122424 + 1024, about 2.5e8, so 32
  // bits are enough here.
  const std::int32_t x0 = r[0], x1 = r[1], x2 = r[2], x3 = r[3];
  const std::int32_t x4 = r[4], x5 = r[5], x6 = r[6], x7 = r[7];
  // a0 to a3 combine the even coefficients and b0 to b3 the odd ones; outputs k and 7 - k share
  // one pair, as a sum and as a difference. The 1024 is half of 2^11 and rounds the later shift.
  const std::int32_t a0 = W4 * x0 + W2 * x2 + W4 * x4 + W6 * x6 + 1024;
  const std::int32_t a1 = W4 * x0 + W6 * x2 - W4 * x4 - W2 * x6 + 1024;
  const std::int32_t a2 = W4 * x0 - W6 * x2 - W4 * x4 + W2 * x6 + 1024;
  const std::int32_t a3 = W4 * x0 - W2 * x2 + W4 * x4 - W6 * x6 + 1024;
  const std::int32_t b0 = W1 * x1 + W3 * x3 + W5 * x5 + W7 * x7;
  const std::int32_t b1 = W3 * x1 - W7 * x3 - W1 * x5 - W5 * x7;
  const std::int32_t b2 = W5 * x1 - W1 * x3 + W7 * x5 + W3 * x7;
  const std::int32_t b3 = W7 * x1 - W5 * x3 + W3 * x5 - W1 * x7;
  // Extreme rows can exceed 16 bits after the shift, and the cast then wraps: 40000 becomes
  // -25536. The vector passes reproduce this wrap, so replacing it with saturation would break the
  // match between the sets.
  r[0] = static_cast<std::int16_t>((a0 + b0) >> 11);
  r[1] = static_cast<std::int16_t>((a1 + b1) >> 11);
  r[2] = static_cast<std::int16_t>((a2 + b2) >> 11);
  r[3] = static_cast<std::int16_t>((a3 + b3) >> 11);
  r[4] = static_cast<std::int16_t>((a3 - b3) >> 11);
  r[5] = static_cast<std::int16_t>((a2 - b2) >> 11);
  r[6] = static_cast<std::int16_t>((a1 - b1) >> 11);
  r[7] = static_cast<std::int16_t>((a0 - b0) >> 11);
}

// Column pass over all eight columns. T is std::int32_t when every input is
// small enough for 32-bit sums to be exact, else std::int64_t.
template <class T>
void idct_columns(const std::int16_t* in, std::int32_t* out) {
  // Equals adding 32 to x0 before its multiplication by W4. The value is 524256, slightly less
  // than half of 2^20, and idct_dc_value uses the same term, so both have to change together.
  constexpr T kBias = 32 * W4;
  for (int c = 0; c < 8; ++c) {
    const T x0 = in[c], x1 = in[8 + c], x2 = in[16 + c], x3 = in[24 + c];
    const T x4 = in[32 + c], x5 = in[40 + c], x6 = in[48 + c], x7 = in[56 + c];
    const T a0 = W4 * x0 + W2 * x2 + W4 * x4 + W6 * x6 + kBias;
    const T a1 = W4 * x0 + W6 * x2 - W4 * x4 - W2 * x6 + kBias;
    const T a2 = W4 * x0 - W6 * x2 - W4 * x4 + W2 * x6 + kBias;
    const T a3 = W4 * x0 - W2 * x2 + W4 * x4 - W6 * x6 + kBias;
    const T b0 = W1 * x1 + W3 * x3 + W5 * x5 + W7 * x7;
    const T b1 = W3 * x1 - W7 * x3 - W1 * x5 - W5 * x7;
    const T b2 = W5 * x1 - W1 * x3 + W7 * x5 + W3 * x7;
    const T b3 = W7 * x1 - W5 * x3 + W3 * x5 - W1 * x7;
    // Results are not clamped here. Even for 16-bit inputs at their extremes they stay within
    // +-4096, so the 64-bit sums fit the 32-bit output after the shift.
    out[c] = static_cast<std::int32_t>((a0 + b0) >> 20);
    out[8 + c] = static_cast<std::int32_t>((a1 + b1) >> 20);
    out[16 + c] = static_cast<std::int32_t>((a2 + b2) >> 20);
    out[24 + c] = static_cast<std::int32_t>((a3 + b3) >> 20);
    out[32 + c] = static_cast<std::int32_t>((a3 - b3) >> 20);
    out[40 + c] = static_cast<std::int32_t>((a2 - b2) >> 20);
    out[48 + c] = static_cast<std::int32_t>((a1 - b1) >> 20);
    out[56 + c] = static_cast<std::int32_t>((a0 - b0) >> 20);
  }
}

// Largest column input for which every column sum fits 32 bits:
// (W1+W3+W5+W7 + W4+W2+W4+W6) * 17536 + 32 * W4 < 2^31.
constexpr std::int16_t kColumn32Limit = 17536;

// The bound is symmetric and inclusive: 17536 and -17536 still pass. idct_simd makes the same
// decision with vector compares.
bool columns_fit_32(const std::int16_t* block) {
  for (int i = 0; i < 64; ++i) {
    if (block[i] > kColumn32Limit || block[i] < -kColumn32Limit) return false;
  }
  return true;
}

inline std::uint8_t clamp_sample(std::int32_t v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Writes transformed values: put replaces the samples, add adds them to the
// prediction; both clamped to 0..255.
template <bool Add>
void write_block(const std::int32_t* v, std::uint8_t* dst, std::ptrdiff_t stride) {
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      // The reference is read only when Add is set; a put ignores what the picture held before.
      std::uint8_t& d = dst[i * stride + j];
      d = clamp_sample(Add ? d + v[i * 8 + j] : v[i * 8 + j]);
    }
  }
}

// Columns of a block whose row pass is done, in 64 bits where 32 could overflow.
template <bool Add>
void columns_and_write(const std::int16_t* block, std::uint8_t* dst, std::ptrdiff_t stride) {
  // Expects the output of the row pass, not raw coefficients, and leaves the block as it is; both
  // callers clear it afterwards. idct_simd also comes here when its row results are too large for
  // 32-bit column sums.
  alignas(16) std::int32_t out[64];
  if (columns_fit_32(block)) [[likely]] {
    idct_columns<std::int32_t>(block, out);
  } else {
    idct_columns<std::int64_t>(block, out);
  }
  write_block<Add>(out, dst, stride);
}

// Transforms in place: the row pass overwrites the coefficients in the block and the column pass
// reads them from there.
template <bool Add>
void idct_portable(std::int16_t* block, std::uint32_t row_mask, std::uint8_t* dst,
                   std::ptrdiff_t stride) {
  for (int r = 0; r < 8; ++r) {
    // A row outside the mask has to be all zero already. Its row pass would give zeros again, so
    // skipping it changes nothing; a non-zero row left out of the mask would reach the column pass
    // untransformed.
    if (row_mask & (1u << r)) idct_row(block + 8 * r);
  }
  columns_and_write<Add>(block, dst, stride);
  // The coefficient reader writes only non-zero positions and relies on finding zeros elsewhere,
  // so the block has to be cleared before it is used again.
  std::memset(block, 0, 64 * sizeof *block);
}

// Takes the already transformed value from idct_dc_value, not the coefficient itself.
void dc_add_portable(std::int32_t value, std::uint8_t* dst, std::ptrdiff_t stride) {
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      std::uint8_t& d = dst[i * stride + j];
      d = clamp_sample(d + value);
    }
  }
}

// ---------------------------------------------------------------------------
// Portable prediction

inline std::uint8_t avg2(std::uint32_t a, std::uint32_t b) {
  // Halves round up, so avg2(10, 11) is 11. _mm_avg_epu8 rounds the same way, which lets the SSE2
  // code use it in place of this function.
  return static_cast<std::uint8_t>((a + b + 1) >> 1);
}

// Half holds the half-sample flags: bit 0 for horizontal, bit 1 for vertical. With Average the
// destination has to hold an earlier prediction, which is blended in.
template <int Size, bool Average, int Half>
void predict_portable(const std::uint8_t* src, std::ptrdiff_t ss, std::uint8_t* dst,
                      std::ptrdiff_t ds) {
  for (int i = 0; i < Size; ++i) {
    const std::uint8_t* a = src + i * ss;
    // The row below is read only for Half 2 and 3, and column Size only for Half 1 and 3, so a
    // whole-sample prediction needs no extra row or column of source.
    const std::uint8_t* c = a + ss;
    std::uint8_t* d = dst + i * ds;
    for (int j = 0; j < Size; ++j) {
      std::uint8_t v;
      if constexpr (Half == 0) {
        v = a[j];
      } else if constexpr (Half == 1) {
        v = avg2(a[j], a[j + 1]);
      } else if constexpr (Half == 2) {
        v = avg2(a[j], c[j]);
      } else {
        // The four samples are summed before a single rounding. Nesting avg2 would round twice:
        // for 0, 0, 0, 1 this gives (1 + 2) >> 2 = 0, but nested averages give 1.
        v = static_cast<std::uint8_t>((std::uint32_t{a[j]} + a[j + 1] + c[j] + c[j + 1] + 2) >> 2);
      }
      // The interpolated sample is rounded first and then averaged with the destination, so the
      // two roundings are separate steps that the SSE2 version repeats in the same order.
      d[j] = Average ? avg2(d[j], v) : v;
    }
  }
}

// Expands to the [average][half] table of DspKernels for one block size. The order matters,
// because fetch picks the function by these two indices alone.
#define ZEF_PREDICT_SET(fn, size)                                                       \
  {                                                                                     \
    {fn<size, false, 0>, fn<size, false, 1>, fn<size, false, 2>, fn<size, false, 3>}, { \
      fn<size, true, 0>, fn<size, true, 1>, fn<size, true, 2>, fn<size, true, 3>        \
    }                                                                                   \
  }

// Initialised by position: put, add, DC add, then the 16-sample and the 8-sample prediction
// tables. A new or moved member of DspKernels has to be matched in every set.
constexpr DspKernels kPortable = {
    idct_portable<false>,
    idct_portable<true>,
    dc_add_portable,
    ZEF_PREDICT_SET(predict_portable, 16),
    ZEF_PREDICT_SET(predict_portable, 8),
};

#if defined(__SSE2__)

// ---------------------------------------------------------------------------
// SSE2 inverse DCT: transpose, row pass down the lanes, transpose, column pass.

#define ZEF_INLINE [[gnu::always_inline]] inline
// Loops over the eight rows or lanes, unrolled so their arrays stay in registers.
#define ZEF_UNROLL _Pragma("GCC unroll 8")

// Works in place on eight rows of eight 16-bit values and is its own inverse, so idct_simd uses it
// to turn rows into lanes and later back again.
ZEF_INLINE void transpose8x8(__m128i* r) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
  const __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
  const __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
  const __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
  const __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);
  // After the 16-bit interleave, a0 holds columns 0 to 3 of rows 0 and 1. This step joins it with
  // a2, so b0 holds columns 0 and 1 of rows 0 to 3, and the 64-bit step adds rows 4 to 7.
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Gives c0 * first + c1 * second for each 16-bit pair, as a 32-bit sum. _mm_set_epi16 takes its
// arguments from the highest lane down, hence c1 before c0. The constants fit 16 bits, the largest
// being 22725.
ZEF_INLINE __m128i madd(__m128i pairs, std::int16_t c0, std::int16_t c1) {
  return _mm_madd_epi16(pairs, _mm_set_epi16(c1, c0, c1, c0, c1, c0, c1, c0));
}

// One pass of the transform over four lanes (interleaved input pairs
// x0/x4, x2/x6, x1/x3, x5/x7), 32-bit results before their shift.
ZEF_INLINE void pass4(__m128i x04, __m128i x26, __m128i x13, __m128i x57, __m128i bias,
                      __m128i* y) {
  // x0 and x4 share the factor W4, so e0 = W4 * (x0 + x4) serves a0 and a3, and e1 = W4 * (x0 -
  // x4) serves a1 and a2. Adding the bias here puts it into all eight outputs once.
  const __m128i e0 = _mm_add_epi32(madd(x04, W4, W4), bias);
  const __m128i e1 = _mm_add_epi32(madd(x04, W4, -W4), bias);
  const __m128i a0 = _mm_add_epi32(e0, madd(x26, W2, W6));
  const __m128i a1 = _mm_add_epi32(e1, madd(x26, W6, -W2));
  const __m128i a2 = _mm_add_epi32(e1, madd(x26, -W6, W2));
  const __m128i a3 = _mm_add_epi32(e0, madd(x26, -W2, -W6));
  const __m128i b0 = _mm_add_epi32(madd(x13, W1, W3), madd(x57, W5, W7));
  const __m128i b1 = _mm_add_epi32(madd(x13, W3, -W7), madd(x57, -W1, -W5));
  const __m128i b2 = _mm_add_epi32(madd(x13, W5, -W1), madd(x57, W7, W3));
  const __m128i b3 = _mm_add_epi32(madd(x13, W7, -W5), madd(x57, W3, -W1));
  // These additions wrap silently on overflow. The row pass is within range for legal
  // coefficients; for the column pass idct_simd checks the range first.
  y[0] = _mm_add_epi32(a0, b0);
  y[1] = _mm_add_epi32(a1, b1);
  y[2] = _mm_add_epi32(a2, b2);
  y[3] = _mm_add_epi32(a3, b3);
  y[4] = _mm_sub_epi32(a3, b3);
  y[5] = _mm_sub_epi32(a2, b2);
  y[6] = _mm_sub_epi32(a1, b1);
  y[7] = _mm_sub_epi32(a0, b0);
}

// The pass over all eight lanes: x[k] holds input k of each lane; y[k] gets
// the 32-bit output k of the lanes 0-3 (lo) and 4-7 (hi).
ZEF_INLINE void pass8(const __m128i* x, __m128i bias, __m128i* lo, __m128i* hi) {
  // Interleaving places the two factors of each product pair side by side as madd needs them. The
  // low halves yield lanes 0 to 3 and the high halves lanes 4 to 7.
  pass4(_mm_unpacklo_epi16(x[0], x[4]), _mm_unpacklo_epi16(x[2], x[6]),
        _mm_unpacklo_epi16(x[1], x[3]), _mm_unpacklo_epi16(x[5], x[7]), bias, lo);
  pass4(_mm_unpackhi_epi16(x[0], x[4]), _mm_unpackhi_epi16(x[2], x[6]),
        _mm_unpackhi_epi16(x[1], x[3]), _mm_unpackhi_epi16(x[5], x[7]), bias, hi);
}

// (v >> 11) of each 32-bit lane kept as a 16-bit value: bits 11 to 26.
ZEF_INLINE __m128i row_output(__m128i v) {
  // The left shift drops bits 27 to 31 and the arithmetic right shift extends the sign from bit
  // 26, as the portable 16-bit cast does. Without it _mm_packs_epi32 would saturate: 40000 would
  // become 32767 instead of -25536.
  return _mm_srai_epi32(_mm_slli_epi32(v, 5), 16);
}

// The two passes in SSE2: four lanes of 32-bit sums at a time.
struct Sse2Passes {
  // x[k]: coefficient k of each row, becomes output k of each row.
  ZEF_INLINE static void rows(__m128i* x) {
    __m128i lo[8];
    __m128i hi[8];
    pass8(x, _mm_set1_epi32(1024), lo, hi);
    ZEF_UNROLL
    for (int k = 0; k < 8; ++k) x[k] = _mm_packs_epi32(row_output(lo[k]), row_output(hi[k]));
  }
  // x[k]: row k of the row pass, becomes row k of the result (within +-4096).
  ZEF_INLINE static void columns(__m128i* x) {
    __m128i lo[8];
    __m128i hi[8];
    // Needs inputs within +-kColumn32Limit. The shifted results are then far inside 16 bits, so
    // the pack below does not saturate.
    pass8(x, _mm_set1_epi32(32 * W4), lo, hi);
    ZEF_UNROLL
    for (int k = 0; k < 8; ++k) {
      x[k] = _mm_packs_epi32(_mm_srai_epi32(lo[k], 20), _mm_srai_epi32(hi[k], 20));
    }
  }
};

// Transpose, row pass down the lanes, transpose, column pass, write.
template <bool Add, class Passes>
ZEF_INLINE void idct_simd(std::int16_t* block, std::uint8_t* dst, std::ptrdiff_t stride) {
  // All eight rows are held in x, so the block can be cleared while it is loaded, and on the usual
  // path it is not touched again.
  __m128i x[8];
  // A zero the optimiser cannot see through, so that clearing the block
  // stays eight vector stores instead of becoming a slow string store.
  __m128i zero = _mm_setzero_si128();
  asm("" : "+x"(zero));
  ZEF_UNROLL
  for (int r = 0; r < 8; ++r) {
    // The aligned load and store require the block to start on a 16-byte boundary. Each row has to
    // be loaded before its zero is stored.
    auto* p = reinterpret_cast<__m128i*>(block + 8 * r);
    x[r] = _mm_load_si128(p);
    _mm_store_si128(p, zero);
  }
  transpose8x8(x);  // x[k]: coefficient k of each row
  // Rows whose coefficients 1-7 are all zero: x0 * 8.
  const __m128i ac = _mm_or_si128(_mm_or_si128(_mm_or_si128(x[1], x[2]), _mm_or_si128(x[3], x[4])),
                                  _mm_or_si128(_mm_or_si128(x[5], x[6]), x[7]));
  // After the transpose lane r stands for row r, so one compare tests all eight rows. An all-zero
  // row also matches and gets 0 * 8 = 0, which is why the vector kernels need no row mask.
  const __m128i dc_only = _mm_cmpeq_epi16(ac, _mm_setzero_si128());
  // Has to be taken before Passes::rows, which overwrites x[0]. The 16-bit shift wraps like the
  // cast in idct_row.
  const __m128i dc = _mm_and_si128(dc_only, _mm_slli_epi16(x[0], 3));
  Passes::rows(x);
  // Start from the opposite extremes so that the first row output replaces both.
  __m128i most = _mm_set1_epi16(-32768);
  __m128i least = _mm_set1_epi16(32767);
  ZEF_UNROLL
  for (int k = 0; k < 8; ++k) {
    // Lanes marked dc_only take the shortcut value and the others the computed one. The range is
    // measured after this choice because these are the values that the column pass reads.
    x[k] = _mm_or_si128(dc, _mm_andnot_si128(dc_only, x[k]));
    most = _mm_max_epi16(most, x[k]);
    least = _mm_min_epi16(least, x[k]);
  }
  const __m128i limit = _mm_set1_epi16(kColumn32Limit);
  // Strict compares keep exactly +-17536 on the fast path, as columns_fit_32 does. One lane out of
  // range sends the whole block to the fallback.
  const __m128i out_of_range =
      _mm_or_si128(_mm_cmpgt_epi16(most, limit),
                   _mm_cmplt_epi16(least, _mm_sub_epi16(_mm_setzero_si128(), limit)));
  transpose8x8(x);  // back to rows: x[k] is row k of the row pass
  if (_mm_movemask_epi8(out_of_range) != 0) [[unlikely]] {
    // The fallback reads its input from memory, so the row results go back into the block that was
    // cleared on loading, in raster order because the second transpose has already run.
    for (int r = 0; r < 8; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * r), x[r]);
    columns_and_write<Add>(block, dst, stride);
    // The stores above filled the block again, so the clearing done on loading no longer holds.
    std::memset(block, 0, 64 * sizeof *block);
    return;
  }
  Passes::columns(x);
  ZEF_UNROLL
  for (int r = 0; r < 8; ++r) {
    __m128i row = x[r];
    std::uint8_t* d = dst + r * stride;
    if constexpr (Add) {
      // Widening the prediction to 16 bits leaves room for a negative residual; the sum cannot
      // overflow, and the unsigned pack below clamps it to 0..255.
      const __m128i pred =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)), zero);
      row = _mm_add_epi16(row, pred);
    }
    // Only the low eight bytes are stored, so samples to the right of the block stay untouched;
    // the row is packed with itself just to fill the register.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(row, row));
  }
}

// Adapts the template to IdctFn. The mask is unused because idct_simd finds zero rows by itself.
template <bool Add>
void idct_sse2(std::int16_t* block, std::uint32_t /*row_mask*/, std::uint8_t* dst,
               std::ptrdiff_t stride) {
  idct_simd<Add, Sse2Passes>(block, dst, stride);
}

#if defined(__x86_64__) || defined(__i386__)
// Also guards the AVX2 kernel set and the processor check further down, so all three are built
// together or not at all.
#define ZEF_MPEG2_AVX2 1

// The two passes in AVX2: all eight lanes of 32-bit sums at once. Only
// called once the processor is known to have AVX2.
struct Avx2Passes {
  // Lanes 0 to 3 go into the lower half and 4 to 7 into the upper half, so results keep the lane
  // order that pack relies on.
  [[gnu::target("avx2")]] static __m256i join(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  }
  [[gnu::target("avx2")]] static __m256i madd(__m256i pairs, std::int16_t c0, std::int16_t c1) {
    // Packs the two factors into one 32-bit value, c0 in the low half. Going through uint16_t
    // stops a negative c0 from spreading its sign into c1: c0 = -1 and c1 = 2 give 0x0002FFFF.
    const auto both =
        static_cast<std::int32_t>((std::uint32_t(std::uint16_t(c1)) << 16) | std::uint16_t(c0));
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(both));
  }
  // y[k]: the 32-bit output k of all eight lanes, before its shift.
  [[gnu::target("avx2")]] static void pass(const __m128i* x, __m256i bias, __m256i* y) {
    // The same arithmetic as pass4, with both halves of each interleave joined so that one call
    // covers all eight lanes. A change to the formulas has to be made in both places.
    const __m256i x04 = join(_mm_unpacklo_epi16(x[0], x[4]), _mm_unpackhi_epi16(x[0], x[4]));
    const __m256i x26 = join(_mm_unpacklo_epi16(x[2], x[6]), _mm_unpackhi_epi16(x[2], x[6]));
    const __m256i x13 = join(_mm_unpacklo_epi16(x[1], x[3]), _mm_unpackhi_epi16(x[1], x[3]));
    const __m256i x57 = join(_mm_unpacklo_epi16(x[5], x[7]), _mm_unpackhi_epi16(x[5], x[7]));
    const __m256i e0 = _mm256_add_epi32(madd(x04, W4, W4), bias);
    const __m256i e1 = _mm256_add_epi32(madd(x04, W4, -W4), bias);
    const __m256i a0 = _mm256_add_epi32(e0, madd(x26, W2, W6));
    const __m256i a1 = _mm256_add_epi32(e1, madd(x26, W6, -W2));
    const __m256i a2 = _mm256_add_epi32(e1, madd(x26, -W6, W2));
    const __m256i a3 = _mm256_add_epi32(e0, madd(x26, -W2, -W6));
    const __m256i b0 = _mm256_add_epi32(madd(x13, W1, W3), madd(x57, W5, W7));
    const __m256i b1 = _mm256_add_epi32(madd(x13, W3, -W7), madd(x57, -W1, -W5));
    const __m256i b2 = _mm256_add_epi32(madd(x13, W5, -W1), madd(x57, W7, W3));
    const __m256i b3 = _mm256_add_epi32(madd(x13, W7, -W5), madd(x57, W3, -W1));
    y[0] = _mm256_add_epi32(a0, b0);
    y[1] = _mm256_add_epi32(a1, b1);
    y[2] = _mm256_add_epi32(a2, b2);
    y[3] = _mm256_add_epi32(a3, b3);
    y[4] = _mm256_sub_epi32(a3, b3);
    y[5] = _mm256_sub_epi32(a2, b2);
    y[6] = _mm256_sub_epi32(a1, b1);
    y[7] = _mm256_sub_epi32(a0, b0);
  }
  [[gnu::target("avx2")]] static __m128i pack(__m256i v) {
    // Splits the register and packs the halves in order. The 256-bit pack works within each
    // 128-bit half and would need a further permutation.
    return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  }
  [[gnu::target("avx2")]] static void rows(__m128i* x) {
    __m256i y[8];
    pass(x, _mm256_set1_epi32(1024), y);
    // (v >> 11) kept as a 16-bit value: bits 11 to 26.
    ZEF_UNROLL
    for (int k = 0; k < 8; ++k) x[k] = pack(_mm256_srai_epi32(_mm256_slli_epi32(y[k], 5), 16));
  }
  [[gnu::target("avx2")]] static void columns(__m128i* x) {
    __m256i y[8];
    pass(x, _mm256_set1_epi32(32 * W4), y);
    ZEF_UNROLL
    for (int k = 0; k < 8; ++k) x[k] = pack(_mm256_srai_epi32(y[k], 20));
  }
};

// The target attribute enables AVX2 for this function alone, so the rest of the file still runs on
// processors without it. Reach it only through kAvx2, after has_avx2 has returned true.
template <bool Add>
[[gnu::target("avx2")]] void idct_avx2(std::int16_t* block, std::uint32_t /*row_mask*/,
                                       std::uint8_t* dst, std::ptrdiff_t stride) {
  idct_simd<Add, Avx2Passes>(block, dst, stride);
}

#endif

void dc_add_sse2(std::int32_t value, std::uint8_t* dst, std::ptrdiff_t stride) {
  // Saturating byte arithmetic replaces the clamp, with the sign choosing between add and
  // subtract. The cap at 255 loses nothing, as a larger step saturates every sample anyway,
  // whereas 256 would be cut to 0 by the narrowing.
  const auto magnitude = static_cast<char>(std::min(value < 0 ? -value : value, 255));
  const __m128i v = _mm_set1_epi8(magnitude);
  for (int r = 0; r < 8; ++r) {
    std::uint8_t* d = dst + r * stride;
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                     value < 0 ? _mm_subs_epu8(s, v) : _mm_adds_epu8(s, v));
  }
}

// ---------------------------------------------------------------------------
// SSE2 prediction

template <int Size>
inline __m128i load_row(const std::uint8_t* p) {
  // Size 8 loads exactly eight bytes and zeroes the rest of the register, so nothing beyond the
  // block is read.
  if constexpr (Size == 16) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
}

template <int Size>
inline void store_row(std::uint8_t* p, __m128i v) {
  if constexpr (Size == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

// Sums of each sample and its right neighbour, in 16 bits: samples 0-7, 8-15.
inline void pair_sums(const std::uint8_t* p, __m128i* lo, __m128i* hi) {
  // Reads 17 bytes from p. Widening to 16 bits keeps the sums exact, up to 510, so that rounding
  // can wait until all four samples are added.
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  *lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  *hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
}

// Reads only nine bytes, which is all that the edge buffer of an 8-sample fetch has in a row.
inline void pair_sums8(const std::uint8_t* p, __m128i* lo) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1));
  *lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
}

template <int Size, bool Average, int Half>
void predict_sse2(const std::uint8_t* src, std::ptrdiff_t ss, std::uint8_t* dst,
                  std::ptrdiff_t ds) {
  // The diagonal case cannot be built from _mm_avg_epu8, since two rounded averages differ from
  // the single rounding of predict_portable.
  if constexpr (Half == 3) {
    const __m128i two = _mm_set1_epi16(2);
    // The sums of one row are the bottom of the current output row and the top of the next, so
    // each source row is loaded once and Size + 1 rows are read in all.
    __m128i top_lo;
    __m128i top_hi = _mm_setzero_si128();
    if constexpr (Size == 16) {
      pair_sums(src, &top_lo, &top_hi);
    } else {
      pair_sums8(src, &top_lo);
    }
    for (int i = 0; i < Size; ++i) {
      __m128i bottom_lo;
      __m128i bottom_hi = _mm_setzero_si128();
      if constexpr (Size == 16) {
        pair_sums(src + (i + 1) * ss, &bottom_lo, &bottom_hi);
      } else {
        pair_sums8(src + (i + 1) * ss, &bottom_lo);
      }
      // Four samples and the rounding term reach at most 1022, well within 16 bits. For Size 8 the
      // high half works out as (0 + 0 + 2) >> 2 = 0 and is not stored.
      const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top_lo, bottom_lo), two), 2);
      const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top_hi, bottom_hi), two), 2);
      __m128i v = _mm_packus_epi16(lo, hi);
      std::uint8_t* d = dst + i * ds;
      if constexpr (Average) v = _mm_avg_epu8(v, load_row<Size>(d));
      store_row<Size>(d, v);
      top_lo = bottom_lo;
      top_hi = bottom_hi;
    }
  } else {
    for (int i = 0; i < Size; ++i) {
      const std::uint8_t* a = src + i * ss;
      __m128i v = load_row<Size>(a);
      // Only the neighbour that Half calls for is loaded, so the source needs the extra column or
      // row only in that case.
      if constexpr (Half == 1) v = _mm_avg_epu8(v, load_row<Size>(a + 1));
      if constexpr (Half == 2) v = _mm_avg_epu8(v, load_row<Size>(a + ss));
      std::uint8_t* d = dst + i * ds;
      if constexpr (Average) v = _mm_avg_epu8(v, load_row<Size>(d));
      store_row<Size>(d, v);
    }
  }
}

constexpr DspKernels kSse2 = {
    idct_sse2<false>,
    idct_sse2<true>,
    dc_add_sse2,
    ZEF_PREDICT_SET(predict_sse2, 16),
    ZEF_PREDICT_SET(predict_sse2, 8),
};

#if defined(ZEF_MPEG2_AVX2)
// Differs from kSse2 only in the inverse DCT; the DC add and the predictions are the SSE2
// functions.
constexpr DspKernels kAvx2 = {
    idct_avx2<false>,
    idct_avx2<true>,
    dc_add_sse2,
    ZEF_PREDICT_SET(predict_sse2, 16),
    ZEF_PREDICT_SET(predict_sse2, 8),
};

// The processor is asked once; the static keeps the answer for later calls.
bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

#endif

}  // namespace

// The order is part of the contract: dsp_kernels takes the last entry as the best one, so a faster
// set has to be appended after the slower ones. The pointers refer to constants and outlive the
// vector.
std::vector<const DspKernels*> dsp_kernel_sets() {
  std::vector<const DspKernels*> sets = {&kPortable};
#if defined(__SSE2__)
  sets.push_back(&kSse2);
#if defined(ZEF_MPEG2_AVX2)
  if (has_avx2()) sets.push_back(&kAvx2);
#endif
#endif
  return sets;
}

// Every value other than Portable gets the best set. The choice is made on the first such call and
// kept, so later calls build no vector.
const DspKernels& dsp_kernels(Mpeg2Kernels kernels) {
  if (kernels == Mpeg2Kernels::Portable) return kPortable;
  static const DspKernels* const best = dsp_kernel_sets().back();
  return *best;
}

}  // namespace zef::formats::mpeg2::detail
