// Entities: generational ids and their allocator.
//
// An entity is an index and a generation. Freeing an entity raises its slot's
// generation, so a stale id never names the entity that later reuses the
// index. Ids are totally ordered by index, then generation; queries visit
// entities in that order.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace zef::engine {

struct Entity {
  static constexpr std::uint32_t kNoIndex = 0xFFFF'FFFF;

  std::uint32_t index = kNoIndex;
  std::uint32_t generation = 0;

  // The default-constructed id names no entity.
  constexpr bool is_null() const { return index == kNoIndex; }
  constexpr std::uint64_t to_bits() const {
    return (static_cast<std::uint64_t>(generation) << 32) | index;
  }
  // "index v generation", e.g. "12v3".
  std::string display() const;

  friend constexpr auto operator<=>(const Entity&, const Entity&) = default;
};
static_assert(sizeof(Entity) == 8 && std::has_unique_object_representations_v<Entity>,
              "entity arrays are compared with memcmp");

// Hands out entity ids. Allocation and freeing happen with exclusive access to
// the world; reserve() may run concurrently with everything but those, so
// command queues can name entities before they are spawned.
class Entities {
 public:
  Entities() = default;
  Entities(const Entities&) = delete;
  Entities& operator=(const Entities&) = delete;

  // A new live entity.
  Entity alloc();
  // An id for an entity that a later spawn_reserved() makes live. Thread-safe.
  Entity reserve();
  // Makes a reserved id live; false when it is not a reserved id.
  bool spawn_reserved(Entity entity);
  // Frees a live entity; false when it is not live.
  bool free(Entity entity);
  // Turns outstanding reservations into reserved slots; called before any
  // change with exclusive access.
  void flush();

  bool contains(Entity entity) const {
    return entity.index < slots_.size() && slots_[entity.index] == Slot::kAlive &&
           generations_[entity.index] == entity.generation;
  }
  std::size_t alive_count() const { return alive_; }
  // One past the highest index ever handed out and flushed.
  std::uint32_t index_bound() const { return static_cast<std::uint32_t>(slots_.size()); }
  bool is_alive_index(std::uint32_t index) const {
    return index < slots_.size() && slots_[index] == Slot::kAlive;
  }
  // The live entity at an index (check is_alive_index first).
  Entity at(std::uint32_t index) const { return Entity{index, generations_[index]}; }
  // The current generation of every index below index_bound().
  const std::uint32_t* generations() const { return generations_.data(); }
  // Bit i set when index first + i is alive.
  std::uint64_t alive_word(std::uint32_t first) const;

 private:
  enum class Slot : std::uint8_t { kFree, kReserved, kAlive };

  std::vector<std::uint32_t> generations_;
  std::vector<Slot> slots_;
  // Freed indices, taken from the back. free_cursor_ counts the entries not yet
  // reserved; below zero it counts reserved indices beyond slots_.
  std::vector<std::uint32_t> free_;
  std::atomic<std::int64_t> free_cursor_{0};
  std::size_t alive_ = 0;
};

}  // namespace zef::engine

template <>
struct std::hash<zef::engine::Entity> {
  std::size_t operator()(const zef::engine::Entity& e) const noexcept {
    return std::hash<std::uint64_t>{}(e.to_bits());
  }
};
