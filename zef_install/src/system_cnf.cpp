/*
 * Finds the name of the program a PlayStation 2 disc starts, from the text of its SYSTEM.CNF.
 * boot_value picks the value of the first BOOT2 line, and boot_executable strips the device,
 * folders and version from it. check_disc compares the result with the expected serial.
 */
#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "zef/base/text.hpp"
#include "zef/install/probe.hpp"

namespace zef::install {

namespace {

constexpr std::string_view kBootKey = "BOOT2";
constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool is_boot_key(std::string_view key) {
  // Both ranges have an end, so lengths must agree and "BOOT" does not match "BOOT2". Only ASCII
  // letters are folded, whatever the locale.
  return std::equal(key.begin(), key.end(), kBootKey.begin(), kBootKey.end(), [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
  });
}

// The text after "=" on the first BOOT2 line, trimmed; empty without one.
std::string boot_value(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further newline the line runs to the end of the text, so a last line that is not
    // terminated is still read.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (is_boot_key(trim(line.substr(0, equals)))) {
      // The first BOOT2 line decides, even when its value is empty; later ones are not looked at.
      return std::string(trim(line.substr(equals + 1)));
    }
  }
  return {};
}

}  // namespace

namespace install {

// "BOOT2 = cdrom0:\SLUS_000.00;1" gives "SLUS_000.00": the text is cut after the last "\", "/" or
// ":", then before ";". No BOOT2 line gives an empty string.
std::string boot_executable(std::span<const std::uint8_t> system_cnf) {
  const std::string value = boot_value(utf8_lossy(system_cnf));
  const std::size_t cut = value.find_last_of("\\/:");
  std::string_view name = value;
  if (cut != std::string::npos) name.remove_prefix(cut + 1);
  return zef::to_upper(name.substr(0, name.find(';')));
}

}  // namespace install
}  // namespace zef::install
