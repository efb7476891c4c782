// Mesh draw order: mesh entities are numbered in the order they got their
// mesh, and after the visibility check every view's list of visible meshes is
// sorted by that number, so the renderer meets them in spawn order.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {

// A resource from start-up: the number of every mesh entity whose mesh was
// added while the system ran, and the next number to hand out.
struct DrawOrder {
  std::unordered_map<engine::Entity, std::uint64_t> numbers;
  std::uint64_t next = 0;
};

// Sorts `list` by (number, position before sorting); an entity without a
// number sorts after every numbered one.
void sort_by_draw_order(const DrawOrder& order, std::vector<engine::Entity>& list);

// The system (PostUpdate, after the visibility check, in and out of levels):
// drops the numbers of entities that lost their mesh, numbers the new ones in
// query order, sorts every view's mesh list and marks the views changed.
void keep_draw_order(engine::ResMut<DrawOrder> order,
                     engine::Query<engine::Entity, engine::Added<engine::Mesh3d>> added,
                     engine::RemovedComponents<engine::Mesh3d> removed,
                     engine::Query<engine::Mut<engine::VisibleEntities>> views);

}  // namespace zef::play
