// Helpers of the harness tests: a fake environment and file reading.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "zef/client/start/switches.hpp"

namespace zef::play::test {

// The returned lookup owns the map, so it stays valid after the caller's temporary is gone. An
// empty value is still found.
inline EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Binary mode keeps line endings exact for comparison. An unopenable file gives nullopt, an empty
// one an empty text.
inline std::optional<std::string> file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zef::play::test
