/*
 * Applies damage to enemy records and carries out what follows from it: healing, sounds, impact
 * effects, death and release of the slot. damage_enemy packs its arguments into an EnemyHit for
 * damage_enemy_at, which sends ghosts to ghost_hit and other types through scaled_amount and
 * record_hit before it lowers health. A fatal hit on anything but the boss reaches kill_enemy,
 * which marks the slot as dying and unlinks it from its generator; remove_enemy is the separate
 * step that drops items and frees the slot. State lives in Game, and an error returns at once
 * without undoing fields already written.
 */
#include "zef/core/game/enemies/enemy_damage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/placement.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/heal.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::enemies {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;
using collision::detail::Exact;

constexpr std::int32_t kGhostType = 30;    // takes one per hit, wakes after hits
constexpr std::int32_t kUntouchable = 31;  // never damaged
constexpr std::int32_t kSharedType = 29;   // damage shared between the players
constexpr std::int32_t kShooterType = 27;  // fires a shot when it leaves
constexpr std::int32_t kGargType = 32;     // drops its GARG item when it leaves
constexpr std::int32_t kBomberLogic = 18;
constexpr std::int32_t kPatrolLogic = 12;
constexpr std::int32_t kLookoutLogic = 15;
// The 16-bit pattern of -18, the negated kBomberLogic. unlink_enemy stores it so that later tests
// for bomber logic on the same record fail.
constexpr std::uint16_t kUnBomber = 0xFFEE;

// The low four bits hold one element number from 0 to 15, not four separate flags, so they are
// replaced as a group and compared as a value.
constexpr std::uint32_t kElementBits = 0xFU;
constexpr std::uint32_t kGhostBane = 0x200U;
constexpr std::uint32_t kLifeSteal = 0x80'0000U;
constexpr std::uint32_t kNoImpact = 0x100'0000U;
constexpr std::uint32_t kTrampleBit = 1U << 19;

constexpr std::int32_t kWipeOutOption = 3;
constexpr float kWipeOut = 10000.0F;
constexpr std::size_t kLevelValue = 156;   // f32: the level compared with the player's
constexpr std::size_t kLevelDamage = 188;  // f32: the level's damage factor
constexpr float kLevelBelow = 0.01F;       // 0x3C23D70A
constexpr float kLevelAbove = 0.1F;        // 0x3DCCCCCD
constexpr float kBomberStrength = 50.0F;
constexpr std::int32_t kFlashValue = 999;

// Generator item instance bytes.
constexpr std::size_t kGenLive = 242;
constexpr std::size_t kGenAppended = 244;
constexpr std::size_t kGenNewest = 245;
constexpr std::size_t kGenLookout = 247;
constexpr std::size_t kGenPatrol = 250;
// Only generators whose item definition has this kind get their live count lowered in
// unlink_enemy.
constexpr std::int32_t kCountingKind = 3;

constexpr std::size_t kItemDropState = 225;  // u8
constexpr std::size_t kItemTimer = 256;      // i16
constexpr std::size_t kDefSubtype = 4;
constexpr std::size_t kDefName = 40;
// A name that fills all 20 bytes has no terminating zero, so readers must stop at this length as
// well as at a zero byte.
constexpr std::size_t kDefNameLength = 20;
constexpr std::uint32_t kGargKind = 1;
constexpr std::uint32_t kGargSubtype = 16;

constexpr std::size_t kKillTally = 2860;
constexpr std::size_t kKillTallyStride = 28;
constexpr std::size_t kShotHeader = 88;

// Every slot lookup through here is bounds-checked. Helpers that index the records directly rely
// on damage_enemy_at or remove_enemy having come through here first with the same slot.
EnemyRecord& rec(Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  return game.enemies.records[slot];
}

// Attackers 0 to 3 are indices into game.players. Any other value, such as -1, gets no life steal,
// level scaling, minimum damage or kill count.
bool is_player(std::int32_t attacker) {
  return attacker >= 0 && attacker <= 3;
}

// Generator references are one-based, with 0 meaning none: reference 5 is instance 4. Callers must
// test for 0 first, because 0 - 1 wraps to 0xFFFFFFFF and fails the bounds check.
ItemInstance& generator_item(Game& game, std::uint32_t generator) {
  const std::size_t k = generator - 1U;
  ZEF_ASSERT(k < game.items.instances.size(), "generator item");
  return game.items.instances[k];
}

// The bag of a dropped item; the bag's slot is not needed.
StepError bag_effect(Game& game, const Vec3& at, std::size_t item) {
  const auto slot = effects::start_bag_effect(game, at, static_cast<std::int32_t>(item));
  if (!slot) return slot.error();
  return std::nullopt;
}

// The type-27 departure shot: header 88 flying with `velocity`, then 89.
StepError launch_departure(Game& game, const Vec3& at, const Vec3& velocity) {
  constexpr std::uint32_t kShotFlags = 0x8C01;
  constexpr std::uint32_t kShotDamageFlags = 0x10'0020;
  constexpr std::int16_t kShotFollowHeader = 89;
  const std::expected<std::int32_t, std::string> e =
      effects::start_effect(game, 0.0F, static_cast<std::int32_t>(kShotHeader), at, kShotFlags);
  if (!e) return e.error();
  // A negative slot means no effect was started. That counts as success, so the enemy still
  // leaves, just without a shot.
  if (*e < 0) return std::nullopt;
  const auto slot = static_cast<std::size_t>(*e);
  critter_hits::place_effect(game, *e, 0.0F, 3.0F, velocity, std::nullopt);
  effects::set_effect_params(game.effects.records, slot, 50.0F, 0.0F, 0.0F, kShotDamageFlags, 0);
  effects::set_effect_sequence(game.effects.records, slot, 3.0F, kShotFollowHeader, -1);
  return std::nullopt;
}

// A killing hit is shown at the enemy's kAttnPos point. A hit it survives uses the point from
// hit_point_if_tall when there is one, and otherwise falls back to the same place.
StepError impact_effect(Game& game, std::size_t slot, const EnemyHit& hit, std::uint32_t flags,
                        bool killed, const EnemyHitOps& ops) {
  const EnemyRecord& e = game.enemies.records[slot];
  Vec3 point = record::read_vec3(e, ef::kAttnPos);
  if (!killed) {
    if (const std::optional<Vec3> tall = hit_point_if_tall(hit.point, game.enemies.records, slot)) {
      point = *tall;
    }
  }
  // The stored matrix has four floats per row, 16 bytes, while Orientation packs three. Row 1,
  // column 2 is read at kMatrix + 24 and lands in rows[5]; the fourth float of each row is
  // skipped.
  Orientation rows{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) rows[r * 3 + c] = e.f32_at(ef::kMatrix + r * 16 + c * 4);
  }
  return ops.start_hit_effect(game, e.f32_at(ef::kHeight), point, rows, flags, killed,
                              e.i32_at(ef::kType));
}

// Special types keep their own flash only for hits without an element. With an element they fall
// through to the height test like other enemies, so one no taller than 2.0 gets no flash at all.
void death_flash(Game& game, std::size_t slot, std::uint32_t flags) {
  EnemyRecord& e = game.enemies.records[slot];
  const std::uint32_t element = flags & kElementBits;
  const std::int32_t type = e.i32_at(ef::kType);
  if (type == kSharedType && element == 0) {
    skin::set_effect(e, ef::kSkin, 0.5F, 21, 15, 0.0F);
  } else if ((type == 5 || type == 11) && element == 0) {
    skin::set_effect(e, ef::kSkin, 0.5F, 20, 10, 0.0F);
  } else if (e.f32_at(ef::kHeight) > 2.0F) {
    // Elements 0 to 4 map to kinds 10 to 14, and higher ones share kind 4: element 3 gives 13,
    // element 7 gives 4.
    const auto kind = static_cast<std::uint8_t>(element < 5 ? element + 10 : 4);
    skin::set_effect(e, ef::kSkin, 0.5F, kind, 10, 0.0F);
  }
}

// Steps 10-17 of a hit of an ordinary type; the amount after the sharing.
std::expected<float, std::string> record_hit(Game& game, std::size_t slot, float a,
                                             const EnemyHit& hit, std::uint32_t flags) {
  // The pending damage, flags and knock add up over hits until other code consumes them. Pending
  // damage takes the amount before the reduction for kSharedType below, so it can exceed the
  // health actually lost.
  EnemyRecord& e = game.enemies.records[slot];
  Exact x;
  e.set_f32(ef::kPendingDamage, x.add(e.f32_at(ef::kPendingDamage), a));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  std::uint32_t pending = e.u32_at(ef::kPendingFlags);
  // A new element replaces the pending one, since OR-ing two numbers would make a third. Pending
  // 0x23 with new flags 0x204 becomes 0x20 | 0x204 = 0x224; a hit without an element keeps the old
  // one.
  if ((flags & kElementBits) != 0) pending &= ~kElementBits;
  e.set_u32(ef::kPendingFlags, pending | flags);
  if (hit.knock) {
    for (std::size_t i = 0; i < 3; ++i) {
      const std::size_t at = ef::kPendingKnock + i * 4;
      e.set_f32(at, x.add(e.f32_at(at), (*hit.knock)[i]));
    }
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  if (e.i32_at(ef::kType) == kSharedType) {
    const std::int32_t n = game.globals.num_in_game_players;
    // An amount of 40 becomes 20 with two players in the game and 30 with three or four; alone, a
    // player deals the full 40.
    if (n == 2) a = x.mul(a, 0.5F);
    if (n > 2) a = x.mul(a, 0.75F);
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  return a;
}

// Steps 5-9: the amount of an ordinary hit before it is recorded.
std::expected<float, std::string> scaled_amount(Game& game, std::size_t slot, const EnemyHit& hit,
                                                std::uint32_t& flags, const EnemyHitOps& ops) {
  // flags is the caller's own variable, taken by reference, and damage_enemy_at hands the same
  // variable to record_hit afterwards. This function must therefore run first.
  EnemyRecord& e = game.enemies.records[slot];
  float a = hit.amount;
  const bool player = is_player(hit.attacker);
  if (player && (hit.flags & kLifeSteal) != 0) {
    // Life steal is limited to the health the enemy has left, and the cap applies to the damage as
    // well: 50 against 20 health heals 20 and carries on as 20. The healing happens before the
    // level, armour and shrink steps, so they do not change it.
    a = std::min(a, e.f32_at(ef::kHealth));
    if (StepError err = ops.heal_player(game, a, hit.attacker, record::read_vec3(e, ef::kPos))) {
      return std::unexpected(*err);
    }
  }
  Exact x;
  const float level = game.level_record.f32_at(kLevelValue);
  // A level value of 0 or below turns the level comparison off, and hits from non-players skip it.
  if (player && level > 0.0F) {
    const auto m =
        static_cast<float>(game.players[static_cast<std::size_t>(hit.attacker)].i32_at(pf::kLevel));
    float f = 1.0F;
    // Each level the player is short costs 1 percent, and each level ahead adds 10 percent. With a
    // level value of 30, a player at 20 gets 1 - 10 * 0.01 = 0.9, and one at 40 gets 10 * 0.1 + 1
    // = 2.0. Equal levels keep the factor 1.
    if (level > m) f = x.add(1.0F, -x.mul(x.sub(level, m), kLevelBelow));
    if (level < m) f = x.add(x.mul(x.add(m, -level), kLevelAbove), 1.0F);
    a = x.mul(a, f);
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  if (StepError err = damage::apply_damage_flags(
          e.f32_at(ef::kArmor), a, flags, e.u32_at(ef::kArmorType), game.globals.boss_type)) {
    return std::unexpected(*err);
  }
  // Any shrink value below 1 doubles the damage; how far below makes no difference.
  if (game.globals.enemy_shrink < 1.0F) {
    a = x.mul(a, 2.0F);
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  // The minimum comes after all the scaling, so a player's hit that was brought down to 0.3 still
  // counts as 1. Sharing in record_hit comes later and can lower it again, to 0.5 with two
  // players. Hits from others have no minimum and may end at 0.
  if (player && a < 1.0F) a = 1.0F;
  return a;
}

// hit.amount is never read here: a ghost loses all its health to a kGhostBane hit, a count of its
// touch delay while in kNoAi, or exactly 1 health otherwise. The result is 1 when it dies and 0
// when it does not.
std::expected<std::int32_t, std::string> ghost_hit(Game& game, std::size_t slot,
                                                   const EnemyHit& hit, const EnemyHitOps& ops) {
  EnemyRecord& e = game.enemies.records[slot];
  const bool player = is_player(hit.attacker);
  const Vec3 pos = record::read_vec3(e, ef::kPos);
  Exact x;
  if ((hit.flags & kGhostBane) != 0) {
    if (player) {
      const std::int32_t v =
          game.players[static_cast<std::size_t>(hit.attacker)].i32_at(pf::kLevel);
      // From level 76 the player gains part of the ghost's remaining health: 0.232 of it at 76,
      // and 25 * 0.032 + 0.2 = 1.0, all of it, at 100. The health must be read before it is set to
      // 0 below.
      if (v >= 76) {
        const float g =
            x.mul(x.add(x.mul(static_cast<float>(v - 75), 0.032F), 0.2F), e.f32_at(ef::kHealth));
        if (x.failed) return std::unexpected(errors::numeric_domain());
        if (StepError err = ops.add_health(game, g, hit.attacker)) return std::unexpected(*err);
      }
    }
    e.set_f32(ef::kHealth, 0.0F);
  } else if (e.i32_at(ef::kState) == enemy_state::kNoAi) {
    if (hit.sound != 0) {
      if (StepError err = ops.play_at(game, 60, pos, 127, 120)) return std::unexpected(*err);
    }
    // A ghost in kNoAi spends hits on its touch delay. With a delay of 3, the first two hits
    // return 0, the third wakes it, and only the fourth costs health.
    const auto left = static_cast<std::int16_t>(e.i16_at(ef::kTouchDelay) - 1);
    e.set_i16(ef::kTouchDelay, left);
    if (left > 0) return 0;
    e.set_i32(ef::kState, enemy_state::kActive);
    if (hit.sound != 0) {
      if (StepError err = sound::play_panned(game, 103, sound::request_at(pos), 224, 13)) {
        return std::unexpected(*err);
      }
    }
    // The waking ghost starts with a fresh skin entry, side tables, ground contact and points. The
    // waking hit returns before the health check, so it can never kill.
    if (slot < game.enemies.skins.size()) game.enemies.skins[slot] = SkinDrawEntry{};
    reset_side_tables(game, slot, 1);
    if (StepError err = attach_ground(game, slot)) return std::unexpected(*err);
    if (StepError err = sync_points(game, slot)) return std::unexpected(*err);
    return 0;
  } else {
    e.set_f32(ef::kHealth, x.add(e.f32_at(ef::kHealth), -1.0F));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if (player) {
      PlayerRecord& p = game.players[static_cast<std::size_t>(hit.attacker)];
      // With the trample bit a player is rewarded for each ordinary hit, not only for the kill:
      // variant 2 goes through award_progress, other variants give 1 health. Without the bit the
      // player gets a help message instead.
      if ((p.u32_at(pf::kResistance) & kTrampleBit) != 0) {
        if (e.u16_at(ef::kVariant) == 2) {
          const auto r =
              progress::award_progress(game, static_cast<std::size_t>(hit.attacker), 1, -2);
          if (!r) return std::unexpected(r.error());
        } else {
          p.set_f32(pf::kHealth, x.add(p.f32_at(pf::kHealth), 1.0F));
          if (x.failed) return std::unexpected(errors::numeric_domain());
        }
      } else {
        ops.new_help_at_player(game, 0, static_cast<std::uint64_t>(hit.attacker));
      }
    }
  }
  if (e.f32_at(ef::kHealth) > 0.0F) return 0;
  // Ghosts queue their death sound directly instead of calling play_enemy_death. Without sound
  // tables no panning is computed and the ghost dies silently.
  if (hit.sound != 0 && game.sound.tables) {
    const auto pan = sound::pan_for(game, sound::request_at(pos));
    if (!pan) return std::unexpected(pan.error());
    game.events.emplace_back(
        event::Sound{.id = 101, .position = pos, .volume = 127, .priority = 22, .pan = *pan});
  }
  if (StepError err = kill_enemy(game, slot, hit.attacker, ops)) return std::unexpected(*err);
  if (player) count_kill(true, hit.attacker, game);
  return 1;
}

// The type-27 departure shot toward its target (or the first player in play).
StepError departure_shot(Game& game, std::size_t slot, const EnemyHitOps& ops) {
  const EnemyRecord& e = game.enemies.records[slot];
  // A negative target means none was chosen, so the lowest-numbered player whose play state is 1
  // is used. With nobody in play, or a target above 3, no shot is fired and the call still
  // succeeds.
  std::int32_t p = e.i16_at(ef::kTarget);
  if (p < 0) {
    for (std::int32_t k = 0; k < 4 && p < 0; ++k) {
      if (game.players[static_cast<std::size_t>(k)].i32_at(pf::kPlayState) == 1) p = k;
    }
    if (p < 0) return std::nullopt;
  }
  if (p > 3) return std::nullopt;
  const auto& headers = game.effects.tables.headers;
  // A missing header is treated as no shot rather than an error, so it must be tested before the
  // launch tries to start that effect.
  if (headers.size() <= kShotHeader || !headers[kShotHeader]) return std::nullopt;
  const Vec3 pos = record::read_vec3(e, ef::kPos);
  const Vec3 target = record::read_vec3(game.players[static_cast<std::size_t>(p)], 80);
  Exact x;
  Vec3 d{x.sub(target[0], pos[0]), x.sub(target[1], pos[1]), x.sub(target[2], pos[2])};
  if (x.failed) return errors::numeric_domain();
  const collision::Outcome<float> n = collision::normalize_vector(d);
  if (!n) return fmt::format("unsupported collision path: {}", n.error());
  const float s = x.add(x.add(x.mul(d[0], d[0]), x.mul(d[1], d[1])), x.mul(d[2], d[2]));
  if (x.failed) return errors::numeric_domain();
  Vec3 dir{0.0F, 0.0F, 1.0F};
  // After normalizing, the squared length is about 1, or near 0 when both positions coincide. In
  // the second case there is no usable angle, and the default direction along +z stays.
  if (!(s < 0.001F)) {
    const float h = x.hypot(d[0], d[2]);
    if (x.failed) return errors::numeric_domain();
    const ps2fpu::Result up = libm::atan2f(d[1], h);
    const ps2fpu::Result yaw = libm::atan2f(d[0], d[2]);
    if (!up || !yaw) return errors::numeric_domain();
    // The shot rises at only half the angle to the target: a target 45 degrees up gives 22.5
    // degrees. The yaw is used in full.
    const float pitch = x.mul(*up, 0.5F);
    if (x.failed) return errors::numeric_domain();
    const auto m = enemy_ai::rotation_matrix(pitch, *yaw, 0.0F);
    if (!m) return m.error();
    // Elements 8 to 10 are the matrix's third row, its forward axis, which becomes the flight
    // direction and is scaled to a speed of 20 below.
    dir = {(*m)[8], (*m)[9], (*m)[10]};
  }
  const Vec3 velocity{x.mul(20.0F, dir[0]), x.mul(20.0F, dir[1]), x.mul(20.0F, dir[2])};
  if (x.failed) return errors::numeric_domain();
  return ops.launch_departure_shot(game, pos, velocity);
}

// The GARG item of a leaving type-32 enemy.
StepError drop_garg_item(Game& game, std::size_t slot, const EnemyHitOps& ops) {
  // The first non-empty slot name of type 32 wins, and the default enemy name serves when there is
  // none.
  std::string name = default_enemy_name(game);
  for (const EnemySlotName& n : game.enemy_slot_names) {
    if (n.type == kGargType && !n.name.empty()) {
      name = n.name;
      break;
    }
  }
  std::string wanted = "GARG" + name;
  // Only the wanted name is put in upper case, and only for ASCII letters: "abc" gives "GARGABC".
  // Definition names are compared as stored, so one with lower-case letters never matches.
  std::ranges::transform(wanted, wanted.begin(), [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  });
  const std::vector<ItemDef>& defs = *game.items.defs;
  for (std::size_t d = 0; d < defs.size(); ++d) {
    const ItemDef& def = defs[d];
    std::string def_name;
    for (std::size_t i = 0; i < kDefNameLength && def.u8_at(kDefName + i) != 0; ++i) {
      def_name.push_back(static_cast<char>(def.u8_at(kDefName + i)));
    }
    // Name, kind and subtype must all agree, and the first such definition is used. If none fits,
    // the enemy leaves without a drop and without an error.
    if (def_name != wanted || def.u32_at(0) != kGargKind ||
        def.u32_at(kDefSubtype) != kGargSubtype) {
      continue;
    }
    const auto made = ops.create_item(game, d);
    if (!made) return made.error();
    // An empty result means no item was created; this too ends without an error.
    if (!*made) return std::nullopt;
    ItemInstance& item = game.items.instances.at(**made);
    item.set_u8(kItemDropState, 0);
    item.set_i16(kItemTimer, 60);
    record::write_vec3(item, item_field::kPosition,
                       record::read_vec3(game.enemies.records[slot], ef::kPos));
    return ops.add_item_collision(game, **made);
  }
  return std::nullopt;
}

}  // namespace

const EnemyHitOps& default_hit_ops() {
  // One table is built on first use and shared by all callers. Several entries are small adapters
  // that discard the slot or value their function returns and pass on only its error, because the
  // table's signatures want a StepError.
  static const EnemyHitOps ops{
      .heal_player = [](Game& g, float a, std::int32_t p,
                        const Vec3& at) { return heal::heal_attacker(g, a, p, at); },
      .play_enemy_hurt = sound::play_enemy_hurt,
      .play_enemy_death = sound::play_enemy_death,
      .play_at = sound::play_at,
      .start_hit_effect = [](Game& g, float h, const Vec3& p, const Orientation& o, std::uint32_t f,
                             bool k, std::int32_t t) -> StepError {
        const auto slot =
            effects::start_hit_effect(g, h, p, o, f, k, static_cast<std::uint32_t>(t));
        if (!slot) return slot.error();
        return std::nullopt;
      },
      .suicide_explosion = effects::suicide_explosion,
      .add_health = [](Game& g, float a, std::int32_t p) -> StepError {
        const auto added = pickups::add_health(g, a, static_cast<std::size_t>(p));
        if (!added) return added.error();
        return std::nullopt;
      },
      .start_bag_effect = bag_effect,
      .create_item = [](Game& g,
                        std::size_t def) -> std::expected<std::optional<std::size_t>, std::string> {
        auto made = items::create_item(g, static_cast<std::uint32_t>(def), std::nullopt);
        if (!made) return std::unexpected(std::move(made.error()));
        return *made;
      },
      .add_item_collision = [](Game& g, std::size_t k) -> StepError {
        const auto placed = items::add_item_collision(g.items, k, g.collision.world);
        if (!placed) return placed.error();
        return std::nullopt;
      },
      .launch_departure_shot = launch_departure,
      .kill_effect = static_cast<void (*)(Game&, std::size_t, bool)>(effects::kill_effect),
      .kill_owned_effects = effects::kill_owned_effects,
      .new_help_at_player = mod::new_help_at_player,
  };
  return ops;
}

// Returns -1 if the enemy cannot be hit now, 0 if it survives and 1 if its health is used up.
// Errors travel separately in the expected, so -1 is not a failure.
std::expected<std::int32_t, std::string> damage_enemy_at(Game& game, std::size_t slot,
                                                         const EnemyHit& hit,
                                                         const EnemyHitOps& ops) {
  EnemyRecord& e = rec(game, slot);
  const std::int32_t state = e.i32_at(ef::kState);
  const std::int32_t type = e.i32_at(ef::kType);
  if (state == enemy_state::kActiveToo || state == enemy_state::kDying || type == kUntouchable) {
    return -1;
  }
  // Health before the hit is kept for the boss case below, where it tells the fatal hit from later
  // ones.
  const float h0 = e.f32_at(ef::kHealth);
  const bool player = is_player(hit.attacker);
  if (player) game.activity_flag = 1;
  if (type == kGhostType) return ghost_hit(game, slot, hit, ops);

  // Ghosts have already returned, so the time since the last hit and the hit count are kept only
  // for other types.
  e.set_i16(ef::kSinceHit, 0);
  std::uint32_t flags = hit.flags;
  const auto scaled = scaled_amount(game, slot, hit, flags, ops);
  if (!scaled) return std::unexpected(scaled.error());
  const auto shared = record_hit(game, slot, *scaled, hit, flags);
  if (!shared) return std::unexpected(shared.error());
  const float a = *shared;
  std::int32_t k = hit.sound;
  if (a > 0.0F) {
    // Only hits that do damage count and make a hurt or death sound. A hit reduced to 0 is silent,
    // but can still show an impact effect.
    e.set_i16(ef::kHitCount, static_cast<std::int16_t>(e.i16_at(ef::kHitCount) + 1));
  } else {
    k = 0;
  }
  Exact x;
  e.set_f32(ef::kHealth,
            x.add(e.f32_at(ef::kHealth), game.globals.options == kWipeOutOption ? -kWipeOut : -a));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const float health = e.f32_at(ef::kHealth);
  const auto fight = enemy_fight(game, health, type);
  if (!fight) return std::unexpected(fight.error());
  e.set_f32(ef::kFight, *fight);

  const std::uint32_t generator = e.u32_at(ef::kGenerator);
  const std::uint16_t logic = e.u16_at(ef::kLogic);
  // The generator is told of every hit here, fatal or not. This has to come before kill_enemy,
  // whose unlinking clears the reference to the generator.
  if (generator != 0) {
    ItemInstance& g = generator_item(game, generator);
    if (logic == kPatrolLogic && e.i16_at(ef::kLogicStage) <= 1) {
      g.set_u8(kGenPatrol, 7);
      g.set_u8(kGenAppended, 3);
    }
    if (logic == kLookoutLogic) g.set_u8(kGenLookout, 0);
  }
  const bool boss = type == game.globals.boss_type;
  const bool impact = (flags & kNoImpact) == 0 && !boss;
  if (health > 0.0F) {
    if (k != 0) {
      if (StepError err = ops.play_enemy_hurt(game, slot, k)) return std::unexpected(*err);
    }
    if (impact) {
      if (StepError err = impact_effect(game, slot, hit, flags, false, ops)) {
        return std::unexpected(*err);
      }
    }
    return 0;
  }
  // The boss is not passed to kill_enemy, so its record is neither marked as dying nor unlinked
  // here. Later hits return 1 again, but the h0 test lets only the one that took it from above 0
  // count as a kill.
  if (boss) {
    if (h0 > 0.0F) count_kill(player, hit.attacker, game);
    return 1;
  }
  if (k != 0) {
    if (logic == kBomberLogic) game.events.emplace_back(event::StopSound{.id = 55});
    if (StepError err = ops.play_enemy_death(game, slot, k)) return std::unexpected(*err);
  }
  if (StepError err = kill_enemy(game, slot, hit.attacker, ops)) return std::unexpected(*err);
  count_kill(player, hit.attacker, game);
  // Attackers below -1 kill without flash or impact effect. The impact also needs a hit without
  // the kNoImpact flag.
  if (hit.attacker >= -1) {
    death_flash(game, slot, flags);
    if (slot < game.enemies.skins.size()) game.enemies.skins[slot].value = kFlashValue;
    if (impact) {
      if (StepError err = impact_effect(game, slot, hit, flags, true, ops)) {
        return std::unexpected(*err);
      }
    }
  }
  return 1;
}

std::expected<std::int32_t, std::string> damage_enemy(Game& game, float amount, std::size_t enemy,
                                                      std::int32_t attacker, std::uint32_t flags,
                                                      std::uint32_t, const HitVector& push,
                                                      std::int32_t source) {
  std::optional<Vec3> knock;
  // The push vector counts only when marked as present; otherwise knock stays empty and record_hit
  // leaves the pending knock alone. No hit point is passed, and source becomes the hit's sound
  // number.
  if (push.present != 0) knock = Vec3{push.x, push.y, push.z};
  return damage_enemy_at(game, enemy,
                         EnemyHit{.amount = amount,
                                  .attacker = attacker,
                                  .flags = flags,
                                  .point = std::nullopt,
                                  .knock = knock,
                                  .sound = source});
}

StepError kill_enemy(Game& game, std::size_t slot, std::int32_t killer, const EnemyHitOps& ops) {
  EnemyRecord& e = rec(game, slot);
  e.set_f32(ef::kHealth, 0.0F);
  // The state changes before the explosion below, so a blast that reaches this same slot gets -1
  // from damage_enemy_at instead of killing it a second time.
  e.set_i32(ef::kState, enemy_state::kDying);
  e.set_i16(ef::kBlockKind, static_cast<std::int16_t>(killer));
  // This test must come before unlink_enemy, which overwrites bomber logic with kUnBomber. The
  // strength is 50 times the level's damage factor, so a factor of 1.5 gives 75.
  if (e.u16_at(ef::kLogic) == kBomberLogic) {
    Exact x;
    const float strength = x.mul(game.level_record.f32_at(kLevelDamage), kBomberStrength);
    if (x.failed) return errors::numeric_domain();
    const Vec3 at = record::read_vec3(e, ef::kCollPos);
    if (StepError err = ops.suicide_explosion(game, strength, at)) return err;
    if (StepError err = ops.play_at(game, 56, at, 224, 50)) return err;
  }
  unlink_enemy(game, slot);
  return std::nullopt;
}

// May run twice for one enemy, from kill_enemy and again from remove_enemy. The first run leaves
// both links at -1, the generator at 0 and the logic changed, so the second does nothing.
void unlink_enemy(Game& game, std::size_t slot) {
  EnemyRecord& e = rec(game, slot);
  const std::int32_t a = e.i32_at(ef::kGenPrev);
  const std::int32_t b = e.i32_at(ef::kGenNext);
  if (a >= 0) {
    rec(game, static_cast<std::size_t>(a)).set_i32(ef::kGenNext, b);
    e.set_i32(ef::kGenPrev, -1);
  }
  if (b >= 0) {
    rec(game, static_cast<std::size_t>(b)).set_i32(ef::kGenPrev, e.i32_at(ef::kGenPrev));
    e.set_i32(ef::kGenNext, -1);
  }
  if (e.u16_at(ef::kLogic) == kBomberLogic) {
    // Rewriting the logic along with the global bomber slot keeps a second unlink of this record
    // from clearing the slot of a newer bomber.
    game.enemies.bomber = -1;
    e.set_u16(ef::kLogic, kUnBomber);
  }
  const std::uint32_t generator = e.u32_at(ef::kGenerator);
  if (generator == 0) return;
  ItemInstance& g = generator_item(game, generator);
  if (g.u8_at(kGenNewest) == static_cast<std::uint8_t>(slot)) {
    g.set_u8(kGenNewest, static_cast<std::uint8_t>(e.i32_at(ef::kGenPrev)));
  }
  if (e.u16_at(ef::kLogic) == kLookoutLogic) {
    g.set_u8(kGenLookout, 0);
    // A lookout empties the live count outright. The decrement below then finds 0 and is skipped,
    // so the count does not go negative.
    g.set_u8(kGenLive, 0);
  }
  const std::size_t def = g.u32_at(item_field::kDefIndex);
  const std::vector<ItemDef>& defs = *game.items.defs;
  if (def < defs.size() && defs[def].i32_at(item_field::kDefKind) == kCountingKind &&
      g.i8_at(kGenLive) > 0) {
    g.set_i8(kGenLive, static_cast<std::int8_t>(g.i8_at(kGenLive) - 1));
  }
  // Clearing the reference makes each enemy lower its generator's live count at most once.
  e.set_u32(ef::kGenerator, 0);
}

StepError remove_enemy(Game& game, std::size_t slot, const EnemyHitOps& ops) {
  EnemyRecord& e = rec(game, slot);
  // While this camera flag is set the enemy stays in place, yet the call reports success. A caller
  // that needs the slot free must check its state.
  if (game.globals.trig_cam_active != 0) return std::nullopt;
  const std::uint32_t carried = e.u32_at(ef::kCarriedItem);
  const std::int32_t type = e.i32_at(ef::kType);
  // A carried item takes precedence: a type-32 enemy that carries something drops only that. The
  // reference is one-based like the generator's, and is cleared first so the item cannot be
  // dropped twice.
  if (carried != 0) {
    e.set_u32(ef::kCarriedItem, 0);
    const std::size_t item = carried - 1U;
    game.items.instances.at(item).set_u8(kItemDropState, 10);
    if (StepError err = ops.start_bag_effect(game, record::read_vec3(e, ef::kPos), item)) {
      return err;
    }
  } else if (type == kGargType) {
    if (StepError err = drop_garg_item(game, slot, ops)) return err;
  }
  // The shot is aimed from the record's target and position, so it is fired before the slot is
  // marked free and open to reuse.
  if (type == kShooterType) {
    if (StepError err = departure_shot(game, slot, ops)) return err;
  }
  e.set_f32(ef::kHealth, 0.0F);
  e.set_i32(ef::kState, enemy_state::kFree);
  const std::int32_t effect = e.i32_at(ef::kEffectSlot);
  // A negative effect slot means the enemy has no attached effect. Resetting it to -1 keeps the
  // record from pointing at a slot that another effect may take.
  if (effect >= 0) {
    ops.kill_effect(game, static_cast<std::size_t>(effect), true);
    e.set_i32(ef::kEffectSlot, -1);
  }
  if (type == kShooterType) ops.kill_owned_effects(game, slot);
  if (slot < game.enemies.shadows.size()) game.enemies.shadows[slot].set_i32(0, kNoShadow);
  unlink_enemy(game, slot);
  return std::nullopt;
}

StepError remove_enemy(Game& game, std::size_t slot) {
  return remove_enemy(game, slot, default_hit_ops());
}

// Does nothing for kills not made by a player, which lets damage_enemy_at call it with any
// attacker. The row is checked only after that.
void count_kill(bool by_player, std::int32_t row, Game& game) {
  if (!by_player) return;
  ZEF_ASSERT(row >= 0 && row <= 3, "kill tally row");
  PlayerRecord& p = game.players[static_cast<std::size_t>(row)];
  // Each level has a 28-byte block in the player record, with the tally at its start: for level 3
  // the offset is 2860 + 3 * 28 = 2944.
  const std::size_t at = kKillTally + kKillTallyStride * p.u32_at(pf::kCurrentLevel);
  p.set_u32(at, p.u32_at(at) + 1U);
}

}  // namespace zef::core::enemies
