// Commands whose flows are not built yet. Each flow moves to its own module
// when it is built, and its stand-in here goes.
#include "zef/install/commands.hpp"

namespace zef::install::commands {

namespace {

std::unexpected<ImportError> not_available(std::string_view command) {
  return import_error("the " + std::string(command) + " command is not available yet");
}

}  // namespace

ImportResult<> probe(const std::filesystem::path&, const std::filesystem::path&) {
  return not_available("probe");
}

ImportResult<> install(const std::filesystem::path&, const std::filesystem::path&,
                       const std::filesystem::path&) {
  return not_available("install");
}

ImportResult<> verify(const std::filesystem::path&) {
  return not_available("verify");
}

ImportResult<> make_supported(const std::filesystem::path&, const std::filesystem::path&,
                              const std::filesystem::path&) {
  return not_available("make-supported");
}

ImportResult<> make_catalog(const std::filesystem::path&, const std::filesystem::path&) {
  return not_available("make-catalog");
}

}  // namespace zef::install::commands
