// Small value types shared by the game-state modules: vectors and matrices of
// console floats, the optional error text of a game-logic step, shared
// read-only bytes, and the error of level setup and the table loaders.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zef/core/errors.hpp"
#include "zef/formats/binary.hpp"

namespace zef::core {

// Three console floats: a position, direction or scale (x, y, z).
using Vec3 = std::array<float, 3>;

// A 4 x 4 matrix of console floats, row-major with row vectors: rows 0-2 are
// the orientation, row 3 the translation (elements 12, 13, 14).
using Mat4 = std::array<float, 16>;

// A 3 x 3 orientation, row-major.
using Mat3 = std::array<float, 9>;

inline constexpr Mat4 kIdentity4 = {1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F,
                                    0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F};

// The result of a game-logic step: nothing, or the text that the tick counts
// in the step-error map.
using StepError = std::optional<std::string>;

// Bytes of console data held read-only and shared by every copy of a Game.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The error of level setup and of the modules' table loaders: a text, a format
// error of the console data, or one of the core errors.
struct SetupError {
  using Kind = std::variant<std::string, formats::ParseError, UnsupportedItem, UnsupportedCollision,
                            UnsupportedNumericDomain>;
  Kind kind;

  // The text itself, or the display form of the typed error.
  std::string display() const;
  bool operator==(const SetupError&) const = default;
};

}  // namespace zef::core
