// A per-node table that stores only the nodes that have an entry.
//
// Every index below the table's length reads as the stored entry or, without
// one, as the shared empty default; an index at or beyond the length is a
// program fault.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "zef/base/fault.hpp"

namespace zef::core {

template <class T>
class SparseTable {
 public:
  SparseTable() = default;
  explicit SparseTable(std::size_t length) : length_(length) {}

  std::size_t size() const { return length_; }
  // The number of nodes with a stored entry.
  std::size_t stored() const { return entries_.size(); }

  // The stored entry of node i, or the empty default.
  const std::optional<T>& get(std::size_t i) const {
    check(i);
    const auto it = entries_.find(i);
    return it == entries_.end() ? empty() : it->second;
  }

  // The stored entry of node i for writing; an empty one is inserted first.
  std::optional<T>& slot_mut(std::size_t i) {
    check(i);
    return entries_[i];
  }

  bool operator==(const SparseTable&) const = default;

 private:
  void check(std::size_t i) const {
    ZEF_ASSERT(i < length_, "sparse slot " + std::to_string(i) + " of " + std::to_string(length_));
  }
  static const std::optional<T>& empty() {
    static const std::optional<T> none;
    return none;
  }

  std::size_t length_ = 0;
  std::map<std::size_t, std::optional<T>> entries_;
};

}  // namespace zef::core
