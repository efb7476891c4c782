/*
 * Turns numbers, optional values and raw bytes into text. The lossy conversion and the validity
 * check both step through their input with utf8_sequence, so they agree on what is well formed:
 * one replaces a bad run and goes on, the other stops at it.
 */
#include "zef/base/text.hpp"

#include <fmt/format.h>

namespace zef {

std::string hex(std::uint64_t value) { return fmt::format("{:#x}", value); }

std::string debug_option(std::optional<std::uint64_t> value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters below. As unsigned values they are copied unchanged.
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", b);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at bytes[i], or 0 with `consumed` set to
// the length of the maximal invalid prefix (at least 1).
std::size_t utf8_sequence(std::span<const std::uint8_t> bytes, std::size_t i,
                          std::size_t& consumed) {
  const std::uint8_t b0 = bytes[i];
  consumed = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  // C0 and C1 could only begin overlong forms, and F5 and up would exceed U+10FFFF, so they end in
  // the last branch as single bad bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // Only the first continuation byte has a narrower range: after E0 it rules out overlong forms,
    // after ED surrogates.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= bytes.size()) break;
    const std::uint8_t b = bytes[i + k];
    const std::uint8_t l = (k == 1) ? lo : 0x80;
    const std::uint8_t h = (k == 1) ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (k == need + 1) return need + 1;
  // Here k counts the bytes that did fit, lead included. E2 82 'x' stops at k = 2, so the pair
  // gets one replacement and 'x' is read afresh.
  consumed = k;
  return 0;
}

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t len = utf8_sequence(bytes, i, consumed);
    if (len != 0) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
      i += len;
    } else {
      out += kReplacement;
      i += consumed;
    }
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  return utf8_lossy(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool utf8_valid(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t len = utf8_sequence(bytes, i, consumed);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // The top two bits go into the lead byte and the low six into the second: E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace zef
