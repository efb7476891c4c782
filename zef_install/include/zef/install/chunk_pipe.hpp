// A file's bytes handed from the thread that reads them to consumers that
// each run on a thread of their own (a digest, a write, an extraction), so
// that reading overlaps their work. Every consumer sees every chunk, in
// order. The chunks are copied into a few pooled buffers, which bound the
// memory: a push waits while all of them are in use.
//
// The first failure of a consumer stops the pipe: later pushes return it
// and the consumers take nothing more. finish (or the destructor, on any
// other path) waits for the consumers and joins their threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "zef/install/error.hpp"

namespace zef::install {

class ChunkPipe {
 public:
  using Consumer = std::function<ImportResult<>(std::span<const std::uint8_t>)>;

  static constexpr std::size_t kDefaultBuffers = 8;

  explicit ChunkPipe(std::vector<Consumer> consumers, std::size_t buffers = kDefaultBuffers);
  ~ChunkPipe();
  ChunkPipe(const ChunkPipe&) = delete;
  ChunkPipe& operator=(const ChunkPipe&) = delete;

  // Hands a copy of the chunk to every consumer; the first failure of a
  // consumer once one has failed.
  ImportResult<> push(std::span<const std::uint8_t> chunk);

  // Waits until every pushed chunk is consumed and joins the threads; the
  // first failure of a consumer, if any. Called at most once.
  ImportResult<> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zef::install
