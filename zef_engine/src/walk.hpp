// Depth-first walk down the hierarchy from every root (entity without
// Parent), carrying a value from parent to children.
#pragma once

#include <utility>
#include <vector>

#include "zef/engine/ecs.hpp"

namespace zef::engine::detail {

// visit(entity, parent_value) returns the value handed to the entity's children.
template <class V, class F>
void walk_down(World& world, const V& root_value, F&& visit) {
  std::vector<Entity> roots;
  for (auto [e] : world.query<Entity, Without<Parent>>()) roots.push_back(e);
  std::vector<std::pair<Entity, V>> stack;
  for (Entity root : roots) {
    stack.emplace_back(root, root_value);
    while (!stack.empty()) {
      auto [entity, inherited] = std::move(stack.back());
      stack.pop_back();
      V value = visit(entity, inherited);
      if (const Children* children = world.get<Children>(entity)) {
        for (auto it = children->end(); it != children->begin();) stack.emplace_back(*--it, value);
      }
    }
  }
}

}  // namespace zef::engine::detail
