/*
 * Decodes the textures of one job, either on the calling thread or spread over a few worker
 * threads. decode_textures picks the way: workers draw texture indices from one shared atomic
 * counter and keep their results in lists of their own, which are put back by index after the
 * threads have joined. Both ways go through decode_one, so a texture without a label ends as an
 * empty result and the order of the results does not depend on scheduling.
 */
#include "zef/client/textures/decode_workers.hpp"

#include <algorithm>
#include <bit>
#include <exception>
#include <thread>

#include "zef/base/fault.hpp"

namespace zef::client {
namespace {

DecodeResult decode_one(std::size_t index, const DecodeJob& job, const DecodeTexture& decode) {
  ZEF_ASSERT(index < job.entries.size() && index < job.labels.size(),
             "a texture index inside the decode job");
  const std::optional<std::string>& label = job.labels[index];
  if (!label) return std::nullopt;
  return decode(job.records, job.textures, job.entries[index], *label, job.sharp);
}

}  // namespace

std::vector<std::pair<std::size_t, DecodeResult>> decode_worker(std::atomic<std::size_t>& counter,
                                                                std::size_t count,
                                                                const DecodeJob& job,
                                                                const DecodeTexture& decode) {
  std::vector<std::pair<std::size_t, DecodeResult>> out;
  for (;;) {
    // fetch_add gives each index to one worker. With 3 textures and 2 workers the counter ends at
    // 5, because each worker draws one index past the end before it stops.
    const std::size_t index = counter.fetch_add(1);
    if (index >= count) return out;
    out.emplace_back(index, decode_one(index, job, decode));
  }
}

void decode_serial(std::size_t first, const DecodeJob& job, std::span<DecodeResult> out,
                   const DecodeTexture& decode) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = decode_one(first + i, job, decode);
}

std::optional<std::size_t> usable_threads() {
  const unsigned threads = std::thread::hardware_concurrency();
  if (threads == 0) return std::nullopt;
  return threads;
}

std::vector<DecodeResult> decode_textures(const DecodeJob& job, const DecodeTexture& decode,
                                          std::optional<std::size_t> threads) {
  const std::size_t count = job.entries.size();
  ZEF_ASSERT(job.labels.size() == count, "a decode job has one label per texture");
  std::vector<DecodeResult> results(count);
  if (!threads || *threads <= 1 || count <= 1) {
    decode_serial(0, job, results, decode);
    return results;
  }
  const std::size_t workers = std::min(*threads, kMaxDecodeWorkers);
  std::atomic<std::size_t> counter{0};
  std::vector<std::vector<std::pair<std::size_t, DecodeResult>>> lists(workers);
  std::vector<std::exception_ptr> failures(workers);
  {
    std::vector<std::jthread> scope;
    scope.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
      // w is captured by value because the loop goes on changing it while the threads run. A
      // worker writes just its own slot of lists and failures, so neither needs a lock.
      scope.emplace_back([&, w] {
        try {
          lists[w] = decode_worker(counter, count, job, decode);
        } catch (...) {
          failures[w] = std::current_exception();
          counter.store(count);  // the other workers stop early
        }
      });
    }
  }  // every worker has finished here
  // Failures are checked in worker order, so when several workers threw, the exception of the
  // lowest one is passed on.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (auto& list : lists) {
    for (auto& [index, result] : list) results[index] = std::move(result);
  }
  return results;
}

// Counts the levels from the longer side down to 1x1: 64x16 gives bit_width(64) = 7. The 1U makes
// a 0x0 size count as one level.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height) {
  return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1U})));
}

}  // namespace zef::client
