// The importer's error value. Every failure of every command travels up as
// this one value, carrying the text that the program prints once, as the
// message of its final "error" event.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "zef/base/platform.hpp"
#include "zef/formats/binary.hpp"

namespace zef::install {

struct ImportError {
  std::string message;

  static ImportError from(const formats::IsoError& e) { return {e.display()}; }
  static ImportError from(const formats::ParseError& e) { return {e.display()}; }

  const std::string& display() const { return message; }
  bool operator==(const ImportError&) const = default;
};

template <class T = void>
using ImportResult = std::expected<T, ImportError>;

inline std::unexpected<ImportError> import_error(std::string message) {
  return std::unexpected(ImportError{std::move(message)});
}

// A system's error text about a file, prefixed with the file's path.
inline std::unexpected<ImportError> path_error(const std::filesystem::path& path,
                                               std::string_view text) {
  return import_error(path_to_utf8(path) + ": " + std::string(text));
}

}  // namespace zef::install
