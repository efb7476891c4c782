/*
 * Upper-cases through ICU's UTF-16 strings with the root locale, so "i" becomes "I" even on a
 * Turkish system.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "../upper_case.hpp"

namespace zef {

std::string upper_case_unicode(std::string_view utf8) {
  std::string out;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  text.toUpper(icu::Locale::getRoot());
  text.toUTF8String(out);
  return out;
}

}  // namespace zef
