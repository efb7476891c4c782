// Text helpers shared by every library: the display forms used in messages,
// lossy UTF-8 decoding and Latin-1 conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zef {

// Lower-case hexadecimal with the 0x prefix: 496 -> "0x1f0", 0 -> "0x0".
std::string hex(std::uint64_t value);

// Debug form of an optional number: "Some(3)" or "None".
std::string debug_option(std::optional<std::uint64_t> value);

// Debug form of a text: double-quoted, with quotes, backslashes and control
// characters escaped ("\"", "\\", "\n", "\r", "\t", "\0", others as "\u{1b}").
std::string debug_quoted(std::string_view text);

// Decodes bytes as UTF-8, replacing every maximal invalid subsequence with one
// U+FFFD, so that valid input comes out unchanged.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

// Full Unicode upper-casing of UTF-8 text, without regard to locale
// ("straße" becomes "STRASSE"). Invalid sequences become U+FFFD.
std::string to_upper(std::string_view utf8);

// True when the bytes are valid UTF-8 throughout.
bool utf8_valid(std::span<const std::uint8_t> bytes);

// Each byte is one Latin-1 character, encoded as UTF-8.
std::string latin1_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace zef
