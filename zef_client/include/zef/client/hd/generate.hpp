// The HD texture generator run: the census of the archive, the selection of
// the textures left as they are, and for every other texture whose PNG is
// not yet in the cache folder the preparation, the upscaler (batches of
// equal-sized textures) and the PNG files, written by a pool of writer
// threads fed through a bounded channel. Progress goes to standard output as
// "progress <stage> <done> <total>" lines; once a line cannot be written
// (the reader has gone) no further batch is queued and the manifest says
// the cache is incomplete.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/client/config/catalog.hpp"
#include "zef/client/hd/cache.hpp"
#include "zef/client/hd/esrgan.hpp"
#include "zef/client/hd/prep.hpp"

namespace zef::client::hd::generate {

// One texture waiting for the upscaler.
struct Job {
  std::string key;
  prep::PreparedImage image;
};

// One finished PNG for the writers.
struct WriteRequest {
  std::filesystem::path path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// A bounded first-in-first-out channel from the run's thread to the writers.
class WriteChannel {
 public:
  WriteChannel(std::size_t capacity, std::size_t receivers)
      : capacity_(capacity), receivers_(receivers) {}

  // Waits while the channel is full; false when every receiver has ended.
  bool send(WriteRequest request);
  // The next request; none once the sender has closed and nothing is left.
  std::optional<WriteRequest> receive();
  // The sender is done.
  void close();
  // A receiver has ended.
  void receiver_ended();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<WriteRequest> queue_;
  std::size_t capacity_;
  std::size_t receivers_;
  bool closed_ = false;
};

// The first writer failure, shared by the writers and the run.
struct ErrorSlot {
  std::mutex mutex;
  std::optional<std::string> text;
};

// Writer threads for this many processor threads (none: unknown): one less,
// within 1..8; 2 when unknown.
std::size_t writer_count(std::optional<std::size_t> threads);

// ZEF_HD_LIMIT's value as a count: an optional "+" then digits that fit 64
// bits; anything else (or no value) is no limit.
std::optional<std::uint64_t> hd_limit(std::optional<std::string_view> value);

// Writes the progress line to standard output and flushes it; false when
// either fails.
bool report_progress(std::string_view stage, std::uint64_t done, std::uint64_t total);

// The keys whose "<key>.png" is not in the folder (any error counts as absent).
std::set<std::string> missing_keys(const std::set<std::string>& keys,
                                   const std::filesystem::path& folder);
bool any_missing(const std::set<std::string>& keys, const std::filesystem::path& folder);
std::uint64_t count_present(const std::set<std::string>& keys, const std::filesystem::path& folder);

// A writer thread's body: writes requests until the channel ends. A failed
// write removes its temporary file and keeps the first failure's
// "<path>: <error>" in the slot.
void writer_loop(WriteChannel& channel, ErrorSlot& errors);

// Upscales jobs of one size (their padded images) and sends the PNGs; adds
// their number to `done`.
std::expected<void, std::string> run_batch(esrgan::Upscaler& upscaler, WriteChannel& channel,
                                           const std::filesystem::path& folder,
                                           std::span<const Job> jobs, std::uint32_t width,
                                           std::uint32_t height, std::uint64_t& done);

// The whole run into `folder`; the manifest it saved.
std::expected<Manifest, std::string> run(const CatalogIndex& catalog,
                                         std::span<const std::uint8_t> presets,
                                         std::span<const std::string> effect_names,
                                         const std::filesystem::path& folder);

// "done <folder> complete <bool> generated <n> kept <n> textures <n> <s.s> s <adapter>".
std::string done_line(const std::filesystem::path& folder, const Manifest& manifest);

}  // namespace zef::client::hd::generate
