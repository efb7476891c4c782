/*
 * Keeps two components in step: Parent on the child and Children, an ordered list, on the parent.
 * Changes go through unlinking from the old list first and then rewriting Parent, because the
 * unlinking finds the old list through Parent. An entity whose last child leaves loses its
 * Children component.
 */
#include "zef/engine/hierarchy.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

namespace detail {

// Parent and Children are built and edited through this struct, so other code cannot change one
// side of the link alone.
struct HierarchyAccess {
  static Parent make_parent(Entity entity) { return Parent(entity); }
  static Children make_children() { return Children(); }
  static std::vector<Entity>& entities(Children& children) { return children.entities_; }
};

// Takes `child` out of its parent's Children; leaves the child's Parent alone.
void unlink_from_parent(World& world, Entity child) {
  const Parent* parent = world.get<Parent>(child);
  if (parent == nullptr) return;
  Entity p = parent->get();
  Children* children = world.get_mut<Children>(p);
  if (children == nullptr) return;
  std::vector<Entity>& list = HierarchyAccess::entities(*children);
  std::erase(list, child);
  if (list.empty()) world.remove<Children>(p);
}

}  // namespace detail

namespace hierarchy {

void set_parent(World& world, Entity child, Entity parent) {
  ZEF_ASSERT(world.contains(child),
             fmt::format("set_parent: child {} does not exist", child.display()));
  ZEF_ASSERT(world.contains(parent),
             fmt::format("set_parent: parent {} does not exist", parent.display()));
  // Walks from the new parent up to its root. With A over B over C, set_parent(A, C) visits C, B,
  // then A, which is the child itself, and faults; a loop here would make descendants() run
  // forever.
  for (Entity up = parent;;) {
    ZEF_ASSERT(up != child, fmt::format("set_parent: {} is {} or one of its descendants",
                                        parent.display(), child.display()));
    const Parent* next = world.get<Parent>(up);
    if (next == nullptr) break;
    up = next->get();
  }
  // Setting the same parent again returns early, so the child keeps its place among its siblings.
  if (const Parent* old = world.get<Parent>(child); old != nullptr && old->get() == parent) return;
  detail::unlink_from_parent(world, child);
  world.insert(child, detail::HierarchyAccess::make_parent(parent));
  if (!world.has<Children>(parent)) world.insert(parent, detail::HierarchyAccess::make_children());
  // The list is fetched after the inserts, so no pointer is held across them; the child joins at
  // the end.
  detail::HierarchyAccess::entities(*world.get_mut<Children>(parent)).push_back(child);
}

void remove_parent(World& world, Entity child) {
  if (!world.has<Parent>(child)) return;
  detail::unlink_from_parent(world, child);
  world.remove<Parent>(child);
}

std::vector<Entity> descendants(World& world, Entity root) {
  std::vector<Entity> out;
  std::vector<Entity> stack;
  auto push_children = [&](Entity e) {
    if (const Children* children = world.get<Children>(e)) {
      // Pushed in reverse so the first child is popped first. For a root with children a and b,
      // and c under a, the result is a, c, b, without the root.
      for (auto it = children->entities().rbegin(); it != children->entities().rend(); ++it) {
        stack.push_back(*it);
      }
    }
  };
  push_children(root);
  while (!stack.empty()) {
    Entity e = stack.back();
    stack.pop_back();
    out.push_back(e);
    push_children(e);
  }
  return out;
}

}  // namespace hierarchy

}  // namespace zef::engine
