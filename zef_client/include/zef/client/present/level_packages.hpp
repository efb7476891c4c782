// The level package binding: the package names HUD image numbers below 100
// read ("STATIC", "#n" per present player, the level's loaded packages,
// "SELECT"), resolved to loaded packages, with the HUD's fonts; published as
// LevelPackageSet with its caches emptied. Missing packages and fonts never
// stop a binding: unloaded level packages are dropped, a font that does not
// load is logged and left absent.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/client/hd/packages.hpp"
#include "zef/engine/world.hpp"
#include "zef/formats/objects.hpp"

namespace zef::play {

struct PackageStore;

// "#n" for each player slot 0-3 that holds a character, in slot order.
std::vector<std::string> player_package_names(const PackageStore& store);

// "STATIC", the players' names and the level's packages (a second "STATIC"
// left out), each name without "#" dropped when it is not loaded, then
// "SELECT".
std::vector<std::string> bound_package_names(std::span<const std::string> level_packages,
                                             const PackageStore& store);

// A bound name and its package.
struct BoundPackage {
  std::string name;
  const client::LoadedPackage* package = nullptr;
};

// The package of each name: a "#" name the character package of its slot,
// "SELECT" the front end's select package, any other the loaded package of
// that name. Names come from bound_package_names: one that does not
// resolve is a program fault.
std::vector<BoundPackage> resolve_package_names(std::span<const std::string> names,
                                                const PackageStore& store,
                                                const client::LoadedPackage& select);

// Reads a package file by its label.
using PackageReader =
    std::function<std::expected<std::vector<std::uint8_t>, std::string>(std::string_view)>;

// "FONTS/<name>.FNT" of each name; one that fails gives none and the line
// "font NAME: ERROR" on `err`.
std::vector<std::optional<formats::FntFont>> load_hud_fonts(std::span<const std::string> names,
                                                            const PackageReader& read,
                                                            std::ostream& err);

// The log line of panel textures the HUD set-up did not find, or none.
std::optional<std::string> missing_panels_line(std::span<const std::string> missing);

// What the core's HUD set-up receives; it answers the panel textures it did
// not find.
struct HudSetupInput {
  std::span<const BoundPackage> packages;
  std::span<const std::optional<formats::FntFont>> fonts;
  bool in_level = false;
};
using HudSetup = std::function<std::vector<std::string>(engine::World&, const HudSetupInput&)>;

// The core's set-up of the play state's HUD: bound package i becomes HUD
// image i (the image number the quads name), the fonts (an absent one
// without glyphs) and the front end's text tables; in a level the panels
// are built too. Answers the HUD's missing sprite names; nothing without a
// play state.
std::vector<std::string> core_hud_setup(engine::World& world, const HudSetupInput& input);

// Binds the packages of the world's session and package store (a binding
// without a session binds no level packages), loads the fonts of the play
// state's HUD tables, runs the HUD set-up and publishes the names.
void bind_level_packages(engine::World& world, bool in_level, const PackageReader& read,
                         std::ostream& err, const HudSetup& setup = core_hud_setup);
// The same, reading through the front end's catalog and logging to stderr.
void bind_level_packages(engine::World& world, bool in_level);

}  // namespace zef::play
