// The importer's command line: the words, the choice of command, the
// reference folder and the single error path that ends every failed run.
//
//   zef_import probe SOURCE | install SOURCE DEST | config DATA_DIR |
//              verify DATA_DIR | make-catalog INPUT OUT |
//              make-supported SOURCE PROFILE OUT      [--reference DIR]
//
// Every "--reference" is taken out of the arguments together with the
// argument after it, wherever it stands; the command is chosen from the
// number of the remaining words and the first word (exactly, case-sensitive).
// Anything else fails with the usage text. Nothing is read from standard
// input and nothing but events is written to standard output.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zef/install/error.hpp"

namespace zef::install {

inline constexpr std::string_view kUsage =
    "usage: zef_import probe SOURCE | install SOURCE DEST | config DATA_DIR | verify DATA_DIR "
    "[--reference DIR]";

// What "--help" (or "-h") prints on standard output, in place of events.
inline constexpr std::string_view kHelp =
    "usage: zef_import probe SOURCE | install SOURCE DEST | config DATA_DIR | verify DATA_DIR "
    "[--reference DIR]\n"
    "       zef_import make-supported IMAGE PROFILE OUT | make-catalog INPUT OUT\n"
    "\n"
    "  probe SOURCE          check a disc, folder or image against the supported release\n"
    "  install SOURCE DEST   import the disc into DEST/data\n"
    "  config DATA_DIR       write DATA_DIR/config.json again\n"
    "  verify DATA_DIR       check an imported data folder\n"
    "  --reference DIR       the reference files' folder (default: \"import\" beside zef_import)\n"
    "\n"
    "Each command writes one JSON event a line on standard output; exit code 0 on success, 1 on "
    "failure.\n";

struct HelpCommand {
  bool operator==(const HelpCommand&) const = default;
};
struct ProbeCommand {
  std::filesystem::path source;
  std::filesystem::path reference;
  bool operator==(const ProbeCommand&) const = default;
};
struct InstallCommand {
  std::filesystem::path source;
  std::filesystem::path dest;
  std::filesystem::path reference;
  bool operator==(const InstallCommand&) const = default;
};
struct ConfigCommand {
  std::filesystem::path data_dir;
  bool operator==(const ConfigCommand&) const = default;
};
struct VerifyCommand {
  std::filesystem::path data_dir;
  bool operator==(const VerifyCommand&) const = default;
};
struct MakeSupportedCommand {
  std::filesystem::path source;
  std::filesystem::path profile;
  std::filesystem::path out;
  bool operator==(const MakeSupportedCommand&) const = default;
};
struct MakeCatalogCommand {
  std::filesystem::path input;
  std::filesystem::path out;
  bool operator==(const MakeCatalogCommand&) const = default;
};

using Command = std::variant<HelpCommand, ProbeCommand, InstallCommand, ConfigCommand,
                             VerifyCommand, MakeSupportedCommand, MakeCatalogCommand>;

namespace main {

// The process arguments without the program name, as UTF-8 text (invalid
// sequences become U+FFFD).
std::vector<std::string> arguments(int argc, const char* const* argv);

// The arguments without every "--reference" and the argument after it.
std::vector<std::string> command_words(std::span<const std::string> args);

// The running program's file, when it can be found.
std::optional<std::filesystem::path> program_file();

// The folder of the reference files: the argument after the first
// "--reference"; else "import" beside the program file; else "import".
std::filesystem::path reference_dir(std::span<const std::string> args,
                                    const std::optional<std::filesystem::path>& program);

// The command the arguments name, or the usage error.
ImportResult<Command> parse_command(std::span<const std::string> args,
                                    const std::optional<std::filesystem::path>& program);

// Runs the command the arguments name.
ImportResult<> run_command(std::span<const std::string> args);

// The program's entry: runs the command; after a failure writes the one
// "error" event to standard output. Returns the exit code, 0 or 1.
int run(std::span<const std::string> args);

}  // namespace main
}  // namespace zef::install
