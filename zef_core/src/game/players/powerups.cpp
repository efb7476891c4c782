// A player's purchases in the shop between levels.

#include <algorithm>
#include <array>
#include <string>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/seethru.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/heal.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/players/shop_item.hpp"
#include "zef/core/game/sound/cues.hpp"

namespace zef::core::powerups {

namespace {

namespace pf = player_field;

// ShopItem::words.
constexpr std::size_t kKindWord = 1;
constexpr std::size_t kPriceWord = 2;
constexpr std::size_t kValueWord = 3;

// Byte offset of four floats in the order of Stat below, as for each character's bonuses; the enum
// values serve as indices into both.
constexpr std::size_t kBoughtPoints = 2444;  // f32 x4: fight, armour, magic, speed
constexpr std::size_t kBonuses = 2484;       // f32 x4 + 24 n: character n's stat bonuses
constexpr std::size_t kBonusStride = 24;
constexpr float kStatCap = 999.0F;
constexpr float kStatRaise = 10.0F;
constexpr float kMaxHealth = 9999.0F;

// These values are multiplied by four to address floats in the record, so their order is part of
// the data layout.
enum Stat : std::size_t { kFight = 0, kArmour = 1, kMagic = 2, kSpeed = 3 };

enum Kind : std::int32_t {
  kKey = 1,
  kPotion = 3,
  kRaiseFight = 5,
  kRaiseSpeed = 6,
  kRaiseArmour = 7,
  kRaiseMagic = 8,
  kHealth = 17,
};

// A timed power: level, seconds (-1 without a time limit), slot kind, flag bits.
struct Power {
  float level = 0.0F;
  float seconds = 0.0F;
  // Zero means that the kind has no timed power; apply_goods relies on this to tell such kinds
  // apart.
  std::int32_t slot = 0;
  std::uint32_t flags = 0;
};

// Kinds 0-36; kinds 1, 3, 5-8 and 17 are the other goods (slot 0 here).
constexpr std::array<Power, 37> kPowers{{
    {},
    {},
    {0.0F, 90.0F, 5, 0x200000},
    {},
    {0.0F, 30.0F, 9, 0x100},
    {},
    {},
    {},
    {},
    {0.0F, 30.0F, 6, 0x20000},
    {0.0F, 45.0F, 9, 0x80},
    {0.0F, 30.0F, 5, 0x20000000},
    {0.0F, 45.0F, 5, 0x80000},
    {3.0F, -1.0F, 5, 0x10000000},
    {0.0F, 15.0F, 6, 0x400000},
    {0.0F, 15.0F, 6, 0x200000},
    {0.0F, 20.0F, 6, 0x110000},
    {},
    {0.0F, 60.0F, 9, 0x1},
    {0.0F, 30.0F, 9, 0x100},
    {0.0F, 90.0F, 5, 1},
    {0.0F, 90.0F, 5, 2},
    {0.0F, 90.0F, 5, 3},
    {0.0F, 90.0F, 5, 4},
    {5.0F, -1.0F, 5, 0x100000},
    {5.0F, -1.0F, 9, 0x10},
    {5.0F, -1.0F, 9, 0x40},
    {5.0F, -1.0F, 9, 0x20},
    {4.0F, 40.0F, 9, 0x10000},
    {0.0F, 15.0F, 9, 0x200},
    {0.0F, 15.0F, 9, 0x4},
    {0.0F, 30.0F, 6, 0x10000},
    {0.0F, 120.0F, 9, 0x2},
    {0.0F, 15.0F, 6, 0x2008},
    {0.0F, 45.0F, 5, 0x400000},
    {0.0F, 120.0F, 6, 0x80000},
    {0.0F, 25.0F, 9, 0x8},
}};

// Makes the word signed so that it compares directly with the signed gold and kind values.
std::int32_t word(const ShopItem& item, std::size_t w) {
  return static_cast<std::int32_t>(item.words[w]);
}

// The stat a raise kind names.
std::optional<Stat> raised_stat(std::int32_t kind) {
  switch (kind) {
    case kRaiseFight:
      return kFight;
    case kRaiseSpeed:
      return kSpeed;
    case kRaiseArmour:
      return kArmour;
    case kRaiseMagic:
      return kMagic;
    default:
      return std::nullopt;
  }
}

// The potion slots hold eight potions whatever the game's limit says.
std::int32_t potion_limit(const Globals& g) {
  // A game limit of 10 is cut to 8, while a limit of 5 stays 5. Without the cut, a ninth potion
  // would be written past the slots.
  return std::min(g.max_potions_per_player, static_cast<std::int32_t>(pf::kPotionSlotCount));
}

// Tells whether buying the kind would be pointless because the player is already at its limit.
// Timed powers and unknown kinds have no limit here, so they can be bought again while active.
bool at_maximum(const Game& game, const PlayerRecord& p, std::int32_t kind) {
  if (kind == kKey) return p.i32_at(pf::kKeys) >= game.globals.max_keys_per_player;
  if (kind == kPotion) return p.i32_at(pf::kPotions) >= potion_limit(game.globals);
  if (const std::optional<Stat> stat = raised_stat(kind)) {
    return p.f32_at(pf::kStats + 4 * *stat) >= kStatCap;
  }
  if (kind == kHealth) {
    // The cap grows by 100 a level: 500 at level 1, 900 at level 5. From level 96 the formula
    // passes 9999, and the fixed maximum takes over.
    const float cap = 500.0F + 100.0F * static_cast<float>(p.i32_at(pf::kLevel) - 1);
    return p.f32_at(pf::kHealth) >= std::min(cap, kMaxHealth);
  }
  return false;
}

// Gold equal to the price is enough; the purchase is blocked when gold is lower or the limit is
// reached.
bool blocked(const Game& game, const PlayerRecord& p, const ShopItem& item) {
  return p.i32_at(pf::kGold) < word(item, kPriceWord) || at_maximum(game, p, word(item, kKindWord));
}

// The goods of `kind`: whether there were any.
std::expected<bool, std::string> apply_goods(Game& game, std::size_t row, const ShopItem& item) {
  PlayerRecord& p = game.players[row];
  const std::int32_t kind = word(item, kKindWord);
  if (kind == kKey) {
    p.set_i32(pf::kKeys, p.i32_at(pf::kKeys) + 1);
    return true;
  }
  if (kind == kPotion) {
    // The count doubles as the index of the next free slot, so with two potions held the new one
    // goes to slot 2. The count is raised after the slot is filled.
    const std::int32_t count = p.i32_at(pf::kPotions);
    // Advances the game's shared random seed, so each potion bought also shifts later draws from
    // it. The arithmetic wraps as unsigned, and the low two bits plus one give a potion from 1 to
    // 4: a seed of 0 becomes 12345, which yields 2.
    game.rand_seed = game.rand_seed * 1103515245U + 12345U;
    p.set_i32(pf::kPotionSlots + 4 * static_cast<std::size_t>(count),
              static_cast<std::int32_t>(game.rand_seed & 3U) + 1);
    p.set_i32(pf::kPotions, count + 1);
    return true;
  }
  if (const std::optional<Stat> stat = raised_stat(kind)) {
    // The raise is recorded twice: raise_stat adds it to the character's bonus and refreshes the
    // stats, then the same 10 is added to the bought points.
    if (StepError e = raise_stat(game, row, *stat)) return std::unexpected(std::move(*e));
    const std::size_t bought = kBoughtPoints + 4 * *stat;
    collision::detail::Exact e;
    const float points = e.add(p.f32_at(bought), kStatRaise);
    if (e.failed) return std::unexpected(errors::numeric_domain());
    p.set_f32(bought, points);
    return true;
  }
  if (kind == kHealth) {
    const auto added = pickups::add_health(game, static_cast<float>(word(item, kValueWord)), row);
    if (!added) return std::unexpected(added.error());
    return true;
  }
  // The range is checked before the table is indexed, since the kind comes from the item's data.
  // Out of range kinds and slot 0 report that there were no goods, which is not an error.
  if (kind < 0 || static_cast<std::size_t>(kind) >= kPowers.size() || kPowers[kind].slot == 0) {
    return false;
  }
  const Power& power = kPowers[static_cast<std::size_t>(kind)];
  if (StepError e = pickups::give_power_up(game, power.level, power.seconds, row, power.slot,
                                           power.flags, game.class_data[row])) {
    return std::unexpected(std::move(*e));
  }
  return true;
}

}  // namespace

// The answer is 1 for an item that cannot be bought now and 0 for one that can. Entry 0 is not
// tested and stays 0, in line with the exemption in apply_shop_item.
std::vector<std::uint8_t> eligible_items(const Game& game, std::size_t row,
                                         std::span<const ShopItem> items) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  std::vector<std::uint8_t> answer(items.size(), 0);
  for (std::size_t i = 1; i < items.size(); ++i) {
    answer[i] = blocked(game, game.players[row], items[i]) ? 1 : 0;
  }
  return answer;
}

// Checks first, then hands over the goods, then takes the gold. An error from the goods returns
// before payment, so the gold stays as it was.
std::expected<std::int32_t, std::string> apply_shop_item(Game& game, std::size_t row,
                                                         std::span<const ShopItem> items,
                                                         std::size_t index) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  if (index >= items.size()) return kRefused;
  const ShopItem& item = items[index];
  // Item 0 is exempt from the limit test and from the sound and power refresh below, but the gold
  // check on the next line still applies to it.
  if (index != 0 && blocked(game, game.players[row], item)) return kRefused;
  if (game.players[row].i32_at(pf::kGold) < word(item, kPriceWord)) return kRefused;
  const std::expected<bool, std::string> goods = apply_goods(game, row, item);
  if (!goods) return std::unexpected(goods.error());
  PlayerRecord& p = game.players[row];
  // The price is taken even when the item held no goods; the return value is what tells the two
  // cases apart.
  p.set_i32(pf::kGold, p.i32_at(pf::kGold) - word(item, kPriceWord));
  if (index != 0) {
    sound::play_purchase(game, row);
    // Runs after the goods are applied so that a power just bought is included. A failure here
    // comes after payment, so the purchase itself stands.
    if (StepError e = seethru::update_player_powerups(game, row))
      return std::unexpected(std::move(*e));
  }
  return *goods ? kBought : kBoughtNothing;
}

// Adds 10 to the bonus of the player's current character, then has the level stats worked out
// again. Changing the bonus alone would leave the player's stats at their old values.
StepError raise_stat(Game& game, std::size_t row, std::size_t stat) {
  ZEF_ASSERT(row < game.players.size() && stat < 4, "player row or stat");
  PlayerRecord& p = game.players[row];
  // Each character has its own block of 24 bytes: for character 2 and magic, stat 2, this is 2484
  // + 48 + 8 = 2540.
  const std::size_t at =
      kBonuses + kBonusStride * static_cast<std::size_t>(p.i32_at(pf::kCharacter)) + 4 * stat;
  collision::detail::Exact e;
  const float bonus = e.add(p.f32_at(at), kStatRaise);
  if (e.failed) return errors::numeric_domain();
  p.set_f32(at, bonus);
  if (auto applied = progress::apply_level_stats(game, row); !applied) return applied.error();
  return std::nullopt;
}

}  // namespace zef::core::powerups
