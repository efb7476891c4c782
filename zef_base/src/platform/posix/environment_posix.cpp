/*
 * Gives access to the environment, the program's own location and its arguments on Linux. Path
 * text passes through byte for byte, since native paths are byte strings here.
 */
#include <cstdlib>
#include <system_error>

#include "zef/base/platform.hpp"

namespace zef {

std::optional<std::filesystem::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to the empty text counts as unset.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> program_path() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc the location is simply unknown.
  if (ec || self.empty()) return std::nullopt;
  return self;
}

std::vector<std::string> process_arguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(utf8);
}

std::string path_to_utf8(const std::filesystem::path& path) {
  return path.native();
}

}  // namespace zef
