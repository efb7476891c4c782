// The game program's main routine: the command line chooses play (with the
// configuration beside the program or the one named) or one of the three
// HD-texture tools, which run without a window and end when done.
//
//   zef_play [CONFIG.json]
//   zef_play --hd-census CONFIG OUT
//   zef_play --hd-generate CONFIG HD_FOLDER
//   zef_play --hd-check WEIGHTS DUMP_FOLDER REFERENCE_FOLDER [LIMIT]
//
// A single argument is always a configuration path, even a mode word.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "zef/client/start/entry.hpp"
#include "zef/client/hd/hd_check.hpp"

namespace zef::play {

inline constexpr std::string_view kUsage = "Usage: zef_play [CONFIG.json]";

struct PlayMode {
  std::optional<std::string> config;  // none: "data/config.json" beside the program
};
struct CensusMode {
  std::string config;
  std::string output;
};
struct GenerateMode {
  std::string config;
  std::string folder;
};
struct CheckMode {
  std::string weights;
  std::string dump;
  std::string reference;
  std::optional<std::uint64_t> limit;
};
using RunMode = std::variant<PlayMode, CensusMode, GenerateMode, CheckMode>;

// The mode of the arguments after the program's name, or the usage error.
std::expected<RunMode, std::string> choose_mode(std::span<const std::string> args);

// "data/config.json" beside the executable; fails when it does not exist.
std::expected<std::filesystem::path, std::string> default_config_path(
    const std::filesystem::path& executable);

// "PATH is missing: run the installer ..." when nothing is at the
// configuration path, else nothing.
std::optional<std::string> missing_config(const std::filesystem::path& config);

// A start-up fault of the data folder, followed by what to run: "zef_import
// verify" on the configuration's folder, or the installer.
std::string with_data_check(std::string_view error, const std::filesystem::path& config);

// The path made absolute against the current folder (not resolved).
std::expected<std::filesystem::path, std::string> make_absolute(const std::string& path);

// The services the tool modes use; tests replace them.
struct RunServices {
  MakeUpscaler make_upscaler = default_upscaler();
};

RunResult run(std::span<const std::string> args, const RunServices& services = {});

}  // namespace zef::play
