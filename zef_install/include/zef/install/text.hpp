// Text rules shared by the importer's modules.
#pragma once

#include <string>
#include <string_view>

namespace zef::install {

// Full Unicode upper-casing of UTF-8 text, without regard to locale
// ("straße" becomes "STRASSE"). Invalid sequences become U+FFFD.
std::string to_upper(std::string_view utf8);

}  // namespace zef::install
