// The start-up load of the play mode, after the configuration is read: the
// console executable and its tables, the class data, the shop and text data,
// the save store and settings, the front-end packages, the console menus,
// the attract and credits tables, assembled into the front end. The first
// fatal failure ends the load with its text; a missing HUD table set, font,
// menu style, controls page, menu or "snd.286" leaves that part empty.
// Output: "font <name>: <error>" and a bad start capture on standard error;
// the audio status and a moved interim save slot on standard output.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "zef/client/app/app.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/hd/packages.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/core/game/hud/hud.hpp"

namespace zef::play {

// Where the load's lines go (tests capture them).
struct LoadOutput {
  std::ostream& out;
  std::ostream& err;
};

// The front end and the other start-up values of a read configuration
// (StartupData's config_path is left to the caller).
std::expected<StartupData, std::string> load_front_end(GameConfig config,
                                                       const EnvLookup& env = process_env);
std::expected<StartupData, std::string> load_front_end(GameConfig config, const EnvLookup& env,
                                                       const LoadOutput& output);

// A package as a HUD image: one frame per bitmap, with its page size and
// texture identity from the first bitmap name that refers to it (else its own
// size and no identity); the bitmap names with their frame numbers.
core::HudImage hud_image_from_package(std::string_view name, const client::LoadedPackage& package);

// The start capture of a start-state document's first player text: bytes
// 2460-6671 of the decoded record and their digest. None when the text is
// not whole hexadecimal pairs (a line on `err`) or the record is shorter.
std::optional<StartCapture> start_capture(const nlohmann::json& document, std::ostream& err);

// The attract position by the start-up switches: ZEF_DEBUG_FLYBY naming a
// level (a demo at once, no boot screen), else ZEF_DEBUG_CREDITS (the
// credits), else ZEF_NO_ATTRACT (nothing), else the script from its start.
void start_attract(FrontEnd& front, const EnvLookup& env);

}  // namespace zef::play
