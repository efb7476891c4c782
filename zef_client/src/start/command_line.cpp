/*
 * Picks one of four run modes from the number and text of the arguments and carries it out,
 * handing a failure back as text. The playing mode finds its configuration, loads the front end's
 * data and runs the app on it. The two HD modes read the configuration's catalog and executable
 * and pass both on to the census or the generator, while the check mode goes straight to run_check
 * without a configuration. Steps return early on failure, so later ones can rely on the earlier
 * results.
 */
#include "zef/client/start/command_line.hpp"

#include <csignal>
#include <iostream>

#include "zef/base/platform.hpp"
#include "zef/base/text.hpp"
#include "zef/client/app/app.hpp"
#include "zef/client/session/client_texts.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/start/front_end_load.hpp"
#include "zef/client/hd/census_run.hpp"
#include "zef/client/hd/generate.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {
namespace {

// Builds the error side alone, so one helper serves functions whose expected types hold different
// values.
std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

// What the HD-texture tools read of the configuration's executable.
struct ExecutableInputs {
  std::vector<std::uint8_t> presets;  // "preset_list"
  std::vector<std::string> effect_names;
};

// Follows the document's "elf" entry to the executable, parses it and copies the presets out, so
// the result stays usable after the file's bytes are freed here. A missing or non-string entry
// fails before the executable is read.
std::expected<ExecutableInputs, std::string> executable_inputs(const nlohmann::json& document) {
  const auto elf = document.find("elf");
  if (elf == document.end() || !elf->is_string()) return fail("config elf");
  auto bytes = client::read_file_bounded(path_from_utf8(elf->get_ref<const std::string&>()));
  if (!bytes) return fail(bytes.error().message);
  auto parsed = formats::elf::parse(*bytes);
  if (!parsed) return fail(parsed.error().display());
  const auto presets = formats::elf::read_symbol(*parsed, "preset_list");
  if (!presets) return fail(presets.error().display());
  return ExecutableInputs{{presets->begin(), presets->end()}, read_effect_info(*parsed)};
}

RunResult hd_census(const CensusMode& mode) {
  // Resolved first, so an empty path fails before the configuration and the executable are read.
  auto output = make_absolute(mode.output);
  if (!output) return fail(output.error());
  auto loaded = load_config(mode.config);
  if (!loaded) return fail(loaded.error());
  auto inputs = executable_inputs(loaded->document);
  if (!inputs) return fail(inputs.error());
  return client::hd::census::write_research_report(loaded->catalog, inputs->presets,
                                                   inputs->effect_names, *output);
}

RunResult hd_generate(const GenerateMode& mode) {
  // A reader that has gone makes progress writes fail instead of ending the run.
#ifdef SIGPIPE
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
  auto folder = make_absolute(mode.folder);
  if (!folder) return fail(folder.error());
  auto loaded = load_config(mode.config);
  if (!loaded) return fail(loaded.error());
  auto inputs = executable_inputs(loaded->document);
  if (!inputs) return fail(inputs.error());
  auto manifest = client::hd::generate::run(loaded->catalog, inputs->presets, inputs->effect_names,
                                            mode.folder);
  if (!manifest) return fail(manifest.error());
  std::cout << client::hd::generate::done_line(mode.folder, *manifest) << std::endl;
  return {};
}

RunResult play(const PlayMode& mode) {
  std::filesystem::path config;
  if (mode.config) {
    config = *mode.config;
  } else {
    std::error_code ec;
    // The link names the running executable whatever the working directory is, so the data folder
    // is found beside the program.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(ec.message());
    auto found = default_config_path(executable);
    if (!found) return fail(found.error());
    config = std::move(*found);
  }
  auto absolute = make_absolute(config.string());
  if (!absolute) return fail(absolute.error());
  // A missing file gets the advice to install; the failures after this point get the advice to
  // verify the data folder.
  if (auto missing = missing_config(*absolute)) return fail(std::move(*missing));
  auto game = read_game_config(config);
  if (!game) return fail(with_data_check(game.error(), *absolute));
  auto data = load_front_end(std::move(*game));
  if (!data) return fail(with_data_check(data.error(), *absolute));
  data->config_path = std::move(*absolute);
  engine::App app;
  assemble_app(app, std::move(*data));
  return run_app(app);
}

}  // namespace

// The argument count decides first: none plays with the default configuration, one is taken as a
// configuration path whatever it says, and three or more need a known flag in front. Two never
// form a valid call.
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

std::expected<std::filesystem::path, std::string> default_config_path(
    const std::filesystem::path& executable) {
  // For /opt/zef/zef this leads to /opt/zef/data/config.json. A bare name such as zef has no
  // parent folder and fails.
  const std::filesystem::path folder = executable.parent_path();
  if (folder.empty()) return fail("executable directory");
  std::filesystem::path config = folder / "data" / "config.json";
  if (auto missing = missing_config(config)) return fail(std::move(*missing));
  return config;
}

std::optional<std::string> missing_config(const std::filesystem::path& config) {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link counts as present and the
  // failure comes from reading it later.
  if (std::filesystem::exists(std::filesystem::symlink_status(config, ec))) return std::nullopt;
  return path_to_utf8(config) +
         " is missing: run the installer (or zef_import install) to import the game from its "
         "disc";
}

// The folder named is the configuration's parent: /opt/zef/data/config.json gives the command
// zef_import verify /opt/zef/data.
std::string with_data_check(std::string_view error, const std::filesystem::path& config) {
  return std::string(error) + "\nRun zef_import verify " + path_to_utf8(config.parent_path()) +
         " to check the data folder, or the installer to import the game again.";
}

// Joins a relative path to the working directory without asking whether it exists: from /tmp,
// out.txt becomes /tmp/out.txt.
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
    return hd_census(*census);
  }
  if (const auto* generate = std::get_if<GenerateMode>(&*mode)) {
    return hd_generate(*generate);
  }
  if (const auto* check = std::get_if<CheckMode>(&*mode)) {
    return run_check(check->weights, check->dump, check->reference, check->limit,
                     services.make_upscaler, std::cout);
  }
  // Only PlayMode is left here; a new alternative in RunMode needs its own branch above, or
  // std::get throws.
  return play(std::get<PlayMode>(*mode));
}

}  // namespace zef::play
