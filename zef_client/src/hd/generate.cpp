/*
 * Generates the upscaled texture pack: it takes a census of the catalog, leaves out the textures
 * chosen to be kept, upscales what is not yet on disk and saves a manifest last. The calling
 * thread runs the network in batches of equal size and sends finished images through a bounded
 * channel to writer threads. Writers put their first error into a shared slot, which is checked
 * after each batch. Files already present are skipped, so a run that was cut short can be
 * continued by another. Progress lines on stdout double as a cancel signal, because a failed write
 * stops the work.
 */
#include "zef/client/hd/generate.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "zef/client/hd/census_run.hpp"
#include "zef/client/hd/package_textures.hpp"
#include "zef/client/hd/select.hpp"
#include "zef/client/hd/hd_check.hpp"
#include "zef/client/textures/texture_pack.hpp"

namespace zef::client::hd::generate {
namespace {

constexpr std::size_t kMaxWriters = 8;
constexpr std::size_t kUnknownWriters = 2;
// Bounds the memory held by finished images: three writers allow 12 queued requests before send
// blocks.
constexpr std::size_t kRequestsPerWriter = 4;
constexpr std::uint32_t kUpscale = 4;

using Size = std::pair<std::uint32_t, std::uint32_t>;

std::filesystem::path png_path(const std::filesystem::path& folder, const std::string& key) {
  return folder / (key + ".png");
}

bool present(const std::filesystem::path& path) {
  std::error_code ec;
  // A file whose existence cannot be determined counts as absent.
  return std::filesystem::exists(path, ec) && !ec;
}

std::string cache_error_text(const CacheError& error) {
  if (const auto* file = std::get_if<FileError>(&error)) return file->message;
  return std::get<PngError>(error).display();
}

std::uint32_t batch_limit(const esrgan::Upscaler& upscaler, Size size) {
  return esrgan::batch_size(upscaler, std::uint64_t{size.first} + 2 * prep::kPadding,
                            std::uint64_t{size.second} + 2 * prep::kPadding);
}

// The writer threads of one run; joined when it ends.
class WriterPool {
 public:
  WriterPool(std::size_t count, ErrorSlot& errors)
      : channel_(kRequestsPerWriter * count, count), errors_(errors) {
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this] { writer_loop(channel_, errors_); });
      } catch (const std::system_error& e) {
        // The channel was told to expect count receivers. If the third of four threads fails to
        // start, i is 2 and two calls bring the number down to the two that run; otherwise send
        // could wait for writers that do not exist.
        for (std::size_t k = i; k < count; ++k) channel_.receiver_ended();
        start_error_ = std::string("writer thread: ") + e.what();
        break;
      }
    }
  }
  WriterPool(const WriterPool&) = delete;
  WriterPool& operator=(const WriterPool&) = delete;
  // Destroying a joinable std::thread ends the program, so the threads are joined on every way
  // out.
  ~WriterPool() { finish(); }

  const std::optional<std::string>& start_error() const { return start_error_; }
  WriteChannel& channel() { return channel_; }

  // Closes the channel and waits for every writer.
  void finish() {
    // Closing comes first, since writers waiting on an empty queue would otherwise never return.
    // The joinable test lets the destructor call this again after an explicit call.
    channel_.close();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  WriteChannel channel_;
  ErrorSlot& errors_;
  std::vector<std::thread> threads_;
  std::optional<std::string> start_error_;
};

// The run between creating the writers and waiting for them.
class Generator {
 public:
  Generator(esrgan::Upscaler& upscaler, WriteChannel& channel, ErrorSlot& errors,
            const std::filesystem::path& folder, std::uint64_t done, std::uint64_t total)
      : upscaler_(upscaler),
        channel_(channel),
        errors_(errors),
        folder_(folder),
        done_(done),
        total_(total) {}

  // Ends the work without an error of its own: if no writer failed, run still saves a manifest,
  // marked incomplete. A failure makes run return an error instead.
  bool stopped = false;
  std::optional<std::string> failure;

  // Queues the package's missing textures, running each batch once full.
  void package(const CatalogIndex& catalog, const std::string& name,
               std::set<std::string>& missing) {
    auto textures = census::package_textures(catalog, name);
    // An unreadable package is skipped. Its keys stay in missing, so another package holding the
    // same texture can still supply them.
    if (!textures) return;
    for (census::SizedTexture& texture : *textures) {
      if (stopped || failure) return;
      std::string key =
          texture_pack::texture_key(texture.width, texture.height, texture.texture.pixels);
      const auto found = missing.find(key);
      if (found == missing.end()) continue;
      // Removed as soon as it is queued, so the same pixels in a later package are not upscaled
      // twice.
      missing.erase(found);
      const auto rgba = prep::expand_console_alpha_bytes(texture.texture.pixels);
      const Size size{texture.width, texture.height};
      std::vector<Job>& batch = batches_[size];
      batch.push_back(
          {std::move(key), prep::prepare(rgba, size.first, size.second, texture.flags)});
      if (batch.size() >= batch_limit(upscaler_, size)) {
        // Leaves an empty batch behind for this size before the full one runs. With a limit of 4,
        // the fifth texture starts a new batch.
        std::vector<Job> jobs = std::exchange(batch, {});
        run_jobs(jobs, size);
      }
    }
  }

  // The partly filled batches, smallest size first.
  void rest() {
    for (auto& [size, jobs] : batches_) {
      const std::size_t limit = batch_limit(upscaler_, size);
      for (std::size_t at = 0; at < jobs.size(); at += limit) {
        if (stopped || failure) return;
        const std::size_t n = std::min(limit, jobs.size() - at);
        run_jobs(std::span<const Job>(jobs).subspan(at, n), size);
      }
    }
    batches_.clear();
  }

 private:
  void run_jobs(std::span<const Job> jobs, Size size) {
    if (auto ran = run_batch(upscaler_, channel_, folder_, jobs, size.first, size.second, done_);
        !ran) {
      failure = std::move(ran.error());
      return;
    }
    // Writers may set the text at the same moment, so it is read under the lock. By now run_batch
    // has already raised done_, and the reported count includes this batch.
    const std::lock_guard lock(errors_.mutex);
    if (errors_.text || !report_progress("generate", done_, total_)) stopped = true;
  }

  esrgan::Upscaler& upscaler_;
  WriteChannel& channel_;
  ErrorSlot& errors_;
  const std::filesystem::path& folder_;
  std::uint64_t done_;
  std::uint64_t total_;
  std::map<Size, std::vector<Job>> batches_;
};

}  // namespace

bool WriteChannel::send(WriteRequest request) {
  std::unique_lock lock(mutex_);
  // Blocks while the queue is full, which slows the network to the speed of the disk. Waking at
  // zero receivers avoids waiting for room that nobody will make.
  changed_.wait(lock, [&] { return queue_.size() < capacity_ || receivers_ == 0; });
  if (receivers_ == 0) return false;
  queue_.push_back(std::move(request));
  // Senders and receivers wait on the same condition variable, so waking just one thread could
  // pick the wrong kind.
  changed_.notify_all();
  return true;
}

std::optional<WriteRequest> WriteChannel::receive() {
  std::unique_lock lock(mutex_);
  // Closing does not discard work: queued requests are still handed out, and none is returned only
  // once the queue is empty and closed.
  changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
  if (queue_.empty()) return std::nullopt;
  WriteRequest request = std::move(queue_.front());
  queue_.pop_front();
  changed_.notify_all();
  return request;
}

void WriteChannel::close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void WriteChannel::receiver_ended() {
  const std::lock_guard lock(mutex_);
  if (receivers_ > 0) --receivers_;
  // A sender blocked on a full queue must wake to notice that the last receiver is gone.
  changed_.notify_all();
}

std::size_t writer_count(std::optional<std::size_t> threads) {
  if (!threads || *threads == 0) return kUnknownWriters;
  // Leaves one hardware thread over but never goes below one writer: 1 gives 1, 6 gives 5 and 16
  // gives 8.
  return std::clamp<std::size_t>(*threads - 1, 1, kMaxWriters);
}

std::optional<std::uint64_t> hd_limit(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return play::parse_limit(*value);
}

bool report_progress(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  const std::string line = fmt::format("progress {} {} {}\n", stage, done, total);
#ifdef _WIN32
  ::_lock_file(stdout);
#else
  ::flockfile(stdout);
#endif
  // The whole line goes out under the stream lock, so output from other threads cannot split it.
  // The flush matters when stdout is a pipe, where the line would otherwise sit in the buffer.
  const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
  const bool flushed = std::fflush(stdout) == 0;
#ifdef _WIN32
  ::_unlock_file(stdout);
#else
  ::funlockfile(stdout);
#endif
  return written && flushed;
}

std::set<std::string> missing_keys(const std::set<std::string>& keys,
                                   const std::filesystem::path& folder) {
  std::set<std::string> missing;
  for (const std::string& key : keys) {
    if (!present(png_path(folder, key))) missing.insert(key);
  }
  return missing;
}

bool any_missing(const std::set<std::string>& keys, const std::filesystem::path& folder) {
  return std::ranges::any_of(
      keys, [&](const std::string& key) { return !present(png_path(folder, key)); });
}

std::uint64_t count_present(const std::set<std::string>& keys,
                            const std::filesystem::path& folder) {
  return static_cast<std::uint64_t>(std::ranges::count_if(
      keys, [&](const std::string& key) { return present(png_path(folder, key)); }));
}

void writer_loop(WriteChannel& channel, ErrorSlot& errors) {
  // A failed write does not end the loop. The writer keeps emptying the queue, so the sender is
  // not left blocked until it sees the error.
  while (std::optional<WriteRequest> request = channel.receive()) {
    auto written = write_png(request->path, request->width, request->height, request->rgba);
    if (written) continue;
    std::filesystem::path temporary = request->path;
    // Turns "key.png" into "key.png.tmp" and removes a leftover of that name; a failure to remove
    // it is ignored.
    temporary.replace_extension("png.tmp");
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    // The first error wins, and later ones from any writer are dropped.
    const std::lock_guard lock(errors.mutex);
    if (!errors.text)
      errors.text = request->path.string() + ": " + cache_error_text(written.error());
  }
  channel.receiver_ended();
}

std::expected<void, std::string> run_batch(esrgan::Upscaler& upscaler, WriteChannel& channel,
                                           const std::filesystem::path& folder,
                                           std::span<const Job> jobs, std::uint32_t width,
                                           std::uint32_t height, std::uint64_t& done) {
  std::vector<std::span<const float>> inputs;
  inputs.reserve(2 * jobs.size());
  for (const Job& job : jobs) inputs.emplace_back(job.image.rgb);
  for (const Job& job : jobs) {
    if (job.image.alpha) inputs.emplace_back(*job.image.alpha);
  }
  // A job with alpha brings two images: the GPU takes at most a batch's
  // worth of images at once.
  const std::size_t limit = esrgan::batch_size(upscaler, std::uint64_t{width} + 2 * prep::kPadding,
                                               std::uint64_t{height} + 2 * prep::kPadding);
  std::vector<std::vector<float>> outputs;
  outputs.reserve(inputs.size());
  // With a limit of 4 and four jobs, three of them with alpha, seven inputs run as 4 and then 3.
  // Results are appended in input order, so outputs 0 to 3 are colour and 4 to 6 alpha.
  for (std::size_t at = 0; at < inputs.size(); at += limit) {
    const std::size_t n = std::min(limit, inputs.size() - at);
    auto part = esrgan::upscale(upscaler, std::span(inputs).subspan(at, n),
                                width + 2 * prep::kPadding, height + 2 * prep::kPadding,
                                prep::kPadding);
    if (!part) return std::unexpected(std::move(part.error()));
    for (std::vector<float>& out : *part) outputs.push_back(std::move(out));
  }
  // Advances only for jobs that have alpha, matching the order in which the inputs were added.
  std::size_t next_alpha = jobs.size();
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    std::span<const float> alpha;
    if (jobs[j].image.alpha) alpha = outputs[next_alpha++];
    WriteRequest request{png_path(folder, jobs[j].key), kUpscale * width, kUpscale * height,
                         prep::assemble_rgba(jobs[j].image, outputs[j], alpha)};
    if (!channel.send(std::move(request))) return std::unexpected(std::string("writer stopped"));
  }
  // Counts images handed to the writers, not files on disk, and is left unchanged if any step
  // above fails.
  done += jobs.size();
  return {};
}

std::expected<Manifest, std::string> run(const CatalogIndex& catalog,
                                         std::span<const std::uint8_t> presets,
                                         std::span<const std::string> effect_names,
                                         const std::filesystem::path& folder) {
  const auto started = std::chrono::steady_clock::now();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  if (!report_progress("scan", 0, 0)) return std::unexpected(std::string("cancelled"));

  const std::vector<census::TextureRecord> records = census::run(catalog, presets);
  std::map<std::string, Keep> kept = select_textures(records, effect_names);
  // A set, so a texture recorded more than once counts once in the total.
  std::set<std::string> wanted;
  for (const census::TextureRecord& record : records) {
    if (!kept.contains(record.name)) wanted.insert(record.name);
  }
  const std::uint64_t total = wanted.size();
  std::set<std::string> missing = missing_keys(wanted, folder);
  // A limit cuts keys from the end of the sorted set, so the lowest ones remain. The dropped keys
  // stay in wanted, which keeps the manifest from being marked complete.
  const char* limit_text = std::getenv("ZEF_HD_LIMIT");
  if (const auto limit =
          hd_limit(limit_text ? std::optional<std::string_view>(limit_text) : std::nullopt)) {
    while (missing.size() > *limit) missing.erase(std::prev(missing.end()));
  }
  // Textures cut by the limit count as done here: with 100 wanted, 40 missing and a limit of 5,
  // this starts at 95 and the run ends at 100.
  const std::uint64_t done = total - std::min<std::uint64_t>(total, missing.size());
  bool stopped = !report_progress("generate", done, total);

  std::unique_ptr<esrgan::Upscaler> upscaler;
  {
    // The block frees the loaded weights once the upscaler exists, before the long part of the
    // run.
    auto weights = esrgan::read_weights(esrgan::builtin_weights());
    if (!weights) return std::unexpected(std::move(weights.error()));
    auto created = esrgan::Upscaler::create(*weights);
    if (!created) return std::unexpected(std::move(created.error()));
    upscaler = std::move(*created);
  }
  const std::string adapter = upscaler->adapter_text();

  // Declared outside the pool's block because the writers hold a reference to it until they are
  // joined.
  ErrorSlot errors;
  std::optional<std::string> failure;
  {
    const unsigned threads = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the number is unknown, which is passed on as none.
    WriterPool writers(
        writer_count(threads == 0 ? std::nullopt : std::optional<std::size_t>(threads)), errors);
    if (writers.start_error()) {
      failure = writers.start_error();
    } else {
      Generator generator(*upscaler, writers.channel(), errors, folder, done, total);
      generator.stopped = stopped;
      for (const std::string& name : census::package_names(catalog)) {
        // Once nothing is missing, the remaining packages need not be opened.
        if (missing.empty() || generator.stopped || generator.failure) break;
        generator.package(catalog, name, missing);
      }
      if (!generator.stopped && !generator.failure) generator.rest();
      stopped = generator.stopped;
      failure = std::move(generator.failure);
    }
    // All writers must be joined before this point is passed: the error text is then read without
    // a lock, and the files counted below are final.
    writers.finish();
  }
  if (failure) return std::unexpected(std::move(*failure));
  if (errors.text) return std::unexpected(std::move(*errors.text));

  Manifest manifest;
  manifest.generator = generator_id();
  manifest.model_sha256 = model_sha256();
  manifest.processing = kProcessingVersion;
  // Judged by the files on disk rather than by the counters, over every wanted key including those
  // a limit removed.
  manifest.complete = !stopped && !any_missing(wanted, folder);
  manifest.textures = records.size();
  // Includes files left by earlier runs.
  manifest.generated = count_present(wanted, folder);
  manifest.kept = std::move(kept);
  manifest.adapter = adapter;
  manifest.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (auto saved = save_manifest(folder, manifest); !saved) {
    return std::unexpected(std::move(saved.error().message));
  }
  return manifest;
}

std::string done_line(const std::filesystem::path& folder, const Manifest& manifest) {
  // The first word is not "progress", so progress_numbers gives none for such a line.
  return fmt::format("done {} complete {} generated {} kept {} textures {} {:.1f} s {}",
                     folder.string(), manifest.complete, manifest.generated, manifest.kept.size(),
                     manifest.textures, manifest.seconds, manifest.adapter);
}

}  // namespace zef::client::hd::generate
