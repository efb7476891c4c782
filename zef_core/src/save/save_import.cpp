// Import of console saves: a memory-card image's saves and options, or one
// raw saved character.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "save_internal.hpp"
#include "zef/base/text.hpp"

namespace zef::core::save {
namespace {

constexpr std::size_t kCardSlots = 8;
constexpr std::size_t kDirInfoEntrySize = 16;
// Eight records of 16 bytes make 128, the 0x80 that parse_dir_info's message names.
constexpr std::size_t kDirInfoSize = kCardSlots * kDirInfoEntrySize;
constexpr std::size_t kGameOptsSize = 32;
// The save's 16-bit value that DirInfo's word a repeats.
constexpr std::size_t kProfileWordA = 14;

std::string card_save_name(std::uint32_t n) {
  return fmt::format("save{:04}", n);
}

// Little-endian: FE FF FF FF reads as -2. The bytes are widened to unsigned before the shift, so
// the top one does not shift into a sign bit. The caller must ensure that four bytes exist from
// `at`.
std::int32_t i32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                   (std::uint32_t{b[at + 2]} << 16) |
                                   (std::uint32_t{b[at + 3]} << 24));
}

// Reads the save up to byte 15, so it must be called after the size check, as import_card does.
DirInfoMatch match_dir_info(const DirInfoEntry& entry, std::span<const std::uint8_t> save,
                            const ProfileSummary& summary) {
  if (entry.empty) return DirInfoMatch::Differs;
  // The cast to 16 bits keeps the sign: bytes FF FF become -1 and equal a 32-bit word_a of -1,
  // where 65535 would not.
  const auto word_a =
      static_cast<std::int16_t>(save[kProfileWordA] | (save[kProfileWordA + 1] << 8));
  const bool agrees = std::equal(entry.raw_name.begin(), entry.raw_name.end(), save.begin()) &&
                      entry.word_b == static_cast<std::int16_t>(summary.class_id) &&
                      entry.word_a == word_a;
  return agrees ? DirInfoMatch::Agrees : DirInfoMatch::Differs;
}

}  // namespace

Result<std::array<DirInfoEntry, 8>> parse_dir_info(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kDirInfoSize) {
    return std::unexpected(fmt::format("DirInfo is {} bytes, expected 0x80", hex(bytes.size())));
  }
  std::array<DirInfoEntry, 8> out;
  for (std::size_t i = 0; i < kCardSlots; ++i) {
    // Record layout: word_a at 0, word_b at 4 and the name in bytes 8 to 15.
    const auto record = bytes.subspan(i * kDirInfoEntrySize, kDirInfoEntrySize);
    DirInfoEntry& e = out[i];
    e.word_a = i32_at(record, 0);
    e.word_b = i32_at(record, 4);
    std::copy_n(record.begin() + 8, 8, e.raw_name.begin());
    // The name ends at its first zero byte, or fills all eight when there is none. raw_name keeps
    // the bytes behind the zero as well, since match_dir_info compares all eight.
    const auto end = std::find(e.raw_name.begin(), e.raw_name.end(), std::uint8_t{0});
    e.name = utf8_lossy(std::span<const std::uint8_t>(e.raw_name.begin(), end));
    // Both words must be -1; one alone does not make the entry empty.
    e.empty = e.word_a == -1 && e.word_b == -1;
  }
  return out;
}

// Three outcomes: an error when the card cannot be read, an empty optional when it has no such
// file, and otherwise the contents.
Result<std::optional<std::vector<std::uint8_t>>> read_card_file(const formats::MemoryCard& card,
                                                                std::string_view own_name) {
  auto bytes = formats::memcard::read_file(card, kCardFolder,
                                           fmt::format("{}{}", kCardFilePrefix, own_name));
  if (!bytes) return std::unexpected(bytes.error().display());
  return std::move(*bytes);
}

bool card_has_save(const formats::MemoryCard& card, std::uint32_t n) {
  auto file = read_card_file(card, card_save_name(n));
  // A read error counts as a save being there, so import_card goes on to its loop and reports that
  // error instead of "no saves".
  return !file || file->has_value();
}

// Reports on each of the eight card slots in order. An error return does not undo slots already
// written; on a second run their digests are known and they are not imported again.
Result<CardImport> import_card(const SaveStore& store, std::span<const std::uint8_t> image) {
  auto card = formats::memcard::open(image);
  if (!card) return std::unexpected(card.error().display());

  CardImport result;
  result.card_sha256 = sha256(image);

  auto dir_info_file = read_card_file(*card, "DirInfo");
  if (!dir_info_file) return std::unexpected(dir_info_file.error());
  // DirInfo may be absent, but if it is there it has to parse. Without it, at least one save file
  // must show that this is a card for the game.
  if (*dir_info_file) {
    auto entries = parse_dir_info(**dir_info_file);
    if (!entries) return std::unexpected(entries.error());
    result.dir_info = *entries;
  } else {
    bool any = false;
    for (std::uint32_t n = 1; n <= kCardSlots && !any; ++n) any = card_has_save(*card, n);
    if (!any) return std::unexpected(fmt::format("no /{} saves on this card", kCardFolder));
  }

  // Gathered once: two equal saves on one card are both imported.
  std::vector<std::string> known;
  for (const std::uint32_t n : detail::slot_numbers(store)) {
    if (auto loaded = load_slot(store, n)) known.push_back(loaded->envelope.region_sha256);
  }

  for (std::uint32_t n = 1; n <= kCardSlots; ++n) {
    CardSlotReport report;
    report.card_slot = n;
    // Card slots count from 1 and the entries from 0, so slot 3 uses entry 2.
    if (result.dir_info) report.dir_info = (*result.dir_info)[n - 1];
    const std::string own_name = card_save_name(n);
    auto file = read_card_file(*card, own_name);
    if (!file) return std::unexpected(file.error());

    if (!*file) {
      report.note = "no file";
      result.slots.push_back(std::move(report));
      continue;
    }
    const std::vector<std::uint8_t>& bytes = **file;
    const std::string digest = sha256(bytes);
    report.file_sha256 = digest;
    // Stays empty in each of the three refusal branches below, so the single test after them
    // covers them all.
    std::optional<ProfileSummary> summary;
    if (bytes.size() != kRegionSize) {
      report.note =
          fmt::format("refused: {} bytes, expected {}", hex(bytes.size()), hex(kRegionSize));
    } else if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
      report.note = "empty (all zero)";
    } else if (summary = profile::summarize(bytes); !summary) {
      report.note = "refused: no valid class";
    }
    if (!summary) {
      result.slots.push_back(std::move(report));
      continue;
    }

    report.summary = summary;
    // The comparison is for the report; a save that differs from DirInfo is imported all the same.
    report.dir_info_match = report.dir_info ? match_dir_info(*report.dir_info, bytes, *summary)
                                            : DirInfoMatch::NotCompared;
    // The card file is exactly the region, so its digest can be compared with the stored
    // region_sha256 values.
    if (std::find(known.begin(), known.end(), digest) != known.end()) {
      report.note = "already in the store";
      result.slots.push_back(std::move(report));
      continue;
    }

    // The card's own number is preferred. If save 3 finds slot 3 taken, it goes to the lowest free
    // one, which can be a number a later card save would have used; that one then moves on in
    // turn.
    std::uint32_t target = n;
    if (!slot_is_free(store, n)) {
      auto slot = free_slot(store);
      if (!slot) return std::unexpected(slot.error());
      target = *slot;
    }
    const std::string source = fmt::format("imported:card:{}:{}", result.card_sha256, own_name);
    // A free slot has nothing for write_slot to load, so an imported save starts at sequence 0.
    if (auto written = write_slot(store, target, source, bytes); !written) {
      return std::unexpected(written.error());
    }
    report.note = fmt::format("imported into slot {}", target);
    report.store_slot = target;
    result.slots.push_back(std::move(report));
  }

  auto opts = read_card_file(*card, "GameOpts");
  if (!opts) return std::unexpected(opts.error());
  if (!*opts) {
    result.game_opts_note = "no GameOpts file";
  } else {
    // The digest is recorded before the size test, so a refused file can still be identified.
    result.game_opts_sha256 = sha256(**opts);
    if ((*opts)->size() != kGameOptsSize) {
      result.game_opts_note = fmt::format("refused: GameOpts is {} bytes", hex((*opts)->size()));
    } else if (!detail::path_exists(store.folder() / kOptionsFile)) {
      // Reached when the store has no options file; options already in the store win over the
      // card's.
      if (auto written = write_options(store, **opts); !written) {
        return std::unexpected(written.error());
      }
      result.game_opts_note = "imported into options.json";
    } else {
      result.game_opts_note = "kept the store's options.json";
    }
  }
  return result;
}

// Unlike import_card it does not look for duplicates: importing the same bytes twice fills two
// slots.
Result<SaveEnvelope> import_raw(const SaveStore& store, std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kRegionSize) {
    return std::unexpected(
        fmt::format("raw save is {} bytes, expected {}", hex(bytes.size()), hex(kRegionSize)));
  }
  // The summary itself is not needed, just the proof that one can be made.
  if (!profile::summarize(bytes)) return std::unexpected("raw save has no valid class");
  auto slot = free_slot(store);
  if (!slot) return std::unexpected(slot.error());
  return write_slot(store, *slot, fmt::format("migrated:raw:{}", sha256(bytes)), bytes);
}

}  // namespace zef::core::save
