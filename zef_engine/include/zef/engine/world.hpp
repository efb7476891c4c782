// The world: entities, their components, resources and message queues.
//
// Direct access to the world (exclusive systems, set-up code, tests) uses the
// members below; systems that declare parameters reach the same data through
// Query, Res, ResMut, Commands and the message parameters. The rules of use
// are in ecs.hpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/engine/change_detection.hpp"
#include "zef/engine/component_storage.hpp"
#include "zef/engine/entity.hpp"
#include "zef/engine/messages.hpp"
#include "zef/engine/resources.hpp"
#include "zef/engine/type_info.hpp"

namespace zef::engine {

template <class... Terms>
class Query;

namespace detail {
template <class... Ts>
inline constexpr bool kDistinctTypes = true;
template <class T, class... Ts>
inline constexpr bool kDistinctTypes<T, Ts...> =
    (!std::is_same_v<T, Ts> && ...) && kDistinctTypes<Ts...>;
}  // namespace detail

class World {
 public:
  using WarningSink = std::function<void(std::string_view)>;

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- Entities ----

  Entity spawn();
  template <class... Cs>
  Entity spawn(Cs&&... components) {
    Entity entity = spawn();
    if constexpr (detail::kDistinctTypes<std::remove_cvref_t<Cs>...>) {
      // The new entity has none of them yet: no look-up of what it has.
      std::uint32_t signature = 0;
      (
          [&] {
            ComponentStorage<std::remove_cvref_t<Cs>>& s = storage<std::remove_cvref_t<Cs>>();
            s.insert_new(entity, change_tick(), std::forward<Cs>(components));
            signature = signature_with(signature, s.id());
          }(),
          ...);
      set_signature(entity, signature);
    } else {
      insert(entity, std::forward<Cs>(components)...);
    }
    return entity;
  }
  // Makes an id reserved by Commands live; false when it is not reserved.
  bool spawn_reserved(Entity entity);
  // Despawns the entity and all its descendants. An entity that no longer
  // exists is only a warning; the result tells whether it existed.
  bool despawn(Entity entity);
  bool contains(Entity entity) const { return entities_.contains(entity); }
  std::size_t entity_count() const { return entities_.alive_count(); }
  Entities& entities() { return entities_; }
  const Entities& entities() const { return entities_; }

  // ---- Components ----

  // Inserts or replaces components of a live entity (a dead one is a fault).
  template <class... Cs>
  void insert(Entity entity, Cs&&... components) {
    assert_not_iterating("insert");
    ZEF_ASSERT(contains(entity), fmt::format("insert: entity {} does not exist", entity.display()));
    (
        [&] {
          ComponentStorage<std::remove_cvref_t<Cs>>& s = storage<std::remove_cvref_t<Cs>>();
          if (signature_has(entity, s.id())) {
            s.insert(entity, change_tick(), std::forward<Cs>(components));
          } else {
            s.insert_new(entity, change_tick(), std::forward<Cs>(components));
            add_to_signature(entity, s.id());
          }
        }(),
        ...);
  }
  // Removes a component and returns it; none when the entity has none.
  template <class T>
  std::optional<T> remove(Entity entity) {
    assert_not_iterating("remove");
    ComponentStorage<T>* s = find_storage<T>();
    if (s == nullptr || !s->contains(entity)) return std::nullopt;
    remove_from_signature(entity, s->id());
    return s->take(entity);
  }
  template <class T>
  bool has(Entity entity) const {
    const ComponentStorage<T>* s = find_storage<T>();
    return s != nullptr && s->contains(entity);
  }
  template <class T>
  const T* get(Entity entity) {
    ComponentStorage<T>* s = find_storage<T>();
    return s == nullptr ? nullptr : s->get(entity);
  }
  // Mutable access: stamps the component changed.
  template <class T>
  T* get_mut(Entity entity) {
    ComponentStorage<T>* s = find_storage<T>();
    if (s == nullptr) return nullptr;
    std::uint32_t slot = 0;
    auto* page = s->find(entity, slot);
    if (page == nullptr) return nullptr;
    page->changed[slot] = change_tick();
    return &page->value(slot);
  }
  // Change information of one component, relative to last_change_tick().
  template <class T>
  std::optional<Ref<T>> get_ref(Entity entity) {
    ComponentStorage<T>* s = find_storage<T>();
    if (s == nullptr) return std::nullopt;
    std::uint32_t slot = 0;
    auto* page = s->find(entity, slot);
    if (page == nullptr) return std::nullopt;
    return Ref<T>(&page->value(slot), &page->added[slot], &page->changed[slot],
                  last_change_tick());
  }

  // A query over this world (include query.hpp), with change filters relative
  // to last_change_tick(): inside an exclusive system, that system's last run.
  template <class... Terms>
  Query<Terms...> query() {
    return Query<Terms...>(*this, SystemTicks{last_change_tick(), change_tick()});
  }

  // ---- Resources ----

  // Inserts or replaces a resource. A replaced resource counts as changed,
  // not as added.
  template <class T>
  void insert_resource(T value) {
    put_resource<T>(std::move(value), false);
  }
  // Inserts or replaces a resource that only the calling thread may touch.
  template <class T>
  void insert_main_thread_resource(T value) {
    put_resource<T>(std::move(value), true);
  }
  // Inserts a default-constructed resource when absent; returns it unstamped.
  template <class T>
  T& init_resource() {
    if (ResourceBox<T>* box = find_resource<T>()) return box->value;
    put_resource<T>(T{}, false);
    return find_resource<T>()->value;
  }
  template <class T>
  std::optional<T> remove_resource() {
    auto it = resources_.find(type_key<T>());
    if (it == resources_.end()) return std::nullopt;
    check_thread(*it->second);
    std::optional<T> out(std::move(static_cast<ResourceBox<T>&>(*it->second).value));
    resources_.erase(it);
    std::erase(resource_order_, type_key<T>());
    return out;
  }
  template <class T>
  bool has_resource() const {
    return resources_.contains(type_key<T>());
  }
  // Required read access: a missing resource is a program fault.
  template <class T>
  const T& resource() {
    return required_resource<T>().value;
  }
  // Required write access, stamping the resource changed.
  template <class T>
  T& resource_mut() {
    ResourceBox<T>& box = required_resource<T>();
    box.ticks.changed = change_tick();
    return box.value;
  }
  template <class T>
  const T* get_resource() {
    ResourceBox<T>* box = find_resource<T>();
    return box == nullptr ? nullptr : &box->value;
  }
  template <class T>
  T* get_resource_mut() {
    ResourceBox<T>* box = find_resource<T>();
    if (box == nullptr) return nullptr;
    box->ticks.changed = change_tick();
    return &box->value;
  }
  // Whether the resource exists and was inserted (or changed) after
  // last_change_tick().
  template <class T>
  bool is_resource_added() {
    ResourceBox<T>* box = find_resource<T>();
    return box != nullptr && box->ticks.added > last_change_tick();
  }
  template <class T>
  bool is_resource_changed() {
    ResourceBox<T>* box = find_resource<T>();
    return box != nullptr && box->ticks.changed > last_change_tick();
  }
  bool is_main_thread_only(TypeKey key) const {
    auto it = resources_.find(key);
    return it != resources_.end() && it->second->main_thread_only;
  }

  // The resource's box, or null. Faults when the resource is kept on another thread.
  template <class T>
  ResourceBox<T>* find_resource() {
    auto it = resources_.find(type_key<T>());
    if (it == resources_.end()) return nullptr;
    check_thread(*it->second);
    return static_cast<ResourceBox<T>*>(it->second.get());
  }
  template <class T>
  ResourceBox<T>& required_resource() {
    ResourceBox<T>* box = find_resource<T>();
    ZEF_ASSERT(box != nullptr, fmt::format("missing resource {}", type_name<T>()));
    return *box;
  }

  // ---- Messages ----

  // Creates the queue of T when absent and lets update_messages() age it.
  template <class T>
  void add_message() {
    init_resource<Messages<T>>();
    if (message_types_.insert(type_key<T>()).second) {
      message_updaters_.push_back([](World& world) {
        if (ResourceBox<Messages<T>>* box = world.find_resource<Messages<T>>()) box->value.update();
      });
    }
  }
  // Writes a message; without a queue for T it warns and drops the message.
  template <class T>
  bool write_message(T message) {
    ResourceBox<Messages<T>>* box = find_resource<Messages<T>>();
    if (box == nullptr) {
      warn(fmt::format("message {} dropped: no queue for it", type_name<T>()));
      return false;
    }
    box->value.write(std::move(message));
    return true;
  }
  // Ages every queue added with add_message(); once per frame.
  void update_messages();

  // ---- Change ticks ----

  Tick change_tick() const { return change_tick_.load(std::memory_order_relaxed); }
  // Returns the current tick and moves the world to the next one: a system run
  // stamps with the returned tick, so everything written after it is newer.
  Tick increment_change_tick() { return change_tick_.fetch_add(1, std::memory_order_relaxed); }
  Tick last_change_tick() const { return last_change_tick_; }
  void set_last_change_tick(Tick tick) { last_change_tick_ = tick; }
  // End of a frame: ages the removal events and makes direct world queries
  // compare against the current tick.
  void clear_trackers();
  // Makes reserved entities slots; a scheduler that runs systems on several
  // threads calls this first.
  void flush();

  // ---- Warnings ----

  // Warnings go to standard error unless a sink is set.
  void set_warning_sink(WarningSink sink) { warning_sink_ = std::move(sink); }
  void warn(std::string_view message) const;

  // ---- Storages and iteration (used by queries and system parameters) ----

  template <class T>
  ComponentStorage<T>& storage() {
    if (StorageBase* s = lookup_storage(type_key<T>())) return static_cast<ComponentStorage<T>&>(*s);
    auto made = std::make_unique<ComponentStorage<T>>(entities_);
    ComponentStorage<T>& s = *made;
    add_storage(type_key<T>(), std::move(made));
    return s;
  }
  template <class T>
  ComponentStorage<T>* find_storage() {
    return static_cast<ComponentStorage<T>*>(lookup_storage(type_key<T>()));
  }
  template <class T>
  const ComponentStorage<T>* find_storage() const {
    return static_cast<const ComponentStorage<T>*>(lookup_storage(type_key<T>()));
  }

  void begin_iteration() { iterating_.fetch_add(1, std::memory_order_relaxed); }
  void end_iteration() { iterating_.fetch_sub(1, std::memory_order_relaxed); }
  // Faults when a query is being iterated: structural changes go through Commands then.
  void assert_not_iterating(std::string_view operation) const;

 private:
  template <class T>
  void put_resource(T&& value, bool main_thread_only) {
    auto [it, inserted] = resources_.try_emplace(type_key<T>());
    Tick added = change_tick();
    if (inserted) resource_order_.push_back(type_key<T>());
    if (!inserted) {
      check_thread(*it->second);
      added = it->second->ticks.added;
    }
    auto box = std::make_unique<ResourceBox<T>>(type_name<T>(), change_tick(), main_thread_only,
                                                std::move(value));
    box->ticks.added = added;
    it->second = std::move(box);
  }
  void check_thread(const ResourceBase& resource) const;
  void despawn_one(Entity entity);
  // Signatures: the set of storages holding values of an entity, shared by
  // every entity with the same set, with the sets one insert or remove away.
  struct Signature {
    std::vector<std::uint32_t> storages;  // ids, ascending
    bool in_hierarchy = false;            // has Parent or Children
    std::vector<std::pair<std::uint32_t, std::uint32_t>> with;  // storage id, signature
    std::vector<std::pair<std::uint32_t, std::uint32_t>> without;
  };
  std::uint32_t signature_index(Entity entity) const {
    return entity.index < signature_of_.size() ? signature_of_[entity.index] : 0;
  }
  bool signature_has(Entity entity, std::uint32_t storage) const;
  void set_signature(Entity entity, std::uint32_t signature);
  void add_to_signature(Entity entity, std::uint32_t storage) {
    set_signature(entity, signature_with(signature_index(entity), storage));
  }
  void remove_from_signature(Entity entity, std::uint32_t storage) {
    set_signature(entity, signature_without(signature_index(entity), storage));
  }
  // The signature one storage more (or less) than `from`.
  std::uint32_t signature_with(std::uint32_t from, std::uint32_t storage);
  std::uint32_t signature_without(std::uint32_t from, std::uint32_t storage);
  std::uint32_t intern_signature(std::vector<std::uint32_t> storages);

  Entities entities_;
  // Storages by type key: open addressing in a power-of-two table, so that
  // spawn and get find theirs without a division.
  StorageBase* lookup_storage(TypeKey key) const {
    if (storage_table_.empty()) return nullptr;
    std::size_t mask = storage_table_.size() - 1;
    for (std::size_t i = storage_slot(key, mask);; i = (i + 1) & mask) {
      const auto& [k, s] = storage_table_[i];
      if (k == key) return s;
      if (k == nullptr) return nullptr;
    }
  }
  static std::size_t storage_slot(TypeKey key, std::size_t mask) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) >> 3) *
                                    0x9E37'79B9'7F4A'7C15ULL >> 32) &
           mask;
  }
  void add_storage(TypeKey key, std::unique_ptr<StorageBase> storage);

  std::vector<std::unique_ptr<StorageBase>> storage_list_;  // in creation order: the ids
  std::vector<std::pair<TypeKey, StorageBase*>> storage_table_;
  std::vector<Signature> signatures_;  // [0] is the empty set
  std::map<std::vector<std::uint32_t>, std::uint32_t> signature_ids_;
  std::vector<std::uint32_t> signature_of_;  // per entity index
  std::unordered_map<TypeKey, std::unique_ptr<ResourceBase>> resources_;
  // First insertion order: the destructor destroys the newest resource first,
  // so a resource outlives every one inserted after it (a window outlives
  // the renderer that presents to it).
  std::vector<TypeKey> resource_order_;
  std::unordered_set<TypeKey> message_types_;
  std::vector<void (*)(World&)> message_updaters_;
  std::atomic<Tick> change_tick_{1};
  Tick last_change_tick_ = 0;
  std::atomic<int> iterating_{0};
  WarningSink warning_sink_;
};

}  // namespace zef::engine
