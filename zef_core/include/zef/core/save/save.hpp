// The save store: the players' saved characters, one JSON envelope per
// numbered slot in one folder, plus the console options block and the import
// of console saves from memory-card images and raw save files.
//
// A file is never rewritten in place. The new content goes to "<name>.tmp",
// is flushed to disk, the previous file becomes "<name>.bak", and then the
// temporary file takes the name. Loading checks an envelope completely
// (format, schema, disc, hex text and SHA-256 of the region) and falls back
// to the temporary file, then to the backup, when the main file is missing
// or damaged; each slot restored that way is noticed once per store.
//
// Two departures from a plain rotation keep a recovered character safe: a
// write that follows a recovery never moves the damaged main file over the
// backup, and a character recovered from the temporary file becomes the
// backup before the temporary file is reused. A slot whose temporary file
// holds a valid save is not offered as free.
//
// Errors are texts, shown to the player or logged as they are. Every file
// is read through a size limit before it is read whole.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/formats/memcard.hpp"

namespace zef::core {

// One stored save. Fields in their order in the file.
struct SaveEnvelope {
  std::string format;
  std::uint32_t schema = 0;
  std::string revision;
  std::uint32_t slot = 0;
  std::string source;
  std::uint64_t sequence = 0;
  std::string region_hex;
  std::string region_sha256;
  bool operator==(const SaveEnvelope&) const = default;
};

// The fallback file a load used and why the main file failed.
struct SaveRecovery {
  std::filesystem::path path;
  std::string main_error;
  bool operator==(const SaveRecovery&) const = default;
};

struct LoadedSave {
  SaveEnvelope envelope;
  std::optional<SaveRecovery> recovery;
  bool operator==(const LoadedSave&) const = default;
};

struct RecoveryNotice {
  std::filesystem::path path;
  std::uint32_t slot = 0;
  std::string main_error;
  bool operator==(const RecoveryNotice&) const = default;
};

struct SlotListing {
  std::uint32_t slot = 0;
  std::optional<ProfileSummary> summary;
  std::optional<std::string> note;
  bool operator==(const SlotListing&) const = default;
};

// The console game's 32-byte options block, kept byte for byte.
using GameOpts = std::array<std::uint8_t, 32>;

// The store: a folder and the recovery notices not yet taken. Every
// operation takes it by const reference; the notices are guarded by a mutex,
// file operations take no lock (two writes of one slot at once are not
// guarded against).
class SaveStore {
 public:
  // Creates the folder and its missing parents.
  // Error: "<folder>: <system text>".
  static std::expected<SaveStore, std::string> open(const std::filesystem::path& folder);

  ~SaveStore();
  SaveStore(SaveStore&&) noexcept;
  SaveStore& operator=(SaveStore&&) noexcept;

  const std::filesystem::path& folder() const { return folder_; }

  // Appends the notice unless its slot was noticed before; true when appended.
  bool notice(RecoveryNotice notice) const;
  // The notices not yet taken, in the order they arose; the list is emptied
  // but the slots stay noticed.
  std::vector<RecoveryNotice> take_notices() const;

 private:
  struct Notices;
  explicit SaveStore(std::filesystem::path folder);

  std::filesystem::path folder_;
  std::unique_ptr<Notices> notices_;
};

// One DirInfo record of the game's card folder.
struct DirInfoEntry {
  std::string name;  // the raw name up to its first zero byte, lossy UTF-8
  std::array<std::uint8_t, 8> raw_name{};
  std::int32_t word_a = 0;  // the save's 16-bit value at its bytes 14-15
  std::int32_t word_b = 0;  // the save's class
  bool empty = false;       // both words are -1
  bool operator==(const DirInfoEntry&) const = default;
};

// How a card's DirInfo entry compares with the save it describes.
enum class DirInfoMatch : std::uint8_t { Differs = 0, Agrees = 1, NotCompared = 2 };

struct CardSlotReport {
  std::uint32_t card_slot = 0;  // 1 to 8
  std::string note;
  std::optional<DirInfoEntry> dir_info;
  std::optional<std::string> file_sha256;
  std::optional<ProfileSummary> summary;
  DirInfoMatch dir_info_match = DirInfoMatch::NotCompared;
  std::optional<std::uint32_t> store_slot;
  bool operator==(const CardSlotReport&) const = default;
};

struct CardImport {
  std::string card_sha256;
  std::vector<CardSlotReport> slots;  // card slots 1 to 8 in order
  std::string game_opts_note;
  std::optional<std::array<DirInfoEntry, 8>> dir_info;
  std::optional<std::string> game_opts_sha256;
  bool operator==(const CardImport&) const = default;
};

namespace save {

using Error = std::string;
template <class T>
using Result = std::expected<T, Error>;

inline constexpr std::string_view kFormat = "zef-native-save";
inline constexpr std::string_view kOptionsFormat = "zef-native-options";
inline constexpr std::string_view kRevision = "SLUS-39158";
// Change the envelope or options layout: bump this.
inline constexpr std::uint32_t kSchema = 1;
inline constexpr std::size_t kRegionSize = 4212;
inline constexpr std::uint64_t kEnvelopeSizeLimit = 65'536;
inline constexpr std::uint64_t kOptionsSizeLimit = 65'536;
inline constexpr std::uint32_t kLastFreeSlot = 999;
inline constexpr std::string_view kOptionsFile = "options.json";
inline constexpr std::string_view kCardFolder = "BASLUS-39158ZEF";
inline constexpr std::string_view kCardFilePrefix = "BASLUS-39158";

// Slots.
Result<LoadedSave> load_slot(const SaveStore& store, std::uint32_t slot);
Result<SaveEnvelope> write_slot(const SaveStore& store, std::uint32_t slot, std::string_view source,
                                std::span<const std::uint8_t> region);
// The lowest free slot of 1 to 999, or "no free save slot".
Result<std::uint32_t> free_slot(const SaveStore& store);
// True when the slot has no main file, no backup and no temporary file
// holding a valid save of that slot.
bool slot_is_free(const SaveStore& store, std::uint32_t slot);
// Every slot whose number a file name of the folder carries, ascending.
std::vector<SlotListing> list_slots(const SaveStore& store);
std::vector<RecoveryNotice> take_recovery_notices(const SaveStore& store);
// Moves a save left under slot 0 into a numbered slot: the slot it went to,
// nothing when there was no slot-0 file, or an error.
Result<std::optional<std::uint32_t>> migrate_legacy_slot(const SaveStore& store);

// Envelopes.
Result<std::vector<std::uint8_t>> check_region(const SaveEnvelope& envelope);
std::optional<ProfileSummary> summarize_envelope(const SaveEnvelope& envelope);
Result<SaveEnvelope> make_envelope(std::uint32_t slot, std::string_view source,
                                   std::span<const std::uint8_t> region);
// Format, schema, revision and region checks of a parsed envelope.
Result<void> validate_envelope(const SaveEnvelope& envelope);
// The file text: pretty-printed, keys in field order, no final line break.
std::string envelope_json(const SaveEnvelope& envelope);
// Parses a file text; errors are "unreadable: <reason>".
Result<SaveEnvelope> parse_envelope(std::string_view text);
Result<SaveEnvelope> read_envelope(const std::filesystem::path& path);

// Files.
// Writes through "<path>.tmp", flushed to disk, keeping the previous file as
// "<path>.bak"; the folder is flushed afterwards where possible.
Result<void> atomic_write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// The whole file, refused with `too_large` when it holds more than `limit`
// bytes; never reads more than limit + 1 bytes.
Result<std::vector<std::uint8_t>> read_bounded(const std::filesystem::path& path,
                                               std::uint64_t limit, std::string_view too_large);
std::filesystem::path slot_path(const SaveStore& store, std::uint32_t slot);
// "save0007.json" for 7; "save12345.json" for 12345.
std::string slot_file_name(std::uint32_t slot);
// The slot number a folder entry's name carries ("save0003.bak" -> 3).
std::optional<std::uint32_t> slot_number_of(std::string_view file_name);

// Text and digests.
std::string hex_encode(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> hex_decode(std::string_view text);
// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256(std::span<const std::uint8_t> bytes);

// Options.
Result<void> write_options(const SaveStore& store, std::span<const std::uint8_t> bytes);
// The stored block, or nothing when the file is missing or fails any check.
std::optional<GameOpts> load_options(const SaveStore& store);
// The text of options.json for a block.
std::string options_json(const GameOpts& opts);

// Import of console saves.
Result<CardImport> import_card(const SaveStore& store, std::span<const std::uint8_t> image);
Result<SaveEnvelope> import_raw(const SaveStore& store, std::span<const std::uint8_t> bytes);
// The game folder's file "BASLUS-39158" + `own_name`; nothing when the
// folder or the file is absent.
Result<std::optional<std::vector<std::uint8_t>>> read_card_file(const formats::MemoryCard& card,
                                                                std::string_view own_name);
// True when reading the card's save of card slot `n` gives a file or an error.
bool card_has_save(const formats::MemoryCard& card, std::uint32_t n);
Result<std::array<DirInfoEntry, 8>> parse_dir_info(std::span<const std::uint8_t> bytes);

}  // namespace save
}  // namespace zef::core
