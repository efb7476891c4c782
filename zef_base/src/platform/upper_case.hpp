// The platform's full Unicode upper-casing, for text that is not plain ASCII.
#pragma once

#include <string>
#include <string_view>

namespace zef {

std::string upper_case_unicode(std::string_view utf8);

}  // namespace zef
