/*
 * Pins the single-precision trigonometric routines in libm to exact bit patterns and bounds their
 * error. The constants are checked first, as every later result depends on them, followed by edge
 * arguments and failures, random sweeps against long double functions, the reduction by multiples
 * of pi/2, and the kernels and branches one by one. Bit patterns are the common currency:
 * arguments are built from them and results turned back into them, with one reserved pattern for
 * failure. The last test compares a fixed set of results with a golden file, which it can also
 * rewrite.
 */
#include "zef/core/math/libm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zef/base/numeric.hpp"

namespace zef::core {
namespace {

constexpr std::uint32_t kFail = 0xFFFFFFFF;  // marks an expected failure (a NaN pattern)
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Folds a value or a failure into one word, so a table can expect either with a plain comparison.
std::uint32_t bits_of(const libm::Result& r) {
  return r ? float_bits(*r) : kFail;
}
// Building arguments from bits gives exact access to subnormals, signed zeros and the direct
// neighbours of a branch border.
float f(std::uint32_t bits) {
  return bits_float(bits);
}

// Distance from the exact value in units of the last place of a float near it.
double ulp_error(float got, long double exact) {
  // frexp returns e with the value in [2^(e-1), 2^e), where floats are 2^(e-24) apart: for 1.0, e
  // is 1 and the unit 2^-23. The lower limit of -125 keeps the unit at 2^-149, the fixed spacing
  // of subnormal floats.
  int e = 0;
  std::frexp(static_cast<double>(exact), &e);
  const long double ulp = std::ldexp(1.0L, std::max(e, -125) - 24);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

// ---- Constants ----

struct Constant {
  const char* name;
  float value;
  std::uint32_t bits;
  // Must convert back to exactly the same float. Nine significant digits are enough for that, and
  // the entries carry more, apart from 0.5, which is exact.
  const char* decimal;
};

TEST(LibmConstants, BitsAndDecimalValues) {
  using namespace libm;
  // Some entries are nearly equal but not interchangeable. kAcosPi, 0x40490fdb, is pi rounded to
  // nearest, while kPiHi, 0x40490fda, lies just below pi and is meant to be completed by a low
  // part. Using one for the other shifts results by a unit.
  const Constant table[] = {
      {"c1", kC1, 0x3d2aaaab, "4.1666667908e-02"},
      {"c2", kC2, 0xbab60b61, "-1.3888889225e-03"},
      {"c3", kC3, 0x37d00d01, "2.4801587642e-05"},
      {"c4", kC4, 0xb493f27c, "-2.7557314297e-07"},
      {"c5", kC5, 0x310f74f6, "2.0875723372e-09"},
      {"c6", kC6, 0xad47d74e, "-1.1359647598e-11"},
      {"s1", kS1, 0xbe2aaaab, "-1.6666667163e-01"},
      {"s2", kS2, 0x3c088889, "8.3333337680e-03"},
      {"s3", kS3, 0xb9500d01, "-1.9841270114e-04"},
      {"s4", kS4, 0x3638ef1b, "2.7557314297e-06"},
      {"s5", kS5, 0xb2d72f34, "-2.5050759689e-08"},
      {"s6", kS6, 0x2f2ec9d3, "1.5896910177e-10"},
      {"T[0]", kTanT[0], 0x3eaaaaab, "3.3333334327e-01"},
      {"T[1]", kTanT[1], 0x3e088889, "1.3333334029e-01"},
      {"T[2]", kTanT[2], 0x3d5d0dd1, "5.3968254477e-02"},
      {"T[3]", kTanT[3], 0x3cb327a4, "2.1869488060e-02"},
      {"T[4]", kTanT[4], 0x3c11371f, "8.8632395491e-03"},
      {"T[5]", kTanT[5], 0x3b6b6916, "3.5920790397e-03"},
      {"T[6]", kTanT[6], 0x3abede48, "1.4562094584e-03"},
      {"T[7]", kTanT[7], 0x3a1a26c8, "5.8804126456e-04"},
      {"T[8]", kTanT[8], 0x398137b9, "2.4646313977e-04"},
      {"T[9]", kTanT[9], 0x38a3f445, "7.8179444245e-05"},
      {"T[10]", kTanT[10], 0x3895c07a, "7.1407252108e-05"},
      {"T[11]", kTanT[11], 0xb79bae5f, "-1.8558637748e-05"},
      {"T[12]", kTanT[12], 0x37d95384, "2.5907305826e-05"},
      {"pio4", kPio4, 0x3f490fda, "7.8539812565e-01"},
      {"pio4lo", kPio4Lo, 0x33222168, "3.7748947079e-08"},
      {"invpio2", kInvPio2, 0x3f22f984, "6.3661980629e-01"},
      {"pio2_1", kPio2_1, 0x3fc90f80, "1.5707855225e+00"},
      {"pio2_1t", kPio2_1t, 0x37354443, "1.0804334124e-05"},
      {"pio2_2", kPio2_2, 0x37354400, "1.0804273188e-05"},
      {"pio2_2t", kPio2_2t, 0x2e85a308, "6.0770999344e-11"},
      {"pio2_3", kPio2_3, 0x2e85a300, "6.0770943833e-11"},
      {"pio2_3t", kPio2_3t, 0x248d3132, "6.1232342629e-17"},
      {"half", kHalf, 0x3f000000, "0.5"},
      {"acos pi", kAcosPi, 0x40490fdb, "3.1415927410e+00"},
      {"acos pio2", kAcosPio2, 0x3fc90fdb, "1.5707963705e+00"},
      {"pi_hi", kPiHi, 0x40490fda, "3.1415925026e+00"},
      {"pio2_hi", kPio2Hi, 0x3fc90fda, "1.5707962513e+00"},
      {"pio2_lo", kPio2Lo, 0x33a22168, "7.5497894159e-08"},
      {"pS0", kPS0, 0x3e2aaaab, "1.6666667163e-01"},
      {"pS1", kPS1, 0xbea6b090, "-3.2556581497e-01"},
      {"pS2", kPS2, 0x3e4e0aa8, "2.0121252537e-01"},
      {"pS3", kPS3, 0xbd241146, "-4.0055535734e-02"},
      {"pS4", kPS4, 0x3a4f7f04, "7.9153501429e-04"},
      {"pS5", kPS5, 0x3811ef08, "3.4793309169e-05"},
      {"qS1", kQS1, 0xc019d139, "-2.4033949375e+00"},
      {"qS2", kQS2, 0x4001572d, "2.0209457874e+00"},
      {"qS3", kQS3, 0xbf303361, "-6.8828397989e-01"},
      {"qS4", kQS4, 0x3d9dc62e, "7.7038154006e-02"},
      {"atanhi[0]", kAtanHi[0], 0x3eed6338, "4.6364760399e-01"},
      {"atanhi[1]", kAtanHi[1], 0x3f490fda, "7.8539812565e-01"},
      {"atanhi[2]", kAtanHi[2], 0x3f7b985e, "9.8279368877e-01"},
      {"atanhi[3]", kAtanHi[3], 0x3fc90fda, "1.5707962513e+00"},
      {"atanlo[0]", kAtanLo[0], 0x31ac3769, "5.0121582440e-09"},
      {"atanlo[1]", kAtanLo[1], 0x33222168, "3.7748947079e-08"},
      {"atanlo[2]", kAtanLo[2], 0x33140fb4, "3.4473217170e-08"},
      {"atanlo[3]", kAtanLo[3], 0x33a22168, "7.5497894159e-08"},
      {"aT[0]", kAtanT[0], 0x3eaaaaab, "3.3333334327e-01"},
      {"aT[1]", kAtanT[1], 0xbe4ccccd, "-2.0000000298e-01"},
      {"aT[2]", kAtanT[2], 0x3e124925, "1.4285714924e-01"},
      {"aT[3]", kAtanT[3], 0xbde38e38, "-1.1111110449e-01"},
      {"aT[4]", kAtanT[4], 0x3dba2e6e, "9.0908870101e-02"},
      {"aT[5]", kAtanT[5], 0xbd9d8795, "-7.6918758452e-02"},
      {"aT[6]", kAtanT[6], 0x3d886b35, "6.6610731184e-02"},
      {"aT[7]", kAtanT[7], 0xbd6ef16b, "-5.8335702866e-02"},
      {"aT[8]", kAtanT[8], 0x3d4bda59, "4.9768779427e-02"},
      {"aT[9]", kAtanT[9], 0xbd15a221, "-3.6531571299e-02"},
      {"aT[10]", kAtanT[10], 0x3c8569d7, "1.6285819933e-02"},
      {"huge", kHuge, 0x7149f2ca, "1.0000000150e+30"},
      {"atan huge", kAtanHuge, 0x3fc90fda, "1.5707962513e+00"},
      {"atan2 pi", kAtan2Pi, 0x40490fda, "3.1415925026e+00"},
      {"atan2 pi_lo", kAtan2PiLo, 0x34222168, "1.5099578832e-07"},
      {"atan2 pi_o_2", kAtan2PiO2, 0x3fc90fdb, "1.5707963705e+00"},
      {"atan2 steep", kAtan2Steep, 0x3fc90fdc, "1.5707964897e+00"},
  };
  for (const Constant& c : table) {
    EXPECT_EQ(float_bits(c.value), c.bits) << c.name;
    // The decimal text is an independent check on the hex pattern: a slip in one column disagrees
    // with the other.
    EXPECT_EQ(c.value, std::strtof(c.decimal, nullptr)) << c.name;
  }
}

TEST(LibmConstants, PiecesOfPiSumToPi) {
  using namespace libm;
  // pi/2 = pio2_1 + pio2_1t = pio2_1 + pio2_2 + pio2_2t = pio2_1 + pio2_2 + pio2_3 + pio2_3t,
  // each head holding 17 significant bits.
  const long double pio2 = kPi / 2;
  // The first tolerance follows from the tail: kPio2_1t is about 1.08e-5, and floats of that size
  // are about 9e-13 apart.
  EXPECT_NEAR(kPio2_1 + static_cast<long double>(kPio2_1t), pio2, 1e-12L);
  EXPECT_NEAR(kPio2_1 + static_cast<long double>(kPio2_2) + kPio2_2t, pio2, 1e-17L);
  EXPECT_NEAR(kPio2_1 + static_cast<long double>(kPio2_2) + kPio2_3 + kPio2_3t, pio2, 1e-22L);
  // Seven zero bits at the end leave 17 of the 24 significant bits. A product n * head is then
  // exact for n up to 128, the largest multiple the reduction reaches, so subtracting it from x
  // adds no product error.
  for (float head : {kPio2_1, kPio2_2, kPio2_3}) EXPECT_EQ(float_bits(head) & 0x7F, 0U);
  // Each later head is the previous tail with its low eight bits cleared: 0x37354443 becomes
  // 0x37354400.
  EXPECT_EQ(float_bits(kPio2_2), float_bits(kPio2_1t) & ~0xFFU);
  EXPECT_EQ(float_bits(kPio2_3), float_bits(kPio2_2t) & ~0xFFU);
  // 2/pi rounded up to the float above it.
  EXPECT_EQ(float_bits(kInvPio2), float_bits(static_cast<float>(2 / kPi)) + 1);
  EXPECT_GT(kInvPio2, 2 / kPi);
  // Each low part is within one unit of the exact value minus its high part.
  const auto expect_split = [](float hi, float lo, long double exact, const char* what) {
    // The unit is that of the low part, not of the sum. For a low part near 3.8e-8 it is 2^-48,
    // far finer than the high part alone could reach.
    const long double ulp = std::ldexp(1.0L, std::ilogb(lo) - 23);
    EXPECT_LE(std::fabs(hi + static_cast<long double>(lo) - exact), ulp) << what;
  };
  expect_split(kPio4, kPio4Lo, kPi / 4, "pio4");
  expect_split(kPio2Hi, kPio2Lo, pio2, "pio2");
  // Twice kPio2Lo serves as the low part of pi. Doubling a float is exact, so the pair stays as
  // good as the one for pi/2.
  expect_split(kPiHi, kPio2Lo * 2, kPi, "acos pi");
  expect_split(kAtan2Pi, kAtan2PiLo, kPi, "atan2 pi");
  // The four pairs hold the arc tangents of 0.5, 1, 1.5 and infinity, in the order in which
  // atanf's range ids 0 to 3 index them.
  const long double atans[4] = {std::atan(0.5L), kPi / 4, std::atan(1.5L), pio2};
  for (int i = 0; i < 4; ++i) expect_split(kAtanHi[i], kAtanLo[i], atans[i], "atanhi/atanlo");
}

TEST(LibmConstants, MultiplesOfHalfPiTable) {
  for (int k = 1; k <= 32; ++k) {
    const std::uint32_t rounded = float_bits(static_cast<float>(k * kPi / 2));
    // Entry k - 1 belongs to k * pi/2 and is stored without its low eight bits: for k = 1,
    // 0x3fc90fdb becomes 0x3fc90f00. A comparison with this table has to mask the argument in the
    // same way.
    EXPECT_EQ(libm::kNpio2Hw[k - 1], rounded & 0xFFFFFF00U) << k;
  }
}

// The stored results differ from what the console would sum at run time.
TEST(LibmConstants, StoredResultsAgainstConsoleSums) {
  using namespace libm;
  // Twice kPio2Lo is about 0.63 of a unit of kPiHi. Console addition truncates, so the sum stays
  // at 0x40490fda, although acosf(-1) must return the stored 0x40490fdb.
  EXPECT_EQ(bits_of(ps2fpu::add(kPiHi, *ps2fpu::mul(2.0f, kPio2Lo))), 0x40490fdaU);
  EXPECT_EQ(bits_of(ps2fpu::add(kPio2Hi, kPio2Lo)), 0x3fc90fdaU);
  EXPECT_EQ(bits_of(ps2fpu::add(kAtanHi[3], kAtanLo[3])), float_bits(kAtanHuge));
  // The host rounds the same sum to nearest and ends one unit higher, so kAtanHuge cannot be
  // replaced by a host expression.
  EXPECT_EQ(float_bits(kAtanHi[3] + kAtanLo[3]), float_bits(kAtanHuge) + 1);
  // The truncated sum stays at 0x3fc90fdb, one unit below the stored kAtan2Steep, so that constant
  // cannot be computed with console steps either.
  EXPECT_EQ(bits_of(ps2fpu::add(kAtan2PiO2, *ps2fpu::mul(0.5f, kAtan2PiLo))), 0x3fc90fdbU);
}

// ---- Results and failures at given bit patterns ----

struct UnaryCase {
  const char* what;
  // A std::function lets one table mix routines, and the same bit pattern can be run through
  // several of them.
  std::function<libm::Result(float)> fn;
  std::uint32_t x, expected;
};

TEST(Libm, ResultsAtEdgePatterns) {
  const auto sin = libm::sinf;
  const auto cos = libm::cosf;
  const auto tan = libm::tanf;
  const auto acos = libm::acosf;
  const auto atan = libm::atanf;
  // Subnormal arguments act as zero but are not always flushed: cosf gives 1 and acosf pi/2, while
  // sinf, tanf and atanf hand the argument back bit for bit, as with 0x80000005.
  const UnaryCase cases[] = {
      {"cos +0", cos, 0x00000000, 0x3f800000},
      {"cos -0", cos, 0x80000000, 0x3f800000},
      {"cos just below 2^-27", cos, 0x31ffffff, 0x3f800000},
      {"cos -2^-28", cos, 0xb1800000, 0x3f800000},
      {"cos subnormal", cos, 0x00000003, 0x3f800000},
      {"sin +0", sin, 0x00000000, 0x00000000},
      {"sin -0", sin, 0x80000000, 0x80000000},
      {"sin subnormal", sin, 0x80000005, 0x80000005},
      {"sin 2^-28", sin, 0x31800000, 0x31800000},
      {"tan subnormal", tan, 0x00000007, 0x00000007},
      {"tan -0", tan, 0x80000000, 0x80000000},
      // Largest reduced argument, both signs.
      {"sin 201.060546875", sin, 0x43490f80, 0xbab5443f},
      {"cos 201.060546875", cos, 0x43490f80, 0x3f7ffff0},
      {"tan 201.060546875", tan, 0x43490f80, 0xbab5444a},
      {"sin -201.060546875", sin, 0xc3490f80, 0x3ab5443f},
      {"cos -201.060546875", cos, 0xc3490f80, 0x3f7ffff0},
      // cos from its kernel up to 0x3f490fd8, reduced from 0x3f490fd9
      // (where the kernel alone would give 0x3f3504f5).
      {"cos 0x3f490fd8", cos, 0x3f490fd8, 0x3f3504f5},
      {"cos 0x3f490fd9", cos, 0x3f490fd9, 0x3f3504f4},
      // tan's large-argument step starts at 0x3f2ca140 (the other path would
      // give 0x3f4ca13b below and 0x3f4ca13c at the border).
      {"tan 0x3f2ca13f", tan, 0x3f2ca13f, 0x3f4ca13a},
      {"tan 0x3f2ca140", tan, 0x3f2ca140, 0x3f4ca13d},
      {"tan -0x3f2ca140", tan, 0xbf2ca140, 0xbf4ca13d},
      // 0.5 and -0.5 take the square-root branches (the series would give
      // 0x3f860a92 and 0x40060a91).
      {"acos 0.5", acos, 0x3f000000, 0x3f860a91},
      {"acos -0.5", acos, 0xbf000000, 0x40060a92},
      {"acos 1", acos, 0x3f800000, 0x00000000},
      {"acos -1", acos, 0xbf800000, 0x40490fdb},
      {"acos 2^-57", acos, 0x23000000, 0x3fc90fdb},
      {"acos -2^-57", acos, 0xa3000000, 0x3fc90fdb},
      {"acos +0", acos, 0x00000000, 0x3fc90fdb},
      {"acos subnormal", acos, 0x80000001, 0x3fc90fdb},
      {"acos just above 2^-57 (computed)", acos, 0x23000001, 0x3fc90fda},
      {"atan 3e10", atan, float_bits(3e10f), 0x3fc90fda},
      {"atan -3e10", atan, float_bits(-3e10f), 0xbfc90fda},
      {"atan 2^34", atan, 0x50800000, 0x3fc90fda},
      {"atan largest float", atan, 0xff7fffff, 0xbfc90fda},
      {"atan +0", atan, 0x00000000, 0x00000000},
      {"atan -0", atan, 0x80000000, 0x80000000},
      {"atan subnormal", atan, 0x807fffff, 0x807fffff},
      {"atan just below 2^-29", atan, 0x30ffffff, 0x30ffffff},
  };
  for (const UnaryCase& c : cases) EXPECT_EQ(bits_of(c.fn(f(c.x))), c.expected) << c.what;
}

TEST(Libm, FailuresForNonFiniteAndOutOfRangeArguments) {
  // Both infinities, a quiet NaN of either sign and a signalling NaN, since a test for only one
  // pattern or one sign would let some of them through.
  const std::uint32_t non_finite[] = {0x7f800000, 0xff800000, 0x7fc00000, 0xffc00001, 0x7f800001};
  for (std::uint32_t x : non_finite) {
    EXPECT_FALSE(libm::sinf(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::cosf(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::tanf(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::rem_pio2f(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::acosf(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::atanf(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::atan2f(f(x), 1.0f)) << std::hex << x;
    EXPECT_FALSE(libm::atan2f(1.0f, f(x))) << std::hex << x;
    // A zero y has results of its own in atan2f, so x must be tested for infinity and NaN before
    // that shortcut is taken.
    EXPECT_FALSE(libm::atan2f(0.0f, f(x))) << std::hex << x;
  }
  // Beyond 201.060546875 nothing is reduced.
  for (std::uint32_t x : {0x43490f81U, 0xc3490f81U, 0x44000000U, 0x7f7fffffU}) {
    // 0x43490f81 is the first float past the limit. The routines fail there instead of returning a
    // badly reduced result.
    EXPECT_FALSE(libm::sinf(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::cosf(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::tanf(f(x))) << std::hex << x;
    EXPECT_FALSE(libm::rem_pio2f(f(x))) << std::hex << x;
  }
  // |x| > 1 has no arc cosine.
  for (std::uint32_t x : {0x3f800001U, 0xbf800001U, 0x7f7fffffU}) {
    // 0x3f800001 is the float right after 1.0, so not even a rounding excess is clamped back to 1.
    EXPECT_FALSE(libm::acosf(f(x))) << std::hex << x;
  }
  // With -1 as the last argument the kernel returns -1 / tan, which has no value at zero of either
  // sign.
  EXPECT_FALSE(libm::kernel_tanf(0.0f, 0.0f, -1));
  EXPECT_FALSE(libm::kernel_tanf(-0.0f, 0.0f, -1));
  // A zero divisor inside a routine fails it: y / x with a subnormal x.
  EXPECT_FALSE(libm::atan2f(f(0x00800000), f(0x00000001)));
}

// ---- Accuracy over the whole domain (the console steps stay within a few ulps) ----

struct Sweep {
  const char* name;
  std::function<libm::Result(float)> fn;
  std::function<long double(long double)> exact;
  // For sinf, cosf and tanf this is the reduction limit and for acosf it is 1.0, so no sample may
  // fail. Patterns of positive floats order like their values, which allows a plain integer
  // comparison.
  std::uint32_t max_bits;  // largest |x| as a bit pattern
  double max_ulps;
};

TEST(Libm, WithinFewUlpsOfExactValues) {
  const Sweep sweeps[] = {
      {"sinf", libm::sinf, [](long double x) { return std::sin(x); }, 0x43490f80, 3.0},
      {"cosf", libm::cosf, [](long double x) { return std::cos(x); }, 0x43490f80, 3.0},
      {"tanf", libm::tanf, [](long double x) { return std::tan(x); }, 0x43490f80, 3.5},
      {"acosf", libm::acosf, [](long double x) { return std::acos(x); }, 0x3f800000, 1.5},
      {"atanf", libm::atanf, [](long double x) { return std::atan(x); }, 0x7f7fffff, 1.5},
  };
  // A fixed seed repeats the same arguments on each run, so a reported worst case can be
  // reproduced.
  std::mt19937 gen(20240613);
  for (const Sweep& s : sweeps) {
    double worst = 0;
    std::uint32_t worst_x = 0;
    // Both kinds of sample are needed. For sinf only about one in eighteen patterns up to
    // 0x43490f80 lies above 1.0, so the even samples rarely exercise the reduction, while the odd
    // ones spread evenly over 0 to 201 and hardly see tiny values.
    for (int i = 0; i < 60000; ++i) {
      // Half the samples spread over all exponents, half uniform in value.
      std::uint32_t bits = static_cast<std::uint32_t>(gen()) % (s.max_bits + 1);
      if (i % 2 == 1) {
        const float v = std::uniform_real_distribution<float>(0.0f, f(s.max_bits))(gen);
        // Rounding inside the distribution may return its upper end or more, and a value past the
        // limit would fail the ASSERT below.
        bits = std::min(float_bits(v), s.max_bits);
      }
      if (bits < 0x00800000) continue;  // subnormals read as zero
      // The sign comes from a separate draw after the range checks, which work on the magnitude
      // alone.
      bits |= (gen() & 1) << 31;
      const float x = f(bits);
      const libm::Result r = s.fn(x);
      ASSERT_TRUE(r) << s.name << " " << std::hex << bits;
      const double e = ulp_error(*r, s.exact(x));
      if (e > worst) {
        worst = e;
        worst_x = bits;
      }
    }
    // Only the worst sample of a sweep is reported, with its argument, instead of one failure per
    // sample.
    EXPECT_LE(worst, s.max_ulps) << s.name << " at 0x" << std::hex << worst_x;
  }
}

TEST(Libm, Atan2WithinFewUlpsInEveryQuadrant) {
  std::mt19937 gen(77);
  double worst = 0;
  for (int i = 0; i < 60000; ++i) {
    // y and x get independent scales from 2^-25 to 2^24 and independent signs, so the quotient
    // ranges from tiny to huge in all four quadrants.
    const float y = std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(gen),
                               static_cast<int>(gen() % 50) - 25);
    const float x = std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(gen),
                               static_cast<int>(gen() % 50) - 25);
    const libm::Result r = libm::atan2f(y, x);
    ASSERT_TRUE(r) << y << " " << x;
    worst = std::max(worst, ulp_error(*r, std::atan2(static_cast<long double>(y), x)));
  }
  EXPECT_LE(worst, 2.5);
}

// ---- Argument reduction ----

TEST(LibmRemPio2f, SmallArgumentsPassUnchanged) {
  // The last argument that is passed through: n is 0, y0 is the argument itself and y1 is positive
  // zero.
  const auto small = libm::rem_pio2f(f(0x3f490fd8));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->n, 0);
  EXPECT_EQ(float_bits(small->y0), 0x3f490fd8U);
  EXPECT_EQ(float_bits(small->y1), 0x00000000U);
  const auto negative = libm::rem_pio2f(-0.5f);
  ASSERT_TRUE(negative);
  EXPECT_EQ(*negative, (RemPio2{0, -0.5f, 0.0f}));
  // One unit further the argument is reduced although it is still just below pi/4: n is 1 and y0
  // is about -0.785. Callers must therefore accept a negative y0 for a positive x.
  const auto reduced = libm::rem_pio2f(f(0x3f490fd9));
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->n, 1);
}

// y0 + y1 must be x - n * pi/2 with a relative error far below a float's.
void expect_precise(float x, std::int32_t n, long double max_relative) {
  const auto r = libm::rem_pio2f(x);
  ASSERT_TRUE(r) << std::hex << float_bits(x);
  EXPECT_EQ(r->n, n) << std::hex << float_bits(x);
  const long double exact = static_cast<long double>(x) - n * (kPi / 2);
  // y1 carries what does not fit into y0, so only the sum of the two can meet the bounds used
  // here.
  const long double got = static_cast<long double>(r->y0) + r->y1;
  // The error is relative because close to a multiple the difference itself is tiny. For x =
  // 0x3fc90fdb it is about 4.4e-8, so an absolute error of 1e-7 would leave no correct digit.
  EXPECT_LE(std::fabs((got - exact) / exact), max_relative) << std::hex << float_bits(x);
}

TEST(LibmRemPio2f, SecondPiecePairCloseToHalfPi) {
  // (ix & 0xfffffff0) == 0x3fc90fd0 takes pio2_2 and is precise to about 1e-10;
  // outside that window the pio2_1t pair leaves errors near 1e-7.
  for (std::uint32_t b = 0x3fc90fd0; b <= 0x3fc90fdf; ++b) {
    // The mask drops the last four bits, so the window is these sixteen patterns. They include
    // 0x3fc90fda and 0x3fc90fdb, the two floats on either side of pi/2.
    expect_precise(f(b), 1, 2e-10L);
    expect_precise(f(b | 0x80000000), -1, 2e-10L);
  }
  const auto outside = libm::rem_pio2f(f(0x3fc90fe0));
  ASSERT_TRUE(outside);
  const long double exact = static_cast<long double>(f(0x3fc90fe0)) - kPi / 2;
  // Demands the larger error just outside the window. A wider window would be more accurate here
  // but would change the console's bits, and this check would catch it.
  EXPECT_GT(std::fabs((outside->y0 + static_cast<long double>(outside->y1) - exact) / exact),
            1e-7L);
}

TEST(LibmRemPio2f, MediumPathNearEveryMultiple) {
  // Near k * pi/2 the first step cancels; the second and third steps keep the
  // result precise. k beyond 32 skips the table test.
  for (int k = 2; k <= 128; ++k) {
    // The nearest float and three neighbours on each side give the strongest cancellation, where a
    // single subtraction loses most of its digits.
    const std::uint32_t nearest = float_bits(static_cast<float>(k * kPi / 2));
    for (int d = -3; d <= 3; ++d) {
      const std::uint32_t b = nearest + static_cast<std::uint32_t>(d);
      // Skips arguments the reduction refuses. For k = 128 the nearest float is 0x43490fdb, so all
      // seven neighbours are past the limit, and the separate check of 0x43490f80 below covers
      // that multiple.
      if (b > 0x43490f80) continue;
      expect_precise(f(b), k, 1e-9L);
      expect_precise(f(b | 0x80000000), -k, 1e-9L);
    }
  }
  expect_precise(f(0x43490f80), 128, 1e-9L);
  // Ordinary arguments far from a multiple: 37 / (pi/2) is about 23.6 and rounds to 24, and -2.5
  // gives about -1.6, which rounds to -2.
  expect_precise(37.0f, 24, 1e-9L);
  expect_precise(-2.5f, -2, 1e-9L);
}

// ---- Kernels ----

TEST(LibmKernels, SmallArguments) {
  // The tail of 0.25 is far too large for a real one and would visibly change the result. It must
  // not, because tiny arguments return before the tail is used.
  EXPECT_EQ(bits_of(libm::kernel_cosf(f(0x31ffffff), 0.25f)), 0x3f800000U);
  EXPECT_EQ(bits_of(libm::kernel_sinf(f(0x80000001), 0.25f, true)), 0x80000001U);
  EXPECT_EQ(bits_of(libm::kernel_tanf(f(0x317fffff), 0.0f, 1)), 0x317fffffU);
  EXPECT_EQ(bits_of(libm::kernel_tanf(f(0x30800000), 0.0f, -1)), 0xce800000U);  // -1 / 2^-30
  EXPECT_EQ(bits_of(libm::kernel_tanf(f(0xb0800000), 0.0f, -1)), 0x4e800000U);
}

TEST(LibmKernels, CosineQuarterAboveZeroPointSevenEightOneTwoFive) {
  // Above 0.78125 the kernel subtracts 0.28125, at or below it |x|/4; at
  // 0x3f480001 |x|/4 would give 0x3f35c4c8. Both results are the correctly
  // rounded cosines.
  EXPECT_EQ(bits_of(libm::kernel_cosf(f(0x3f480000), 0.0f)), 0x3f35c4c8U);
  EXPECT_EQ(bits_of(libm::kernel_cosf(f(0x3f480001), 0.0f)), 0x3f35c4c7U);
  EXPECT_EQ(float_bits(static_cast<float>(std::cos(static_cast<long double>(f(0x3f480001))))),
            0x3f35c4c7U);
}

TEST(LibmKernels, TanPolyWalksTheListFromLastToFirst) {
  std::array<float, 13> table{};
  // Each coefficient equals its own index, so the result reveals the order of the walk. Taking the
  // even list from first to last would give 498 instead of 642.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(i);
  const std::size_t evens[5] = {2, 4, 6, 8, 10};
  // ((((12 * 2 + 10) * 2 + 8) * 2 + 6) * 2 + 4) * 2 + 2
  EXPECT_EQ(libm::tan_poly(table, 2.0f, 12, evens), 642.0f);
  const std::size_t odds[5] = {1, 3, 5, 7, 9};
  // 1 + 0.5 * (3 + 0.5 * (5 + 0.5 * (7 + 0.5 * (9 + 0.5 * 11)))), exact in floats
  EXPECT_EQ(libm::tan_poly(table, 0.5f, 11, odds), 5.53125f);
}

// ---- Arc cosine ----

TEST(LibmAcosf, SquareRootRoundsToNearest) {
  // z = 0x3e7ff06c: the exact root lies above the midpoint, so the rounded
  // root is one unit above the console's truncated one.
  const float z = f(0x3e7ff06c);
  EXPECT_EQ(bits_of(libm::sqrt_nearest(z)), 0x3efff836U);
  EXPECT_EQ(bits_of(ps2fpu::sqrt(z)), 0x3efff835U);
  // acosf(x) with (1 + x) / 2 = z, and a point of the x >= 0.5 branch: the
  // truncated root would give 0x40060cd2 and 0x3f84dc75.
  EXPECT_EQ(bits_of(libm::acosf(f(0xbf0007ca))), 0x40060cd1U);
  EXPECT_EQ(bits_of(libm::acosf(f(0x3f0209de))), 0x3f84dc76U);

  // Subnormal inputs count as zero and keep their sign, so the root of 0x80000004 is -0.0 and not
  // a failure. Other negative numbers and infinity fail.
  EXPECT_EQ(bits_of(libm::sqrt_nearest(f(0x00000004))), 0x00000000U);
  EXPECT_EQ(bits_of(libm::sqrt_nearest(f(0x80000004))), 0x80000000U);
  EXPECT_EQ(bits_of(libm::sqrt_nearest(-0.0f)), 0x80000000U);
  EXPECT_EQ(bits_of(libm::sqrt_nearest(-1.0f)), kFail);
  EXPECT_EQ(bits_of(libm::sqrt_nearest(f(0x7f800000))), kFail);
}

TEST(LibmAcosf, EachBranchNearItsBorder) {
  // 0x3effffff and 0xbeffffff are the floats just inside +-0.5, where the series takes over from
  // the square-root branches. The bound of 1.0 is tighter than the 1.5 of the full sweep.
  for (float x : {0.5f, -0.5f, f(0x3effffff), f(0xbeffffff), 0.75f, -0.75f, 0.25f}) {
    const libm::Result r = libm::acosf(x);
    ASSERT_TRUE(r) << x;
    EXPECT_LE(ulp_error(*r, std::acos(static_cast<long double>(x))), 1.0) << x;
  }
}

TEST(LibmAcosf, PqTerms) {
  // At z = 0 the quotient must be exactly 0 / 1, so the correction disappears and q can be divided
  // by.
  const auto zero = libm::acos_pq(0.0f);
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, (AcosPq{0.0f, 1.0f}));
  // With s = sqrt(z), p/q approximates asin(s)/s - 1.
  const float z = 0.125f;
  const auto pq = libm::acos_pq(z);
  ASSERT_TRUE(pq);
  const long double s = std::sqrt(static_cast<long double>(z));
  // At z = 0.125 the exact value is about 0.0221. The check takes the quotient, since p and q have
  // no meaning of their own.
  EXPECT_NEAR(pq->p / static_cast<long double>(pq->q), std::asin(s) / s - 1, 1e-7L);
  EXPECT_FALSE(libm::acos_pq(f(0x7f800000)));
}

// ---- Arc tangents ----

TEST(LibmAtanf, RangeBordersPickTheSeries) {
  // Points just around each border where the two neighbouring reductions
  // give different bits; each result is the correctly rounded one or one unit
  // below it.
  const std::uint32_t cases[][2] = {
      {0x3ee00004, 0x3ed32779},  // id 0 (id -1 would give 0x3ed3277a)
      {0x3edffffd, 0x3ed32774},  // id -1 (id 0: 0x3ed32773)
      {0x3f300004, 0x3f1a2f84},  // id 1 (id 0: 0x3f1a2f83)
      {0x3f2ffffd, 0x3f1a2f7e},  // id 0 (id 1: 0x3f1a2f7f)
      {0x3f980003, 0x3f5ef38a},  // id 2 (id 1: 0x3f5ef389)
      {0x3f97fffe, 0x3f5ef385},  // id 1 (id 2: 0x3f5ef386)
      {0x401c0001, 0x3f973aba},  // id 3 (id 2: 0x3f973ab9)
      {0x401bfffb, 0x3f973ab7},  // id 2 (id 3: 0x3f973ab8)
  };
  // The borders are 0.4375, 0.6875, 1.1875 and 2.4375. Every pair has one point on each side, so
  // moving a border by a few units changes at least one pinned result.
  for (const auto& c : cases) {
    EXPECT_EQ(bits_of(libm::atanf(f(c[0]))), c[1]) << std::hex << c[0];
    // The function is odd down to the last bit: flipping the sign of the argument flips only the
    // sign bit of the result.
    EXPECT_EQ(bits_of(libm::atanf(f(c[0] | 0x80000000))), c[1] | 0x80000000) << std::hex << c[0];
  }
}

struct BinaryCase {
  // The order is that of atan2f, y before x. Swapping them would still compile, as both are
  // floats.
  float y, x;
  std::uint32_t expected;
};

// When both arguments are zero the result is +0 whatever their signs, unlike the C library, where
// a negative zero x gives pi or -pi. With a nonzero x the sign of a zero y does count: -0 over -5
// gives the negative of 0x40490fda.
TEST(LibmAtan2f, SpecialPoints) {
  // Three neighbouring patterns stand for pi/2, and each names a path. An x of zero gives
  // 0x3fc90fdb and a too large exponent gap 0x3fc90fdc, while a quotient such as 2^60 is still
  // formed and ends in atanf's constant for huge arguments, 0x3fc90fda. A subnormal x with y = 3
  // follows the gap path, not the one for zero.
  const BinaryCase cases[] = {
      {0.0f, 0.0f, 0x00000000},
      {-0.0f, 0.0f, 0x00000000},
      {0.0f, -0.0f, 0x00000000},
      {-0.0f, -0.0f, 0x00000000},
      {-0.0f, 5.0f, 0x80000000},
      {0.0f, 5.0f, 0x00000000},
      {0.0f, -5.0f, 0x40490fda},
      {-0.0f, -5.0f, 0xc0490fda},
      {-0.0f, 1.0f, 0x80000000},
      {3.0f, 0.0f, 0x3fc90fdb},
      {-3.0f, -0.0f, 0xbfc90fdb},
      {3.0f, f(0x00000001), 0x3fc90fdc},
      {1e30f, 1.0e-10f, 0x3fc90fdc},
      {-1e30f, 1.0e-10f, 0xbfc90fdc},
      {1e-30f, -1e10f, 0x40490fda},
      {-1e-30f, -1e10f, 0xc0490fda},
      {1e-30f, 1e10f, 0x00000000},
      // Exponent gap 61 takes the stored value, 60 still divides.
      {0x1p30f, 0x1p-31f, 0x3fc90fdc},
      {0x1p30f, 0x1p-30f, 0x3fc90fda},
  };
  for (const BinaryCase& c : cases) {
    EXPECT_EQ(bits_of(libm::atan2f(c.y, c.x)), c.expected) << c.y << ", " << c.x;
  }
}

TEST(LibmAtan2f, UnitXIsTheOneArgumentArcTangent) {
  // The list includes a huge value and a subnormal, so atanf's early returns must come through
  // atan2f unchanged as well.
  for (float y : {0.3f, -0.3f, 0.9f, 2.0f, -7.5f, 1e-20f, 3e10f, f(0x807fffff)}) {
    EXPECT_EQ(bits_of(libm::atan2f(y, 1.0f)), bits_of(libm::atanf(y))) << y;
  }
  // With x = -1 the quotient goes through the division and pi.
  EXPECT_EQ(bits_of(libm::atan2f(0.0f, -1.0f)), 0x40490fdaU);
  const libm::Result r = libm::atan2f(0.3f, -1.0f);
  ASSERT_TRUE(r);
  EXPECT_LE(ulp_error(*r, std::atan2(0.3L, -1.0L)), 1.0);
}

// ---- Pinned console bits ----
//
// No outside reference knows the console's bits, and a reassociated or
// reordered step changes only a few results in a thousand while staying within
// an ulp. The golden file pins the results over a fixed spread of arguments on
// every branch. ZEF_UPDATE_GOLDEN=1 rewrites it; review its diff.

struct GoldenArgs {
  std::string fn;
  // b is used for atan2f only. For the other functions it stays 0 and is not written to the file.
  std::uint32_t a = 0, b = 0;
};

// The arguments come from fixed formulas without random numbers, 960 in all, so rewriting the file
// keeps its lines in the same order and a diff shows changed results.
std::vector<GoldenArgs> golden_arguments() {
  std::vector<GoldenArgs> out;
  for (const char* fn : {"sinf", "cosf", "tanf"}) {
    for (int i = 0; i < 96; ++i) {
      // The first series runs from -201 to about 197 and needs the reduction, staying within the
      // limit of 201.06. The second stays within +-1, mostly in the range the kernels handle
      // directly.
      out.push_back({fn, float_bits(-201.0f + static_cast<float>(i) * 4.1887903f)});
      out.push_back({fn, float_bits(-0.99f + static_cast<float>(i) * 0.0207f)});
    }
  }
  for (int i = 0; i < 128; ++i) {
    // The step keeps the last argument at about 0.9991, so no acosf line leaves the domain.
    out.push_back({"acosf", float_bits(-0.9999f + static_cast<float>(i) * 0.01574f)});
    // The exponent cycles through -20 to 20 and the factor through seven values, with the sign
    // alternating, so every range id of atanf is reached.
    out.push_back(
        {"atanf", float_bits(std::ldexp(1.37f + static_cast<float>(i % 7) * 0.11f, i % 41 - 20) *
                             (i % 2 ? -1.0f : 1.0f))});
    out.push_back({"atan2f", float_bits(std::sin(static_cast<float>(i)) * 3.0f),
                   float_bits(std::cos(static_cast<float>(i) * 1.3f) * 2.0f)});
  }
  return out;
}

libm::Result evaluate(const GoldenArgs& g) {
  if (g.fn == "sinf") return libm::sinf(f(g.a));
  if (g.fn == "cosf") return libm::cosf(f(g.a));
  if (g.fn == "tanf") return libm::tanf(f(g.a));
  if (g.fn == "acosf") return libm::acosf(f(g.a));
  if (g.fn == "atanf") return libm::atanf(f(g.a));
  // Any name not matched above is treated as atan2f, so a new function in the golden file needs a
  // branch of its own here.
  return libm::atan2f(f(g.a), f(g.b));
}

TEST(LibmGolden, ResultsAreUnchanged) {
  const std::filesystem::path file = std::filesystem::path(ZEF_CORE_TEST_DATA) / "libm_results.txt";
  // Only the presence of the variable counts, so even an empty value rewrites the file. Such a run
  // is reported as skipped and compares nothing, so the test has to be run again without the
  // variable.
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(file);
    out << "# function argument [argument] result (bit patterns; fail = "
           "UnsupportedNumericDomain)\n";
    for (const GoldenArgs& g : golden_arguments()) {
      const libm::Result r = evaluate(g);
      out << fmt::format("{} {:08x}", g.fn, g.a);
      if (g.fn == "atan2f") out << fmt::format(" {:08x}", g.b);
      out << (r ? fmt::format(" {:08x}\n", float_bits(*r)) : std::string(" fail\n"));
    }
    GTEST_SKIP() << "rewrote " << file;
  }
  // Checking takes the arguments from the file and not from golden_arguments, so differences in
  // the host's own sine and cosine, which shape the atan2f arguments, cannot disturb it. A changed
  // argument list has no effect until the file is rewritten.
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    GoldenArgs g;
    std::string a, b, expected;
    fields >> g.fn >> a;
    // Fields are told apart by position alone, so the second argument must be read for atan2f and
    // only there. Otherwise the result would be taken for an argument.
    if (g.fn == "atan2f") fields >> b;
    fields >> expected;
    g.a = static_cast<std::uint32_t>(std::stoul(a, nullptr, 16));
    if (!b.empty()) g.b = static_cast<std::uint32_t>(std::stoul(b, nullptr, 16));
    const libm::Result r = evaluate(g);
    // Failures are compared as the word the writer uses, so a routine that starts or stops failing
    // is noticed too.
    const std::string got = r ? fmt::format("{:08x}", float_bits(*r)) : "fail";
    EXPECT_EQ(got, expected) << line;
    ++checked;
  }
  // A file with only comment lines would otherwise pass without a single comparison.
  EXPECT_GT(checked, 0) << "empty golden file";
}

}  // namespace
}  // namespace zef::core
