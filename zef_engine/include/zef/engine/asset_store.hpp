// A typed asset store: values held by handles with generations.
//
// Removing a value bumps its slot's generation, so a handle to a removed
// value never reaches the slot's next value. Every mutable access to a value
// counts as a modified notice (`modified_notices`), so callers that write
// only real changes can be checked.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zef::engine {

template <typename T>
struct AssetHandle {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  bool operator==(const AssetHandle&) const = default;
  auto operator<=>(const AssetHandle&) const = default;
};

template <typename T>
class AssetStore {
 public:
  using Handle = AssetHandle<T>;

  Handle add(T value) {
    std::uint32_t slot = 0;
    if (free_.empty()) {
      slot = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    } else {
      slot = free_.back();
      free_.pop_back();
    }
    slots_[slot].value = std::move(value);
    ++count_;
    return Handle{slot, slots_[slot].generation};
  }
  bool contains(Handle handle) const { return get(handle) != nullptr; }
  // None for a handle of no value.
  const T* get(Handle handle) const {
    if (handle.slot >= slots_.size()) return nullptr;
    const Slot& slot = slots_[handle.slot];
    if (slot.generation != handle.generation || !slot.value) return nullptr;
    return &*slot.value;
  }
  // Counts a modified notice when the value exists.
  T* get_mut(Handle handle) {
    T* value = const_cast<T*>(std::as_const(*this).get(handle));
    if (value != nullptr) ++modified_notices_;
    return value;
  }
  // Mutable accesses to existing values so far.
  std::uint64_t modified_notices() const { return modified_notices_; }
  std::optional<T> remove(Handle handle) {
    if (get(handle) == nullptr) return std::nullopt;
    Slot& slot = slots_[handle.slot];
    std::optional<T> value = std::move(slot.value);
    slot.value.reset();
    ++slot.generation;
    free_.push_back(handle.slot);
    --count_;
    return value;
  }
  std::size_t size() const { return count_; }
  // Calls f(handle, value) for every value, in slot order.
  template <class F>
  void for_each(F&& f) const {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].value) f(Handle{i, slots_[i].generation}, *slots_[i].value);
    }
  }

 private:
  struct Slot {
    std::optional<T> value;
    std::uint32_t generation = 0;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t count_ = 0;
  std::uint64_t modified_notices_ = 0;
};

}  // namespace zef::engine
