// Commands whose flows are not built yet. Each flow moves to its own module
// when it is built, and its stand-in here goes.
#include "zef/install/commands.hpp"

namespace zef::install::commands {

namespace {

std::unexpected<ImportError> not_available(std::string_view command) {
  return import_error("the " + std::string(command) + " command is not available yet");
}

}  // namespace

ImportResult<> config(const std::filesystem::path&) {
  return not_available("config");
}

}  // namespace zef::install::commands
