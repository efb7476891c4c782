// The game program's engine resources that start-up inserts.
//
// Several belong to subsystems that are not built yet: their types are
// empty here and gain their fields with those subsystems. Start-up only
// makes their default values; the order of insertion is the application
// assembly's (app.hpp).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zef/client/app/front_end.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/net_predict.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/particles/psys.hpp"
#include "zef/engine/assets.hpp"

namespace zef::play {

// Where the graphics settings page stores "settings.json"; none: nowhere.
struct SettingsFolder {
  std::optional<std::filesystem::path> folder;
};

// The absolute path of the configuration document.
struct ConfigPath {
  std::filesystem::path path;
};

// True while a game session or a demo level runs; gates the in-game group.
struct InLevel {
  bool value = false;
  bool operator==(const InLevel&) const = default;
};

// The window's width in HUD units: 512 unless the widescreen view is on.
struct HudWidth {
  float width = 512.0f;
};

// Scene building: object tables by package name. The package asset map
// (PackageAssetMap), the players' characters (PlayerCharacters), the derived
// material variants (MaterialVariants), the emitters waiting for their
// effect (PendingEmitters) and the looks that systems ask for each frame
// (LookOverrides, material_overrides.hpp) are the scene's own types.
struct PackageObjectTables {};

// The counters of a running network game.
struct NetStats {
  double seconds = 0.0;
  std::uint64_t local_ticks = 0;
  double play_seconds = 0.0;
  std::uint64_t play_ticks = 0;
  double play_stall_ms = 0.0;
  std::uint64_t applied = 0;
  std::uint64_t stalls = 0;
  double stall_ms = 0.0;
  std::uint64_t predicted_steps = 0;
  std::uint64_t rebuilds = 0;
  std::uint64_t mispredicted = 0;
  std::uint64_t digest_mismatches = 0;
  std::uint64_t depth_sum = 0;
  std::uint64_t depth_frames = 0;
  std::uint32_t depth_max = 0;
  std::uint64_t slow_ticks = 0;
};

// "NetStats { seconds: 1.5, local_ticks: 3, ... }": every field in order,
// floats in debug form (always a fraction, exponent beyond 1e16 or below 1e-4).
std::string debug_text(const NetStats& stats);

// This machine's own input for a step it sent: its pads and whether it
// carried action bytes.
struct SentInput {
  std::vector<client::net::PadInput> pads;
  std::uint8_t had_actions = 0;
  bool operator==(const SentInput&) const = default;
};

// A running network game: the host's save slots 1-8 (profile copies), the
// network script, the machines and the input delay, the prediction's state
// (net_predict.hpp) and the inputs this machine sent.
struct NetGame {
  std::array<std::optional<std::vector<std::uint8_t>>, 8> profiles;
  std::optional<std::vector<ScriptEntry>> script;
  std::chrono::steady_clock::time_point started_at{};
  std::array<client::net::PadInput, client::net::kStepPads> last_pads{};
  std::uint64_t machine_index = 0;
  std::uint64_t machine_count = 0;
  std::vector<std::uint8_t> own_options;
  std::map<std::uint32_t, SentInput> sent_inputs;
  NetStats stats;
  std::uint32_t input_delay = 0;
  std::uint32_t next_send_step = 0;
  float send_carry = 0.0F;  // the input pacing's unspent frame time, seconds
  NetPrediction predict;    // its confirmed_steps is the next step to play
};

// An end of a joined machine's session that waits until the machine has
// played the steps that arrived before it: the end's text, the next step to
// play when it last advanced, and when that was.
struct PendingEnd {
  std::string text;
  std::uint32_t step = 0;
  std::chrono::steady_clock::time_point since{};
};

// The network session and the running network game; none at start.
// `pending_actions` are this machine's menu bytes for its next input;
// `step_actions` the per-machine menu bytes of the step taken last.
struct NetPlay {
  std::optional<client::net::Session> session;
  std::vector<std::uint8_t> pending_actions;
  std::vector<std::vector<std::uint8_t>> step_actions;
  std::optional<NetGame> game;
  std::optional<std::chrono::steady_clock::time_point> waiting_since;
  bool stepped = false;
  bool switches_read = false;
  bool state_ready = false;         // the shown game is the prediction's
  bool movie_end_reported = false;  // the host told the running movie's end
  // The stream-end count whose stream end the host told, once told.
  std::optional<std::uint32_t> stream_end_reported;
  std::optional<PendingEnd> ending;
};

// The movie pictures' image, made with the first picture shown.
struct MovieState {
  std::optional<engine::ImageHandle> picture;
};

// The shared particle pool and the frame word of the particle drawing.
struct Particles {
  core::ParticlePool pool = core::psys::new_particle_pool(1);
  std::uint32_t frame = 0;
};

// What the least renderer clears the world to, linear RGBA.
struct ClearColour {
  std::array<float, 4> linear{0.035f, 0.04f, 0.05f, 1.0f};
};

// Whether a menu has paused the running session (InLevel says whether one
// runs); F1 flips the debug toggle.
struct MenuFlags {
  bool paused = false;
  bool debug_toggle = false;
};

// The level's package lists and their tables, bound for the core; so far
// the level's package names.
struct PackageBindings {
  std::vector<std::string> packages;
};

// Button glyphs: 0 PlayStation, 1 Xbox.
struct PromptStyle {
  std::uint8_t style = 0;
};

// The menu icon the menus ask for this frame: its place in 512 x 384 console
// units (y downwards; x the column, y the gliding row), its turn about x
// (radians), scale, distance in front of the icon camera and animation
// phase; not shown by default. The glide: the page it belongs to, the row
// it started from, console frames into it (0 resting) and the part of a
// frame carried over; `seconds` shown, two values passed through from the
// page builder.
struct MenuIcon {
  std::int32_t x = 0;
  std::int32_t y = 0;
  float angle = 0.0f;
  float size = 1.0f;
  float distance = 10.0f;
  float phase = 0.0f;
  bool shown = false;
  std::string page{};
  std::int32_t start = 0;
  std::int32_t step = 0;
  float fraction = 0.0f;
  float seconds = 0.0f;
  std::array<std::int32_t, 2> passed{};
};

}  // namespace zef::play
