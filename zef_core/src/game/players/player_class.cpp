/*
 * Turns experience into a level through a table built at compile time, and reads stat ranges and
 * action names out of the game's executable into a PlayerClassTables. scale_stat maps a raw stat
 * into one of those ranges, so the tables must be loaded before it is called, and its index
 * follows the order of kRangeSymbols. Load errors come back as text, arithmetic failures as a flag
 * in the result.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <string_view>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/controls.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::player_class {

using zef::utf8_lossy;

namespace {

// need[L] is the experience needed for level L (need[0] is unused).
constexpr std::array<std::int32_t, kMaxLevel + 1> make_thresholds() {
  std::array<std::int32_t, kMaxLevel + 1> need{};
  for (std::int32_t level = 2; level <= kMaxLevel; ++level) {
    // Each level costs 60 more than the one before until the 4600 cap is reached at level 61:
    // level 2 costs 1060 and level 3 costs 1120, so need[3] is 2180.
    need[level] = need[level - 1] + std::min(1000 + 60 * (level - 1), 4600);
  }
  return need;
}

constexpr auto kNeed = make_thresholds();
static_assert(kNeed[2] == 1060 && kNeed[10] == 11700 && kNeed[61] == 169800 && kNeed[99] == 344600);

}  // namespace

std::int32_t level_threshold(std::int32_t level) {
  ZEF_ASSERT(level >= 1 && level <= kMaxLevel, "level outside 1..99");
  return kNeed[static_cast<std::size_t>(level)];
}

std::int32_t level_from_exp(std::int32_t experience) {
  // The loop tests the level before the table, so it never reads past need[99]. 1059 stays at
  // level 1, 1060 gives 2, and negative experience gives 1.
  std::int32_t level = 1;
  while (level < kMaxLevel && experience >= kNeed[level + 1]) ++level;
  return level;
}

namespace {

constexpr std::array<std::string_view, 6> kRangeSymbols = {"fight_range",      "armor_range",
                                                           "magic_range",      "speed_range",
                                                           "missiledmg_range", "missilespd_range"};

constexpr std::uint32_t kNameBytes = 32;

float f32_at(formats::Bytes bytes, std::size_t word) {
  return std::bit_cast<float>(controls::word_at(bytes, word));
}

}  // namespace

std::expected<PlayerClassTables, std::string> load_class_tables(const formats::ElfFile& exe) {
  PlayerClassTables tables;
  for (std::size_t i = 0; i < kRangeSymbols.size(); ++i) {
    const formats::ParseResult<formats::Bytes> range =
        formats::elf::read_symbol(exe, kRangeSymbols[i]);
    if (!range) return std::unexpected(range.error().display());
    if (range->size() != 8) return std::unexpected(std::string(kRangeSymbols[i]) + " size");
    tables.ranges[i] = {f32_at(*range, 0), f32_at(*range, 1)};
  }
  const formats::ParseResult<formats::Bytes> desc = formats::elf::read_symbol(exe, "PActionDesc");
  if (!desc) return std::unexpected(desc.error().display());
  // The address list ends at a null word or at the end of the symbol; a trailing piece shorter
  // than four bytes is ignored.
  for (std::size_t i = 0; i + 4 <= desc->size(); i += 4) {
    const std::uint32_t address = controls::word_at(*desc, i / 4);
    if (address == 0) break;
    const formats::ParseResult<formats::Bytes> name =
        formats::elf::read_at(exe, address, kNameBytes);
    if (!name) return std::unexpected(name.error().display());
    // A name without a zero byte keeps all 32 bytes that were read.
    const auto end = std::ranges::find(*name, std::uint8_t{0});
    tables.action_names.push_back(utf8_lossy(std::span(name->begin(), end)));
  }
  return tables;
}

// Linear from low at stat 0 to high at stat 1000, without a clamp: a range of 10 to 20 turns 500
// into 15 and 1200 into 22.
ScaledStat scale_stat(const PlayerClassTables& tables, std::size_t index, float stat) {
  ZEF_ASSERT(index < tables.ranges.size(), "stat range index out of range");
  const auto [low, high] = tables.ranges[index];
  const ps2fpu::Result s = ps2fpu::mul(stat, 0.001F);
  if (!s) return {.failed = true};
  const ps2fpu::Result d = ps2fpu::add(high, -low);
  if (!d) return {.failed = true};
  const ps2fpu::Result p = ps2fpu::mul(*d, *s);
  if (!p) return {.failed = true};
  const ps2fpu::Result value = ps2fpu::add(low, *p);
  if (!value) return {.failed = true};
  return {.value = *value};
}

}  // namespace zef::core::player_class
