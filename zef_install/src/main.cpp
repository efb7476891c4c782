/*
 * Turns the command line into one typed command, runs it and reports the outcome. parse_command
 * takes the positional words from command_words and the reference folder from reference_dir, both
 * working on the same argument list, and run_command dispatches the resulting variant. run is the
 * outer boundary, where errors and exceptions become a single error event and an exit status.
 */
#include "zef/install/main.hpp"

#include <cstdio>
#include <exception>
#include <system_error>

#include "zef/base/platform.hpp"
#include "zef/base/text.hpp"
#include "zef/install/commands.hpp"
#include "zef/install/event.hpp"

namespace zef::install::main {

namespace {

// Matched as a whole argument, so its value must be the next argument; "--reference=x" counts as
// an ordinary word.
constexpr std::string_view kReferenceOption = "--reference";

}  // namespace

// Starts at 1 to leave out the program name, so an argc of 0 or 1 gives an empty list.
std::vector<std::string> arguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8_lossy(std::string_view(argv[i])));
  return args;
}

std::vector<std::string> command_words(std::span<const std::string> args) {
  std::vector<std::string> words;
  bool drop_next = false;
  for (const std::string& arg : args) {
    // The argument after the option is dropped whatever it says, even a second "--reference". This
    // test must come first to agree with reference_dir, which takes that same argument as the
    // folder.
    if (drop_next) {
      drop_next = false;
    } else if (arg == kReferenceOption) {
      drop_next = true;
    } else {
      words.push_back(arg);
    }
  }
  return words;
}

std::optional<std::filesystem::path> program_file() {
  return program_path();
}

// The first "--reference" with a value wins, wherever it stands. Otherwise the folder is "import"
// beside the program, or "import" relative to the working directory when the program path is
// unknown or has no parent.
std::filesystem::path reference_dir(std::span<const std::string> args,
                                    const std::optional<std::filesystem::path>& program) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kReferenceOption) continue;
    if (i + 1 < args.size()) return path_from_utf8(args[i + 1]);
    break;
  }
  if (program && program->has_parent_path()) return program->parent_path() / "import";
  return "import";
}

// Word count and name must both fit, so "install" with a single path gives the usage error. For
// "--reference r probe d" the words are probe and d, and the reference folder is r.
ImportResult<Command> parse_command(std::span<const std::string> args,
                                    const std::optional<std::filesystem::path>& program) {
  const std::vector<std::string> w = command_words(args);
  const auto at = [&w](std::size_t i) { return path_from_utf8(w[i]); };
  const auto usage = [] { return import_error(std::string(kUsage)); };
  if (w.empty()) return usage();
  const std::string_view command = w[0];
  if (w.size() == 1 && (command == "--help" || command == "-h")) return HelpCommand{};
  switch (w.size()) {
    case 2:
      if (command == "probe") return ProbeCommand{at(1), reference_dir(args, program)};
      if (command == "config") return ConfigCommand{at(1)};
      if (command == "verify") return VerifyCommand{at(1)};
      break;
    case 3:
      if (command == "install") return InstallCommand{at(1), at(2), reference_dir(args, program)};
      if (command == "make-catalog") return MakeCatalogCommand{at(1), at(2)};
      break;
    case 4:
      if (command == "make-supported") return MakeSupportedCommand{at(1), at(2), at(3)};
      break;
    default:
      break;
  }
  return usage();
}

ImportResult<> run_command(std::span<const std::string> args) {
  const ImportResult<Command> command = parse_command(args, program_file());
  if (!command) return std::unexpected(command.error());
  // std::visit needs an overload for each alternative of Command, so adding a command without one
  // here fails to compile.
  struct Run {
    ImportResult<> operator()(const HelpCommand&) const {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      std::fflush(stdout);
      return {};
    }
    ImportResult<> operator()(const ProbeCommand& c) const {
      return commands::probe(c.source, c.reference);
    }
    ImportResult<> operator()(const InstallCommand& c) const {
      return commands::install(c.source, c.dest, c.reference);
    }
    ImportResult<> operator()(const ConfigCommand& c) const { return commands::config(c.data_dir); }
    ImportResult<> operator()(const VerifyCommand& c) const { return commands::verify(c.data_dir); }
    ImportResult<> operator()(const MakeSupportedCommand& c) const {
      return commands::make_supported(c.source, c.profile, c.out);
    }
    ImportResult<> operator()(const MakeCatalogCommand& c) const {
      return commands::make_catalog(c.input, c.out);
    }
  };
  return std::visit(Run{}, *command);
}

// Returns 0 on success and 1 on any failure, wrong usage included.
int run(std::span<const std::string> args) {
  ImportResult<> result = import_error("no result");
  // An exception escaping a command (allocation failure, a library's own
  // throw) still ends the run with its one error event.
  try {
    result = run_command(args);
  } catch (const std::exception& e) {
    result = import_error(std::string("internal error: ") + e.what());
  } catch (...) {
    result = import_error("internal error");
  }
  if (result) return 0;
  install::emit_event(install::error_event(result.error().display()));
  return 1;
}

}  // namespace zef::install::main
