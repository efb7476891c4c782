/*
 * Turns the program arguments into one run mode and carries it out. run calls choose_mode, then
 * hands the chosen mode to the HD tools, the upscaler check or the game. Playing finds the
 * configuration, reads it, loads the front end and runs the app, stopping at the first error and
 * returning its text. Reading a configuration can change the working directory, so relative paths
 * that matter later are made absolute beforehand.
 */
#include "zef/client/command_line.hpp"

#include <iostream>

#include "zef/base/text.hpp"
#include "zef/client/app/app.hpp"
#include "zef/client/config.hpp"
#include "zef/client/front_end_load.hpp"
#include "zef/client/paths.hpp"
#include "zef/client/settings.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {
namespace {

std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

// The executable's "preset_list" of the configuration's "elf".
std::expected<std::vector<std::uint8_t>, std::string> preset_list(const nlohmann::json& document) {
  // The path is opened as written, so a relative one depends on the working directory that
  // load_config leaves behind. The returned vector is a copy and does not depend on the local file
  // bytes.
  const auto elf = document.find("elf");
  if (elf == document.end() || !elf->is_string()) return fail("config elf");
  auto bytes = client::read_file_bounded(elf->get<std::string>());
  if (!bytes) return fail(bytes.error().message);
  auto parsed = formats::elf::parse(*bytes);
  if (!parsed) return fail(parsed.error().display());
  auto symbol = formats::elf::read_symbol(*parsed, "preset_list");
  if (!symbol) return fail(symbol.error().display());
  return std::vector<std::uint8_t>(symbol->begin(), symbol->end());
}

// The HD-texture census and generator belong to the HD-texture subsystem.
RunResult hd_tool(const std::string& config, const std::string& target, std::string_view tool) {
  // The target, configuration and preset list are checked in this order, so a mistake in one of
  // them is reported ahead of the final message. No path through here returns success.
  if (auto absolute = make_absolute(target); !absolute) return fail(absolute.error());
  auto loaded = load_config(config);
  if (!loaded) return fail(loaded.error());
  if (auto presets = preset_list(loaded->document); !presets) return fail(presets.error());
  return fail("the HD texture " + std::string(tool) + " is not available in this build");
}

RunResult play(const PlayMode& mode) {
  std::filesystem::path config;
  if (mode.config) {
    config = *mode.config;
  } else {
    std::error_code ec;
    // On Linux this link names the running executable, wherever it was started from.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(ec.message());
    auto found = default_config_path(executable);
    if (!found) return fail(found.error());
    config = std::move(*found);
  }
  // Must come before read_game_config, which may move the working directory to the configuration's
  // folder; a relative path resolved after that would point elsewhere. The file itself is still
  // opened by its original path, before the move.
  auto absolute = make_absolute(config.string());
  if (!absolute) return fail(absolute.error());
  auto game = read_game_config(config);
  if (!game) return fail(game.error());
  auto data = load_front_end(std::move(*game));
  if (!data) return fail(data.error());
  data->config_path = std::move(*absolute);
  engine::App app;
  assemble_app(app, std::move(*data));
  return run_app(app);
}

}  // namespace

// The argument count selects the mode first and the flag second, so a single argument is taken as
// a configuration path even if it looks like a flag. Two arguments match no mode.
std::expected<RunMode, std::string> choose_mode(std::span<const std::string> args) {
  switch (args.size()) {
    case 0:
      return PlayMode{};
    case 1:
      return PlayMode{args[0]};
    case 2:
      return fail(std::string(kUsage));
    case 3:
      if (args[0] == "--hd-census") return CensusMode{args[1], args[2]};
      if (args[0] == "--hd-generate") return GenerateMode{args[1], args[2]};
      return fail(std::string(kUsage));
    default:
      if (args[0] != "--hd-check") return fail(std::string(kUsage));
      std::optional<std::uint64_t> limit;
      // Only digits read as a limit, so text that is not UTF-8 never does.
      if (args.size() >= 5) limit = parse_limit(args[4]);
      return CheckMode{args[1], args[2], args[3], limit};
  }
}

// For /opt/game/play this gives /opt/game/data/config.json. A bare file name has no parent folder
// and is refused.
std::expected<std::filesystem::path, std::string> default_config_path(
    const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  if (folder.empty()) return fail("executable directory");
  std::filesystem::path config = folder / "data" / "config.json";
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link counts as present and fails later,
  // when it is read. If the status cannot be determined, the file is reported as missing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(config, ec))) {
    return fail(config.string() +
                " is missing: run the installer (or zef_import install) to import the game "
                "from its disc");
  }
  return config;
}

// Resolves against the working directory at the time of the call; the path need not exist.
std::expected<std::filesystem::path, std::string> make_absolute(const std::string& path) {
  if (path.empty()) return fail("cannot make an empty path absolute");
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return fail(ec.message());
  return absolute;
}

RunResult run(std::span<const std::string> args, const RunServices& services) {
  auto mode = choose_mode(args);
  if (!mode) return fail(mode.error());
  if (const auto* census = std::get_if<CensusMode>(&*mode)) {
    return hd_tool(census->config, census->output, "census");
  }
  if (const auto* generate = std::get_if<GenerateMode>(&*mode)) {
    return hd_tool(generate->config, generate->folder, "generator");
  }
  if (const auto* check = std::get_if<CheckMode>(&*mode)) {
    return run_check(check->weights, check->dump, check->reference, check->limit,
                     services.make_upscaler, std::cout);
  }
  // PlayMode is what remains after the three tests above. A new mode needs its own branch before
  // this line, or std::get throws.
  return play(std::get<PlayMode>(*mode));
}

}  // namespace zef::play
