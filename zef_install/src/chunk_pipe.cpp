/*
 * Hands one stream of chunks to several consumers, each on its own thread and each taking the
 * chunks in push order. push copies a chunk into an idle buffer and queues that buffer's index for
 * every consumer; the last consumer done with it puts it back on the idle list. The fixed number
 * of buffers bounds the chunks held at once, so push waits when the slowest consumer lags. finish
 * ends the stream, waits for the threads and gives the first failure; no push may follow it.
 */
#include "zef/install/chunk_pipe.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "zef/base/fault.hpp"

namespace zef::install {

namespace {

struct Buffer {
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
  std::size_t pending = 0;  // consumers that have yet to take it
};

}  // namespace

struct ChunkPipe::State {
  std::vector<Consumer> consumers;
  std::vector<Buffer> buffers;

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::size_t> idle;                // buffers not in use
  std::vector<std::deque<std::size_t>> queues;  // per consumer, buffers to take
  bool closed = false;                          // no more pushes
  std::optional<ImportError> failure;           // the first failure of a consumer
  bool finished = false;

  std::vector<std::jthread> threads;

  void consume(std::size_t which);
  void close();
};

void ChunkPipe::State::consume(std::size_t which) {
  while (true) {
    std::size_t taken = 0;
    {
      std::unique_lock held(lock);
      changed.wait(held, [&] { return closed || !queues[which].empty(); });
      // Looks at the queue and not at closed, so chunks queued before close() are still taken
      // before the thread ends.
      if (queues[which].empty()) return;
      taken = queues[which].front();
      queues[which].pop_front();
    }
    Buffer& buffer = buffers[taken];
    // After a failure the chunks are only given back.
    bool stopped = false;
    {
      const std::lock_guard held(lock);
      stopped = failure.has_value();
    }
    std::optional<ImportError> failed;
    if (!stopped) {
      // Called without the lock, so consumers can work on the same buffer at once; its bytes are
      // not rewritten until pending reaches 0.
      if (auto done = consumers[which](std::span(buffer.bytes).first(buffer.size)); !done) {
        failed = done.error();
      }
    }
    {
      const std::lock_guard held(lock);
      if (failed && !failure) failure = std::move(failed);
      if (--buffer.pending == 0) idle.push_back(taken);
    }
    changed.notify_all();
  }
}

void ChunkPipe::State::close() {
  {
    const std::lock_guard held(lock);
    closed = true;
  }
  changed.notify_all();
  // Clearing the jthreads joins them. The lock must be free here, as the consumers need it to
  // drain their queues. A second call, from the destructor after finish, finds no threads left.
  threads.clear();
}

ChunkPipe::ChunkPipe(std::vector<Consumer> consumers, std::size_t buffers)
    : state_(std::make_unique<State>()) {
  ZEF_ASSERT(buffers > 0 && !consumers.empty(), "a chunk pipe needs buffers and consumers");
  State& s = *state_;
  s.consumers = std::move(consumers);
  s.buffers.resize(buffers);
  for (std::size_t i = 0; i < buffers; ++i) s.idle.push_back(i);
  s.queues.resize(s.consumers.size());
  for (std::size_t i = 0; i < s.consumers.size(); ++i) {
    s.threads.emplace_back([&s, i] { s.consume(i); });
  }
}

ChunkPipe::~ChunkPipe() {
  state_->close();
}

ImportResult<> ChunkPipe::push(std::span<const std::uint8_t> chunk) {
  State& s = *state_;
  std::size_t slot = 0;
  {
    std::unique_lock held(s.lock);
    ZEF_ASSERT(!s.closed, "ChunkPipe::push after finish");
    // A failure also ends this wait, and it wins over an idle buffer: later chunks are refused.
    s.changed.wait(held, [&] { return s.failure || !s.idle.empty(); });
    if (s.failure) return std::unexpected(*s.failure);
    slot = s.idle.back();
    s.idle.pop_back();
  }
  // The buffer is the pusher's alone until it is queued.
  Buffer& buffer = s.buffers[slot];
  buffer.bytes.assign(chunk.begin(), chunk.end());
  buffer.size = chunk.size();
  // Set before the buffer is queued: with 3 consumers it starts at 3, and the third to finish
  // frees it.
  buffer.pending = s.consumers.size();
  {
    const std::lock_guard held(s.lock);
    for (auto& queue : s.queues) queue.push_back(slot);
  }
  s.changed.notify_all();
  return {};
}

ImportResult<> ChunkPipe::finish() {
  State& s = *state_;
  ZEF_ASSERT(!s.finished, "ChunkPipe::finish called twice");
  s.finished = true;
  s.close();
  // Read without the lock, since close() has joined every thread that could set it.
  if (s.failure) return std::unexpected(*s.failure);
  return {};
}

}  // namespace zef::install
