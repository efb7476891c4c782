/*
 * Turns awards into experience, keeps a player's level in step with the experience total and
 * derives four stats from the class record. award_progress scales an amount with scale_award and
 * passes the result to award_experience; add_experience changes the stored total and calls
 * apply_level_stats after each single level step. Results are written straight into the player's
 * record in Game, so an error returned part-way leaves the earlier writes in place. ps2fpu
 * operations can fail, and each failure is passed up as an error string.
 */
#include "zef/core/game/players/progress.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/controls.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::progress {

namespace {

constexpr std::size_t kShrinkLevel = 156;  // f32 of the level record
constexpr std::size_t kAwardFactor = 160;  // f32 of the level record
constexpr std::uint32_t kFiveFoldAwards = 0x10;
// The last field read is the cap at offset 68, four bytes wide, so 72 bytes cover every offset in
// kStats.
constexpr std::size_t kClassRecordNeeded = 72;
constexpr std::size_t kBonuses = 2484;  // f32 x4 per character, 24 bytes apart
constexpr std::size_t kBonusStride = 24;
constexpr float kStatCap = 999.0F;

// Stat order fight, armour, magic, speed: the player-record offset and the
// class record's (base, cap) offsets.
struct StatPlace {
  std::size_t record;
  std::size_t base;
  std::size_t cap;
};
// The row index also selects the character's bonus float at 4 * i, so reordering the rows would
// pair stats with the wrong bonuses.
constexpr std::array<StatPlace, 4> kStats = {
    {{264, 40, 44}, {268, 56, 60}, {272, 64, 68}, {276, 48, 52}}};

// `at` is a byte offset turned into a word index, so it must be a multiple of 4: offset 44 reads
// word 11.
float f32_le(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bits_float(controls::word_at(bytes, at / 4));
}

PlayerRecord& record_of(Game& game, std::size_t player) {
  ZEF_ASSERT(player < game.players.size(), "player index above 3");
  return game.players[player];
}

// Clamps only the value it returns. The stored word stays as it is, but the level loops start
// inside 1..kMaxLevel.
std::int32_t level_of(const PlayerRecord& record) {
  return std::clamp(record.i32_at(player_field::kLevel), 1, player_class::kMaxLevel);
}

}  // namespace

// Has three outcomes: an error when the arithmetic fails, an empty optional when nothing is to be
// awarded, and otherwise the scaled amount. Kind -2 uses a formula on the player's level, while
// other kinds use the factor in the level record.
std::expected<std::optional<std::int32_t>, std::string> scale_award(const Game& game,
                                                                    std::size_t player,
                                                                    std::int32_t amount,
                                                                    std::int32_t kind) {
  ZEF_ASSERT(player < game.players.size(), "player index above 3");
  const std::int32_t level = game.players[player].i32_at(player_field::kLevel);
  if (kind == -2) {
    if (amount < 0 && level == player_class::kMaxLevel) return std::nullopt;
    // The factor becomes a whole number before it multiplies the amount. At level 10, p is 60 * 10
    // + 940 = 1540, the factor 15.4 becomes 15, and an amount of 3 gives 45. Above level 60, p
    // stays at 4600.
    const std::int32_t p = level <= 60 ? wrapping_add(wrapping_mul(60, level), 940) : 4600;
    const ps2fpu::Result factor = ps2fpu::mul(static_cast<float>(p), 0.01F);
    if (!factor) return std::unexpected(errors::numeric_domain());
    return wrapping_mul(amount, saturating_cast<std::int32_t>(*factor));
  }
  float f = game.level_record.f32_at(kAwardFactor);
  const float shrink = game.level_record.f32_at(kShrinkLevel);
  const auto l = static_cast<float>(level);
  // Levels above the shrink level divide the factor by 1 plus a tenth of the excess. With shrink
  // 20 and level 30 the divisor is about 2, so the award is halved. A shrink level of zero or less
  // turns this off.
  if (shrink > 0.0F && shrink < l) {
    const ps2fpu::Result above = ps2fpu::add(l, -shrink);
    if (!above) return std::unexpected(errors::numeric_domain());
    const ps2fpu::Result tenth = ps2fpu::mul(*above, 0.1F);
    if (!tenth) return std::unexpected(errors::numeric_domain());
    const ps2fpu::Result divisor = ps2fpu::add(*tenth, 1.0F);
    if (!divisor) return std::unexpected(errors::numeric_domain());
    const ps2fpu::Result inverse = ps2fpu::div(1.0F, *divisor);
    if (!inverse) return std::unexpected(errors::numeric_domain());
    const ps2fpu::Result scaled = ps2fpu::mul(f, *inverse);
    if (!scaled) return std::unexpected(errors::numeric_domain());
    f = *scaled;
  }
  const ps2fpu::Result award = ps2fpu::mul(f, static_cast<float>(amount));
  if (!award) return std::unexpected(errors::numeric_domain());
  std::int32_t a = saturating_cast<std::int32_t>(*award);
  // Multiplies the award after it has become an integer, so the lost fraction is not magnified:
  // 2.4 becomes 2 and then 10, not 12.
  if ((game.globals.aux_levels & kFiveFoldAwards) != 0) {
    const ps2fpu::Result five = ps2fpu::mul(static_cast<float>(a), 5.0F);
    if (!five) return std::unexpected(errors::numeric_domain());
    a = saturating_cast<std::int32_t>(*five);
  }
  return a;
}

std::expected<std::int32_t, std::string> award_progress(Game& game, std::size_t player,
                                                        std::int32_t amount, std::int32_t kind) {
  const auto scaled = scale_award(game, player, amount, kind);
  if (!scaled) return std::unexpected(scaled.error());
  // An empty result means no award at all, so award_experience is not called and the level is
  // reported as unchanged.
  if (!*scaled) return 0;
  return award_experience(game, player, **scaled, kind);
}

// Returns the direction of the level change, 1, 0 or -1, not the number of levels crossed.
std::expected<std::int32_t, std::string> add_experience(Game& game, std::size_t player,
                                                        std::int32_t amount) {
  PlayerRecord& record = record_of(game, player);
  // Summing in 64 bits lets the clamp see the true total, so a large award stops at INT32_MAX and
  // a large loss stops at 0 instead of wrapping.
  const std::int64_t sum = std::int64_t{record.i32_at(player_field::kExperience)} + amount;
  const auto experience = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, INT32_MAX));
  record.set_i32(player_field::kExperience, experience);
  std::int32_t level = level_of(record);
  if (amount > 0) {
    const std::int32_t before = level;
    // One award can cross several levels. The limit is tested first, so no threshold beyond
    // kMaxLevel is requested. The new level must be stored before apply_level_stats, which reads
    // it back from the record.
    while (level < player_class::kMaxLevel &&
           experience >= player_class::level_threshold(level + 1)) {
      ++level;
      record.set_i32(player_field::kLevel, level);
      if (auto applied = apply_level_stats(game, player); !applied)
        return std::unexpected(applied.error());
    }
    return level > before ? 1 : 0;
  }
  if (amount < 0) {
    bool dropped = false;
    // A level is lost only when experience falls below that level's own threshold; a total equal
    // to it keeps the level. Level 1 is the floor.
    while (level > 1 && experience < player_class::level_threshold(level)) {
      --level;
      dropped = true;
      record.set_i32(player_field::kLevel, level);
      if (auto applied = apply_level_stats(game, player); !applied)
        return std::unexpected(applied.error());
    }
    return dropped ? -1 : 0;
  }
  return 0;
}

// Recomputes the stats from scratch out of base, level, cap and bonus, so repeated calls at the
// same level do not accumulate.
std::expected<void, std::string> apply_level_stats(Game& game, std::size_t player) {
  PlayerRecord& record = record_of(game, player);
  const std::vector<std::uint8_t> klass = game.class_data[player].raw_hex;
  if (klass.size() < kClassRecordNeeded) return std::unexpected("class record not captured");
  const std::int32_t character = record.i32_at(player_field::kCharacter);
  if (character < 0 || character >= static_cast<std::int32_t>(player_field::kCharacters)) {
    return std::unexpected("character index outside the character table");
  }
  const std::int32_t level = record.i32_at(player_field::kLevel);
  // Each level above the first adds 5, so level 7 gives 30. With base 300 and cap 320 the stat
  // stops at 320. The character's bonus is added after that cap and may exceed it, up to kStatCap.
  const auto gain = static_cast<float>(wrapping_sub(wrapping_mul(5, level), 5));
  const std::size_t bonuses = kBonuses + kBonusStride * static_cast<std::size_t>(character);
  std::array<float, 4> values{};
  for (std::size_t i = 0; i < kStats.size(); ++i) {
    const ps2fpu::Result raised = ps2fpu::add(f32_le(klass, kStats[i].base), gain);
    if (!raised) return std::unexpected(errors::numeric_domain());
    const float capped = std::min(*raised, f32_le(klass, kStats[i].cap));
    const ps2fpu::Result value = ps2fpu::add(capped, record.f32_at(bonuses + 4 * i));
    if (!value) return std::unexpected(errors::numeric_domain());
    values[i] = *value >= kStatCap ? kStatCap : *value;
  }
  // Written only once all four values are known, so an arithmetic failure leaves the old stats
  // whole.
  for (std::size_t i = 0; i < kStats.size(); ++i) record.set_f32(kStats[i].record, values[i]);
  return {};
}

}  // namespace zef::core::progress
