// Profiles on player records: building fresh records, new and loaded
// characters, applying a profile's class to the live player words, the four
// stats and six derived values, and storing the live progress back.
//
// A PlayerRecord carries two ProfileRecords: the working profile at
// `player_field::kWorkingProfile`, which applying reads and storing writes,
// and the level-start copy at `player_field::kSnapshotProfile`. The special
// character (class 2 with `player_field::kSpecialVariant`) applies as a fixed
// level-99 character and stores its level-start copy's progress instead.
//
// Operations are not transactional: a failing step ends the operation and
// the words written before it stay. New and loaded records are dropped on
// failure. Failures are a text or the numeric-domain error of a
// console-exact float step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {
struct Game;
}  // namespace zef::core

namespace zef::core::profile {

// The player-data table: the PDAT record of each class, entry n for class n.
using PlayerDataTable = std::span<const ByteRecord>;

// A table of the 16 classes holding only player `row`'s class data, at the
// player's class; every other entry is empty.
std::vector<ByteRecord> own_class_data(const Game& game, std::size_t row);

// A player's control options: control style, rumble, auto-attack, auto-aim.
using ControlOptions = std::array<std::int32_t, 4>;

template <class T>
using Result = std::expected<T, SetupError>;

// What `commit_profile` used: `from_profile` when the options came from the
// special character's profile rather than from the caller.
struct Committed {
  bool from_profile = false;
  ControlOptions options{};
  bool operator==(const Committed&) const = default;
};

struct LoadedPlayer {
  PlayerRecord record;
  ControlOptions options{};
};

// Byte offsets of the PDAT record.
inline constexpr std::size_t kPdatStrengthBase = 40;  // f32, cap at +4
inline constexpr std::size_t kPdatSpeedBase = 48;
inline constexpr std::size_t kPdatArmourBase = 56;
inline constexpr std::size_t kPdatMagicBase = 64;
inline constexpr std::size_t kPdatReach2 = 72;        // f32, halved for the player's
inline constexpr std::size_t kPdatReach = 76;         // the player's reach
inline constexpr std::size_t kPdatLocalPointY = 80;   // the player's local point, y
inline constexpr std::size_t kPdatLocalCentreY = 84;  // the player's local centre, y

// The class whose stats a fresh or reset record takes.
inline constexpr std::int32_t kResetClass = 6;

// Whether the record is the special character.
bool is_special(const PlayerRecord& record);

// The base class of class `k`: k below 8, else k - 8.
std::int32_t base_class(std::int32_t k);

// The 32-bit word at `offset` of class n's PDAT record, or "no PDAT for
// class <n>" when the table has no such record or it is too short.
Result<std::uint32_t> pdat_word(PlayerDataTable pdat, std::int32_t n, std::size_t offset);

// A new record of player `number`: reset with its profiles cleared, then
// play state 2 and save-state byte 255.
Result<PlayerRecord> fresh_record(std::int32_t number, PlayerDataTable pdat);

// Back to a level-1 record of class 6 with 500.0 health; `clear_profiles`
// also clears both profiles and the play state; `starting_gold` gives 2,500
// gold. Ends with `compute_stats` for class 6.
Result<void> reset_player_record(PlayerRecord& record, bool clear_profiles, bool starting_gold,
                                 PlayerDataTable pdat);

// The four stats of class `n` at the record's level: the PDAT base plus five
// per level above 1, held at the PDAT cap, plus the profile's bonus, held
// below 999.0. The special character's stats are 999.0.
Result<void> compute_stats(PlayerRecord& record, std::int32_t n, PlayerDataTable pdat);

// The six derived values of four stats; nothing when a float step fails.
std::optional<std::array<float, 6>> derive_stats(const std::array<float, 4>& stats,
                                                 std::int32_t base_class,
                                                 const PlayerClassTables& tables);

// `compute_stats` for the record's class, then its derived values.
Result<void> refresh_stats(PlayerRecord& record, PlayerDataTable pdat,
                           const PlayerClassTables& tables);

// The live experience and health into the class block of the record's class.
void store_class_progress(PlayerRecord& record);

// `refresh_stats`, then experience, level and health from the class block.
Result<void> load_class_progress(PlayerRecord& record, PlayerDataTable pdat,
                                 const PlayerClassTables& tables);

// The live progress into the working profile: class block, progress record
// n (flag words merged with OR), class, colour, total level, inventory and
// the options' low bytes.
void store_progress(PlayerRecord& record, std::int32_t n, const ControlOptions& options);

// The working profile's class (or `klass` when `use_given_class`) into the
// live words; a class never played is reset first. Returns the profile's
// options.
Result<ControlOptions> apply_profile(PlayerRecord& record, bool use_given_class, std::int32_t klass,
                                     PlayerDataTable pdat, const PlayerClassTables& tables);

// Stores the record's progress into its working profile; the special
// character first goes back to its level-start copy.
Result<Committed> commit_profile(PlayerRecord& record, const ControlOptions& options,
                                 PlayerDataTable pdat, const PlayerClassTables& tables);

// The working profile of a copy of the record after `store_progress`.
ProfileRecord capture_profile(const PlayerRecord& record, const ControlOptions& options);

// A new character: at most 7 of the name's bytes 33-126, letters upper-cased.
Result<PlayerRecord> new_player_record(std::int32_t number, std::span<const std::uint8_t> name,
                                       std::int32_t klass, std::int32_t colour,
                                       PlayerDataTable pdat, const PlayerClassTables& tables);

// A stored character. Errors: "save region is <n> bytes, expected 4212";
// "save region has no valid class" for a region without a summary.
Result<LoadedPlayer> load_player_record(std::int32_t number, std::span<const std::uint8_t> region,
                                        PlayerDataTable pdat, const PlayerClassTables& tables);

// Commits the profile, then applies class `klass`; returns its options.
Result<ControlOptions> switch_class(PlayerRecord& record, std::int32_t klass,
                                    const ControlOptions& options, PlayerDataTable pdat,
                                    const PlayerClassTables& tables);

// Clears the inventory, the word after it and the flag word.
void clear_inventory(PlayerRecord& record);

// The control options kept in a profile, widened.
ControlOptions profile_options(const ByteRecord& record, std::size_t profile);

// The sum of the levels of the profile's 16 classes.
std::uint16_t total_level(const ByteRecord& record, std::size_t profile);

}  // namespace zef::core::profile
