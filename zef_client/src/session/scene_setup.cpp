#include "zef/client/session/scene_setup.hpp"

#include "zef/client/paths.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/build_scene.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/meshes.hpp"

namespace zef::play {

std::expected<LevelData, std::string> session_level_data(const LevelSession& session,
                                                         const FrontEnd& front) {
  const LevelEntry& entry = session.levels.at(session.level);
  LevelData level;
  level.catalog = front.catalog;
  level.executable = session.executable;
  if (session.world_data) level.world = *session.world_data;
  auto bytes = client::read_file_bounded(entry.worlds);
  if (!bytes) return std::unexpected(std::move(bytes.error().message));
  level.world_bytes = std::move(*bytes);
  level.package = session.level_package;
  level.package_names = level_package_names(entry.items, entry.monsters, entry.critters);
  level.missile_descs = front.missile_descs;
  for (const formats::PlayerData& data : session.player_data) {
    level.pdat_blocks.emplace_back(data.pdat.begin(), data.pdat.end());
  }
  for (const auto& [sfxx, damg] : front.class_effects) level.extra_blocks.push_back({sfxx, damg});
  level.player_clip_names = front.class_tables.action_names;
  return level;
}

std::expected<void, std::string> setup_level_scene(engine::World& world) {
  if (!world.has_resource<engine::ImageStore>()) return {};
  world.init_resource<PackageAssetMap>();
  world.init_resource<PlayerCharacters>();
  world.init_resource<FrameSetTableMap>();
  auto* images = world.get_resource_mut<engine::ImageStore>();
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  if (images == nullptr || meshes == nullptr || materials == nullptr) return {};
  auto level = session_level_data(world.resource<LevelSession>(), world.resource<FrontEnd>());
  if (!level) return std::unexpected(std::move(level.error()));
  AssetStores stores{*images, *materials, *meshes};
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  build_scene(commands, SceneInputs{
                            .item_slots = world.resource<PlayState>().game.items.instances.size(),
                            .level = *level,
                            .characters = world.resource<PlayerCharacters>(),
                            .store = world.resource_mut<PackageStore>(),
                            .assets = world.resource_mut<PackageAssetMap>(),
                            .frame_sets = world.resource_mut<FrameSetTableMap>(),
                            .stores = stores,
                        });
  queue.apply(world);
  return {};
}

}  // namespace zef::play
