/*
 * Raises ASCII letters directly, but hands the whole original text to upper_case_unicode at the
 * first byte beyond ASCII.
 */
#include "zef/base/text.hpp"

#include "platform/upper_case.hpp"

namespace zef {

std::string to_upper(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) return upper_case_unicode(utf8);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace zef
