// Pixel kernels of the MPEG-2 decoder: the inverse DCT with its write into
// the picture, and the block prediction from a reference. Two sets compute
// the same values bit for bit: the portable one, and SSE2 where the build
// targets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zef/formats/mpeg2.hpp"

namespace zef::formats::mpeg2::detail {

// Inverse DCT constants.
inline constexpr std::int32_t W1 = 22725;
inline constexpr std::int32_t W2 = 21407;
inline constexpr std::int32_t W3 = 19266;
inline constexpr std::int32_t W4 = 16383;
inline constexpr std::int32_t W5 = 12873;
inline constexpr std::int32_t W6 = 8867;
inline constexpr std::int32_t W7 = 4520;

// Inverse DCT of `block` (64 coefficients, raster order, each within
// -2048..2047; rows outside `row_mask` are zero) written over the 8x8 samples
// at `dst` (put) or added to them (add), clamped to 0..255. The block is
// left all zero, ready for the next one.
using IdctFn = void (*)(std::int16_t* block, std::uint32_t row_mask, std::uint8_t* dst,
                        std::ptrdiff_t stride);
// Adds `value` to every sample of the 8x8 block at `dst`, clamped to 0..255.
using DcAddFn = void (*)(std::int32_t value, std::uint8_t* dst, std::ptrdiff_t stride);
// Prediction of a block from `src` (with one more row and column readable
// where the half-sample position needs them) into `dst`.
using PredictFn = void (*)(const std::uint8_t* src, std::ptrdiff_t src_stride, std::uint8_t* dst,
                           std::ptrdiff_t dst_stride);

struct DspKernels {
  IdctFn idct_put;
  IdctFn idct_add;
  DcAddFn dc_add;
  // [average][half: 1 horizontal | 2 vertical]
  PredictFn predict16[2][4];
  PredictFn predict8[2][4];
};

const DspKernels& dsp_kernels(Mpeg2Kernels kernels);

// Every set this build and processor can run, the portable one first and
// the one Best picks last (SSE2, then AVX2 where the processor has it).
std::vector<const DspKernels*> dsp_kernel_sets();

// The value every sample of a block gets from the inverse DCT when its only
// non-zero coefficient is coefficient 0.
inline std::int32_t idct_dc_value(std::int16_t dc) {
  const auto row = static_cast<std::int16_t>(dc * 8);
  return (W4 * std::int32_t{row} + 32 * W4) >> 20;
}

}  // namespace zef::formats::mpeg2::detail
