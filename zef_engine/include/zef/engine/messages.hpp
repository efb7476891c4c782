// Typed message queues.
//
// Messages<T> is a resource holding the messages of the last two updates:
// World::update_messages() (once per frame) drops those written before the
// previous update. Each reader keeps its own MessageCursor, so every reader
// sees every message once as long as it reads at least once per update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace zef::engine {

template <class T>
class MessageCursor;
template <class T>
class MessageRange;

template <class T>
class Messages {
 public:
  void write(T message) { newer_.push_back(Cell{std::move(message)}); }

  // Drops the messages written before the previous update.
  void update() {
    older_.swap(newer_);  // keeps both allocations
    newer_.clear();
    older_start_ = newer_start_;
    newer_start_ = older_start_ + older_.size();
  }
  // Drops every held message; readers skip them.
  void clear() {
    older_start_ = newer_start_ + newer_.size();
    newer_start_ = older_start_;
    older_.clear();
    newer_.clear();
  }

  std::size_t size() const { return older_.size() + newer_.size(); }
  bool empty() const { return size() == 0; }
  // Number of messages ever written.
  std::size_t total_written() const { return newer_start_ + newer_.size(); }

 private:
  friend class MessageCursor<T>;
  friend class MessageRange<T>;

  const T& at_id(std::size_t id) const {
    return id < newer_start_ ? older_[id - older_start_].value : newer_[id - newer_start_].value;
  }
  // A wrapper so that std::vector<bool> never appears.
  struct Cell {
    T value;
  };

  std::vector<Cell> older_;
  std::vector<Cell> newer_;
  std::size_t older_start_ = 0;  // id of older_[0]
  std::size_t newer_start_ = 0;  // id of newer_[0]
};

// A run of messages by id, oldest first. Valid until the queue is written to
// or updated.
template <class T>
class MessageRange {
 public:
  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;

    iterator() = default;
    iterator(const Messages<T>* messages, std::size_t id) : messages_(messages), id_(id) {}
    const T& operator*() const { return messages_->at_id(id_); }
    const T* operator->() const { return &messages_->at_id(id_); }
    iterator& operator++() {
      ++id_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++id_;
      return old;
    }
    bool operator==(const iterator& other) const { return id_ == other.id_; }

   private:
    const Messages<T>* messages_ = nullptr;
    std::size_t id_ = 0;
  };

  MessageRange(const Messages<T>* messages, std::size_t first, std::size_t last)
      : messages_(messages), first_(first), last_(last) {}

  iterator begin() const { return iterator(messages_, first_); }
  iterator end() const { return iterator(messages_, last_); }
  std::size_t size() const { return last_ - first_; }
  bool empty() const { return first_ == last_; }

 private:
  const Messages<T>* messages_;
  std::size_t first_;
  std::size_t last_;
};

// A reader's position in one message queue. A reader that falls more than two
// updates behind misses the dropped messages.
template <class T>
class MessageCursor {
 public:
  // The messages written since this cursor last read; marks them read.
  MessageRange<T> read(const Messages<T>& messages) {
    std::size_t first = first_unread(messages);
    next_ = messages.total_written();
    return MessageRange<T>(&messages, first, next_);
  }
  // Number of unread messages still held.
  std::size_t pending(const Messages<T>& messages) const {
    return messages.total_written() - first_unread(messages);
  }
  // Marks everything read.
  void skip(const Messages<T>& messages) { next_ = messages.total_written(); }

 private:
  std::size_t first_unread(const Messages<T>& messages) const {
    return next_ < messages.older_start_ ? messages.older_start_ : next_;
  }

  std::size_t next_ = 0;  // id of the first unread message
};

// The message that ends the application loop, with the process's exit status.
class AppExit {
 public:
  static constexpr AppExit success() { return AppExit(0); }
  // An error exit; the code is not 0.
  static AppExit error(std::uint8_t code = 1);

  constexpr bool is_success() const { return code_ == 0; }
  constexpr bool is_error() const { return code_ != 0; }
  // The process exit code: 0 for success.
  constexpr int exit_code() const { return code_; }

  friend constexpr bool operator==(AppExit, AppExit) = default;

 private:
  constexpr explicit AppExit(std::uint8_t code) : code_(code) {}
  std::uint8_t code_;
};

}  // namespace zef::engine
