/*
 * Gives every debris record that has no scene piece yet an entity under the level's anchor, with
 * the record's mesh tree attached. The number of ItemDebrisNode entities already in the world is
 * the index of the first record to spawn, so this relies on records being appended in order and on
 * one piece per record. Spawns go through a command queue that reaches the world at the end.
 */
#include "zef/client/present/debris.hpp"

#include <array>
#include <span>
#include <vector>

#include "zef/client/present/shadows.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/package_order.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {

void spawn_item_debris(engine::World& world, const DebrisInputs& in,
                       client::render::MaterialStore& materials, MaterialVariants& variants,
                       PendingEmitters& pending) {
  std::size_t spawned = 0;
  for (auto [e] : world.query<engine::Entity, engine::With<ItemDebrisNode>>()) {
    (void)e;
    ++spawned;
  }
  const auto& records = in.records;
  if (spawned >= records.size()) return;
  const AnchorLookup anchor = find_anchor(world);
  // Without an anchor nothing is spawned, the count stays as it was, and the same records are
  // tried on the next call.
  if (!anchor.first) return;

  const std::vector<std::string> names(in.active.begin(), in.active.end());
  const auto order = ordered_packages(in.assets, names);
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  for (std::size_t i = spawned; i < records.size(); ++i) {
    const ItemDebrisRecord& record = records[i];
    const std::span<const float, 12> m = record.transform;
    const std::array<float, 3> position{m[9], m[10], m[11]};
    const engine::Entity piece =
        commands
            .spawn(ItemDebrisNode{}, matrix_to_transform(rows_of(m.first<9>()), position),
                   engine::Visibility::kInherited, LevelEntity{})
            .set_parent(*anchor.first)
            .id();
    // The first package in order that has the mesh wins. A name found in none still leaves a bare
    // piece, which keeps count and record index in step.
    for (const auto& [name, assets] : order) {
      const auto parts = assets->meshes.find(record.name);
      if (parts == assets->meshes.end()) continue;
      std::vector<TreeNodeRecord> tree{{std::nullopt, parts->second, {}, 0, MeshContent{}}};
      spawn_tree_nodes(commands, piece, std::move(tree), materials, variants, pending);
      break;
    }
  }
  queue.apply(world);
}

}  // namespace zef::play
