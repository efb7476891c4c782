// What both systems' child processes share.
#include "zef/base/platform.hpp"
#include "zef/engine/platform/process.hpp"

namespace zef::engine::process {

// Code 3 reads "exit code: 3", signal 9 reads "signal: 9".
std::string describe(const ExitStatus& status) {
  return (status.kind == ExitStatus::Kind::Code ? "exit code: " : "signal: ") +
         std::to_string(status.value);
}

// Turns a missing program_path() into an error text that callers can show.
std::expected<std::filesystem::path, std::string> current_executable() {
  if (auto path = program_path()) return *path;
  return std::unexpected(std::string("the program's own file is unknown"));
}

}  // namespace zef::engine::process
