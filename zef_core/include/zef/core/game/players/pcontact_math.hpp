// Small operations of the player contact code.
#pragma once

#include <expected>
#include <string>

namespace zef::core::pcontact {

// One step of wrapping into (-pi, pi]: above 3.1415927 adds -6.2831855, at or
// below -3.1415927 adds 6.2831855 (one console add), else unchanged.
std::expected<float, std::string> wrap_angle(float angle);

}  // namespace zef::core::pcontact
