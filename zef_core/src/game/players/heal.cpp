// Life drain and the level item upgrades.

#include "zef/core/game/players/heal.hpp"
#include "zef/core/game/effects/item_damage.hpp"

#include <string>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::heal {

namespace {

namespace pf = player_field;
using collision::detail::Exact;

constexpr std::size_t kShareRadius = 288;  // f32: derived class value
constexpr std::int32_t kDrainLevel = 75;
constexpr float kDrainBase = std::bit_cast<float>(0x3DCC'CCCDU);  // 0.1
constexpr float kDrainStep = std::bit_cast<float>(0x3C83'126FU);  // 0.016
constexpr std::uint32_t kDrainHelp = 147;
constexpr std::int32_t kDrainEffect = 50;

// Item instance fields.
constexpr std::size_t kStatusWord = 216;  // i16
constexpr std::size_t kTimer = 218;       // i16
constexpr std::size_t kStateA = 220;      // i8
constexpr std::size_t kStateB = 222;      // i8
// In exits.cpp the same offset holds an exit's destination. The kind of the item's definition
// decides which reading applies, so test the kind first.
constexpr std::size_t kContents = 240;    // i16: definition of what a container holds
constexpr std::size_t kValue = 244;       // i32
constexpr std::size_t kChestValue = 256;  // i16
constexpr std::size_t kAmount = 64;       // i16 of a definition

constexpr std::int32_t kPickup = 1;
constexpr std::int32_t kContainer = 2;
constexpr std::int32_t kTimed = 8;
constexpr std::int32_t kTrap = 10;
constexpr std::int32_t kTreasure = 1;
constexpr std::int32_t kFood = 3;
constexpr std::int32_t kLowLevel = 25;
constexpr std::int32_t kHighLevel = 50;

constexpr std::int32_t kTreasureEffect = 48;
constexpr std::int32_t kFoodEffect = 47;
constexpr std::int32_t kTimerEffect = 49;

std::string index_error() {
  return "item definition index";
}

// The wide signed index lets a negative 16 bit value be rejected here instead of wrapping to a
// large unsigned one.
const ItemDef* def_at(const Game& game, std::int64_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= game.items.defs->size()) return nullptr;
  return &(*game.items.defs)[static_cast<std::size_t>(index)];
}

struct Upgrade {
  std::int32_t effect = -1;  // -1 none
  std::uint32_t help = 0;
};

// A missing name is an error, since the callers need an index to store in the container. It is
// narrowed to 16 bits because kContents is an i16.
std::expected<std::int16_t, std::string> find_pickup(const Game& game, std::int32_t subtype,
                                                     std::string_view name) {
  const std::optional<std::size_t> def = items::find_def(game.items, kPickup, subtype, name);
  if (!def) return std::unexpected(missing_item_text(name));
  return static_cast<std::int16_t>(*def);
}

// The upgrade of a container's contents; nothing when it stays.
std::expected<std::optional<Upgrade>, std::string> upgrade_container(Game& game, std::size_t item,
                                                                     std::int32_t family,
                                                                     std::int32_t level) {
  ItemInstance& it = game.items.instances[item];
  const ItemDef* contents = def_at(game, it.i16_at(kContents));
  // A negative index means nothing to upgrade and is no error. An index past the table also gives
  // null from def_at, so this test must come before the null test to tell the two apart.
  if (it.i16_at(kContents) < 0) return std::nullopt;
  if (contents == nullptr) return std::unexpected(index_error());
  if (items::def_kind(*contents) != kPickup) return std::nullopt;
  const std::int32_t amount = contents->i16_at(kAmount);
  const bool high = level >= kHighLevel;
  if (items::def_subtype(*contents) == kFood && family == 2 &&
      static_cast<std::int8_t>(it.u8_at(kStateA)) <= 0) {
    std::string_view name;
    Upgrade up{.effect = kFoodEffect};
    // Only negative amounts qualify. At level 50 an amount of -100 becomes CHICKEN and -99 becomes
    // APPLE; at level 30 both become APPLE. Loose food differs: upgrade leaves a value of -100
    // alone at level 30.
    if (amount < -99 && high) {
      name = "CHICKEN";
      up.help = 144;
    } else if (level >= kLowLevel && amount < 0) {
      name = "APPLE";
      up.help = 143;
    } else {
      return std::nullopt;
    }
    const auto def = find_pickup(game, kFood, name);
    if (!def) return std::unexpected(def.error());
    game.items.instances[item].set_i16(kContents, *def);
    return up;
  }
  if (items::def_subtype(*contents) != kTreasure || family != 0 || level < kLowLevel ||
      amount > 10) {
    return std::nullopt;
  }
  // A container of subtype 43 keeps its name, but its value and contents are still changed below.
  if (items::def_subtype(items::instance_def(game.items, item)) != 43) {
    effects::set_item_name(game, item, high ? "CHESTG3" : "CHESTG1");
  }
  ItemInstance& chest = game.items.instances[item];
  if (high) chest.set_i16(kChestValue, 200);
  // A zero state byte swaps the contents for a treasure definition; otherwise the contents stay
  // and the worth goes into kValue. Level 50 writes 200 to kChestValue in both cases, while the
  // 100 of lower levels is written only in the first.
  if (chest.u8_at(kStateA) == 0) {
    if (!high) chest.set_i16(kChestValue, 100);
    const auto def = find_pickup(game, kTreasure, high ? "TREAS_GOLD" : "TREAS_SILVER");
    if (!def) return std::unexpected(def.error());
    game.items.instances[item].set_i16(kContents, *def);
  } else {
    chest.set_i32(kValue, high ? 200 : 100);
  }
  return Upgrade{.effect = kTreasureEffect, .help = high ? 140U : 139U};
}

// Applies the change that a player's class family can make to an item and reports which effect and
// help to show. The low two bits of the class kind give the family: 0 serves treasure, 1 timed
// items, 2 food and 3 traps, so class kind 6 counts as 2. An empty result means the item was left
// alone.
std::expected<std::optional<Upgrade>, std::string> upgrade(Game& game, std::size_t item,
                                                           std::size_t row, const HealOps& ops) {
  const PlayerRecord& p = game.players[row];
  const std::int32_t level = p.i32_at(pf::kLevel);
  const std::int32_t family = p.i32_at(pf::kClassKind) & 3;
  const bool high = level >= kHighLevel;
  ItemInstance& it = game.items.instances[item];
  const ItemDef* def = def_at(game, items::instance_def_index(it));
  if (def == nullptr) return std::unexpected(index_error());
  const std::int32_t kind = items::def_kind(*def);
  const std::int32_t subtype = items::def_subtype(*def);
  const std::int32_t value = it.i32_at(kValue);
  switch (kind) {
    case kPickup:
      // The new values of 100 and 200 fail the limit of 10, so an upgraded treasure no longer
      // qualifies. Upgraded food likewise ends up positive and fails its tests.
      if (subtype == kTreasure && family == 0 && level >= kLowLevel && value <= 10) {
        effects::set_item_name(game, item, high ? "TREAS_GOLD" : "TREAS_SILVER");
        game.items.instances[item].set_i32(kValue, high ? 200 : 100);
        return Upgrade{.effect = kTreasureEffect, .help = high ? 140U : 139U};
      }
      if (subtype == kFood && family == 2) {
        if (value < -99 && high) {
          effects::set_item_name(game, item, "CHICKEN");
          game.items.instances[item].set_i32(kValue, 100);
          return Upgrade{.effect = kFoodEffect, .help = 144};
        }
        if (level >= kLowLevel && value < 0 && value >= -99) {
          effects::set_item_name(game, item, "APPLE");
          game.items.instances[item].set_i32(kValue, 50);
          return Upgrade{.effect = kFoodEffect, .help = 143};
        }
      }
      return std::nullopt;
    case kContainer:
      return upgrade_container(game, item, family, level);
    case kTimed:
      if (family != 1) return std::nullopt;
      // There is no lower level bound here, so level 10 resets the timer too. The effect is held
      // back if the timer still stood at 540 or more: 545 gives the help alone, 539 gives both.
      if (!high) {
        const std::int16_t before = it.i16_at(kTimer);
        it.set_u8(kStateA, 0);
        it.set_u8(kStateB, 0);
        it.set_i16(kTimer, 600);
        return Upgrade{.effect = before < 540 ? kTimerEffect : -1, .help = 141};
      }
      // The rename below sets this word to 0 itself, so an item already opened that way is left
      // alone next time.
      if (it.i16_at(kStatusWord) == 0) return std::nullopt;
      if (std::string opened = items::def_name(*def) + "_D";
          game.tree_entries.contains(opened)) {
        effects::set_item_name(game, item, std::move(opened));
        ItemInstance& door = game.items.instances[item];
        door.set_u8(kStateA, 0);
        door.set_u8(kStateB, 0);
        door.set_i16(kStatusWord, 0);
      } else {
        // eat_food_item reads the item's position after this to place the effect, so the removal
        // must leave the slot readable.
        ops.remove_item(game, item);
      }
      return Upgrade{.effect = kTimerEffect, .help = 142};
    case kTrap:
      if (subtype == 41 || subtype == 43 || family != 3) return std::nullopt;
      if (!high) {
        it.set_i16(kValue, 4);
        return Upgrade{.help = 145};
      }
      // Both trap results keep effect at -1, so eat_food_item shows help only and does not look at
      // the item again after this damage.
      if (auto hit = ops.damage_item(game, 10000.0F, item, 0, p.i32_at(pf::kNumber)); !hit) {
        return std::unexpected(hit.error());
      }
      return Upgrade{.help = 146};
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string missing_item_text(std::string_view name) {
  return "item " + std::string(name);
}

// The table is built on first use and lives until the program ends, so the reference stays valid.
// Passing another table replaces these calls, but renames go straight to effects::set_item_name.
const HealOps& default_heal_ops() {
  static const HealOps ops{
      .add_health = pickups::add_health,
      .new_help = mod::new_help,
      .start_effect_at = [](Game& g, std::int32_t header, const Vec3& at) -> StepError {
        const auto slot = effects::start_effect(g, 0.0F, header, at, 0);
        if (!slot) return slot.error();
        return std::nullopt;
      },
      .damage_item = effects::damage_item,
      .remove_item = [](Game& g, std::size_t item) { item_runtime::remove_item(g, item, true); },
  };
  return ops;
}

// Returns part of the amount as health from level 75 up: 0.1 plus 0.016 for each level above 75.
// At level 100 the share is 0.5, so an amount of 40 gives 20, and other players in range get 10.
// An error on the way skips the help and the effect, but health already given stays.
StepError heal_player(Game& game, float amount, std::size_t row, const Vec3& position,
                      const HealOps& ops) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  const PlayerRecord& p = game.players[row];
  const std::int32_t level = p.i32_at(pf::kLevel);
  if (level < kDrainLevel) return std::nullopt;
  Exact e;
  const float share = e.add(kDrainBase, e.mul(kDrainStep, static_cast<float>(level - kDrainLevel)));
  const float gain = e.mul(share, amount);
  if (e.failed) return errors::numeric_domain();
  if (auto added = ops.add_health(game, gain, row); !added) return added.error();
  const std::int32_t self = p.i32_at(pf::kNumber);
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const PlayerRecord& other = game.players[i];
    // The player is left out by the number in its record, not by row, so the two must agree or it
    // would also receive a half share.
    if (static_cast<std::int32_t>(i) == self ||
        other.i32_at(pf::kPlayState) != play_state::kInPlay) {
      continue;
    }
    const PlayerRecord& attacker = game.players[row];
    // Only x and z count, so a difference in height does not matter. A player exactly at the
    // radius gets nothing.
    const float d =
        e.hypot(e.sub(attacker.f32_at(pf::kTranslation), other.f32_at(pf::kTranslation)),
                e.sub(attacker.f32_at(pf::kTranslation + 8), other.f32_at(pf::kTranslation + 8)));
    const float half = e.mul(gain, 0.5F);
    if (e.failed) return errors::numeric_domain();
    if (attacker.f32_at(kShareRadius) > d) {
      if (auto added = ops.add_health(game, half, i); !added) return added.error();
    }
  }
  ops.new_help(game, kDrainHelp, row, record::read_vec3(game.players[row], pf::kTranslation));
  return ops.start_effect_at(game, kDrainEffect, position);
}

StepError heal_attacker(Game& game, float amount, std::int32_t attacker, const Vec3& position) {
  // An index that names no player is an ordinary case here and does nothing, whereas heal_player
  // asserts on a bad row.
  if (attacker < 0 || static_cast<std::size_t>(attacker) >= game.players.size()) {
    return std::nullopt;
  }
  return heal_player(game, amount, static_cast<std::size_t>(attacker), position);
}

// Runs upgrade and shows its outcome, for treasure, containers, timed items and traps as well as
// food. An error is passed on, an empty result ends quietly, and otherwise the effect appears at
// the item and the help at the player.
StepError eat_food_item(Game& game, std::size_t item, std::size_t row, const HealOps& ops) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  ZEF_ASSERT(item < game.items.instances.size(), "item " + std::to_string(item));
  const std::expected<std::optional<Upgrade>, std::string> up = upgrade(game, item, row, ops);
  if (!up) return up.error();
  if (!*up) return std::nullopt;
  if ((*up)->effect >= 0) {
    const Vec3 at = items::instance_position(game.items.instances[item]);
    if (StepError err = ops.start_effect_at(game, (*up)->effect, at)) return err;
  }
  ops.new_help(game, (*up)->help, row, record::read_vec3(game.players[row], pf::kTranslation));
  return std::nullopt;
}

}  // namespace zef::core::heal
