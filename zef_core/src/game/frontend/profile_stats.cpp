// The four stats, the six derived values and the class block of the class
// in play.

#include <bit>
#include <string>

#include "profile_layout.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::profile {

namespace pf = player_field;

namespace {

constexpr float kStatCap = 999.0F;

// PDAT base offsets in stat order (strength, armour, magic, speed); each cap
// follows its base.
constexpr std::array<std::size_t, 4> kStatBases = {kPdatStrengthBase, kPdatArmourBase,
                                                   kPdatMagicBase, kPdatSpeedBase};
constexpr std::size_t kCapAfterBase = 4;

constexpr std::size_t kMagic = 2;
constexpr std::size_t kStrength = 0;

// The table holds raw words, so the bits are reinterpreted as a float, not converted.
Result<float> pdat_float(PlayerDataTable pdat, std::int32_t n, std::size_t offset) {
  const auto word = pdat_word(pdat, n, offset);
  if (!word) return std::unexpected(word.error());
  return std::bit_cast<float>(*word);
}

}  // namespace

// The variant word is needed as well, because character 2 is also an ordinary class.
bool is_special(const PlayerRecord& record) {
  return record.i32_at(pf::kCharacter) == kSpecialClass &&
         record.i32_at(pf::kVariant) == pf::kSpecialVariant;
}

// Classes 8-15 share the base classes 0-7, so 10 gives 2.
std::int32_t base_class(std::int32_t k) {
  return k < 8 ? k : k - 8;
}

Result<std::uint32_t> pdat_word(PlayerDataTable pdat, std::int32_t n, std::size_t offset) {
  const auto index = static_cast<std::size_t>(n);
  // The offset is compared with the size before subtracting, so the unsigned subtraction cannot
  // wrap. With 10 bytes and offset 8 only 2 remain, which is refused.
  if (n < 0 || index >= pdat.size() || pdat[index].size() < offset ||
      pdat[index].size() - offset < 4) {
    return std::unexpected(SetupError{"no PDAT for class " + std::to_string(n)});
  }
  return pdat[index].u32_at(offset);
}

// Builds a table in which only the player's current character has data. Looking up another class
// through pdat_word gives an error, and so does each lookup when the character is out of range.
std::vector<ByteRecord> own_class_data(const Game& game, std::size_t row) {
  std::vector<ByteRecord> table(pf::kCharacters);
  const std::int32_t k = game.players.at(row).i32_at(pf::kCharacter);
  if (k >= 0 && static_cast<std::size_t>(k) < table.size()) {
    table[static_cast<std::size_t>(k)] = ByteRecord(std::span(game.class_data.at(row).raw_hex));
  }
  return table;
}

// Each stat is the base plus level gain, limited by the class cap, then raised by the stored bonus
// and limited to 999. The bonus may therefore exceed the class cap: at level 10 a base of 200
// gains 45, a cap of 240 holds it to 240, and a bonus of 10 gives 250. The special character gets
// 999 throughout without reading the table. An error part way leaves the earlier stats already
// written.
Result<void> compute_stats(PlayerRecord& record, std::int32_t n, PlayerDataTable pdat) {
  if (is_special(record)) {
    for (std::size_t i = 0; i < kStatBases.size(); ++i)
      record.set_f32(pf::kStats + 4 * i, kStatCap);
    return {};
  }
  const std::int32_t level = record.i32_at(pf::kLevel);
  // Five stat points per level above 1.
  const auto gained = static_cast<float>(wrapping_sub(wrapping_mul(5, level), 5));
  for (std::size_t i = 0; i < kStatBases.size(); ++i) {
    const auto base = pdat_float(pdat, n, kStatBases[i]);
    if (!base) return std::unexpected(base.error());
    const ps2fpu::Result m = ps2fpu::add(*base, gained);
    if (!m) return std::unexpected(SetupError{m.error()});
    const auto cap = pdat_float(pdat, n, kStatBases[i] + kCapAfterBase);
    if (!cap) return std::unexpected(cap.error());
    const float e = *cap <= *m ? *cap : *m;
    const float bonus = record.f32_at(class_block(n) + kBlockBonuses + 4 * i);
    const ps2fpu::Result s = ps2fpu::add(bonus, e);
    if (!s) return std::unexpected(SetupError{s.error()});
    record.set_f32(pf::kStats + 4 * i, *s < kStatCap ? *s : kStatCap);
  }
  return {};
}

// The first four results scale their own stat. The last two have none, so they scale magic for
// base classes 2 and 6 and strength for the others. The class must already be reduced by
// base_class, or class 10 would be treated as a strength class. One failed scale discards the
// whole set.
std::optional<std::array<float, 6>> derive_stats(const std::array<float, 4>& stats,
                                                 std::int32_t base_class,
                                                 const PlayerClassTables& tables) {
  const bool magic_missiles = base_class == 2 || base_class == 6;
  std::array<float, 6> derived{};
  for (std::size_t k = 0; k < derived.size(); ++k) {
    const float stat = k < stats.size() ? stats[k] : stats[magic_missiles ? kMagic : kStrength];
    const player_class::ScaledStat v = player_class::scale_stat(tables, k, stat);
    if (v.failed) return std::nullopt;
    derived[k] = v.value;
  }
  return derived;
}

// Reads the character, class kind and level words, so all three must be set beforehand. Nothing is
// written to the derived values unless all six succeed.
Result<void> refresh_stats(PlayerRecord& record, PlayerDataTable pdat,
                           const PlayerClassTables& tables) {
  if (auto done = compute_stats(record, record.i32_at(pf::kCharacter), pdat); !done) return done;
  std::array<float, 4> stats{};
  for (std::size_t i = 0; i < stats.size(); ++i) stats[i] = record.f32_at(pf::kStats + 4 * i);
  const auto derived = derive_stats(stats, record.i32_at(pf::kClassKind), tables);
  if (!derived) return std::unexpected(SetupError{UnsupportedNumericDomain{}});
  for (std::size_t k = 0; k < derived->size(); ++k)
    record.set_f32(pf::kDerived + 4 * k, (*derived)[k]);
  return {};
}

// Health is copied as a raw word, which keeps its float bits exactly. The level is not stored,
// since it follows from the experience.
void store_class_progress(PlayerRecord& record) {
  const std::size_t block = class_block(record.i32_at(pf::kCharacter));
  record.set_i32(block + kBlockExperience, record.i32_at(pf::kExperience));
  record.set_u32(block + kBlockHealth, record.u32_at(pf::kHealth));
}

// Refreshes the stats with the level still in the record and only then writes the loaded
// experience, level and health. On an error these three stay as they were.
Result<void> load_class_progress(PlayerRecord& record, PlayerDataTable pdat,
                                 const PlayerClassTables& tables) {
  if (auto done = refresh_stats(record, pdat, tables); !done) return done;
  const std::size_t block = class_block(record.i32_at(pf::kCharacter));
  const std::int32_t experience = record.i32_at(block + kBlockExperience);
  record.set_i32(pf::kExperience, experience);
  record.set_i32(pf::kLevel, player_class::level_from_exp(experience));
  record.set_u32(pf::kHealth, record.u32_at(block + kBlockHealth));
  return {};
}

}  // namespace zef::core::profile
