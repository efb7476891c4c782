/*
 * Puts up the map screen shown before a level. load_level_map takes the map record and sounds from
 * the level's world data, makes sure the map package is in the shared store, registers its image
 * with the HUD and leaves a LevelMap in PlayState that holds the level to follow. World data is
 * optional, but a package that fails to load makes the call return false, and the level is then
 * queued without a map.
 */
#include "zef/client/session/level_map.hpp"

#include <algorithm>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/start/front_end_load.hpp"
#include "zef/client/hd/packages.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/effects/level_sounds.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/map_screen.hpp"

namespace zef::play {

std::string map_package_name(const LevelEntry& entry) {
  return "MAPS/level" + entry.name;
}

void bind_hud_image(LevelPackageSet& set, engine::ImageStore* images, std::size_t image,
                    const std::string& package) {
  // Image numbers from kFrontImageBase up are not tracked in this set.
  if (image >= kFrontImageBase) return;
  // Growing the list leaves blank names in the gap: with 3 names, image 5 extends it to 6.
  if (set.names.size() <= image) set.names.resize(image + 1);
  set.names[image] = package;
  set.empty_caches(images);
}

// An unreadable file and one that does not parse give the same empty result; the caller then goes
// on without a map record or sounds.
std::optional<formats::WorldData> read_level_wdata(const LevelEntry& entry) {
  auto bytes = client::read_file_bounded(entry.wdata);
  if (!bytes) return std::nullopt;
  auto parsed = formats::wdata::parse(*bytes);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

bool load_level_map(engine::World& world, std::size_t level, bool no_map_entry) {
  PlayState* play = world.get_resource_mut<PlayState>();
  PackageStore* store = world.get_resource_mut<PackageStore>();
  const LevelSession* session = world.get_resource<LevelSession>();
  const FrontEnd* front = world.get_resource<FrontEnd>();
  if (play == nullptr || store == nullptr || session == nullptr || front == nullptr) return false;
  ZEF_ASSERT(level < session->levels.size(), "level map of a level outside the level list");
  const LevelEntry& entry = session->levels[level];
  core::Game& game = play->game;

  std::optional<formats::MapRecord> map_entry;
  core::hud::MapSounds sounds;
  if (const std::optional<formats::WorldData> wdata = read_level_wdata(entry)) {
    map_entry = core::hud::level_map_entry(*wdata, entry.index);
    if (game.sound.tables && game.sound.tables->audio_table) {
      // The level's world is its sound level.
      sounds = core::psfx::resolve_sfx_sounds(core::psfx::level_name_data(*wdata),
                                              *game.sound.tables->audio_table,
                                              static_cast<std::int32_t>(entry.index), entry.world);
    }
  }

  // The name is a catalog key only.
  const std::string name = map_package_name(entry);
  // A package already in the store is reused. A failure in this block returns before PlayState is
  // changed.
  if (!store->packages.contains(name)) {
    auto members = client::load_catalog_package(front->catalog, name, false);
    if (!members) return false;
    auto package = client::load_config_package(*members);
    if (!package) return false;
    store->packages.emplace(name, std::move(*package));
  }
  const auto found = store->packages.find(name);
  ZEF_ASSERT(found != store->packages.end(), "no entry found for key");

  const std::uint32_t image =
      core::hud::register_map_package(game, hud_image_from_package(name, found->second));
  bind_hud_image(world.init_resource<LevelPackageSet>(),
                 world.get_resource_mut<engine::ImageStore>(), image, name);
  // The list is extended, so the map's package joins those of the level still in place. A later
  // reload_level exchanges the whole list for the new level's own.
  if (auto* bindings = world.get_resource_mut<PackageBindings>()) {
    bindings->packages.push_back(name);
  }
  play->level_map = LevelMap{
      .screen = core::hud::start_map_screen(play->game, core::hud::kMapScreenDuration,
                                            no_map_entry, entry.name, map_entry, sounds,
                                            entry.world),
      .level = level};
  return true;
}

}  // namespace zef::play
