// Power-ups, health, keys, gold and progress words of the player records.

#include "zef/core/game/items/pickup_words.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/heal.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::pickups {

namespace {

using collision::detail::Exact;

constexpr std::size_t kSlots = 324;  // eight 16-byte power-up slots
constexpr std::size_t kSlotSize = 16;
constexpr std::size_t kSlotCount = 8;
constexpr std::size_t kSlotTime = 0;     // f32, 0 free, negative permanent
constexpr std::size_t kSlotSubtype = 4;  // i32
constexpr std::size_t kSlotLevel = 8;    // f32
constexpr std::size_t kSlotFlags = 12;   // i32
constexpr std::size_t kProgress = 3312;  // class progress, 180 bytes per class
constexpr std::size_t kProgressSize = 180;
constexpr std::size_t kRuneBits = 2;        // u16 in the class progress
constexpr std::size_t kLevelBits = 4;       // u16
constexpr std::size_t kGargCounts = 20;     // i16 x 3
constexpr std::size_t kCrystalCounts = 26;  // i16 x 9
// A distance, not a record offset: added to the place of a class progress count, it gives that
// count's second copy.
constexpr std::size_t kLiveCopy = 4236;
constexpr std::size_t kGameRuneBits = 6694;  // u16
constexpr std::size_t kHudDisplay = 2304;    // i32
constexpr std::size_t kHudTime = 2308;       // f32
constexpr std::int32_t kMaxGold = 99999;
constexpr float kBaseCap = 500.0F;
constexpr float kCapPerLevel = 100.0F;
constexpr float kMaxCap = 9999.0F;
// In players_have_flag, arguments below this are bit numbers and the rest are masks.
constexpr std::uint32_t kFlagBits = 14;
constexpr std::uint32_t kRemoveOnTimer = 0x100;
constexpr std::int32_t kTowerWorld = 13;

PlayerRecord& player(Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  return game.players[row];
}

// A negative character falls back to class 0. Character 2 gives 3312 + 2 * 180 = 3672.
std::size_t progress(const PlayerRecord& p) {
  return kProgress +
         kProgressSize * static_cast<std::size_t>(std::max(p.i32_at(player_field::kCharacter), 0));
}

std::size_t slot(std::size_t k) {
  return kSlots + kSlotSize * k;
}

}  // namespace

// Extends the slot that already holds the same subtype and flags, or else overwrites the most
// expendable one. Durations are first scaled by the class's factor, and a negative result means
// permanent.
StepError give_power_up(Game& game, float level, float duration, std::size_t row,
                        std::int32_t subtype, std::int32_t flags, const ClassData& class_data) {
  PlayerRecord& p = player(game, row);
  Exact x;
  const float d = x.mul(class_data.powerup_time_58, duration);
  if (x.failed) return errors::numeric_domain();
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    const std::size_t s = slot(k);
    // Both words must match, so one subtype with different flags can occupy several slots.
    if (p.i32_at(s + kSlotSubtype) != subtype || p.i32_at(s + kSlotFlags) != flags) continue;
    if (level > 0.0F) p.set_f32(s + kSlotLevel, x.add(p.f32_at(s + kSlotLevel), level));
    const float time = p.f32_at(s + kSlotTime);
    // A permanent slot stays permanent, and a negative duration turns a timed one permanent. A
    // duration of 0 leaves the time alone, so only the level can grow.
    if (d <= 0.0F || time < 0.0F) {
      if (d < 0.0F) p.set_f32(s + kSlotTime, d);
    } else {
      // A repeat adds half its duration: 20 left plus a new 30 gives 35.
      p.set_f32(s + kSlotTime, x.add(time, x.mul(d, 0.5F)));
    }
    if (x.failed) return errors::numeric_domain();
    return std::nullopt;
  }
  // Ranks a slot for replacement: timed and free slots by their remaining time, a permanent one as
  // -1 if it has the wanted subtype and -2 if not.
  const auto effective = [&](std::size_t k) {
    const float t = p.f32_at(slot(k) + kSlotTime);
    if (t >= 0.0F) return t;
    return p.i32_at(slot(k) + kSlotSubtype) == subtype ? -1.0F : -2.0F;
  };
  std::size_t choice = 0;
  if (effective(0) != 0.0F) {
    for (std::size_t k = 1; k < kSlotCount; ++k) {
      const float current = effective(choice);
      const float e = effective(k);
      // Takes a free slot at once, otherwise the shortest remaining time: 12, 5 and 9 lead to the
      // 5. A choice ranked -2 is given up for whatever comes next, so if all eight rank -2 the
      // last slot is overwritten. A choice ranked -1 yields only to a free slot.
      if (current == -2.0F || e == 0.0F || (e >= 0.0F && e < current)) choice = k;
      if (effective(choice) == 0.0F) break;
    }
  }
  const std::size_t s = slot(choice);
  p.set_f32(s + kSlotTime, d);
  p.set_i32(s + kSlotSubtype, subtype);
  p.set_f32(s + kSlotLevel, level);
  p.set_i32(s + kSlotFlags, flags);
  return std::nullopt;
}

// The players' and front end's form, with the flags as an unsigned word.
StepError give_power_up(Game& game, float level, float seconds, std::size_t row, std::int32_t kind,
                        std::uint32_t flags, const ClassData& class_data) {
  // The cast selects the signed overload; with the unsigned word this function would call itself
  // without end.
  return give_power_up(game, level, seconds, row, kind, static_cast<std::int32_t>(flags),
                       class_data);
}

// Returns 0 if health was already full and nothing was written, 1 if the result was cut to the
// cap, and 2 if the whole amount was applied.
std::expected<std::int32_t, std::string> add_health(Game& game, float amount, std::size_t row) {
  PlayerRecord& p = player(game, row);
  Exact x;
  const auto lvl = static_cast<float>(p.i32_at(player_field::kLevel));
  // Level 5 gives 500 + 100 * 4 = 900. From level 96 on, where the formula reaches 10000, the cap
  // stays at 9999.
  const float cap = std::min(x.add(kBaseCap, x.mul(kCapPerLevel, x.sub(lvl, 1.0F))), kMaxCap);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const float health = p.f32_at(player_field::kHealth);
  // Only gains stop here; a negative amount goes on to be applied even at full health.
  if (amount > 0.0F && health >= cap) return 0;
  const float next = x.add(health, amount);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (next > cap) {
    p.set_f32(player_field::kHealth, cap);
    return 1;
  }
  p.set_f32(player_field::kHealth, next);
  return 2;
}

// Pools the bits of the selected players, so a mask of several bits can be met by players who each
// hold only some of them. A negative row selects all rows; those with play state 0 do not count.
bool players_have_flag(const Game& game, std::int32_t row, std::uint32_t a) {
  // For example, 3 becomes the mask 8, while 16 is taken as it is and tests bit 4.
  const std::uint32_t mask = a < kFlagBits ? 1U << a : a;
  std::uint32_t word = 0;
  for (std::size_t r = 0; r < game.players.size(); ++r) {
    if (row >= 0 && static_cast<std::size_t>(row) != r) continue;
    const PlayerRecord& p = game.players[r];
    if (p.i32_at(player_field::kPlayState) == 0) continue;
    word |= p.u16_at(kGameRuneBits) | p.u16_at(progress(p) + kRuneBits);
  }
  // Every bit of the mask is required. With no player counted the word is 0 and the answer is
  // false, as the mask is never 0.
  return (word & mask) == mask;
}

bool player_level_bits(const Game& game, std::size_t row, std::uint32_t bit) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  const PlayerRecord& p = game.players[row];
  if (p.i32_at(player_field::kPlayState) == 0) return false;
  // Bit numbers wrap at 16, so 17 tests bit 1; clear_level_bit wraps the same way.
  return ((p.u16_at(progress(p) + kLevelBits) >> (bit % 16)) & 1U) != 0;
}

void clear_level_bit(Game& game, std::size_t row, std::uint32_t bit) {
  PlayerRecord& p = player(game, row);
  const std::size_t at = progress(p) + kLevelBits;
  p.set_u16(at, static_cast<std::uint16_t>(p.u16_at(at) & ~(1U << (bit % 16))));
}

bool use_key(Game& game, std::size_t row) {
  PlayerRecord& p = player(game, row);
  const std::int32_t keys = p.i32_at(player_field::kKeys);
  if (keys >= 1) {
    p.set_i32(player_field::kKeys, keys - 1);
    return true;
  }
  // With this option bit set, a player without keys still succeeds and the count is not touched.
  return (game.globals.options_18 & 1U) != 0;
}

void add_gold(Game& game, std::size_t row, std::int32_t amount) {
  PlayerRecord& p = player(game, row);
  // Summed in 64 bits so that a large amount cannot overflow before the limit applies: 99990 + 50
  // is stored as 99999.
  const std::int64_t gold = std::int64_t{p.i32_at(player_field::kGold)} + amount;
  p.set_i32(player_field::kGold, static_cast<std::int32_t>(std::min<std::int64_t>(gold, kMaxGold)));
}

void schedule_removal(Game& game, std::size_t instance, std::int32_t value) {
  // A value with bit 15 set, which includes small negative ones such as -1, is replaced by 16. The
  // record's timer and the event both get the replaced number.
  const std::int32_t t = (value & 0x8000) != 0 ? 16 : value;
  ItemInstance& it = game.items.instances.at(instance);
  it.set_i16(item_field::kTimer, static_cast<std::int16_t>(t));
  it.set_u16(item_field::kStatus, it.u16_at(item_field::kStatus) | kRemoveOnTimer);
  game.events.emplace_back(event::ItemExpired{.slot = instance, .mode = t});
}

std::optional<std::int32_t> wants_help_hint(std::int32_t subtype, std::uint32_t flags) {
  using Hint = std::pair<std::uint32_t, std::int32_t>;
  const auto first = [flags](std::initializer_list<Hint> table) -> std::optional<std::int32_t> {
    // The first listed match wins, so the order of a table is its priority, not the size of the
    // bits. Subtype 9 with flags 0x6 gives 36, because 0x4 stands before 0x2.
    for (const auto& [bit, help] : table) {
      if ((flags & bit) != 0) return help;
    }
    return std::nullopt;
  };
  switch (subtype) {
    case 5: {
      if (auto h = first({{0x80000, 37},
                          {0x400000, 47},
                          {0x200000, 38},
                          {0x100000, 48},
                          {0x10000000, 86},
                          {0x20000000, 87}})) {
        return h;
      }
      // Reached only when none of the high bits matched. Low values 1 to 4 give hints 40 to 43,
      // and others give none.
      const std::uint32_t n = flags & 0xF;
      if (n >= 1 && n <= 4) return 39 + static_cast<std::int32_t>(n);
      return std::nullopt;
    }
    case 6:
      return first({{0x100000, 54},
                    {0x10000, 35},
                    {0x80000, 49},
                    {0x20000, 52},
                    {0x200000, 91},
                    {0x400000, 92},
                    {0x2000, 132}});
    case 7:
      return 32;
    case 8:
      return 33;
    case 9:
      return first({{0x4, 36},
                    {0x2, 39},
                    {0x8, 51},
                    {0x1, 53},
                    {0x10, 81},
                    {0x20, 82},
                    {0x40, 83},
                    {0x80, 84},
                    {0x100, 88},
                    {0x200, 89},
                    {0x400, 93},
                    {0x2000, 98},
                    {0x1000, 99},
                    {0x8000, 100},
                    {0x4000, 100},
                    {0x80000, 113}});
    default:
      return std::nullopt;
  }
}

// Call repeatedly while the hold lasts. The first call, at time 10 say, sets the deadline to 12;
// calls before that return false, and the first at 12 or later returns true and clears it, so the
// next call starts over. The deadline belongs to the game, not to one player.
bool tower_hold_timer(Game& game, std::size_t player) {
  ZEF_ASSERT(player < game.players.size(), "player row " + std::to_string(player));
  const float now = game.globals.time;
  if (game.tower_hold_deadline == 0.0F) {
    game.tower_hold_deadline = now + 2.0F;
    game.events.emplace_back(event::DuruziAnim{.player = player});
    return false;
  }
  if (now >= game.tower_hold_deadline) {
    game.events.emplace_back(event::HintMenu{.player = player});
    game.tower_hold_deadline = 0.0F;
    return true;
  }
  return false;
}

StepError start_gem_effect(Game& game, const Vec3& position, std::int32_t value) {
  // Two values have fixed headers and the rest are offset by 69, so 3 uses header 72.
  const std::int32_t h = value == 256 ? 78 : value == 1024 ? 79 : value + 69;
  if (h < 0) return std::string("gem effect");
  const auto& headers = game.effects.tables.headers;
  const auto at = static_cast<std::size_t>(h);
  // A header that is not loaded means no effect, which is not an error; only a negative number is.
  if (at >= headers.size() || !headers[at]) return std::nullopt;
  const EffectHeader header = *headers[at];
  const std::expected<std::int32_t, std::string> slot = effects::alloc_effect(
      game, 0.0F, effect_source::Header{.header = at}, static_cast<std::int16_t>(header.frames),
      static_cast<std::int16_t>(header.timing), position, 0);
  if (!slot) return slot.error();
  // A negative slot means there is no record to fill in, and the call still succeeds.
  if (*slot >= 0) {
    game.effects.records.at(static_cast<std::size_t>(*slot)).set_i32(effect_field::kHeader, h);
  }
  return std::nullopt;
}

// List 1 counts garg items and any other list crystals, for every player in play state 1 or 4. The
// garg limits must have at most three entries: a fourth count would lie at 20 + 2 * 3 = 26, where
// the crystal counts begin.
StepError count_crystal_or_garg_item(Game& game, std::int32_t list, std::int32_t n) {
  const bool garg = list == 1;
  const std::vector<std::int32_t>& limits =
      garg ? game.items.world_tables.max_garg_items : game.items.world_tables.max_crystals;
  if (n < 0 || static_cast<std::size_t>(n) >= limits.size()) {
    return std::string("crystal/garg item index");
  }
  const std::int32_t limit = limits[static_cast<std::size_t>(n)];
  for (PlayerRecord& p : game.players) {
    const std::int32_t state = p.i32_at(player_field::kPlayState);
    if (state != 1 && state != 4) continue;
    const std::size_t at =
        progress(p) + (garg ? kGargCounts : kCrystalCounts) + 2 * static_cast<std::size_t>(n);
    const std::int16_t c = p.i16_at(at);
    if (c >= 0 && c < limit) {
      p.set_i16(at, static_cast<std::int16_t>(c + 1));
      // In this world the second copy is raised along with the count, and only when the count
      // itself was.
      if (game.globals.cur_world == kTowerWorld) {
        p.set_i16(at + kLiveCopy, static_cast<std::int16_t>(p.i16_at(at + kLiveCopy) + 1));
      }
    }
    // Set even if the count was already at its limit. The added 256 keeps the two lists apart:
    // garg item 2 shows as 258, crystal 2 as 2.
    p.set_i32(kHudDisplay, garg ? n + 256 : n);
    p.set_f32(kHudTime, 3.0F);
  }
  return std::nullopt;
}

}  // namespace zef::core::pickups
