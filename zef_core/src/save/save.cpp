/*
 * Keeps saves in numbered slots of one folder, where a slot is a main JSON file that may have a
 * temporary and a backup file beside it. Reads go through load_slot, which falls back from the
 * main file to those two and leaves a notice in the store for callers to collect later. write_slot
 * loads the slot before writing, to carry on its sequence and to decide whether the main file may
 * become the backup. migrate_legacy_slot copies slot 0 into a free slot and then renames the old
 * files. The lock covers the notice list, not the files.
 */
#include "zef/core/save/save.hpp"

#include <array>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "save_internal.hpp"
#include "zef/base/platform.hpp"

namespace zef::core {

// std::mutex has no poisoned state: a failure inside the short critical
// sections (an allocation) releases the lock and leaves the list as it was.
struct SaveStore::Notices {
  std::mutex mutex;
  std::vector<RecoveryNotice> pending;
  // Slots already reported. take_notices leaves this set alone, so a slot gives at most one notice
  // in the life of the store.
  std::set<std::uint32_t> noticed;
};

// The notices live behind a pointer because a std::mutex cannot be moved and the store can. A
// moved-from store has no notices, so notice and take_notices must not be called on it.
SaveStore::SaveStore(std::filesystem::path folder)
    : folder_(std::move(folder)), notices_(std::make_unique<Notices>()) {}
// Defined here, where Notices is a complete type; the owning pointer needs that to delete it.
SaveStore::~SaveStore() = default;
SaveStore::SaveStore(SaveStore&&) noexcept = default;
SaveStore& SaveStore::operator=(SaveStore&&) noexcept = default;

std::expected<SaveStore, std::string> SaveStore::open(const std::filesystem::path& folder) {
  std::error_code ec;
  // An existing folder is no error, and missing parents are created too.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", path_to_utf8(folder), ec.message()));
  return SaveStore(folder);
}

bool SaveStore::notice(RecoveryNotice notice) const {
  std::lock_guard lock(notices_->mutex);
  // The insert doubles as the test: its second value is false when the slot was in the set
  // already.
  if (!notices_->noticed.insert(notice.slot).second) return false;
  notices_->pending.push_back(std::move(notice));
  return true;
}

std::vector<RecoveryNotice> SaveStore::take_notices() const {
  std::lock_guard lock(notices_->mutex);
  // Hands over the list and leaves an empty one. If slot 3 is recovered again after this, no
  // second notice appears.
  return std::exchange(notices_->pending, {});
}

namespace save {
namespace {

// Takes the path by value, so the caller's copy keeps its extension: save0003.json gives
// save0003.bak.
std::filesystem::path with_extension(std::filesystem::path path, std::string_view extension) {
  path.replace_extension(extension);
  return path;
}

// A slot other than 0 that already holds a save with this region digest.
std::optional<std::uint32_t> slot_holding(const SaveStore& store, std::string_view region_sha256) {
  // Slots come in ascending order, so the lowest match wins. A slot that cannot be loaded is
  // passed over, and loading one from a fallback file may add a notice.
  for (const std::uint32_t n : detail::slot_numbers(store)) {
    if (n == 0) continue;
    auto loaded = load_slot(store, n);
    if (loaded && loaded->envelope.region_sha256 == region_sha256) return n;
  }
  return std::nullopt;
}

}  // namespace

// Succeeds when one of the three files is usable; a filled recovery field tells the caller that it
// was not the main one.
Result<LoadedSave> load_slot(const SaveStore& store, std::uint32_t slot) {
  const std::filesystem::path path = slot_path(store, slot);
  auto main = read_envelope(path);
  if (main) return LoadedSave{std::move(*main), std::nullopt};
  const std::string& main_error = main.error();
  // The temporary file is tried before the backup because a write stopped between its two renames
  // leaves the new save in tmp and the previous one in bak.
  for (const std::string_view extension : {"tmp", "bak"}) {
    const std::filesystem::path fallback = with_extension(path, extension);
    auto envelope = read_envelope(fallback);
    // A fallback must also name this slot inside, or a stray file could bring another slot's save
    // here.
    if (!envelope || envelope->slot != slot) continue;
    store.notice(RecoveryNotice{fallback, slot, main_error});
    return LoadedSave{std::move(*envelope), SaveRecovery{fallback, main_error}};
  }
  // The main file's error is the one reported, even when both fallbacks failed for other reasons.
  return std::unexpected(fmt::format("slot {}: {}", slot, main_error));
}

// Returns the envelope as stored. Two writes to one slot must not overlap, because both would use
// the same temporary file.
Result<SaveEnvelope> write_slot(const SaveStore& store, std::uint32_t slot, std::string_view source,
                                std::span<const std::uint8_t> region) {
  auto envelope = make_envelope(slot, source, region);
  if (!envelope) return envelope;
  const std::filesystem::path path = slot_path(store, slot);

  bool rotate_backup = true;
  // When nothing loads, the sequence stays 0 and rotation stays on: the backup then replaced is
  // one that load_slot did not accept.
  if (auto loaded = load_slot(store, slot)) {
    // A slot loaded at sequence 4 is written back as 5, also when the 4 came from a fallback file.
    envelope->sequence = loaded->envelope.sequence + 1;
    // An empty source means "keep the recorded origin", so an ordinary save does not erase where
    // the character came from.
    if (source.empty()) envelope->source = loaded->envelope.source;
    if (loaded->recovery) {
      // The main file is missing or damaged: it must not replace the backup,
      // which may be the only good copy.
      rotate_backup = false;
      const std::filesystem::path tmp = with_extension(path, "tmp");
      if (loaded->recovery->path == tmp) {
        // The recovered save lives only in the temporary file that this write
        // reuses: it becomes the backup first.
        if (auto kept = detail::rename_file(tmp, with_extension(path, "bak")); !kept) {
          return std::unexpected(kept.error());
        }
      }
    }
  }

  const std::string text = envelope_json(*envelope);
  if (auto written = detail::write_atomically(path, detail::as_bytes(text), rotate_backup);
      !written) {
    return std::unexpected(written.error());
  }
  return envelope;
}

// A main or backup file holds the slot even when it is unreadable, so a damaged save is not
// overwritten. A temporary file counts just when it is a valid save for this slot; other leftovers
// do not block it.
bool slot_is_free(const SaveStore& store, std::uint32_t slot) {
  const std::filesystem::path path = slot_path(store, slot);
  if (detail::path_exists(path) || detail::path_exists(with_extension(path, "bak"))) return false;
  // A write stopped before its last rename leaves the save only here.
  auto pending = read_envelope(with_extension(path, "tmp"));
  return !(pending && pending->slot == slot);
}

Result<std::uint32_t> free_slot(const SaveStore& store) {
  // Starts at 1 because slot 0 is the one migrate_legacy_slot empties.
  for (std::uint32_t n = 1; n <= kLastFreeSlot; ++n) {
    if (slot_is_free(store, n)) return n;
  }
  return std::unexpected("no free save slot");
}

std::vector<SlotListing> list_slots(const SaveStore& store) {
  std::vector<SlotListing> out;
  for (const std::uint32_t n : detail::slot_numbers(store)) {
    SlotListing entry;
    entry.slot = n;
    auto loaded = load_slot(store, n);
    if (!loaded) {
      // An unreadable slot stays in the list, with the error as its note and no summary.
      entry.note = loaded.error();
    } else {
      entry.summary = summarize_envelope(loaded->envelope);
      if (loaded->recovery) {
        entry.note = fmt::format("recovered from {} ({})", path_to_utf8(loaded->recovery->path),
                                 loaded->recovery->main_error);
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<RecoveryNotice> take_recovery_notices(const SaveStore& store) {
  return store.take_notices();
}

// Yields no value when slot 0 has no files, otherwise the slot that now holds its save.
Result<std::optional<std::uint32_t>> migrate_legacy_slot(const SaveStore& store) {
  static constexpr std::array<std::string_view, 3> kExtensions = {"json", "bak", "tmp"};
  const std::filesystem::path legacy = slot_path(store, 0);
  bool any = false;
  for (const std::string_view extension : kExtensions) {
    any = any || detail::path_exists(with_extension(legacy, extension));
  }
  if (!any) return std::nullopt;

  auto loaded = load_slot(store, 0);
  if (!loaded) return std::unexpected(loaded.error());
  // load_slot has checked the region already; this call is for the decoded bytes that
  // make_envelope takes.
  auto region = check_region(loaded->envelope);
  if (!region) return std::unexpected(region.error());

  // A move whose renames failed on an earlier start has already written the
  // save: moving it again would make a second copy of the character.
  std::optional<std::uint32_t> target = slot_holding(store, loaded->envelope.region_sha256);
  if (!target) {
    auto slot = free_slot(store);
    if (!slot) return std::unexpected(slot.error());
    auto envelope = make_envelope(*slot, loaded->envelope.source, *region);
    if (!envelope) return std::unexpected(envelope.error());
    envelope->sequence = loaded->envelope.sequence + 1;
    const std::string text = envelope_json(*envelope);
    // The new file is complete before the old ones are touched, so a failure here leaves slot 0 as
    // it was.
    if (auto written = atomic_write(slot_path(store, *slot), detail::as_bytes(text)); !written) {
      return std::unexpected(written.error());
    }
    target = *slot;
  }

  // The old files are kept under names that do not begin with "save", so slot_numbers no longer
  // reports slot 0.
  for (const std::string_view extension : kExtensions) {
    const std::filesystem::path from = with_extension(legacy, extension);
    if (!detail::path_exists(from)) continue;
    const std::filesystem::path to =
        store.folder() / fmt::format("migrated-save0000.{}", extension);
    if (auto moved = detail::rename_file(from, to); !moved) return std::unexpected(moved.error());
  }
  return target;
}

}  // namespace save
}  // namespace zef::core
