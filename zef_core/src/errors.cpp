/*
 * Builds the texts of the error types, a quoted debug form beside a plain display form, and counts
 * repeated step failures by their full text.
 */
#include "zef/core/errors.hpp"

#include <fmt/format.h>

#include "zef/base/text.hpp"

namespace zef::core {

std::string UnsupportedCollision::debug() const {
  return fmt::format("UnsupportedCollision({})", debug_quoted(routine));
}
std::string UnsupportedCollision::display() const {
  return fmt::format("unsupported collision path: {}", routine);
}

std::string UnsupportedItem::debug() const {
  return fmt::format("UnsupportedItem({})", debug_quoted(text));
}
std::string UnsupportedItem::display() const {
  return fmt::format("unsupported item path: {}", text);
}

namespace errors {

std::string numeric_domain(std::source_location where) {
  return fmt::format("numeric domain: {} at {}:{}", UnsupportedNumericDomain{}.debug(),
                     where.file_name(), where.line());
}

}  // namespace errors

namespace setup {

// The step name and error text together form the key, so "move" failing with "numeric domain"
// counts under "move: numeric domain", apart from other errors of that step. A new key starts at 0
// and is incremented at once, so the first failure returns 1.
std::uint64_t& record_step_error(StepErrors& map, std::string_view step_name,
                                 std::string error_text) {
  std::string key;
  key.reserve(step_name.size() + 2 + error_text.size());
  key.append(step_name).append(": ").append(error_text);
  auto [it, inserted] = map.try_emplace(std::move(key), 0);
  ++it->second;
  return it->second;
}

}  // namespace setup

}  // namespace zef::core
