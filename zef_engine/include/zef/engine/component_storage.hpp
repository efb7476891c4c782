// Dense per-type component storage (sparse sets).
//
// Each component type has one storage: a dense array of values with their
// entities and change ticks, and a sparse array from entity index to dense
// position. Removal swaps the last value into the hole and leaves the storage
// unsorted; the first access after a structural change sorts it by entity
// again, so that iteration is in ascending entity order and a reference
// handed out stays valid until the next structural change.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zef/engine/change_detection.hpp"
#include "zef/engine/entity.hpp"
#include "zef/engine/messages.hpp"
#include "zef/engine/type_info.hpp"

namespace zef::engine {

class StorageBase {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::uint32_t kNoPos = 0xFFFF'FFFF;

  // The storage's arrays for tight loops; valid until the next structural change.
  struct Raw {
    const std::uint32_t* sparse;
    std::size_t sparse_size;
    const Entity* entities;
    std::size_t size;
    const Tick* added;
    Tick* changed;
    // Set by a scan whose walked entities are exactly `entities`: then the
    // hint is always the position.
    bool aligned = false;

    // Dense position of the entity's value, trying `hint` first, or kNone.
    std::size_t find(Entity entity, std::size_t hint) const {
      if (aligned) return hint;
      if (hint < size && entities[hint] == entity) return hint;
      if (entity.index >= sparse_size) return kNone;
      std::uint32_t pos = sparse[entity.index];
      if (pos == kNoPos || entities[pos] != entity) return kNone;
      return pos;
    }
  };

  explicit StorageBase(std::string_view name) : name_(name) {}
  virtual ~StorageBase() = default;
  StorageBase(const StorageBase&) = delete;
  StorageBase& operator=(const StorageBase&) = delete;

  // Removes the entity's value when it has one, recording a removal event.
  virtual bool remove(Entity entity) = 0;

  std::string_view name() const { return name_; }
  std::size_t size() const { return entities_.size(); }
  bool contains(Entity entity) const { return find(entity) != kNone; }
  // Dense position of the entity's value, or kNone.
  std::size_t find(Entity entity) const {
    if (entity.index >= sparse_.size()) return kNone;
    std::uint32_t pos = sparse_[entity.index];
    if (pos == kNoPos || entities_[pos] != entity) return kNone;
    return pos;
  }
  // Dense position, trying `hint` first: a query's storages usually hold the
  // same entities at the same positions.
  std::size_t find(Entity entity, std::size_t hint) const {
    if (hint < entities_.size() && entities_[hint] == entity) return hint;
    return find(entity);
  }
  Entity entity_at(std::size_t pos) const { return entities_[pos]; }
  Tick& added_at(std::size_t pos) { return added_[pos]; }
  Tick& changed_at(std::size_t pos) { return changed_[pos]; }

  bool is_sorted() const { return sorted_; }
  void ensure_sorted() {
    if (!sorted_) sort();
  }

  // Entities whose value was removed (also by despawn), kept for two updates.
  Messages<Entity>& removed() { return removed_; }

  Raw raw() {
    return Raw{sparse_.data(),  sparse_.size(),  entities_.data(), entities_.size(),
               added_.data(), changed_.data(), false};
  }

 protected:

  // Appends the bookkeeping of a new value for `entity`; returns its position.
  std::size_t push_entity(Entity entity, Tick tick) {
    if (entity.index >= sparse_.size()) sparse_.resize(std::size_t{entity.index} + 1, kNoPos);
    if (!entities_.empty() && entities_.back().index > entity.index) sorted_ = false;
    std::size_t pos = entities_.size();
    sparse_[entity.index] = static_cast<std::uint32_t>(pos);
    entities_.push_back(entity);
    added_.push_back(tick);
    changed_.push_back(tick);
    return pos;
  }
  // Moves the last entry's bookkeeping into `pos` and drops the last entry.
  void swap_remove_entity(std::size_t pos) {
    std::size_t last = entities_.size() - 1;
    sparse_[entities_[pos].index] = kNoPos;
    if (pos != last) {
      entities_[pos] = entities_[last];
      added_[pos] = added_[last];
      changed_[pos] = changed_[last];
      sparse_[entities_[pos].index] = static_cast<std::uint32_t>(pos);
      sorted_ = false;
    }
    entities_.pop_back();
    added_.pop_back();
    changed_.pop_back();
  }
  // Positions in ascending entity order; applies the order to the bookkeeping.
  std::vector<std::size_t> sort_entities() {
    std::vector<std::size_t> order(entities_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return entities_[a] < entities_[b]; });
    std::vector<Entity> entities;
    std::vector<Tick> added;
    std::vector<Tick> changed;
    entities.reserve(order.size());
    added.reserve(order.size());
    changed.reserve(order.size());
    for (std::size_t from : order) {
      entities.push_back(entities_[from]);
      added.push_back(added_[from]);
      changed.push_back(changed_[from]);
    }
    entities_ = std::move(entities);
    added_ = std::move(added);
    changed_ = std::move(changed);
    for (std::size_t pos = 0; pos < entities_.size(); ++pos) {
      sparse_[entities_[pos].index] = static_cast<std::uint32_t>(pos);
    }
    sorted_ = true;
    return order;
  }
  virtual void sort() = 0;

 private:
  std::string_view name_;
  std::vector<std::uint32_t> sparse_;
  std::vector<Entity> entities_;
  std::vector<Tick> added_;
  std::vector<Tick> changed_;
  bool sorted_ = true;
  Messages<Entity> removed_;
};

template <class T>
class ComponentStorage final : public StorageBase {
  static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "components are plain value types");
  static_assert(std::is_move_constructible_v<T> && std::is_move_assignable_v<T>,
                "components must be movable");

 public:
  struct Cell {
    T value;
  };
  // Raw arrays with the values (see StorageBase::Raw).
  struct View : Raw {
    Cell* cells;
    T& value(std::size_t pos) const { return cells[pos].value; }
  };

  ComponentStorage() : StorageBase(type_name<T>()) {}

  View view() { return View{raw(), data_.data()}; }

  T& value_at(std::size_t pos) { return data_[pos].value; }
  const T& value_at(std::size_t pos) const { return data_[pos].value; }

  T* get(Entity entity) {
    std::size_t pos = find(entity);
    return pos == kNone ? nullptr : &data_[pos].value;
  }

  // Inserts or replaces the entity's value, stamped with `tick`. A replaced
  // value counts as changed, not as added.
  template <class U>
  T& insert(Entity entity, Tick tick, U&& value) {
    std::size_t pos = find(entity);
    if (pos != kNone) {
      data_[pos].value = std::forward<U>(value);
      changed_at(pos) = tick;
      return data_[pos].value;
    }
    push_entity(entity, tick);
    data_.push_back(Cell{std::forward<U>(value)});
    return data_.back().value;
  }

  std::optional<T> take(Entity entity) {
    std::size_t pos = find(entity);
    if (pos == kNone) return std::nullopt;
    std::optional<T> out(std::move(data_[pos].value));
    erase(entity, pos);
    return out;
  }

  bool remove(Entity entity) override {
    std::size_t pos = find(entity);
    if (pos == kNone) return false;
    erase(entity, pos);
    return true;
  }

 private:
  void erase(Entity entity, std::size_t pos) {
    std::size_t last = data_.size() - 1;
    if (pos != last) data_[pos].value = std::move(data_[last].value);
    data_.pop_back();
    swap_remove_entity(pos);
    removed().write(entity);
  }

  void sort() override {
    std::vector<std::size_t> order = sort_entities();
    std::vector<Cell> data;
    data.reserve(order.size());
    for (std::size_t from : order) data.push_back(Cell{std::move(data_[from].value)});
    data_ = std::move(data);
  }

  std::vector<Cell> data_;
};

}  // namespace zef::engine
