// A channel of many senders and one receiver between threads.
//
// Items keep their order per sender. The receiver learns that every sender
// has gone (an empty channel whose senders were all dropped), a sender that
// the receiver has gone (its sends fail). Every sender counts its own items
// that the receiver has not taken yet, and their declared weight in bytes,
// so that a producer can hold back while its consumer lags
// (`Sender::wait_below`) or give up when its backlog grows too large.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zef::client::net {

// Items and bytes a sender has in the channel.
struct Backlog {
  std::size_t items = 0;
  std::size_t bytes = 0;
};

namespace detail {

struct SenderCount {
  Backlog backlog;
};

template <typename T>
struct ChannelState {
  struct Entry {
    T value;
    std::shared_ptr<SenderCount> owner;
    std::size_t bytes;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Entry> queue;
  std::size_t queued_bytes = 0;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace detail

template <typename T>
class Receiver;

template <typename T>
class Sender {
 public:
  Sender() = default;
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
      count_ = std::move(other.count_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { release(); }

  // A new sender into the same channel, with a backlog of its own.
  Sender clone() const {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
    return Sender(state_);
  }

  // Queues the item; false (and the item dropped) when the receiver has gone.
  bool send(T value, std::size_t bytes = 0) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back({std::move(value), count_, bytes});
      ++count_->backlog.items;
      count_->backlog.bytes += bytes;
      state_->queued_bytes += bytes;
    }
    state_->changed.notify_all();
    return true;
  }

  // This sender's items not yet taken by the receiver.
  Backlog backlog() const {
    std::lock_guard lock(state_->mutex);
    return count_->backlog;
  }

  // Waits while this sender has more than `items` items or `bytes` bytes not
  // yet taken. False when the receiver has gone.
  bool wait_below(std::size_t items, std::size_t bytes) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] {
      return !state_->receiver_alive ||
             (count_->backlog.items <= items && count_->backlog.bytes <= bytes);
    });
    return state_->receiver_alive;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state)
      : state_(std::move(state)), count_(std::make_shared<detail::SenderCount>()) {}

  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
    }
    state_->changed.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
  std::shared_ptr<detail::SenderCount> count_;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // The next item if one is waiting; never blocks.
  std::optional<T> try_recv() {
    std::unique_lock lock(state_->mutex);
    return take(lock);
  }

  // Blocks for the next item; nothing once the channel is empty and every
  // sender has gone.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(lock);
  }

  // As recv, but gives up at the deadline.
  std::optional<T> recv_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_until(lock, deadline,
                               [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(lock);
  }

  // Items and bytes of every sender not yet taken.
  Backlog backlog() const {
    std::lock_guard lock(state_->mutex);
    return {state_->queue.size(), state_->queued_bytes};
  }

  // True when the channel is empty and every sender has gone.
  bool disconnected() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty() && state_->senders == 0;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::optional<T> take(std::unique_lock<std::mutex>& lock) {
    if (state_->queue.empty()) return std::nullopt;
    auto entry = std::move(state_->queue.front());
    state_->queue.pop_front();
    entry.owner->backlog.items -= 1;
    entry.owner->backlog.bytes -= entry.bytes;
    state_->queued_bytes -= entry.bytes;
    lock.unlock();
    state_->changed.notify_all();
    return std::move(entry.value);
  }

  // Dropping the receiver drops what is queued and wakes waiting senders.
  void release() {
    if (!state_) return;
    std::deque<typename detail::ChannelState<T>::Entry> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_->changed.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A new channel with one sender and its receiver.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  state->senders = 1;
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zef::client::net
