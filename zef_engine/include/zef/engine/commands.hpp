// Commands: structural changes queued during a system and applied, in the
// order they were queued, when the system ends or at the next sync point.
//
// Spawning through Commands hands out the new entity's id at once (so later
// commands can name it); the entity exists once the queue is applied. A
// command whose entity is gone by then is skipped with a warning (despawn,
// insert, set_parent) or silently (remove, remove_parent).
#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/engine/entity.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

using Command = std::move_only_function<void(World&)>;

class CommandQueue {
 public:
  void push(Command command) { commands_.push_back(std::move(command)); }
  // Runs the queued commands in order and empties the queue.
  void apply(World& world);
  bool empty() const { return commands_.empty(); }
  std::size_t size() const { return commands_.size(); }

 private:
  std::vector<Command> commands_;
};

class EntityCommands;

class Commands {
 public:
  Commands(CommandQueue& queue, Entities& entities) : queue_(&queue), entities_(&entities) {}

  // Queues the spawn of an entity with these components.
  template <class... Cs>
  EntityCommands spawn(Cs&&... components);
  // Commands for an existing entity.
  EntityCommands entity(Entity entity);

  template <class T>
  void insert_resource(T value) {
    push([value = std::move(value)](World& world) mutable {
      world.insert_resource<T>(std::move(value));
    });
  }
  template <class T>
  void init_resource() {
    push([](World& world) { world.init_resource<T>(); });
  }
  template <class T>
  void remove_resource() {
    push([](World& world) { world.remove_resource<T>(); });
  }
  // Queues any change with exclusive access to the world.
  void push(Command command) { queue_->push(std::move(command)); }

 private:
  friend class EntityCommands;
  CommandQueue* queue_;
  Entities* entities_;
};

class EntityCommands {
 public:
  EntityCommands(Commands& commands, Entity entity) : commands_(&commands), entity_(entity) {}

  Entity id() const { return entity_; }

  template <class... Cs>
  EntityCommands& insert(Cs&&... components) {
    commands_->push(
        [e = entity_, cs = std::make_tuple(std::forward<Cs>(components)...)](World& world) mutable {
          if (!world.contains(e)) {
            world.warn(fmt::format("insert: entity {} does not exist", e.display()));
            return;
          }
          std::apply([&](auto&... c) { world.insert(e, std::move(c)...); }, cs);
        });
    return *this;
  }
  template <class... Ts>
  EntityCommands& remove() {
    commands_->push([e = entity_](World& world) {
      if (world.contains(e)) (world.remove<Ts>(e), ...);
    });
    return *this;
  }
  // Attaches this entity as the last child of `parent`.
  EntityCommands& set_parent(Entity parent);
  EntityCommands& remove_parent();
  // Despawns the entity with its descendants.
  void despawn();

 private:
  Commands* commands_;
  Entity entity_;
};

template <class... Cs>
EntityCommands Commands::spawn(Cs&&... components) {
  Entity e = entities_->reserve();
  push([e, cs = std::make_tuple(std::forward<Cs>(components)...)](World& world) mutable {
    ZEF_ASSERT(world.spawn_reserved(e),
               fmt::format("spawn: entity {} was not reserved in this world", e.display()));
    if constexpr (sizeof...(Cs) > 0) {
      std::apply([&](auto&... c) { world.insert(e, std::move(c)...); }, cs);
    }
  });
  return EntityCommands(*this, e);
}

inline EntityCommands Commands::entity(Entity entity) { return EntityCommands(*this, entity); }

}  // namespace zef::engine
