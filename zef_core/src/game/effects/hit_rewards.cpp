// What a player's hit pays out: experience by the experience class of the
// item or enemy, the kill streak's help, a shattered potion's blast and the
// generator kill counters.

#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/state/record.hpp"

namespace zef::core::effects {

namespace {

constexpr std::size_t kItemWord = 218;       // i16
constexpr std::size_t kItemClass = 240;      // i16
constexpr std::size_t kBlastOrigin = 80;     // f32 x3
constexpr std::size_t kPotionType = 60;      // ItemDef u32
constexpr std::size_t kKillStreak = 2288;    // player i32
constexpr std::size_t kClassRow = 12;        // player u32
constexpr std::size_t kKillCounters = 2876;  // player u32 + 28 n
constexpr std::size_t kPlayerPoint = 96;     // player f32 x3
constexpr std::size_t kEnemyKilled = 748;    // enemy u16
constexpr std::uint32_t kPotionHelp = 14;
constexpr std::uint32_t kStreakHelp = 22;

// Maps the special values -3 and -2 to classes 2 and 1 and any other value below 1 to class 0.
// Positive values pass through, so the caller must still check the result against the table
// length.
std::int32_t experience_class(std::int32_t v) {
  if (v == -3) return 2;
  if (v == -2) return 1;
  if (v < 1) return 0;
  return v;
}

// Experience from table `table` for value `v`: an Exp event (`event_attack`
// for enemies) and the award with `attack_flag`.
StepError award(Game& game, std::size_t player, std::size_t table, std::int32_t v,
                std::int32_t factor, bool event_attack, bool attack_flag) {
  // Item hits use tables 0 and 1, enemy hits 0 to 3. A class past the end of the table is reported
  // as an error before any event is queued.
  const std::vector<std::uint32_t>& t = game.effects.tables.experience[table];
  const auto c = static_cast<std::size_t>(experience_class(v));
  if (c >= t.size()) return std::string("exp table index");
  // A generator hit has factor 5, so a table value of 20 pays 100; enemy hits have factor 1.
  const std::int32_t amount = factor * static_cast<std::int32_t>(t[c]);
  game.events.emplace_back(event::Exp{.player = player, .amount = amount, .attack = event_attack});
  const std::expected<std::int32_t, std::string> r =
      progress::award_progress(game, player, amount, attack_flag ? 1 : 0);
  if (!r) return r.error();
  return std::nullopt;
}

Vec3 player_point(const Game& game, std::size_t player) {
  return record::read_vec3(game.players[player], kPlayerPoint);
}

}  // namespace

// Only two kinds of item pay out: a pickup of subtype 4 explodes and is removed, and a generator
// gives experience. Everything else returns without effect.
StepError reward_item_hit(Game& game, std::size_t player, std::size_t item, bool destroyed) {
  ZEF_ASSERT(player < 4, "player row " + std::to_string(player));
  const ItemDef& def = items::instance_def(game.items, item);
  const std::int32_t kind = items::def_kind(def);
  ItemInstance& it = game.items.instances[item];
  // The blast takes its origin from the instance and its type from the definition, so the item may
  // be removed only after it. If the blast fails, the item stays and no help is requested.
  if (kind == item_kind::kPickup && it.i16_at(kItemWord) < 1 && items::def_subtype(def) == 4) {
    if (StepError e = magic_blast(game, 0.8F, static_cast<std::int32_t>(player),
                                  items::instance_vec3(it, kBlastOrigin),
                                  static_cast<std::int32_t>(def.u32_at(kPotionType)), 0)) {
      return e;
    }
    mod::new_help(game, kPotionHelp, player, player_point(game, player));
    item_runtime::remove_item(game, item, true);
    return std::nullopt;
  }
  if (kind != item_kind::kGenerator) return std::nullopt;
  PlayerRecord& p = game.players[player];
  if (destroyed) {
    // Destroying a generator ends the player's streak of enemy kills.
    p.set_i32(kKillStreak, 0);
    // Counters lie 28 bytes apart, one for each class row: row 3 uses 2876 + 84 = 2960. The
    // assertion keeps the four bytes inside the record.
    const std::size_t at = kKillCounters + 28 * static_cast<std::size_t>(p.u32_at(kClassRow));
    ZEF_ASSERT(at + 4 <= p.size(), "kill counter of class " + std::to_string(p.u32_at(kClassRow)));
    p.set_u32(at, p.u32_at(at) + 1);
  }
  // The table is 1 for a destroyed generator and 0 for one that was only hit.
  return award(game, player, destroyed ? 1 : 0, it.i16_at(kItemClass), 5, false, false);
}

StepError reward_enemy_hit(Game& game, std::size_t player, std::size_t enemy, std::int32_t hit_kind,
                           std::int32_t killed, bool by_attack) {
  ZEF_ASSERT(player < 4, "player row " + std::to_string(player));
  ZEF_ASSERT(enemy < game.enemies.records.size(), "enemy " + std::to_string(enemy));
  const Globals& g = game.globals;
  const EnemyRecord& e = game.enemies.records[enemy];
  const auto type = static_cast<std::int32_t>(e.u32_at(0));
  // The boss type pays nothing until the boss is active.
  if (type == g.boss_type && g.boss_active == 0) return std::nullopt;
  // damage_one passes the enemy's state from before the hit, or 0 when its health was already
  // gone. Such an enemy therefore pays nothing.
  if (hit_kind != 6 && hit_kind != 1) return std::nullopt;
  // An enemy whose killed field is already set does not lengthen the streak, though the award
  // below is still made.
  if (killed > 0 && e.u16_at(kEnemyKilled) == 0) {
    PlayerRecord& p = game.players[player];
    const std::int32_t streak = p.i32_at(kKillStreak) + 1;
    p.set_i32(kKillStreak, streak);
    // The help is requested at the tenth kill and at each further one of the streak, but not on a
    // level with a boss type.
    if (streak >= 10 && g.boss_type < 0) {
      mod::new_help(game, kStreakHelp, player, player_point(game, player));
    }
  }
  // Adds 2 for an attack and 1 for a kill, so a kill by attack reads table 3 and a plain effect
  // hit table 0. The enemy type serves as the experience value.
  const std::size_t table = (by_attack ? 2U : 0U) + (killed != 0 ? 1U : 0U);
  return award(game, player, table, type, 1, true, by_attack);
}

}  // namespace zef::core::effects
