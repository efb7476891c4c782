// The SIMD pixel kernels against the portable ones, bit for bit, on blocks
// far outside what valid streams hold.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "mpeg2_dsp.hpp"

namespace zef::formats::mpeg2::detail {
namespace {

using Block = std::array<std::int16_t, 64>;

// 8x8 samples inside a larger picture, so a kernel that writes beside its
// block shows up.
constexpr int kStride = 24;
using Picture = std::array<std::uint8_t, kStride * 10>;

// What a kernel leaves behind: the whole picture with its margins, and the coefficient block,
// which has to come back zeroed.
struct IdctResult {
  Picture picture;
  Block block;
};

IdctResult run_idct(const DspKernels& k, bool add, const Block& coefficients,
                    const Picture& before) {
  // The kernel clears its input, so it works on a copy and the caller can give the same
  // coefficients to the next kernel. The copy is also aligned to 16 bytes, which `Block` alone
  // does not promise.
  alignas(16) Block block = coefficients;
  IdctResult r{before, {}};
  std::uint32_t row_mask = 0;
  for (int i = 0; i < 64; ++i) {
    // One bit per row with a nonzero coefficient: index 17 lies in row 2 and sets bit 2.
    if (block[i] != 0) row_mask |= 1u << (i / 8);
  }
  (add ? k.idct_add : k.idct_put)(block.data(), row_mask, r.picture.data() + kStride + 4, kStride);
  r.block = block;
  return r;
}

// Kinds of random blocks: sparse small, dense full-range, rows with only
// their first coefficient, and the largest magnitudes (row outputs that wrap
// in 16 bits and column sums past 32 bits).
Block random_block(std::mt19937& rng, int kind) {
  Block b{};
  std::uniform_int_distribution<int> any(-2048, 2047);
  std::uniform_int_distribution<int> small(-40, 40);
  std::uniform_int_distribution<int> pick(0, 63);
  switch (kind) {
    case 0:
      // Positions may repeat and values may be 0, so a block has at most six nonzero coefficients.
      for (int n = 0; n < 6; ++n) b[pick(rng)] = static_cast<std::int16_t>(small(rng));
      break;
    case 1:
      for (auto& v : b) v = static_cast<std::int16_t>(any(rng));
      break;
    case 2:
      for (int r = 0; r < 8; ++r) b[8 * r] = static_cast<std::int16_t>(any(rng));
      break;
    default:
      for (auto& v : b) v = (rng() & 1) ? 2047 : -2048;
      break;
  }
  return b;
}

// Every SIMD set this processor runs (SSE2, AVX2), each against the portable one.
std::vector<const DspKernels*> simd_sets() {
  std::vector<const DspKernels*> sets = dsp_kernel_sets();
  // Relies on the portable set coming first, which the next test checks. Where there is no SIMD
  // set, the list is empty and the loops over it do nothing.
  sets.erase(sets.begin());
  return sets;
}

TEST(Mpeg2Kernels, BestIsTheLastSetAndPortableTheFirst) {
  const auto sets = dsp_kernel_sets();
  ASSERT_FALSE(sets.empty());
  // Compares addresses, so both functions have to hand out the same objects.
  EXPECT_EQ(sets.front(), &dsp_kernels(Mpeg2Kernels::Portable));
  EXPECT_EQ(sets.back(), &dsp_kernels(Mpeg2Kernels::Best));
}

TEST(Mpeg2Kernels, SimdInverseDctEqualsPortable) {
  const DspKernels& portable = dsp_kernels(Mpeg2Kernels::Portable);
  for (const DspKernels* simd : simd_sets()) {
    const DspKernels& best = *simd;
    SCOPED_TRACE(simd == &dsp_kernels(Mpeg2Kernels::Best) ? "best set" : "other SIMD set");
    // Created anew with a fixed seed for each set, so all sets see the same blocks and a reported
    // block number can be reproduced.
    std::mt19937 rng(7);
    for (int n = 0; n < 4000; ++n) {
      const Block block = random_block(rng, n % 4);
      Picture before;
      for (auto& v : before) v = static_cast<std::uint8_t>(rng());
      for (const bool add : {false, true}) {
        const IdctResult want = run_idct(portable, add, block, before);
        const IdctResult got = run_idct(best, add, block, before);
        // Compares the margins too: the block covers rows 1 to 8 and columns 4 to 11 of a 24 by 10
        // picture.
        ASSERT_EQ(got.picture, want.picture) << "block " << n << (add ? " add" : " put");
        ASSERT_EQ(got.block, Block{}) << "block " << n << " not cleared";
        ASSERT_EQ(want.block, Block{}) << "block " << n << " not cleared";
      }
    }
  }
}

TEST(Mpeg2Kernels, DcOnlyValueEqualsTheTransform) {
  const DspKernels& portable = dsp_kernels(Mpeg2Kernels::Portable);
  for (int dc = -2048; dc <= 2047; ++dc) {
    Block block{};
    block[0] = static_cast<std::int16_t>(dc);
    Picture zero{};
    const IdctResult r = run_idct(portable, false, block, zero);
    const std::int32_t v = idct_dc_value(static_cast<std::int16_t>(dc));
    // `idct_dc_value` may lie outside the sample range, while the kernel stores clamped samples,
    // hence the clamp before comparing.
    ASSERT_EQ(r.picture[kStride + 4], std::clamp(v, 0, 255)) << dc;
  }
  std::mt19937 rng(3);
  for (const DspKernels* k : dsp_kernel_sets()) {
    // Steps of 255 and more push every sample to a limit: 10 + 255 becomes 255, and 200 - 300
    // becomes 0.
    for (int value : {-300, -255, -7, 0, 9, 255, 300}) {
      Picture p;
      for (auto& v : p) v = static_cast<std::uint8_t>(rng());
      Picture want = p;
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          std::uint8_t& s = want[(r + 1) * kStride + 4 + c];
          s = static_cast<std::uint8_t>(std::clamp(s + value, 0, 255));
        }
      }
      k->dc_add(value, p.data() + kStride + 4, kStride);
      EXPECT_EQ(p, want) << value;
    }
  }
}

TEST(Mpeg2Kernels, SimdPredictionEqualsPortable) {
  const DspKernels& portable = dsp_kernels(Mpeg2Kernels::Portable);
  for (const DspKernels* simd : simd_sets()) {
    const DspKernels& best = *simd;
    std::mt19937 rng(11);
    constexpr int kSrcStride = 40;
    // A 16x16 half-sample prediction can read 17 by 17 samples. From column 3 that ends at column
    // 19 of 40 and row 16 of 20.
    std::array<std::uint8_t, kSrcStride * 20> src;
    for (auto& v : src) v = static_cast<std::uint8_t>(rng());
    for (const int size : {8, 16}) {
      for (int average = 0; average < 2; ++average) {
        for (int half = 0; half < 4; ++half) {
          std::array<std::uint8_t, 20 * 20> want;
          for (auto& v : want) v = static_cast<std::uint8_t>(rng());
          // Both start from the same bytes, because averaging mixes in what the destination
          // already holds, and the untouched border has to compare equal.
          auto got = want;
          const auto pick = [&](const DspKernels& k) {
            return size == 16 ? k.predict16[average][half] : k.predict8[average][half];
          };
          // Offset 21 is row 1, column 1 of the 20 by 20 destination, so writes outside the block
          // are seen on every side.
          pick(portable)(src.data() + 3, kSrcStride, want.data() + 21, 20);
          pick(best)(src.data() + 3, kSrcStride, got.data() + 21, 20);
          EXPECT_EQ(got, want) << "size " << size << " average " << average << " half " << half;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zef::formats::mpeg2::detail
