/*
 * Builds the message for a byte access outside a record and offers small lookups over Latin-1
 * fields, HUD names and key sets.
 */
#include "zef/core/game/state/record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "zef/base/text.hpp"
#include "zef/core/game/hud/hud.hpp"

namespace zef::core {

namespace detail {

std::string record_range_text(std::size_t offset, std::size_t width, std::size_t length) {
  // An end past the size range is printed as a sum so that it reads right.
  const std::string end = width <= SIZE_MAX - offset ? fmt::format("{}", offset + width)
                                                     : fmt::format("{} + {}", offset, width);
  // Offset 8, width 4 and length 10 print as "[8, 12) outside a record of 10 bytes".
  return fmt::format("byte record access [{}, {}) outside a record of {} bytes", offset, end,
                     length);
}

}  // namespace detail

namespace record {

std::string latin1_string(std::span<const std::uint8_t> range, std::size_t field_length) {
  // The field is cut to the bytes that exist, and the text ends at its first zero byte or, without
  // one, at the field's end.
  const auto field = range.first(std::min(field_length, range.size()));
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return latin1_to_utf8(std::span<const std::uint8_t>(field.begin(), end));
}

// `index` picks a name from `list`, which is then searched in the HUD's names. The number means
// nothing while the flag is false; of duplicate names the first one wins.
std::pair<bool, std::size_t> index_of_name(const HudState& hud, std::vector<std::string> list,
                                           std::size_t index) {
  if (index >= list.size() || !hud.names) return {false, 0};
  const auto& names = *hud.names;
  const auto it = std::find(names.begin(), names.end(), list[index]);
  if (it == names.end()) return {false, 0};
  return {true, static_cast<std::size_t>(it - names.begin())};
}

bool find_key(const KeySet& set, KeyPair key) {
  if (set.empty()) return false;
  return set.contains(key);
}

}  // namespace record

}  // namespace zef::core
