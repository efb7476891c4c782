// Integer helpers with defined results where plain C++ conversions and signed
// arithmetic would be undefined.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace zef {

// Float to integer, truncating toward zero and saturating at the integer's
// range; NaN gives 0.
template <std::integral Int, std::floating_point Float>
constexpr Int saturating_cast(Float value) {
  if (value != value) return 0;
  constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
  // max + 1 is a power of two and therefore exact in every float type.
  constexpr Float hi_excl =
      static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * static_cast<Float>(2);
  if (value <= lo) return std::numeric_limits<Int>::min();
  if (value >= hi_excl) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// Two's-complement wrapping arithmetic on 32-bit signed values.
constexpr std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_neg(std::int32_t a) {
  return static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(a));
}
// Truncating division; INT_MIN / -1 wraps to INT_MIN. `b` must not be 0.
constexpr std::int32_t wrapping_div(std::int32_t a, std::int32_t b) {
  return b == -1 ? wrapping_neg(a) : a / b;
}

// Bit patterns of 32-bit floats.
constexpr std::uint32_t float_bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}
constexpr float bits_float(std::uint32_t u) {
  return std::bit_cast<float>(u);
}

}  // namespace zef
