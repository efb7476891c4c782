// A channel between two threads: a queue with an optional capacity, whose
// sending and receiving ends can each be closed. A send waits while the
// queue is full and fails once the receiver is gone; a receive sees the
// channel disconnected once the sender is gone and the queue is empty.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace zef::client::audio {

template <class T>
class Channel {
 public:
  // capacity 0: unbounded.
  explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}

  // Queues a value, waiting for room; false when the receiver is gone.
  bool send(T value) {
    std::unique_lock lock(mutex_);
    room_.wait(lock,
               [&] { return receiver_closed_ || capacity_ == 0 || queue_.size() < capacity_; });
    if (receiver_closed_) return false;
    queue_.push_back(std::move(value));
    return true;
  }

  enum class Poll { value, empty, disconnected };

  // Takes a value without waiting.
  Poll try_receive(std::optional<T>& out) {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
      out.emplace(std::move(queue_.front()));
      queue_.pop_front();
      room_.notify_one();
      return Poll::value;
    }
    return sender_closed_ ? Poll::disconnected : Poll::empty;
  }

  std::size_t queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  bool sender_closed() {
    std::lock_guard lock(mutex_);
    return sender_closed_;
  }

  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
  }

  // Drops what is queued and wakes a waiting sender, whose send then fails.
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    queue_.clear();
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<T> queue_;
  std::size_t capacity_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

}  // namespace zef::client::audio
