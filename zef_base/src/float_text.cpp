/*
 * Turns floating-point numbers into text using the shortest digits that read back as the same
 * value. The debug form marks whole numbers with ".0" and uses an exponent for very small or large
 * magnitudes, while the display form is plain throughout. Both build on the scientific output of
 * to_chars, which is then rearranged as text. The fixed form leaves rounding to fmt.
 */
#include "zef/base/float_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "zef/base/fault.hpp"

namespace zef {

namespace {

// Debug texts switch to the exponent form outside [1e-4, 1e16), compared
// in the value's own width.
template <class F>
constexpr F kDebugPlainLow = F(1e-4);
template <class F>
constexpr F kDebugPlainHigh = F(1e16);

template <class F>
std::string non_finite(F value) {
  // NaN has to be tested first: every ordered comparison with it is false, so the next line would
  // call it "inf".
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

template <class F>
std::string shortest(F value, std::chars_format format) {
  std::array<char, 400> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
  ZEF_ASSERT(error == std::errc{}, "float text does not fit its buffer");
  return {buffer.data(), end};
}

// "1e-05" -> "1e-5", "1.5e+16" -> "1.5e16".
std::string tidy_exponent(std::string text) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = false;
  // to_chars writes a sign and at least two exponent digits; the plus sign and the leading zeros
  // are dropped here.
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  const std::size_t digit = exponent.find_first_not_of('0');
  exponent = digit == std::string::npos ? "0" : exponent.substr(digit);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

// The shortest digits written out plainly: "1e16" -> "10000000000000000",
// "1.5e-5" -> "0.000015" (the fixed form of to_chars would print the exact
// binary value of large numbers instead).
template <class F>
std::string plain_text(F value) {
  const std::string sci = shortest(value, std::chars_format::scientific);
  const std::size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  // stoi accepts the sign and the padding: "+16" gives 16, "-05" gives -5.
  const int exponent = std::stoi(sci.substr(e + 1));
  std::string sign;
  if (mantissa.starts_with('-')) {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  // The point goes after digit 1 + exponent.
  const int point = 1 + exponent;
  std::string out;
  // For 1.5e-5 the digits are "15" and point is -4, so four zeros go between "0." and the digits:
  // "0.000015".
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // For 1e16 the digits are "1" and point is 17, so 16 zeros are appended.
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // For 12.5 the digits are "125" and point is 2, which splits them into "12" and "5".
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." +
          digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

template <class F>
std::string debug_text(F value) {
  if (!std::isfinite(value)) return non_finite(value);
  const F magnitude = std::fabs(value);
  // Zero lies below the low bound but is kept out of the exponent form; it becomes "0.0", or
  // "-0.0" when negative.
  if (magnitude != F(0) && (magnitude < kDebugPlainLow<F> || magnitude >= kDebugPlainHigh<F>)) {
    return tidy_exponent(shortest(value, std::chars_format::scientific));
  }
  std::string text = plain_text(value);
  // Keeps a whole number recognizable as a float: 3 becomes "3.0" here but "3" in display_text.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

template <class F>
std::string display_text(F value) {
  if (!std::isfinite(value)) return non_finite(value);
  return plain_text(value);
}

}  // namespace

// The float overload must not widen to double: 0.1f gives "0.1", but as a double its shortest
// digits are 0.10000000149011612.
std::string debug_float(float value) {
  return debug_text(value);
}
std::string debug_float(double value) {
  return debug_text(value);
}
std::string display_float(float value) {
  return display_text(value);
}
std::string display_float(double value) {
  return display_text(value);
}

std::string fixed_float(double value, int decimals) {
  if (!std::isfinite(value)) return non_finite(value);
  return fmt::format("{:.{}f}", value, decimals);
}

}  // namespace zef
