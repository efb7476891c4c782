/*
 * Gives each entity a signature, an interned sorted set of storage ids, so that despawning and
 * membership tests touch only the storages that hold it. signature_of_ maps an entity index to a
 * signature number, and signatures_ keeps the set plus cached transitions for adding or removing
 * one storage. Signature 0 is the empty set, interned by the constructor before anything else.
 * Spawning and despawning assert that no query is being iterated. A storage is found by type
 * through a hash table and by id through its position in storage_list_.
 */
#include "zef/engine/world.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "zef/engine/hierarchy.hpp"

namespace zef::engine {

namespace detail {
void unlink_from_parent(World& world, Entity child);
}

World::World() { intern_signature({}); }
World::~World() {
  for (auto key = resource_order_.rbegin(); key != resource_order_.rend(); ++key) {
    resources_.erase(*key);
  }
}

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
  if (!signatures_[signature_index(entity)].in_hierarchy) {
    despawn_one(entity);
    return true;
  }
  // The order matters: the descendants are collected while the entity's Children are still
  // present, since despawn_one would remove that component. Unlinking first keeps a surviving
  // parent from listing a dead child.
  detail::unlink_from_parent(*this, entity);
  std::vector<Entity> doomed = hierarchy::descendants(*this, entity);
  despawn_one(entity);
  for (Entity e : doomed) despawn_one(e);
  return true;
}

void World::despawn_one(Entity entity) {
  if (entity.index < signature_of_.size()) {
    // Resetting to 0 means the next entity to reuse this index starts with no components.
    std::uint32_t signature = std::exchange(signature_of_[entity.index], 0);
    for (std::uint32_t id : signatures_[signature].storages) {
      storage_list_[id]->remove_present(entity);
    }
  }
  entities_.free(entity);
}

bool World::signature_has(Entity entity, std::uint32_t storage) const {
  const std::vector<std::uint32_t>& set = signatures_[signature_index(entity)].storages;
  return std::binary_search(set.begin(), set.end(), storage);
}

void World::set_signature(Entity entity, std::uint32_t signature) {
  if (entity.index >= signature_of_.size()) signature_of_.resize(std::size_t{entity.index} + 1, 0);
  signature_of_[entity.index] = signature;
}

namespace {
// The cached transition of `edges` for the storage, or none.
std::optional<std::uint32_t> edge_to(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges, std::uint32_t storage) {
  for (auto [id, to] : edges) {
    if (id == storage) return to;
  }
  return std::nullopt;
}
}  // namespace

std::uint32_t World::signature_with(std::uint32_t from, std::uint32_t storage) {
  if (auto to = edge_to(signatures_[from].with, storage)) return *to;
  std::vector<std::uint32_t> set = signatures_[from].storages;
  // The storage must not be in the set yet, or it would appear twice. Adding 3 to {1, 4} gives {1,
  // 3, 4}; the order lets signature_has use a binary search and makes equal sets intern to one
  // number.
  set.insert(std::upper_bound(set.begin(), set.end(), storage), storage);
  std::uint32_t to = intern_signature(std::move(set));
  // Indexed afresh, because intern_signature may have grown signatures_ and moved its elements.
  signatures_[from].with.emplace_back(storage, to);
  return to;
}

std::uint32_t World::signature_without(std::uint32_t from, std::uint32_t storage) {
  if (auto to = edge_to(signatures_[from].without, storage)) return *to;
  std::vector<std::uint32_t> set = signatures_[from].storages;
  std::erase(set, storage);
  std::uint32_t to = intern_signature(std::move(set));
  signatures_[from].without.emplace_back(storage, to);
  return to;
}

std::uint32_t World::intern_signature(std::vector<std::uint32_t> storages) {
  // The key is copied, so storages is still intact for the test below and for the move into the
  // new Signature. The candidate number is the size before the push, which makes it the new
  // element's index.
  auto [it, inserted] =
      signature_ids_.try_emplace(storages, static_cast<std::uint32_t>(signatures_.size()));
  if (inserted) {
    auto has = [&](const StorageBase* s) {
      return s != nullptr && std::binary_search(storages.begin(), storages.end(), s->id());
    };
    bool in_hierarchy = has(find_storage<Parent>()) || has(find_storage<Children>());
    signatures_.push_back(Signature{std::move(storages), in_hierarchy, {}, {}});
  }
  return it->second;
}

void World::add_storage(TypeKey key, std::unique_ptr<StorageBase> storage) {
  storage->set_id(static_cast<std::uint32_t>(storage_list_.size()));
  StorageBase* added = storage.get();
  storage_list_.push_back(std::move(storage));
  auto place = [this](TypeKey k, StorageBase* s) {
    std::size_t mask = storage_table_.size() - 1;
    std::size_t i = storage_slot(k, mask);
    while (storage_table_[i].first != nullptr) i = (i + 1) & mask;
    storage_table_[i] = {k, s};
  };
  // Kept at most half full.
  if (storage_list_.size() * 2 > storage_table_.size()) {
    // With 16 slots, the ninth storage gives 18 > 16 and doubles the table to 32. The size stays a
    // power of two for the mask, and old entries are placed again because their slots depend on
    // it.
    std::vector<std::pair<TypeKey, StorageBase*>> old = std::move(storage_table_);
    storage_table_.assign(std::max<std::size_t>(16, old.size() * 2), {nullptr, nullptr});
    for (auto [k, s] : old) {
      if (k != nullptr) place(k, s);
    }
  }
  place(key, added);
}

void World::update_messages() {
  for (auto* update : message_updaters_) update(*this);
}

void World::clear_trackers() {
  // Ages the removal records of each storage, then moves the world's own baseline so that queries
  // outside systems see only later changes.
  for (const auto& s : storage_list_) s->removed().update();
  last_change_tick_ = change_tick();
}

void World::flush() { entities_.flush(); }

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
