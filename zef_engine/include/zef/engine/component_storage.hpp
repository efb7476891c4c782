// Per-type component storage in pages indexed by entity index.
//
// Each component type has one storage: pages of kPageSize consecutive entity
// indices, created on first use and never moved, holding per slot the value
// and its change ticks, and beside them one dense array of occupancy bits
// (one per entity index) and the count of values per page. Which entity
// (generation) owns an index is the world's Entities' to say. Insert and
// remove touch one slot and one bit and never move other values, so
// structural changes cost the same whatever the world's size, and walking
// the pages in order visits entities in ascending index order without any
// sorting. Queries combine the occupancy words of their terms: a word whose
// 64 bits are all set is a dense run of values at the same slots in every
// storage.
//
// The world keeps, per entity, the set of storages that hold its values (its
// signature), so despawn visits only the entity's own components.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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

// The layout shared by every storage's pages.
struct PageLayout {
  static constexpr std::uint32_t kPageShift = 8;
  static constexpr std::uint32_t kPageSize = std::uint32_t{1} << kPageShift;
  static constexpr std::uint32_t kWords = kPageSize / 64;

  static constexpr std::size_t page_of(std::uint32_t index) { return index >> kPageShift; }
  static constexpr std::uint32_t slot_of(std::uint32_t index) { return index & (kPageSize - 1); }
};

// The change ticks of one page of a storage, with the page's occupancy bits.
struct PageHeader {
  // The page's words of the storage's occupancy bits: kept apart and dense,
  // so that inserts and removals over a large world find them in cache.
  const std::uint64_t* bits = nullptr;
  std::array<Tick, PageLayout::kPageSize> added{};
  std::array<Tick, PageLayout::kPageSize> changed{};

  bool has(std::uint32_t slot) const { return ((bits[slot / 64] >> (slot % 64)) & 1U) != 0; }
};

class StorageBase : public PageLayout {
 public:
  // `entities` are those of the storage's world: an index holds a value of
  // its live entity only.
  StorageBase(std::string_view name, const Entities& entities)
      : entities_(&entities), name_(name) {}
  virtual ~StorageBase() = default;
  StorageBase(const StorageBase&) = delete;
  StorageBase& operator=(const StorageBase&) = delete;

  // Removes the entity's value when it has one, recording a removal event.
  virtual bool remove(Entity entity) = 0;
  // Removes the value of a live entity that is known to have one here.
  virtual void remove_present(Entity entity) = 0;
  virtual bool contains(Entity entity) const = 0;

  std::string_view name() const { return name_; }
  std::size_t size() const { return size_; }
  // Number of values in page number p.
  std::uint32_t page_size(std::size_t p) const { return p < counts_.size() ? counts_[p] : 0; }
  // The storage's place in its world's list of storages.
  std::uint32_t id() const { return id_; }
  void set_id(std::uint32_t id) { id_ = id; }

  // Entities whose value was removed (also by despawn), kept for two updates.
  Messages<Entity>& removed() { return removed_; }

 protected:
  bool occupied(std::uint32_t index) const {
    std::size_t word = index / 64;
    return word < bits_.size() && ((bits_[word] >> (index % 64)) & 1U) != 0;
  }
  void occupy(std::uint32_t index) {
    bits_[index / 64] |= std::uint64_t{1} << (index % 64);
    ++counts_[page_of(index)];
    ++size_;
  }
  void vacate(std::uint32_t index) {
    bits_[index / 64] &= ~(std::uint64_t{1} << (index % 64));
    --counts_[page_of(index)];
    --size_;
  }
  // Makes room for `pages` pages; true when the bits moved.
  bool grow(std::size_t pages) {
    const std::uint64_t* before = bits_.data();
    bits_.resize(pages * kWords, 0);
    counts_.resize(pages, 0);
    return bits_.data() != before;
  }
  const std::uint64_t* bits_of(std::size_t p) const { return bits_.data() + p * kWords; }

  const Entities* entities_;

 private:
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> counts_;
  std::size_t size_ = 0;
  std::string_view name_;
  std::uint32_t id_ = 0;
  Messages<Entity> removed_;
};

template <class T>
class ComponentStorage final : public StorageBase {
  static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "components are plain value types");
  static_assert(std::is_move_constructible_v<T> && std::is_move_assignable_v<T>,
                "components must be movable");

 public:
  struct Page : PageHeader {
    union Slot {
      Slot() {}
      ~Slot() {}
      T value;
    };

    explicit Page(const std::uint64_t* page_bits) { bits = page_bits; }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    ~Page() {
      for (std::uint32_t w = 0; w < kWords; ++w) {
        for (std::uint64_t m = bits[w]; m != 0; m &= m - 1) {
          slots[w * 64 + static_cast<std::uint32_t>(std::countr_zero(m))].value.~T();
        }
      }
    }

    T& value(std::uint32_t slot) { return slots[slot].value; }

    std::array<Slot, kPageSize> slots;
  };

  explicit ComponentStorage(const Entities& entities) : StorageBase(type_name<T>(), entities) {}

  // Pages by number; null where the page holds no value.
  std::size_t page_count() const { return pages_.size(); }
  Page* page(std::size_t p) const { return page_size(p) != 0 ? pages_[p].get() : nullptr; }

  // The page holding the entity's value, with its slot; null without a value.
  Page* find(Entity entity, std::uint32_t& slot) const {
    slot = slot_of(entity.index);
    if (!occupied(entity.index) || !entities_->contains(entity)) return nullptr;
    return pages_[page_of(entity.index)].get();
  }
  bool contains(Entity entity) const override {
    std::uint32_t slot = 0;
    return find(entity, slot) != nullptr;
  }
  T* get(Entity entity) {
    std::uint32_t slot = 0;
    Page* p = find(entity, slot);
    return p == nullptr ? nullptr : &p->value(slot);
  }
  // Inserts or replaces the entity's value, stamped with `tick`; true when it
  // is new. A replaced value counts as changed, not as added.
  template <class U>
  bool insert(Entity entity, Tick tick, U&& value) {
    std::uint32_t slot = 0;
    if (Page* p = find(entity, slot)) {
      p->value(slot) = std::forward<U>(value);
      p->changed[slot] = tick;
      return false;
    }
    insert_new(entity, tick, std::forward<U>(value));
    return true;
  }
  // Inserts a value for an entity that has none here.
  template <class U>
  void insert_new(Entity entity, Tick tick, U&& value) {
    std::size_t number = page_of(entity.index);
    if (number >= pages_.size()) {
      pages_.resize(number + 1);
      if (grow(pages_.size())) {
        for (std::size_t p = 0; p < pages_.size(); ++p) {
          if (pages_[p] != nullptr) pages_[p]->bits = bits_of(p);
        }
      }
    }
    if (pages_[number] == nullptr) pages_[number] = std::make_unique<Page>(bits_of(number));
    Page& p = *pages_[number];
    std::uint32_t slot = slot_of(entity.index);
    ::new (static_cast<void*>(&p.slots[slot].value)) T(std::forward<U>(value));
    p.added[slot] = tick;  // changed keeps an older tick (see last_change)
    occupy(entity.index);
  }

  std::optional<T> take(Entity entity) {
    std::uint32_t slot = 0;
    Page* p = find(entity, slot);
    if (p == nullptr) return std::nullopt;
    std::optional<T> out(std::move(p->value(slot)));
    erase(entity, *p, slot);
    return out;
  }

  bool remove(Entity entity) override {
    std::uint32_t slot = 0;
    Page* p = find(entity, slot);
    if (p == nullptr) return false;
    erase(entity, *p, slot);
    return true;
  }
  void remove_present(Entity entity) override {
    erase(entity, *pages_[page_of(entity.index)], slot_of(entity.index));
  }

 private:
  void erase(Entity entity, Page& p, std::uint32_t slot) {
    p.value(slot).~T();
    vacate(entity.index);
    removed().write(entity);
  }

  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace zef::engine
