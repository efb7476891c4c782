/*
 * Builds a level's enemy line-up and a difficulty-scaled version of its level record from parsed
 * game data. enemy_list turns the enemy indexes of a level entry into types and subtypes, may add
 * one filler enemy, and then trims the result by mode_950. scaled_level_record reads a multiplier
 * from the executable through its symbol table and hands the record to apply_difficulty, which
 * marks the record so that a second call does not scale it again. start_words reads raw words back
 * out of such a record. Failures are returned as errors, and no state is kept between calls.
 */
#include "zef/core/level.hpp"

#include <bit>

#include <fmt/format.h>

#include "zef/base/text.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::level {
namespace {

constexpr std::string_view kDifficultyTable = "diff_mul_tab.15";

// Group of each enemy type 0-44, and the default subtype of each group.
constexpr std::array<std::uint8_t, 45> kTypeGroup = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2,
                                                     0, 2, 2, 0, 1, 2, 0, 0, 1, 2, 2, 8, 2, 8, 3,
                                                     4, 5, 6, 3, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
// Group 8 maps to 0, which means no default: types 26 and 28 must bring their own subtype or
// resolve_subtype rejects them. Type 30, for example, is in group 4 and gets subtype 6.
constexpr std::array<std::int32_t, 9> kGroupSubtype = {1, 3, 4, 5, 6, 7, 8, 9, 0};

// Tuning floats of the level record.
constexpr std::size_t kBase = 168;  // the default of the zero fields; 1.0 when zero
constexpr std::size_t kBaseCopy = 172;
constexpr std::array<std::size_t, 12> kDefaulted = {176, 180, 184, 188, 192, 196,
                                                    200, 204, 208, 212, 216, 220};
constexpr std::size_t kDefaultsToOne = 196;
// Offsets 188, 196 and 204 are in neither scaling list, so they receive a default but do not vary
// with the multiplier.
constexpr std::array<std::size_t, 6> kMultiplied = {168, 176, 180, 208, 212, 220};
constexpr std::array<std::size_t, 4> kReciprocal = {184, 200, 192, 216};

// Completes a slot's subtype from its type; fails when none results.
std::expected<std::int32_t, std::string> resolve_subtype(std::int32_t type, std::int32_t subtype) {
  if (type < 0) {
    // The subtype would index the subtype table below zero.
    if (subtype < 0)
      return std::unexpected(fmt::format("enemy type {} has negative subtype {}", type, subtype));
    return subtype;
  }
  // Zero stands for "not given" and takes the type's default; a negative subtype is kept here and
  // rejected by the next check.
  if (subtype == 0) subtype = enemy_subtype(type);
  if (subtype < 1) return std::unexpected(fmt::format("enemy type {} has no subtype", type));
  return subtype;
}

}  // namespace

std::int32_t enemy_subtype(std::int32_t type) {
  if (type < 0 || static_cast<std::size_t>(type) >= kTypeGroup.size()) return 0;
  return kGroupSubtype[kTypeGroup[static_cast<std::size_t>(type)]];
}

std::expected<LevelEnemyList, std::string> enemy_list(std::span<const formats::EnemyEntry> enemies,
                                                      const formats::LevelEntry& entry,
                                                      std::int32_t world, std::int32_t mode_950) {
  LevelEnemyList list;
  // boss_type is tested as a signed value, so a raw word with its top bit set counts as no boss
  // and allows the filler.
  const bool fill = world != kTowerWorld && static_cast<std::int32_t>(entry.boss_type) < 0;
  bool seen_filler = false;

  for (std::size_t k = 0; k < entry.enemy_indexes.size(); ++k) {
    const std::int16_t i = entry.enemy_indexes[k];
    if (i >= 0) {
      if (static_cast<std::size_t>(i) >= enemies.size()) {
        return std::unexpected("enemy index outside ENMY");
      }
      const formats::EnemyEntry& e = enemies[static_cast<std::size_t>(i)];
      // A filler entry gets a type and subtype but leaves its slots element at the default, since
      // it has no index into enemies.
      list.slots[k] = LevelEnemySlot{true, static_cast<std::uint32_t>(i)};
      const auto type = static_cast<std::int32_t>(e.u32_at_0);
      if (type == kFillerType) seen_filler = true;
      auto subtype = resolve_subtype(type, static_cast<std::int32_t>(e.u32_at_4));
      if (!subtype) return std::unexpected(subtype.error());
      list.types[k] = type;
      list.subtypes[k] = *subtype;
    } else if (fill && !seen_filler) {
      // The first empty slot takes the filler unless an earlier slot already holds that type.
      // Slots are visited in order, so a filler type listed after the gap does not prevent this.
      list.types[k] = kFillerType;
      list.subtypes[k] = kFillerSubtype;
      seen_filler = true;
    }
  }
  if (fill && !seen_filler) {
    // With no gap and no filler found, slot 6 gives up its type and subtype, while slots[6] stays
    // as it was.
    list.types[6] = kFillerType;
    list.subtypes[6] = kFillerSubtype;
  }

  // Maps subtypes 1 to 5 back to a type using the first six slots; when two slots share a subtype,
  // the later one wins. This must run before the mode_950 step, which rewrites both arrays.
  for (std::size_t k = 0; k < 6; ++k) {
    const std::int32_t subtype = list.subtypes[k];
    if (subtype >= 0 && subtype <= 5)
      list.type_by_subtype[static_cast<std::size_t>(subtype)] = list.types[k];
  }
  list.type_by_subtype[0] = -1;

  // Below 2, the first six slots keep just the enemies of subtype 2, renumbered to 4. The rest
  // have their type set to -1 but keep their subtype.
  if (mode_950 < 2) {
    for (std::size_t k = 0; k < 6; ++k) {
      if (list.subtypes[k] == 2) {
        list.subtypes[k] = 4;
      } else {
        list.types[k] = -1;
      }
    }
    list.types[6] = -1;
    list.types[7] = -1;
  }
  return list;
}

std::expected<ByteRecord, std::string> scaled_level_record(const formats::LevelEntry& entry,
                                                           const formats::ElfFile& exe,
                                                           std::int32_t difficulty) {
  const std::optional<formats::SymbolInfo> table = formats::elf::find_symbol(exe, kDifficultyTable);
  if (!table) return std::unexpected(fmt::format("{} symbol", kDifficultyTable));
  if (difficulty < 0) return std::unexpected("difficulty index");

  // The index is not bounded by the table; an address past 32 bits is outside
  // the executable's image.
  const std::uint64_t address = std::uint64_t{table->value} + 4 * std::uint64_t(difficulty);
  if (address > 0xFFFF'FFFFU) {
    const formats::ByteReader r(exe.data, "ELF");
    return std::unexpected(
        r.error_at(0, fmt::format("address {} is not file-backed", hex(address))).display());
  }
  // The table holds one 4-byte float per difficulty, so difficulty 3 reads 12 bytes past the
  // symbol.
  const auto word = formats::elf::read_at(exe, static_cast<std::uint32_t>(address), 4);
  if (!word) return std::unexpected(word.error().display());
  const formats::ByteReader r(*word, "ELF");
  const float multiplier = std::bit_cast<float>(r.u32_at(0));

  ByteRecord record(entry.raw);
  // A failure can leave the record partly scaled, so it is dropped here instead of being returned.
  if (!apply_difficulty(record, multiplier))
    return std::unexpected(UnsupportedNumericDomain{}.display());
  return record;
}

std::expected<void, UnsupportedNumericDomain> apply_difficulty(ByteRecord& record,
                                                               float multiplier) {
  // Bit 0 is cleared even when the record was scaled before, because this comes ahead of the
  // marker test.
  record.set_u8(kFlagsByte, record.u8_at(kFlagsByte) & 0xFEU);
  if (record.u16_at(kScaledMarker) != 0) return {};
  record.set_u16(kScaledMarker, 1);

  // The base must be settled first, since the zero fields below copy it. The copy at kBaseCopy is
  // not multiplied later and so keeps the unscaled value.
  if (record.f32_at(kBase) == 0.0F) record.set_f32(kBase, 1.0F);
  const float base = record.f32_at(kBase);
  if (record.f32_at(kBaseCopy) == 0.0F) record.set_f32(kBaseCopy, base);
  for (std::size_t at : kDefaulted) {
    if (record.f32_at(at) == 0.0F) record.set_f32(at, at == kDefaultsToOne ? 1.0F : base);
  }

  const std::uint32_t m_bits = std::bit_cast<std::uint32_t>(multiplier);
  // An exponent of all ones is infinity or NaN in IEEE terms, and is refused before any
  // multiplication.
  if (((m_bits >> 23) & 0xFFU) == 0xFFU) return std::unexpected(UnsupportedNumericDomain{});

  for (std::size_t at : kMultiplied) {
    const ps2fpu::Result v = ps2fpu::mul(record.f32_at(at), multiplier);
    if (!v) return std::unexpected(v.error());
    record.set_f32(at, *v);
  }
  // These fields become 1 / (field * multiplier): a field of 1.0 with multiplier 2.0 ends as 0.5,
  // while a multiplied field of 1.0 ends as 2.0.
  for (std::size_t at : kReciprocal) {
    const ps2fpu::Result p = ps2fpu::mul(record.f32_at(at), multiplier);
    if (!p) return std::unexpected(p.error());
    const ps2fpu::Result v = ps2fpu::div(1.0F, *p);  // a zero product fails
    if (!v) return std::unexpected(v.error());
    record.set_f32(at, *v);
  }
  return {};
}

std::array<std::uint32_t, kStartWordCount> start_words(const ByteRecord& record) {
  std::array<std::uint32_t, kStartWordCount> words{};
  for (std::size_t k = 0; k < words.size(); ++k) words[k] = record.u32_at(kStartWords + 4 * k);
  return words;
}

}  // namespace zef::core::level
