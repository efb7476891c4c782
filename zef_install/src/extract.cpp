#include "zef/install/extract.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "file_io.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/sha256.hpp"
#include "zef/formats/wad.hpp"

namespace zef::install::install {

namespace {

constexpr std::string_view kManifestTemporaryName = "manifest.json.tmp";
constexpr std::string_view kEntryFileSuffix = ".dat";
constexpr std::size_t kIndexDigitsMin = 6;
constexpr std::size_t kHashDigits = 8;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_lower_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f');
}

}  // namespace

bool is_entry_file_name(std::string_view name) {
  if (!name.ends_with(kEntryFileSuffix)) return false;
  name.remove_suffix(kEntryFileSuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view index = name.substr(0, dash);
  const std::string_view hash = name.substr(dash + 1);
  return index.size() >= kIndexDigitsMin && std::all_of(index.begin(), index.end(), is_digit) &&
         hash.size() == kHashDigits && std::all_of(hash.begin(), hash.end(), is_lower_hex);
}

namespace {

using formats::WadEntry;

// A complete payload on its way to a worker.
struct Job {
  std::uint32_t index = 0;
  std::vector<std::uint8_t> payload;
  std::uint64_t cost = 0;  // budget bytes it holds
};

// What a worker made of one entry: its manifest record (without the
// identity, which needs the archive's digest) or the entry's failure.
using Outcome = ImportResult<ManifestEntry>;

struct Slot {
  bool made = false;
  std::optional<Outcome> outcome;  // none: skipped, as it comes after a failed entry
};

// Budget bytes of an entry: its payload and its decoded content.
std::uint64_t cost_of(const WadEntry& e) {
  return e.stored_length() + (e.is_stored() ? 0 : std::uint64_t{e.decoded_size} + 1);
}

unsigned worker_count() {
  return std::clamp(std::thread::hardware_concurrency() / 2, 1U, 4U);
}

}  // namespace

struct ArchiveExtractor::State {
  State(std::uint64_t n, const ArchiveCatalog& catalog, std::filesystem::path w, std::uint64_t b)
      : length(n), catalog_digests(catalog_index(catalog)), wad(std::move(w)), budget(b) {}

  const std::uint64_t length;
  ImportResult<std::map<std::uint64_t, std::string>> catalog_digests;
  const std::filesystem::path wad;
  const std::uint64_t budget;

  // The reader's side.
  std::uint64_t received = 0;
  bool overrun = false;
  bool finished = false;
  std::vector<std::uint8_t> head;  // the first bytes, until the table is parsed
  bool started = false;            // the table is parsed
  // The first failure before any entry, and whether it comes after the step event.
  std::optional<ImportError> setup_error;
  bool setup_error_after_step = false;
  formats::WadArchive archive;
  std::map<std::uint64_t, std::string> digests;
  std::vector<std::uint32_t> by_offset;  // entry indexes in payload order
  std::size_t cursor = 0;                // the entry of by_offset being gathered
  std::vector<std::uint8_t> gathering;   // its payload so far
  bool gathering_reserved = false;

  // Shared with the workers, under `lock`.
  std::mutex lock;
  std::condition_variable jobs_changed;
  std::condition_variable budget_freed;
  std::condition_variable result_made;
  std::deque<Job> jobs;
  bool closed = false;
  std::uint64_t in_flight = 0;
  std::vector<Slot> results;
  // Set when the extraction is dropped: queued jobs are skipped.
  std::atomic<bool> abandoned{false};
  // The lowest index that failed: later entries are never reported.
  std::atomic<std::uint64_t> first_failure{std::numeric_limits<std::uint64_t>::max()};

  std::vector<std::jthread> workers;

  void start_when_table_is_in();
  void start();
  void feed(std::span<const std::uint8_t> chunk);
  void reserve(std::uint64_t cost);
  void submit(std::uint32_t index, std::uint64_t cost);
  void work();
  Outcome make(const Job& job) const;
  void failed_at(std::uint64_t index);
  void stop();
  void remove_files_after(std::size_t failed);
};

void ArchiveExtractor::State::start_when_table_is_in() {
  if (started || overrun) return;
  if (head.size() < formats::wad::table_length(head, length, formats::kImporterWadPolicy)) return;
  start();
  // The bytes seen so far hold the first payloads too.
  std::vector<std::uint8_t> seen = std::move(head);
  head = {};
  if (setup_error) return;
  received = 0;
  feed(seen);
  received = seen.size();
}

// Parses the table, checks it against the catalog, makes "wad" and starts
// the workers.
void ArchiveExtractor::State::start() {
  started = true;
  const std::uint64_t need = formats::wad::table_length(head, length, formats::kImporterWadPolicy);
  auto parsed = formats::wad::parse_table(std::span(head).first(static_cast<std::size_t>(need)),
                                          length, formats::kImporterWadPolicy);
  if (!parsed) {
    setup_error = ImportError::from(parsed.error());
    return;
  }
  auto& index = catalog_digests;
  if (!index) {
    setup_error = index.error();
    return;
  }
  if (index->size() != parsed->entries.size()) {
    setup_error = ImportError{"the catalog does not describe this archive"};
    return;
  }
  if (make_folder(wad) != 0) {
    setup_error = path_error(wad, system_text(errno)).error();
    setup_error_after_step = true;
    return;
  }
  archive = std::move(*parsed);
  digests = std::move(*index);
  by_offset.resize(archive.entries.size());
  std::iota(by_offset.begin(), by_offset.end(), 0U);
  std::sort(by_offset.begin(), by_offset.end(), [&](std::uint32_t a, std::uint32_t b) {
    const WadEntry& x = archive.entries[a];
    const WadEntry& y = archive.entries[b];
    return x.file_offset != y.file_offset ? x.file_offset < y.file_offset : a < b;
  });
  results.resize(archive.entries.size());
  const unsigned count = worker_count();
  for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
}

// Waits until `cost` more bytes fit the budget, or nothing else is in flight.
void ArchiveExtractor::State::reserve(std::uint64_t cost) {
  std::unique_lock held(lock);
  budget_freed.wait(held, [&] { return in_flight == 0 || in_flight + cost <= budget; });
  in_flight += cost;
}

void ArchiveExtractor::State::submit(std::uint32_t index, std::uint64_t cost) {
  {
    const std::lock_guard held(lock);
    jobs.push_back({index, std::move(gathering), cost});
  }
  jobs_changed.notify_one();
  gathering = {};
  gathering_reserved = false;
}

// The archive bytes [received, received + chunk size) into the payloads they
// belong to; each completed payload becomes a job. Payloads never overlap,
// so in payload order only the last one reached can be incomplete.
void ArchiveExtractor::State::feed(std::span<const std::uint8_t> chunk) {
  const std::uint64_t from = received;
  const std::uint64_t to = received + chunk.size();
  while (cursor < by_offset.size()) {
    const WadEntry& e = archive.entries[by_offset[cursor]];
    const std::uint64_t begin = e.file_offset;
    const std::uint64_t end = begin + e.stored_length();
    if (begin >= to && end > to) break;
    if (!gathering_reserved) {
      reserve(cost_of(e));
      gathering.reserve(static_cast<std::size_t>(e.stored_length()));
      gathering_reserved = true;
    }
    const std::uint64_t copy_from = std::max(begin, from);
    const std::uint64_t copy_to = std::min(end, to);
    if (copy_from < copy_to) {
      gathering.insert(gathering.end(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(copy_from - from),
                       chunk.begin() + static_cast<std::ptrdiff_t>(copy_to - from));
    }
    if (end > to) break;
    submit(e.index, cost_of(e));
    ++cursor;
  }
}

void ArchiveExtractor::State::failed_at(std::uint64_t index) {
  std::uint64_t lowest = first_failure.load();
  while (index < lowest && !first_failure.compare_exchange_weak(lowest, index)) {
  }
}

void ArchiveExtractor::State::work() {
  while (true) {
    Job job;
    {
      std::unique_lock held(lock);
      jobs_changed.wait(held, [&] { return closed || !jobs.empty(); });
      if (jobs.empty()) return;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    std::optional<Outcome> outcome;
    if (!abandoned.load() && job.index < first_failure.load()) {
      outcome = make(job);
      if (!*outcome) failed_at(job.index);
    }
    job.payload = {};
    {
      const std::lock_guard held(lock);
      in_flight -= job.cost;
      results[job.index] = {true, std::move(outcome)};
    }
    budget_freed.notify_all();
    result_made.notify_all();
  }
}

// Decodes the entry, checks it against the catalog and writes its file
// (starting its way to the disk, for the flush before the data folder is
// swapped in).
Outcome ArchiveExtractor::State::make(const Job& job) const {
  const WadEntry& e = archive.entries[job.index];
  const std::string number = std::to_string(e.index);
  std::vector<std::uint8_t> inflated;
  std::span<const std::uint8_t> decoded = job.payload;
  if (!e.is_stored()) {
    auto made = formats::wad::decode_entry(e, job.payload);
    if (!made) return import_error("archive entry " + number + ": " + made.error().display());
    inflated = std::move(*made);
    decoded = inflated;
  }
  std::string decoded_sha256 = sha256_hex(decoded);
  const auto expected = digests.find(e.index);
  if (expected == digests.end() || expected->second != decoded_sha256) {
    return import_error("archive entry " + number +
                        " decodes differently from the supported disc's");
  }
  std::string name = formats::wad::entry_file_name(e);
  if (auto written =
          file_io::write_file(wad / name, decoded, file_io::Create::New, file_io::Writeback::Start);
      !written) {
    return import_error("cannot write " + name + ": " + written.error());
  }
  std::string stored_sha256 = e.is_stored() ? decoded_sha256 : sha256_hex(job.payload);
  return ManifestEntry{
      .index = e.index,
      .decoded_size = e.decoded_size,
      .file_offset = e.file_offset,
      .path_hash = e.path_hash,
      .raw_compressed_size = e.raw_compressed_size,
      .identity = {},
      .stored_sha256 = std::move(stored_sha256),
      .decoded_sha256 = std::move(decoded_sha256),
      .output_file = std::move(name),
      .error = std::nullopt,
  };
}

void ArchiveExtractor::State::stop() {
  {
    const std::lock_guard held(lock);
    closed = true;
    abandoned = true;
  }
  jobs_changed.notify_all();
  workers.clear();
}

// After a failure at entry `failed`: stops the workers and removes the files
// they wrote for later entries, so that only those of the entries before it
// remain, as when the entries are written one by one.
void ArchiveExtractor::State::remove_files_after(std::size_t failed) {
  stop();
  for (std::size_t k = failed + 1; k < results.size(); ++k) {
    const std::optional<Outcome>& outcome = results[k].outcome;
    if (outcome && *outcome && (*outcome)->output_file) {
      std::error_code ignored;
      std::filesystem::remove(wad / *(*outcome)->output_file, ignored);
    }
  }
}

ArchiveExtractor::ArchiveExtractor(std::uint64_t length, const ArchiveCatalog& catalog,
                                   const std::filesystem::path& staging, std::uint64_t budget)
    : state_(std::make_unique<State>(length, catalog, staging / kWadFolderName, budget)) {}

ArchiveExtractor::~ArchiveExtractor() {
  state_->stop();
}

void ArchiveExtractor::take(std::span<const std::uint8_t> chunk) {
  State& s = *state_;
  if (s.overrun || chunk.size() > s.length - s.received) {
    s.overrun = true;
    return;
  }
  if (!s.started) {
    s.head.insert(s.head.end(), chunk.begin(), chunk.end());
    s.received += chunk.size();
    s.start_when_table_is_in();
    return;
  }
  if (!s.setup_error) s.feed(chunk);
  s.received += chunk.size();
}

ImportResult<ExtractionManifest> ArchiveExtractor::finish(std::string_view archive_sha256,
                                                          ProgressReporter& progress) {
  State& s = *state_;
  ZEF_ASSERT(!s.finished, "ArchiveExtractor::finish called twice");
  s.finished = true;
  ZEF_ASSERT(!s.overrun && s.received == s.length, "ArchiveExtractor finished before its end");
  s.start_when_table_is_in();
  ZEF_ASSERT(s.started, "ArchiveExtractor finished before its table");
  if (s.setup_error && !s.setup_error_after_step) return std::unexpected(*s.setup_error);
  emit_event(step_event(Step::Extract), progress.out());
  if (s.setup_error) return std::unexpected(*s.setup_error);
  ZEF_ASSERT(s.cursor == s.by_offset.size(), "ArchiveExtractor left a payload incomplete");

  ExtractionManifest manifest;
  manifest.source_sha256 = archive_sha256;
  manifest.declared_decoded_bytes = s.archive.total_decoded;
  manifest.duplicate_hashes = s.archive.duplicates;
  manifest.entries.reserve(s.archive.entries.size());
  const StepInfo& step = step_info(Step::Extract);
  const std::uint64_t total = s.archive.entries.size();
  for (std::size_t k = 0; k < s.results.size(); ++k) {
    std::optional<Outcome> outcome;
    {
      std::unique_lock held(s.lock);
      s.result_made.wait(held, [&] { return s.results[k].made; });
      outcome = std::move(s.results[k].outcome);
    }
    ZEF_ASSERT(outcome.has_value(), "an entry before the first failure was skipped");
    if (!*outcome) {
      s.remove_files_after(k);
      return std::unexpected(outcome->error());
    }
    ManifestEntry& entry = **outcome;
    entry.identity = entry_identity(archive_sha256, entry.index, entry.path_hash);
    manifest.entries.push_back(std::move(entry));
    emit_progress(progress, step.id, manifest.entries.size(), total, step.low, step.high);
  }

  const std::filesystem::path temporary = s.wad / kManifestTemporaryName;
  const std::string text = manifest_text(manifest);
  if (auto written = write_file_synced(
          temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      !written) {
    return path_error(temporary, written.error());
  }
  if (auto renamed = rename_path(temporary, s.wad / kManifestFileName); !renamed) {
    return path_error(s.wad / kManifestFileName, renamed.error());
  }
  sync_folder(s.wad);
  return manifest;
}

}  // namespace zef::install::install
