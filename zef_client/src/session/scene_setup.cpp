/*
 * Builds a level's scene and later exchanges it for another level's. setup_level_scene builds
 * everything, while change_level_scene replaces the level's part and touches the player rigs only
 * when the characters changed. Both gather a LevelData from the session and the front end, record
 * their spawns in a command queue and apply it before releasing assets. SceneAssetOwners notes
 * which assets belong to the level, the rigs or a named package, and the change relies on it to
 * know what can be freed.
 */
#include "zef/client/session/scene_setup.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "zef/client/app/resources.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/build_scene.hpp"
#include "zef/client/scene/entity_assets.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {

std::expected<LevelData, std::string> session_level_data(const LevelSession& session,
                                                         const FrontEnd& front) {
  const LevelEntry& entry = session.levels.at(session.level);
  LevelData level;
  level.catalog = front.catalog;
  level.executable = session.executable;
  // Without world data the level keeps its default world, which is not an error. An unreadable
  // worlds file below is one.
  if (session.world_data) level.world = *session.world_data;
  auto bytes = client::read_file_bounded(entry.worlds);
  if (!bytes) return std::unexpected(std::move(bytes.error().message));
  level.world_bytes = std::move(*bytes);
  level.package = session.level_package;
  level.missile_descs = front.missile_descs;
  for (const formats::PlayerData& data : session.player_data) {
    level.pdat_blocks.emplace_back(data.pdat.begin(), data.pdat.end());
  }
  // Each pair of class effects becomes one extra block, in the front end's order.
  for (const auto& [sfxx, damg] : front.class_effects) level.extra_blocks.push_back({sfxx, damg});
  level.player_clip_names = front.class_tables.action_names;
  return level;
}

namespace {

// The scene's level data: the session's level with the package names the
// level load bound.
std::expected<LevelData, std::string> scene_level_data(engine::World& world) {
  auto level = session_level_data(world.resource<LevelSession>(), world.resource<FrontEnd>());
  // The bound names are added only to a level that was read; an error passes through unchanged.
  if (level) level->package_names = world.resource<PackageBindings>().packages;
  return level;
}

}  // namespace

std::expected<void, std::string> setup_level_scene(engine::World& world) {
  // A world without an image store has nothing to draw, so this counts as success rather than
  // failure.
  if (!world.has_resource<engine::ImageStore>()) return {};
  world.init_resource<PackageAssetMap>();
  world.init_resource<PlayerCharacters>();
  world.init_resource<FrameSetTableMap>();
  auto* images = world.get_resource_mut<engine::ImageStore>();
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  if (images == nullptr || meshes == nullptr || materials == nullptr) return {};
  auto level = scene_level_data(world);
  if (!level) return std::unexpected(std::move(level.error()));
  AssetStores stores{*images, *materials, *meshes};
  // Spawns are only recorded here. They reach the world when the queue is applied.
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  // The owners are filled during the build so that change_level_scene can later free these assets
  // group by group.
  build_scene(commands, SceneInputs{
                            .item_slots = world.resource<PlayState>().game.items.instances.size(),
                            .level = *level,
                            .characters = world.resource<PlayerCharacters>(),
                            .store = world.resource_mut<PackageStore>(),
                            .assets = world.resource_mut<PackageAssetMap>(),
                            .frame_sets = world.resource_mut<FrameSetTableMap>(),
                            .stores = stores,
                            .owners = &world.init_resource<SceneAssetOwners>(),
                        });
  // Applied before the sweep below, so that it sees the new entities in the world.
  queue.apply(world);
  free_gone_entity_assets(world);
  return {};
}

namespace {

// The rig's own texture animations: those that drive an image of the rigs.
bool drives_rig_images(const TexMods& mods, const OwnedAssets& rigs) {
  const auto owned = [&](engine::ImageHandle image) {
    return std::ranges::find(rigs.images, image) != rigs.images.end();
  };
  // all_of is true for an empty list, so the empty case is excluded by hand. A single entry that
  // drives an image outside the rigs makes the whole component count as the level's.
  return !mods.entries.empty() && std::ranges::all_of(mods.entries, [&](const TexMod& mod) {
    // An entry with frames is judged by its target image, one without by its own image.
    return owned(mod.frames ? mod.target : mod.image);
  });
}

}  // namespace

std::expected<void, std::string> change_level_scene(engine::World& world,
                                                    std::span<const std::string> previous_packages,
                                                    bool characters_changed) {
  SceneAssetOwners& owners = world.init_resource<SceneAssetOwners>();
  // This refers to the live map entry, not a copy. It is read only in the loop below, before the
  // rig assets are exchanged further down.
  const OwnedAssets& rigs = owners.owners[kRigAssets];
  // Entities are gathered first and despawned afterwards, so the query is not changed while it is
  // being walked.
  std::vector<engine::Entity> level;
  for (auto [entity, mods] :
       world.query<engine::Entity, engine::Opt<const TexMods&>, engine::With<LevelEntity>>()) {
    // Rigs that stay keep their texture animations, although those carry the level mark too.
    // Removing them would freeze the images the rigs still show.
    if (!characters_changed && mods != nullptr && drives_rig_images(*mods, rigs)) continue;
    level.push_back(entity);
  }
  for (engine::Entity entity : level) {
    // Despawning one entity may already have removed another in the list.
    if (world.contains(entity)) world.despawn(entity);
  }
  const std::vector<engine::Entity> roots =
      collect_entities(world.query<engine::Entity, engine::With<MirrorRoot>>());
  auto* images = world.get_resource_mut<engine::ImageStore>();
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  // The old level's entities are already gone at this point. With no root to build under or no
  // stores to build into, the change ends here as a success.
  if (roots.empty() || images == nullptr || meshes == nullptr || materials == nullptr) return {};
  auto data = scene_level_data(world);
  if (!data) return std::unexpected(std::move(data.error()));
  const engine::Entity root = roots.front();
  AssetStores stores{*images, *materials, *meshes};
  PackageAssetMap& assets = world.init_resource<PackageAssetMap>();
  FrameSetTableMap& frame_sets = world.init_resource<FrameSetTableMap>();
  const PlayerCharacters& characters = world.init_resource<PlayerCharacters>();
  const PackageStore& store = world.resource<PackageStore>();
  // The old assets are set aside, leaving an empty entry for the new build to fill. Freeing them
  // waits until the queue has been applied.
  const OwnedAssets old_level = std::exchange(owners.owners[kLevelAssets], {});

  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  const std::uint64_t item_slots = world.resource<PlayState>().game.items.instances.size();
  // The level's entry is always replaced, unlike the named packages below, which are kept when
  // already built.
  assets.packages.insert_or_assign(
      kLevelAssets, owned_build(stores, owners.owners[kLevelAssets], [&] {
        return spawn_level_world(commands, root, *data, item_slots, stores);
      }));
  for (const std::string& name : data->package_names) {
    const auto package = store.packages.find(name);
    if (package == store.packages.end()) continue;
    // Packages built for the previous level are reused. Going from A and B to B and C builds only
    // C here, keeps B, and leaves A to the clean-up at the end.
    if (!assets.packages.contains(name)) {
      assets.packages.emplace(name, owned_build(stores, owners.owners[name], [&] {
                                return build_package_assets(package->second, stores);
                              }));
    }
    // Frame sets are checked apart from the assets, so a package whose assets are already built
    // can still get its missing table.
    if (store.frame_set_names.contains(name) && !frame_sets.packages.contains(name)) {
      frame_sets.packages.emplace(name, index_frame_sets(package->second));
    }
  }
  // The names come from both the level and the characters, so a package that only a character
  // needs also survives the clean-up.
  const std::vector<std::string> used = scene_package_names(*data, characters);
  spawn_package_texmods(commands, assets, used);
  OwnedAssets old_rigs;
  if (characters_changed) {
    std::vector<engine::Entity> rig_roots =
        collect_entities(world.query<engine::Entity, engine::With<CharacterRoot>>());
    for (engine::Entity e : collect_entities(world.query<engine::Entity, engine::With<WeaponTrail>>())) {
      rig_roots.push_back(e);
    }
    for (engine::Entity e : collect_entities(world.query<engine::Entity, engine::With<PlayerShadow>>())) {
      rig_roots.push_back(e);
    }
    for (engine::Entity entity : rig_roots) {
      if (world.contains(entity)) world.despawn(entity);
    }
    // The same exchange as for the level: the old rig assets are held until the new rigs are in
    // the world.
    old_rigs = std::exchange(owners.owners[kRigAssets], {});
    owned_build(stores, owners.owners[kRigAssets], [&] {
      build_player_rigs(commands, root, characters, data->executable, stores);
    });
  }
  // From here on the new entities exist, and the assets set aside above can be released.
  queue.apply(world);

  free_assets(stores, old_level);
  free_assets(stores, old_rigs);
  for (const std::string& name : previous_packages) {
    if (std::ranges::find(used, name) != used.end()) continue;
    // Only the freeing depends on an owner entry. The two erases below run regardless, so no table
    // keeps a package that is no longer used.
    if (const auto owned = owners.owners.find(name); owned != owners.owners.end()) {
      free_assets(stores, owned->second);
      owners.owners.erase(owned);
    }
    assets.packages.erase(name);
    frame_sets.packages.erase(name);
  }
  free_gone_entity_assets(world);
  return {};
}

}  // namespace zef::play
