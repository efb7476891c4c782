// The level map screen before a level: the level's WDATA record gives the
// map entry and the two map-screen sounds, the map package ("MAPS/level" and
// the level's name) is loaded through the catalog once and its pictures are
// filed with the game's HUD, and the core starts the screen, which the play
// state keeps with the level to load after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "zef/engine/assets.hpp"
#include "zef/engine/world.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::play {

struct LevelEntry;
struct LevelPackageSet;

// "MAPS/level" followed by the level's name.
std::string map_package_name(const LevelEntry& entry);

// Names HUD image `image` by its package, so the HUD draws its pictures
// from that package; images from 100 on are the front end's and stay. The
// images the set had decoded are freed from `images` (when given).
void bind_hud_image(LevelPackageSet& set, engine::ImageStore* images, std::size_t image,
                    const std::string& package);

// The level's WDATA file, parsed; none when it cannot be read or parsed.
std::optional<formats::WorldData> read_level_wdata(const LevelEntry& entry);

// Starts the map screen toward level `level` of the session's list (outside
// it is a program fault); `no_map_entry` shows the plain backdrop. False,
// with nothing changed, when the world lacks the session's resources or the
// map package cannot be loaded.
bool load_level_map(engine::World& world, std::size_t level, bool no_map_entry);

}  // namespace zef::play
