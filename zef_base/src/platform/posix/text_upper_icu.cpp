#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "zef/base/text.hpp"

namespace zef {

std::string to_upper(std::string_view utf8) {
  bool ascii = true;
  std::string out(utf8);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (ascii) return out;
  out.clear();
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  text.toUpper(icu::Locale::getRoot());
  text.toUTF8String(out);
  return out;
}

}  // namespace zef
