/*
 * Hands out entity ids made of a slot index and a generation, which free raises so that a reused
 * slot gets a different id. free_ is a stack of reusable indices, and free_cursor_ counts how many
 * of them are still unclaimed. reserve moves only that atomic cursor; flush later turns the claims
 * into kReserved slots, so the methods that change slots call it first.
 */
#include "zef/engine/entity.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zef::engine {

std::string Entity::display() const { return fmt::format("{}v{}", index, generation); }

Entity Entities::alloc() {
  flush();
  if (!free_.empty()) {
    std::uint32_t index = free_.back();
    free_.pop_back();
    free_cursor_.store(static_cast<std::int64_t>(free_.size()), std::memory_order_relaxed);
    slots_[index] = Slot::kAlive;
    ++alive_;
    return Entity{index, generations_[index]};
  }
  auto index = static_cast<std::uint32_t>(slots_.size());
  generations_.push_back(0);
  slots_.push_back(Slot::kAlive);
  ++alive_;
  return Entity{index, 0};
}

// Bit k stands for slot first + k; bits past the last slot stay 0.
std::uint64_t Entities::alive_word(std::uint32_t first) const {
  std::uint64_t word = 0;
  std::size_t end = std::min(slots_.size(), std::size_t{first} + 64);
  for (std::size_t i = first; i < end; ++i) {
    if (slots_[i] == Slot::kAlive) word |= std::uint64_t{1} << (i - first);
  }
  return word;
}

// With two free indices, successive calls see n = 1, 0 and -1: they take free_[1], then free_[0],
// then the new index slots_.size() at generation 0.
Entity Entities::reserve() {
  std::int64_t n = free_cursor_.fetch_sub(1, std::memory_order_relaxed) - 1;
  if (n >= 0) {
    std::uint32_t index = free_[static_cast<std::size_t>(n)];
    return Entity{index, generations_[index]};
  }
  auto index = static_cast<std::uint32_t>(slots_.size() + static_cast<std::size_t>(-n - 1));
  return Entity{index, 0};
}

void Entities::flush() {
  std::int64_t cursor = free_cursor_.load(std::memory_order_relaxed);
  if (cursor >= static_cast<std::int64_t>(free_.size())) return;
  std::size_t keep = cursor < 0 ? 0 : static_cast<std::size_t>(cursor);
  for (std::size_t i = keep; i < free_.size(); ++i) slots_[free_[i]] = Slot::kReserved;
  free_.resize(keep);
  if (cursor < 0) {
    // A cursor of -3 means three ids past the end were handed out, so three slots are appended for
    // them.
    std::size_t added = static_cast<std::size_t>(-cursor);
    generations_.resize(generations_.size() + added, 0);
    slots_.resize(slots_.size() + added, Slot::kReserved);
  }
  free_cursor_.store(static_cast<std::int64_t>(free_.size()), std::memory_order_relaxed);
}

bool Entities::spawn_reserved(Entity entity) {
  flush();
  // A second call for the same id fails here, because its slot is already alive.
  if (entity.index >= slots_.size() || slots_[entity.index] != Slot::kReserved ||
      generations_[entity.index] != entity.generation) {
    return false;
  }
  slots_[entity.index] = Slot::kAlive;
  ++alive_;
  return true;
}

bool Entities::free(Entity entity) {
  flush();
  if (!contains(entity)) return false;
  slots_[entity.index] = Slot::kFree;
  --alive_;
  // A slot whose generation is exhausted is retired rather than reused.
  if (generations_[entity.index] != 0xFFFF'FFFF) {
    ++generations_[entity.index];
    free_.push_back(entity.index);
    free_cursor_.store(static_cast<std::int64_t>(free_.size()), std::memory_order_relaxed);
  }
  return true;
}

}  // namespace zef::engine
