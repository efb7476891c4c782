#include "zef/client/scene/build_scene.hpp"

#include <algorithm>
#include <utility>

#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {

FrameSetTables index_frame_sets(const client::LoadedPackage& package) {
  FrameSetTables tables;
  if (!package.anim) return tables;
  std::map<std::uint16_t, std::string> names;
  std::map<std::string, std::uint16_t> numbers;
  for (const formats::ObjectDefinition& definition : package.objects.definitions) {
    const auto number = static_cast<std::uint16_t>(definition.object_index);
    names.emplace(number, definition.name);
    numbers.emplace(definition.name, number);
  }
  for (const formats::AnimTree& tree : package.anim->trees) {
    const auto frame_node = std::ranges::find_if(
        tree.nodes, [](const formats::AnimNode& n) { return n.kind == formats::kEntryNode; });
    if (frame_node == tree.nodes.end()) continue;
    std::vector<FrameSetElement> elements;
    for (const formats::AnimNodeEntry& set : frame_node->entries) {
      // A frame set's count and param are the entry's two words.
      const std::int16_t count = set.aux[0];
      FrameSetElement element{set.aux[1], {}};
      if (const auto base = numbers.find(set.name); base != numbers.end()) {
        const int n = count < 2 ? 1 : count;
        for (int k = 0; k < n; ++k) {
          const std::uint32_t number = std::uint32_t{base->second} + static_cast<std::uint32_t>(k);
          if (number > 0xFFFF) break;
          const auto name = names.find(static_cast<std::uint16_t>(number));
          if (name != names.end()) element.objects.push_back(name->second);
        }
      }
      elements.push_back(std::move(element));
    }
    tables.insert_or_assign(tree.name, std::move(elements));
  }
  return tables;
}

std::vector<std::string> scene_package_names(const LevelData& level,
                                             const PlayerCharacters& characters) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& name) {
    if (std::ranges::find(names, name) == names.end()) names.push_back(name);
  };
  for (const std::string& name : level.package_names) add(name);
  for (const auto& slot : characters.slots) {
    if (slot) add(slot->model_package);
  }
  return names;
}

engine::Entity build_scene(engine::Commands& commands, SceneInputs in) {
  SceneAssetOwners scratch;
  SceneAssetOwners& owners = in.owners != nullptr ? *in.owners : scratch;
  const OwnedAssets old_level = std::exchange(owners.owners[kLevelAssets], {});
  const OwnedAssets old_rigs = std::exchange(owners.owners[kRigAssets], {});
  const engine::Entity root = commands
                                  .spawn(engine::Transform::from_scale({-1.0f, 1.0f, 1.0f}),
                                         engine::Visibility::kInherited, MirrorRoot{})
                                  .id();
  in.assets.packages.insert_or_assign(
      kLevelAssets, owned_build(in.stores, owners.owners[kLevelAssets], [&] {
        return spawn_level_world(commands, root, in.level, in.item_slots, in.stores);
      }));
  owned_build(in.stores, owners.owners[kRigAssets], [&] {
    build_player_rigs(commands, root, in.characters, in.level.executable, in.stores);
  });
  for (const auto& [name, package] : in.store.packages) {
    if (!in.assets.packages.contains(name)) {
      in.assets.packages.emplace(name, owned_build(in.stores, owners.owners[name], [&] {
                                   return build_package_assets(package, in.stores);
                                 }));
    }
    if (in.store.frame_set_names.contains(name) && !in.frame_sets.packages.contains(name)) {
      in.frame_sets.packages.emplace(name, index_frame_sets(package));
    }
  }
  spawn_package_texmods(commands, in.assets, scene_package_names(in.level, in.characters));
  free_assets(in.stores, old_level);
  free_assets(in.stores, old_rigs);
  return root;
}

}  // namespace zef::play
