#include "zef/engine/commands.hpp"

#include "zef/engine/hierarchy.hpp"

namespace zef::engine {

void CommandQueue::apply(World& world) {
  // A command may queue more commands into this queue (a system run from a
  // command); those run after the ones already queued.
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    Command command = std::move(commands_[i]);
    command(world);
  }
  commands_.clear();
}

EntityCommands& EntityCommands::set_parent(Entity parent) {
  commands_->push([child = entity_, parent](World& world) {
    if (!world.contains(child) || !world.contains(parent)) {
      world.warn(fmt::format("set_parent: entity {} does not exist",
                             world.contains(child) ? parent.display() : child.display()));
      return;
    }
    hierarchy::set_parent(world, child, parent);
  });
  return *this;
}

EntityCommands& EntityCommands::remove_parent() {
  commands_->push([child = entity_](World& world) {
    if (world.contains(child)) hierarchy::remove_parent(world, child);
  });
  return *this;
}

void EntityCommands::despawn() {
  commands_->push([e = entity_](World& world) { world.despawn(e); });
}

}  // namespace zef::engine
