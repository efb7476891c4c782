// The per-user presentation settings and their file "settings.json".
//
// `Settings` holds frame pacing, window, anti-aliasing, the graphics
// enhancements, button prompts and the keyboard bindings; nothing in it
// touches the game logic. The file is one JSON object with the record's 23
// keys in field order. Reading is strict: a repeated field, a value of the
// wrong JSON type, an integer outside 0..4294967295 or an unknown variant
// name makes the whole file unreadable, and loading then gives the default
// set. A key the record does not know is skipped. Writing goes to
// "settings.json.tmp", which is then renamed over "settings.json", so the
// file is never seen half written.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/client/config/paths.hpp"

namespace zef::client {

// Which pad's button pictures the prompts show.
enum class Prompts : std::uint8_t { kAuto = 0, kPlayStation = 1, kXbox = 2 };

enum class TextureFilter : std::uint8_t { kOriginal = 0, kSharp = 1 };

// Key names by action name, sorted by action name.
using KeyMap = std::map<std::string, std::vector<std::string>>;

namespace enhance {

// The graphics presets of the settings page.
enum class Preset : std::uint8_t { kOriginal = 0, kEnhanced = 1, kCustom = 2 };

// "Original", "Enhanced" or "Custom".
std::string_view preset_name(Preset preset);

}  // namespace enhance

// The default member values are the default set.
struct Settings {
  bool interpolate = true;
  bool vsync = true;
  std::uint32_t fps_cap = 0;      // 0: no cap, else 30..1000
  std::uint32_t frame_queue = 2;  // 1..3
  bool widescreen = false;
  std::uint32_t msaa = 4;  // 1, 2 or 4
  bool fullscreen = false;
  bool reduce_flashes = false;
  std::optional<std::filesystem::path> texture_pack;
  bool show_fps = false;
  Prompts button_prompts = Prompts::kAuto;
  KeyMap keys;
  TextureFilter texture_filter = TextureFilter::kSharp;
  std::uint32_t sharpen = 40;  // percent, 0..100
  bool full_colour = true;
  bool smooth_lightmaps = true;
  bool more_lights = true;
  bool torch_lights = true;
  bool shadows = true;
  bool ambient_occlusion = true;
  bool bloom = true;
  bool smaa = false;
  bool hd_textures = false;

  bool operator==(const Settings&) const = default;

  // The set of reference runs: the enhancements off, msaa 1, sharpen 0,
  // original filtering and PlayStation prompts.
  static Settings baseline();

  // Clamps msaa to 1, 2 or 4, frame_queue to 1..3, sharpen to 100 and a
  // non-zero fps_cap to 30..1000.
  void normalise();

  // The console's look with this record's frame, window, prompt and key
  // choices kept.
  Settings original_presentation() const;

  // A copy with the preset's graphics fields; kCustom changes nothing.
  Settings with_preset(enhance::Preset preset) const;

  // Original when applying it changes nothing, else Enhanced when applying
  // that changes nothing, else Custom.
  enhance::Preset current_preset() const;
};

// The record as a JSON object value (keys sorted, as the JSON type keeps
// them), for merging a partial object into the current settings.
nlohmann::json settings_to_json(const Settings& settings);

// A record from a JSON object value by the rules of the file: missing keys
// take their defaults, unknown keys are skipped, a wrong type, an integer
// out of range or an unknown variant name is an error. Not normalised.
std::expected<Settings, std::string> settings_from_json(const nlohmann::json& value);

// Parses the text of a settings file (not normalised). A repeated field
// gives "duplicate field `name`".
std::expected<Settings, std::string> parse_settings(std::string_view text);

// The file's bytes: two-space indent, keys in field order, no final newline.
// A texture-pack path that is not valid UTF-8 gives "path contains invalid
// UTF-8 characters".
std::expected<std::string, FileError> serialise_settings(const Settings& settings);

// The settings: the baseline set when ZEF_BASELINE is exactly "1"; otherwise
// the file named by ZEF_SETTINGS, else folder / "settings.json", parsed and
// normalised. Any failure gives the default set, silently; nothing is
// written.
Settings load_settings(const std::filesystem::path& folder);

// rename(2) over an existing file, replaceable in tests.
using RenameFile = std::expected<void, std::string> (*)(const std::filesystem::path& from,
                                                        const std::filesystem::path& to);

// Writes folder / "settings.json": creates the folder when missing, writes
// "settings.json.tmp" through to the disk and renames it over the target.
// The error is the text of the first step that failed; a written temporary
// file that could not be renamed stays in place and the old file is intact.
std::expected<void, FileError> save_settings(const Settings& settings,
                                             const std::filesystem::path& folder,
                                             RenameFile rename = nullptr);

}  // namespace zef::client
