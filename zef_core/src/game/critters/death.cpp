// The end of a critter's death: the experience it pays, the item it drops,
// its removal with its chain, and the end of a boss fight.

#include <string_view>
#include <utility>

#include "ai_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/dynamic_headers.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::critter_ai {

using namespace detail;

StepError award_kill_experience(Game& game, float amount, std::size_t row) {
  ZEF_ASSERT(row <= 3, "critter experience for player " + std::to_string(row));
  if (!player_in_play(game, row)) return std::nullopt;
  constexpr std::int32_t kWholeExperience = 0;
  const auto awarded =
      progress::award_progress(game, row, saturating_cast<std::int32_t>(amount), kWholeExperience);
  if (!awarded) return awarded.error();
  return std::nullopt;
}

}  // namespace zef::core::critter_ai

namespace zef::core {

std::string default_enemy_name(const Game& game) {
  constexpr std::int32_t kSpecialText = 32;
  for (const auto& [kind, text] : game.level_texts) {
    if (kind == kSpecialText && !text.empty()) return text;
  }
  return game.world_name;
}

}  // namespace zef::core

namespace zef::core::critter_ai {

namespace {

constexpr std::int32_t kBossKind = 4;
constexpr std::size_t kCarried = 2900;   // i32: item instance + 1, 0 none
constexpr std::size_t kItemState = 225;  // item instance byte
constexpr std::uint8_t kDroppedItem = 10;
constexpr std::int32_t kCarrierKind = 7;
constexpr std::int32_t kLookoutKind = 8;
constexpr std::uint32_t kCarrierHelp = 138;
constexpr std::uint32_t kLookoutHelp = 134;
constexpr std::uint64_t kAllPlayers = static_cast<std::uint64_t>(-1);
constexpr std::int32_t kSpecialKind = 1;
constexpr std::int32_t kSpecialSubtype = 16;

// "GARG" and the level's first non-empty text of kind 32 (else the fallback
// text), in upper case.
std::string special_name(const Game& game) {
  std::string text = default_enemy_name(game);
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return "GARG" + text;
}

constexpr std::size_t kKeyOffset = 208;  // TYPE f32 x 3
constexpr std::size_t kWorldOrderSearched = 14;
constexpr std::int32_t kLastKeyedBoss = 41;
constexpr std::size_t kKeptTypeValue = 120;  // TYPE f32 kept with the boss's record

constexpr std::size_t kKeySet = 1;  // the definition set searched first
constexpr std::string_view kKeyName = "BOSSKEY";
constexpr std::string_view kKeyFollowName = "BOSSKEY2";
constexpr std::uint32_t kKeyEffectFlags = 0x8000'0040;
constexpr float kKeyFollowTime = 30.0F;
constexpr std::uint16_t kNoSequence = 0xFFFF;

// The level's definition named `name` (set 1 first, then the whole list)
// registered as a dynamic effect header: its number, or -1 when there is no
// such definition or no header left. The definition's 16-byte value is the
// header: tree, frames and timing (the halves of the f32 word), repeat and
// source.
std::int32_t register_key_header(Game& game, std::string_view name) {
  std::optional<ItemNameValue> v = item_collision::find_item_def_in_set(game, kKeySet, name);
  if (!v) v = item_collision::find_item_def(game, name);
  if (!v) return -1;
  const std::uint32_t timing = float_bits(v->collision_value);
  return effects::alloc_dynamic_header(
      game.effects, EffectHeader{.tree = v->item_index,
                                 .frames = static_cast<std::uint16_t>(timing & 0xFFFFU),
                                 .timing = static_cast<std::uint16_t>(timing >> 16),
                                 .repeat = v->collision_half,
                                 .source = v->set});
}

// The boss's end: the fight is over, the world's bit for the players in
// play, the key's effect and point for the camera and the HUD. A key point
// out of the numeric domain ends it after the flags and bits are written.
StepError end_boss_fight(Game& game, std::size_t slot) {
  game.globals.boss_is_dead = 1;
  game.globals.good_wizard = 1;
  game.player_state.good_wizard.pending = 1;
  std::uint16_t bit = 1;
  const std::size_t searched = std::min(game.world_order.size(), kWorldOrderSearched);
  for (std::size_t i = 0; i < searched; ++i) {
    if (game.world_order[i] == game.globals.cur_world) {
      bit = static_cast<std::uint16_t>(1U << i);
      break;
    }
  }
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    if (!player_in_play(game, p)) continue;
    PlayerRecord& r = game.players[p];
    r.set_u16(player_field::kFirstFlags, r.u16_at(player_field::kFirstFlags) | bit);
  }
  const Vec3 base = record::read_vec3(rec(game, slot), cf::kHomePosition);
  const Vec3 offset = record::read_vec3(critters::type_record(game, slot), kKeyOffset);
  Exact x;
  const Vec3 key{x.add(base[0], offset[0]), x.add(base[1], offset[1]), x.add(base[2], offset[2])};
  if (x.failed) return errors::numeric_domain();
  if (game.globals.boss_type <= kLastKeyedBoss) {
    const std::int32_t header = register_key_header(game, kKeyName);
    const std::int32_t follow = register_key_header(game, kKeyFollowName);
    if (header >= 0) {
      const std::expected<std::int32_t, std::string> effect =
          effects::start_effect(game, 0.0F, header, key, kKeyEffectFlags);
      if (!effect) return effect.error();
      if (*effect >= 0) {
        effects::set_effect_sequence(game, *effect, kKeyFollowTime,
                                     follow >= 0 ? static_cast<std::uint16_t>(follow) : kNoSequence,
                                     0);
      }
    }
    game.events.emplace_back(event::BossKey{.position = key});
    game.critters.boss.key_focus = key;
  }
  game.critters.health_meters.hidden = true;
  return std::nullopt;
}

}  // namespace

const DeathOps& default_death_ops() {
  static const DeathOps ops{
      .start_bag_effect = [](Game& game, const Vec3& at, std::size_t item) -> StepError {
        const auto slot = effects::start_bag_effect(game, at, static_cast<std::int32_t>(item));
        if (!slot) return slot.error();
        return std::nullopt;
      }};
  return ops;
}

StepError drop_carried_item(Game& game, std::size_t slot) {
  return drop_carried_item(game, slot, default_death_ops());
}

StepError drop_carried_item(Game& game, std::size_t slot, const DeathOps& ops) {
  const std::int32_t carried = rec(game, slot).i32_at(kCarried);
  const std::int32_t kind = critters::get_kind(game, slot);
  std::int64_t item = 0;
  if (carried == 0) {
    // A kind-7 critter without an item drops the level's special item.
    if (kind != kCarrierKind) return std::nullopt;
    const auto def = items::find_def(game.items, kSpecialKind, kSpecialSubtype, special_name(game));
    if (!def) return std::nullopt;
    const auto made = items::create_item(game, static_cast<std::uint32_t>(*def), std::nullopt);
    if (!made) return made.error();
    item = static_cast<std::int64_t>(*made);
    mod::new_help(game, kCarrierHelp, kAllPlayers, std::nullopt);
  } else {
    rec(game, slot).set_i32(kCarried, 0);
    item = std::int64_t{carried} - 1;
    if (item < 0 || static_cast<std::uint64_t>(item) >= game.items.instances.size()) {
      return std::string("critter carried item");
    }
    if (kind == kCarrierKind) mod::new_help(game, kCarrierHelp, kAllPlayers, std::nullopt);
    if (kind == kLookoutKind) mod::new_help(game, kLookoutHelp, kAllPlayers, std::nullopt);
  }
  game.items.instances[static_cast<std::size_t>(item)].set_u8(kItemState, kDroppedItem);
  return ops.start_bag_effect(game, record::read_vec3(rec(game, slot), cf::kRaisedPoint),
                              static_cast<std::size_t>(item));
}

StepError remove_dead_critter(Game& game, std::size_t slot) {
  const CritterInstance& c = critters::get_live_critter(game, slot);
  if (critters::get_kind(game, slot) == kBossKind && !c.parent) {
    if (StepError e = end_boss_fight(game, slot)) return e;
  }
  // The chain goes from its end; at most 17 members, so a bad link cannot loop.
  const std::vector<std::size_t> members = critters::child_chain(game.critters.table, slot);
  for (auto m = members.rbegin(); m != members.rend(); ++m) game.critters.table[*m].reset();
  if (std::cmp_equal(game.extra.boss_crit_inst, slot + 1)) {
    const auto bytes = rec(game, slot).range(0, rec(game, slot).size());
    game.critters.boss.kept_record.assign(bytes.begin(), bytes.end());
    game.critters.boss.kept_type_value = critters::read_type_f32(game, slot, kKeptTypeValue);
  }
  game.critters.table[slot].reset();
  // A member leaving alone: the chain ends before it rather than naming an empty slot.
  for (std::optional<CritterInstance>& other : game.critters.table) {
    if (other && other->child == slot) other->child.reset();
  }
  return std::nullopt;
}

}  // namespace zef::core::critter_ai
