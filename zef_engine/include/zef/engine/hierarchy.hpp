// The parent-child relation between entities.
//
// A child carries Parent, a parent carries Children (its children in the
// order they were attached; the component is gone once the last child
// leaves). Both are kept consistent by the functions below, by Commands and by
// World::despawn, which takes an entity's descendants with it. Systems read
// them like any component but never write them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "zef/engine/entity.hpp"

namespace zef::engine {

class World;

namespace detail {
struct HierarchyAccess;
}

class Parent {
 public:
  Entity get() const { return entity_; }
  friend bool operator==(const Parent&, const Parent&) = default;

 private:
  friend struct detail::HierarchyAccess;
  explicit Parent(Entity entity) : entity_(entity) {}
  Entity entity_;
};

class Children {
 public:
  std::span<const Entity> entities() const { return entities_; }
  auto begin() const { return entities_.begin(); }
  auto end() const { return entities_.end(); }
  std::size_t size() const { return entities_.size(); }
  Entity operator[](std::size_t i) const { return entities_[i]; }
  friend bool operator==(const Children&, const Children&) = default;

 private:
  friend struct detail::HierarchyAccess;
  Children() = default;
  std::vector<Entity> entities_;
};

namespace hierarchy {

// Attaches `child` as the last child of `parent`, detaching it from a previous
// parent. Both must exist, and `parent` must not be `child` or one of its
// descendants (program faults).
void set_parent(World& world, Entity child, Entity parent);
// Detaches `child` from its parent, if it has one; the child stays.
void remove_parent(World& world, Entity child);
// The descendants of `root`, depth first, each parent before its children.
std::vector<Entity> descendants(World& world, Entity root);

}  // namespace hierarchy

}  // namespace zef::engine
