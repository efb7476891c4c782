#include "zef/engine/world.hpp"

#include <cstdio>

#include "zef/engine/hierarchy.hpp"

namespace zef::engine {

namespace detail {
void unlink_from_parent(World& world, Entity child);
}

World::World() = default;
World::~World() = default;

Entity World::spawn() {
  assert_not_iterating("spawn");
  return entities_.alloc();
}

bool World::spawn_reserved(Entity entity) {
  assert_not_iterating("spawn");
  return entities_.spawn_reserved(entity);
}

bool World::despawn(Entity entity) {
  assert_not_iterating("despawn");
  if (!contains(entity)) {
    warn(fmt::format("despawn: entity {} does not exist", entity.display()));
    return false;
  }
  detail::unlink_from_parent(*this, entity);
  std::vector<Entity> doomed = hierarchy::descendants(*this, entity);
  despawn_one(entity);
  for (Entity e : doomed) despawn_one(e);
  return true;
}

void World::despawn_one(Entity entity) {
  for (StorageBase* s : storage_list_) s->remove(entity);
  entities_.free(entity);
}

void World::update_messages() {
  for (auto* update : message_updaters_) update(*this);
}

void World::clear_trackers() {
  for (StorageBase* s : storage_list_) s->removed().update();
  last_change_tick_ = change_tick();
}

void World::flush() {
  entities_.flush();
  for (StorageBase* s : storage_list_) s->ensure_sorted();
}

void World::warn(std::string_view message) const {
  if (warning_sink_) {
    warning_sink_(message);
    return;
  }
  std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(message.size()), message.data());
}

void World::check_thread(const ResourceBase& resource) const {
  ZEF_ASSERT(!resource.main_thread_only || resource.owner == std::this_thread::get_id(),
             fmt::format("resource {} is kept on the main thread and was used from another thread",
                         resource.name));
}

void World::assert_not_iterating(std::string_view operation) const {
  ZEF_ASSERT(iterating_.load(std::memory_order_relaxed) == 0,
             fmt::format("{} while a query is being iterated; queue it with Commands", operation));
}

}  // namespace zef::engine
