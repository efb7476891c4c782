// Compile-time identity and readable names of C++ types, used to key the
// world's component storages, resources and messages without any global
// registry.
#pragma once

#include <string_view>
#include <type_traits>

namespace zef::engine {

// A distinct address per type: the key of its storage in a world.
using TypeKey = const void*;

namespace detail {
template <class T>
inline constexpr char kTypeTag = 0;
}  // namespace detail

template <class T>
constexpr TypeKey type_key() {
  return &detail::kTypeTag<std::remove_cvref_t<T>>;
}

// The type's name as the compiler spells it ("zef::engine::Entity"), for
// fault reports and warnings.
template <class T>
constexpr std::string_view type_name() {
  std::string_view f = __PRETTY_FUNCTION__;
  // g++: "... [with T = Name; std::string_view = ...]", clang: "... [T = Name]".
  std::size_t start = f.find("T = ");
  if (start == std::string_view::npos) return f;
  start += 4;
  std::size_t end = f.find_first_of(";]", start);
  return f.substr(start, end - start);
}

}  // namespace zef::engine
