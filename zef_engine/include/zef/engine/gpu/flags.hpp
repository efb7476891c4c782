// Bit-set enums of the GPU layer: `a | b`, `a & b` and `has(set, bit)`.
#pragma once

#include <type_traits>

namespace zef::engine::gpu {

template <class E>
struct IsFlagSet : std::false_type {};

template <class E>
concept FlagSet = IsFlagSet<E>::value;

template <FlagSet E>
constexpr E operator|(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}

template <FlagSet E>
constexpr E operator&(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(a) & static_cast<U>(b));
}

// True when every bit of `bits` is in `set`.
template <FlagSet E>
constexpr bool has(E set, E bits) {
  return (set & bits) == bits;
}

}  // namespace zef::engine::gpu
