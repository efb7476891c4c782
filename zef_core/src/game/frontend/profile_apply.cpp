// Moving a character between its profile and the live player words.

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "profile_layout.hpp"
#include "zef/core/game/frontend/profile.hpp"

namespace zef::core::profile {

namespace pf = player_field;

namespace {

// The working profile is the copy inside the player record that the live words are stored to and
// loaded from. The snapshot profile is a second copy, which keeps the player's own data while the
// special character is applied.
constexpr std::size_t kWorking = pf::kWorkingProfile;
constexpr std::size_t kProfileSize = ProfileRecord::kSize;

// The nine select words from pf::kPotionSlots take these values on a reset.
constexpr std::array<std::int32_t, 9> kSelectWords = {0, 1, 2, 3, 0, 1, 2, 3, 0};
constexpr float kResetHealth = 500.0F;
constexpr std::int32_t kStartingGold = 2500;
// Further words a reset clears.
constexpr std::array<std::size_t, 5> kClearedByReset = {10984, 10988, 10992, 2052, 10956};
constexpr std::size_t kLeftLevelBytes = 8;
constexpr std::int32_t kFreshPlayState = 2;
constexpr std::uint8_t kFreshSaveState = 255;
constexpr std::uint8_t kLoadedSaveState = 1;
constexpr std::uint8_t kOptionTailKeep = 0xF0;
constexpr std::size_t kOptionTailSize = kProfileSize - kOptionTail;

// The special character's applied state.
constexpr float kSpecialStat = 999.0F;
constexpr float kSpecialHealth = 9999.0F;
constexpr std::int32_t kSpecialStock = 9;  // keys and potions
constexpr std::int32_t kSpecialGold = 5000;
constexpr std::uint16_t kSpecialFirstFlags = 0x07FE;
constexpr std::uint16_t kSpecialProgressFlags = 0x1FFF;

constexpr std::uint8_t kNameFirst = 33;
constexpr std::uint8_t kNameLast = 126;
constexpr std::size_t kNameKept = 7;

// Both ranges belong to the same record, so memmove is used, which stays correct if they overlap.
void copy_within(ByteRecord& record, std::size_t from, std::size_t to, std::size_t length) {
  const auto source = record.range(from, length);
  const auto target = record.range_mut(to, length);
  std::memmove(target.data(), source.data(), length);
}

// Keeps the character word and its base class in step. Stat derivation reads the class kind word,
// so writing only the character would leave it using the previous class.
void set_class(PlayerRecord& record, std::int32_t k) {
  record.set_i32(pf::kCharacter, k);
  record.set_i32(pf::kClassKind, base_class(k));
}

// Bytes 33-126 of the name, a-z upper-cased, at most seven.
std::array<std::uint8_t, kNameLength> character_name(std::span<const std::uint8_t> name) {
  std::array<std::uint8_t, kNameLength> kept{};
  std::size_t count = 0;
  for (std::uint8_t c : name) {
    if (count == kNameKept) break;
    if (c < kNameFirst || c > kNameLast) continue;
    kept[count++] = (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
  }
  return kept;
}

}  // namespace

// Puts the live words back to a level 1 character of kResetClass. The bonuses in the working
// profile are zeroed for every class even when clear_profiles is false; the rest of the profile is
// then left alone. Number and colour slot are not touched, so callers set those themselves.
Result<void> reset_player_record(PlayerRecord& record, bool clear_profiles, bool starting_gold,
                                 PlayerDataTable pdat) {
  record.set_i32(pf::kPotions, 0);
  for (std::size_t i = 0; i < kSelectWords.size(); ++i) {
    record.set_i32(pf::kPotionSlots + 4 * i, kSelectWords[i]);
  }
  record.set_i32(pf::kGold, starting_gold ? kStartingGold : 0);
  record.set_f32(pf::kHealth, kResetHealth);
  record.set_u16(pf::kFirstFlags, 0);
  record.set_u16(pf::kProgressFlags, 0);
  for (std::size_t at : kClearedByReset) record.set_i32(at, 0);
  record.set_i32(pf::kSaveSlot, -1);
  record.set_i32(pf::kVariant, 0);
  clear_inventory(record);
  record.set_i32(pf::kLevel, 1);
  record.set_i32(pf::kExperience, 0);
  set_class(record, kResetClass);
  record.set_i32(pf::kKeys, 0);
  record.set_u32(pf::kTurbo, 0);
  record.set_i32(pf::kJoined, 0);
  if (clear_profiles) {
    std::ranges::fill(record.range_mut(kWorking, kProfileSize), std::uint8_t{0});
    std::ranges::fill(record.range_mut(pf::kSnapshotProfile, kProfileSize), std::uint8_t{0});
    record.set_i32(pf::kPlayState, 0);
    std::ranges::fill(record.range_mut(pf::kLeftLevel, kLeftLevelBytes), std::uint8_t{0});
  }
  for (std::int32_t k = 0; k < kClasses; ++k) {
    for (std::size_t i = 0; i < 4; ++i)
      record.set_f32(class_block(k) + kBlockBonuses + 4 * i, 0.0F);
  }
  // Comes last because it reads the variant, level and bonuses set above. With the variant at 0
  // the special branch is not taken, and level 1 with zero bonuses leaves the class's base stats,
  // limited by their caps.
  return compute_stats(record, kResetClass, pdat);
}

// Builds a record that belongs to a player number but has no profile data yet. The play state and
// save state are written after the reset, since its profile clearing would set both back to zero.
Result<PlayerRecord> fresh_record(std::int32_t number, PlayerDataTable pdat) {
  PlayerRecord record;
  record.set_i32(pf::kNumber, number);
  record.set_i32(pf::kColourSlot, number);
  if (auto reset = reset_player_record(record, true, false, pdat); !reset) {
    return std::unexpected(reset.error());
  }
  record.set_i32(pf::kPlayState, kFreshPlayState);
  record.set_i32(pf::kLeftLevel, 0);
  record.set_u8(kWorking + kSaveState, kFreshSaveState);
  record.set_i32(pf::kSaveSlot, -1);
  return record;
}

void clear_inventory(PlayerRecord& record) {
  std::ranges::fill(record.range_mut(pf::kInventory, pf::kInventorySize), std::uint8_t{0});
  record.set_i32(pf::kAfterInventory, 0);
  record.set_u32(pf::kFlags, 0);
}

// Writes the live words into the working profile. Only the progress record is chosen by n;
// experience and health go to the class block named by the character word. Gold keeps 32 bits,
// while potions, keys and the word after the inventory keep their low 16.
void store_progress(PlayerRecord& record, std::int32_t n, const ControlOptions& options) {
  store_class_progress(record);
  const std::size_t progress = progress_record(n);
  record.set_i32(progress + kProgressGold, record.i32_at(pf::kGold));
  record.set_u16(progress + kProgressPotions,
                 static_cast<std::uint16_t>(record.u32_at(pf::kPotions)));
  record.set_u16(progress + kProgressKeys, static_cast<std::uint16_t>(record.u32_at(pf::kKeys)));
  // Flags are merged with OR, so a bit once stored stays set: stored 0x0003 with live 0x0004 gives
  // 0x0007.
  for (const auto& [stored, live] : {std::pair{kProgressFirstFlags, pf::kFirstFlags},
                                     std::pair{kProgressFlags, pf::kProgressFlags}}) {
    record.set_u16(progress + stored, static_cast<std::uint16_t>(record.u16_at(progress + stored) |
                                                                 record.u16_at(live)));
  }
  record.set_u16(kWorking + kClass, static_cast<std::uint16_t>(record.u32_at(pf::kCharacter)));
  record.set_u8(kWorking + kColour, record.u8_at(pf::kColourSlot));
  // Needs store_class_progress to have run first, because the sum is taken from the experience in
  // the class blocks.
  record.set_u16(kWorking + kTotalLevel, total_level(record, kWorking));
  copy_within(record, pf::kInventory, progress + kProgressInventory, pf::kInventorySize);
  record.set_u16(progress + kProgressAfterInventory,
                 static_cast<std::uint16_t>(record.u32_at(pf::kAfterInventory)));
  for (std::size_t i = 0; i < options.size(); ++i) {
    record.set_u8(kWorking + kOptions + i, static_cast<std::uint8_t>(options[i]));
  }
}

// Loads the live words from the working profile and returns the options kept there. For the
// special character it sets fixed values instead. An ordinary call takes the class from klass or
// from the profile; the class must index the profile's blocks, as nothing here checks its range.
Result<ControlOptions> apply_profile(PlayerRecord& record, bool use_given_class, std::int32_t klass,
                                     PlayerDataTable pdat, const PlayerClassTables& tables) {
  if (is_special(record)) {
    // Saves the player's own profile before the special character's values take over the live
    // words. commit_profile copies it back from here.
    copy_within(record, kWorking, pf::kSnapshotProfile, kProfileSize);
    record.set_i32(pf::kColourSlot, 0);
    for (std::size_t i = 0; i < 4; ++i) record.set_f32(pf::kStats + 4 * i, kSpecialStat);
    if (auto done = refresh_stats(record, pdat, tables); !done)
      return std::unexpected(done.error());
    record.set_i32(pf::kLevel, player_class::kMaxLevel);
    record.set_f32(pf::kHealth, kSpecialHealth);
    record.set_i32(pf::kKeys, kSpecialStock);
    record.set_i32(pf::kPotions, kSpecialStock);
    record.set_i32(pf::kExperience, player_class::level_threshold(player_class::kMaxLevel));
    record.set_i32(pf::kGold, kSpecialGold);
    record.set_u16(pf::kFirstFlags, kSpecialFirstFlags);
    record.set_u16(pf::kProgressFlags, kSpecialProgressFlags);
    clear_inventory(record);
    return profile_options(record, kWorking);
  }

  const std::int32_t k = use_given_class ? klass : record.i16_at(kWorking + kClass);
  // Must be set before load_class_progress, which picks its class block by this word.
  record.set_i32(pf::kCharacter, k);
  record.set_i32(pf::kColourSlot, record.i8_at(kWorking + kColour));
  if (auto done = load_class_progress(record, pdat, tables); !done) {
    return std::unexpected(done.error());
  }
  const std::size_t progress = progress_record(k);
  record.set_i32(pf::kGold, record.i32_at(progress + kProgressGold));
  record.set_i32(pf::kPotions, record.i16_at(progress + kProgressPotions));
  record.set_i32(pf::kKeys, record.i16_at(progress + kProgressKeys));
  record.set_u16(pf::kFirstFlags, record.u16_at(progress + kProgressFirstFlags));
  record.set_u16(pf::kProgressFlags, record.u16_at(progress + kProgressFlags));
  // A stored health of 0 marks a class without progress, as in a zero-filled profile. The reset
  // then replaces the gold, potions, keys and flags just loaded, and the class starts at level 1
  // with 500 health.
  if (record.f32_at(class_block(k) + kBlockHealth) == 0.0F) {
    if (auto reset = reset_player_record(record, false, false, pdat); !reset) {
      return std::unexpected(reset.error());
    }
  }
  // Restores class k, because the reset above may have left kResetClass in both class words.
  set_class(record, k);
  // Repeats the stat calculation because load_class_progress did it before writing the loaded
  // level, and a reset computes it for kResetClass.
  if (auto done = compute_stats(record, k, pdat); !done) return std::unexpected(done.error());
  // Copied after the possible reset, whose clear_inventory would otherwise wipe it.
  copy_within(record, progress + kProgressInventory, pf::kInventory, pf::kInventorySize);
  record.set_i32(pf::kAfterInventory, record.i16_at(progress + kProgressAfterInventory));
  return profile_options(record, kWorking);
}

// Stores the live words into the working profile before a class change or a save. For the special
// character it first brings back the player's own profile and live words, so the fixed 999 stats
// and 5000 gold are not stored as the player's progress. The result tells the caller whether its
// options were replaced by the profile's.
Result<Committed> commit_profile(PlayerRecord& record, const ControlOptions& options,
                                 PlayerDataTable pdat, const PlayerClassTables& tables) {
  // Read before the special branch, where apply_profile can change the character word.
  const std::int32_t n = record.i32_at(pf::kCharacter);
  Committed committed{.from_profile = false, .options = options};
  if (is_special(record)) {
    copy_within(record, pf::kSnapshotProfile, kWorking, kProfileSize);
    // Clears the variant so that apply_profile takes its ordinary path; the variant is put back
    // once that has succeeded.
    record.set_i32(pf::kVariant, 0);
    auto applied = apply_profile(record, false, 0, pdat, tables);
    if (!applied) return std::unexpected(applied.error());
    committed = {.from_profile = true, .options = *applied};
    record.set_i32(pf::kVariant, pf::kSpecialVariant);
  }
  store_progress(record, n, committed.options);
  return committed;
}

// Runs store_progress on a copy, so the profile holds the current progress while the caller's
// record keeps its own. It does not go through commit_profile, so no snapshot is brought back.
ProfileRecord capture_profile(const PlayerRecord& record, const ControlOptions& options) {
  PlayerRecord copy = record;
  store_progress(copy, copy.i32_at(pf::kCharacter), options);
  ProfileRecord profile;
  std::ranges::copy(copy.range(kWorking, kProfileSize), profile.range_mut(0, kProfileSize).begin());
  return profile;
}

Result<PlayerRecord> new_player_record(std::int32_t number, std::span<const std::uint8_t> name,
                                       std::int32_t klass, std::int32_t colour,
                                       PlayerDataTable pdat, const PlayerClassTables& tables) {
  auto record = fresh_record(number, pdat);
  if (!record) return record;
  // Set before the commit, which stores it in the profile; apply_profile reads the colour back
  // from there. The name also has to follow fresh_record, which zeroes the profile.
  record->set_i32(pf::kColourSlot, colour);
  std::ranges::copy(character_name(name), record->range_mut(kWorking + kName, kNameLength).begin());
  if (auto committed = commit_profile(*record, ControlOptions{}, pdat, tables); !committed) {
    return std::unexpected(committed.error());
  }
  // Sets both class words before applying, because apply_profile derives stats from the class kind
  // word before it writes that word itself.
  set_class(*record, klass);
  if (auto applied = apply_profile(*record, true, klass, pdat, tables); !applied) {
    return std::unexpected(applied.error());
  }
  return record;
}

// Builds a player from a saved region, refusing a wrong size or class before anything is copied.
// The profile is applied, committed and applied again, and the options returned are those of the
// second pass.
Result<LoadedPlayer> load_player_record(std::int32_t number, std::span<const std::uint8_t> region,
                                        PlayerDataTable pdat, const PlayerClassTables& tables) {
  if (region.size() != kProfileSize) {
    return std::unexpected(SetupError{
        fmt::format("save region is {} bytes, expected {}", region.size(), kProfileSize)});
  }
  // The class addresses the class blocks; only a region with a summary has
  // one of the 16 classes.
  if (!summarize(region))
    return std::unexpected(SetupError{std::string("save region has no valid class")});
  auto record = fresh_record(number, pdat);
  if (!record) return std::unexpected(record.error());
  std::ranges::copy(region, record->range_mut(kWorking, kProfileSize).begin());
  const auto kept = apply_profile(*record, false, 0, pdat, tables);
  if (!kept) return std::unexpected(kept.error());
  record->set_u8(kWorking + kSaveState, kLoadedSaveState);
  // The snapshot is taken before the masking below, so it keeps the option tail in full, while the
  // working profile keeps only the high four bits of each byte: 0x5A becomes 0x50.
  copy_within(*record, kWorking, pf::kSnapshotProfile, kProfileSize);
  for (std::uint8_t& b : record->range_mut(kWorking + kOptionTail, kOptionTailSize))
    b &= kOptionTailKeep;
  const std::int32_t k = record->i32_at(pf::kCharacter);
  if (auto committed = commit_profile(*record, *kept, pdat, tables); !committed) {
    return std::unexpected(committed.error());
  }
  set_class(*record, k);
  // The first pass derived stats from the fresh record's level 1 and kResetClass. This one starts
  // with the loaded level and class kind in place, so the derived values match the character.
  auto options = apply_profile(*record, true, k, pdat, tables);
  if (!options) return std::unexpected(options.error());
  return LoadedPlayer{.record = std::move(*record), .options = *options};
}

// Commits under the old class first; once the class words change, the live progress would be
// stored under the wrong class.
Result<ControlOptions> switch_class(PlayerRecord& record, std::int32_t klass,
                                    const ControlOptions& options, PlayerDataTable pdat,
                                    const PlayerClassTables& tables) {
  if (auto committed = commit_profile(record, options, pdat, tables); !committed) {
    return std::unexpected(committed.error());
  }
  set_class(record, klass);
  return apply_profile(record, true, klass, pdat, tables);
}

}  // namespace zef::core::profile
