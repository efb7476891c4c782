// Damage to critters: one hit through the move guard, armour, boss sharing,
// points, level penalty and hit zones into the critter's life, its chain
// head's and its members', then the hit reaction; and the player's blow
// with the attacker memory that makes one sweep count once.

#include <algorithm>

#include "hits_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/critters/hit_memory.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::core::critter_hits {

using namespace detail;

namespace {

constexpr std::uint32_t kFirstAlive = 2;  // state word
constexpr std::int32_t kGuardCode = 35;
constexpr std::size_t kGuardSfxx = 88;       // MOVE i16
constexpr std::size_t kGuardThreshold = 90;  // MOVE i16
constexpr std::int16_t kGuardShown = 1000;
// Shares bits 0x100 and 0x20 with kWholeBody. A hit that was whole-body only through those bits
// becomes a zone hit once a guarding critter has cleared them.
constexpr std::uint32_t kGuardDrops = 0x130;
constexpr std::size_t kEffectDone = 594;  // record u16, bit 0: the guard effect played
constexpr float kGuardShare = 0.25F;

constexpr std::int32_t kBossKind = 4;
constexpr float kCheatAmount = 10000.0F;
constexpr std::int32_t kCheatOptions = 3;
// Boss sharing by players in play (at most 4).
constexpr float kBossShare[] = {1.0F, 1.0F, 0.5F, std::bit_cast<float>(0x3E99'999AU),
                                std::bit_cast<float>(0x3E4C'CCCDU)};

constexpr std::size_t kLifeFactor = 172;   // level record f32
constexpr std::size_t kLevelRating = 156;  // level record f32
constexpr std::size_t kPoints = 232;       // TYPE f32
constexpr std::size_t kBodyHalfHeight = 120;
constexpr std::size_t kHitSfxx = 244;                               // TYPE i16
constexpr std::size_t kEffectHitSfxx = 246;                         // TYPE i16
constexpr std::size_t kZoneFactor = 64;                             // NODE f32
constexpr std::uint16_t kBreaks = 0x2;                              // NODE flags
constexpr float kPenaltyStep = std::bit_cast<float>(0x3CA3'D70AU);  // 0.02
constexpr float kLeastShare = std::bit_cast<float>(0x3DCC'CCCDU);   // 0.1

constexpr std::uint32_t kWholeBody = 0x100320;
constexpr std::uint32_t kHeals = 0x800000;
constexpr std::uint32_t kNoReaction = 0x1000000;
constexpr std::uint32_t kElement = 0xF;
constexpr std::int32_t kEffectSource = 2;
constexpr std::int32_t kPhysicalSource = 1;

constexpr std::size_t kDamageTaken = 520;   // + 16 p: f32, time at + 4
constexpr std::size_t kDamageTotal = 1272;  // f32
constexpr std::size_t kZoneRequest = 1428;  // + 96 z: i32
constexpr std::size_t kWaypoint = 2908;     // i32
constexpr std::int32_t kReactionRequest = 2;
constexpr std::size_t kKillTally = 2860;  // player i32 + 28 x stats block
constexpr std::size_t kKillTallyStride = 28;

constexpr std::size_t kAttackStrength = 280;                     // player f32
constexpr std::size_t kPowerBits = 313;                          // player u8, bit 0: double damage
constexpr float kPushRise = std::bit_cast<float>(0x3D4C'CCCDU);  // 0.05
constexpr float kMostRise = 2.0F;

// States 0 and 1 count as not alive, even while the slot still holds an instance.
bool alive(const CritterRecord& r) {
  return r.u32_at(cf::kState) >= kFirstAlive;
}

// Life minus `amount`; true when it fell to 0 or below.
std::expected<bool, std::string> lose_life(Game& game, std::size_t slot, float amount) {
  // Life is stored as computed and may go below zero; on a numeric failure it is left as it was.
  // Death is not handled here: the caller must run critter_death when this returns true.
  Exact x;
  CritterRecord& r = critters::live_record(game, slot);
  const float life = x.sub(r.f32_at(cf::kHealth), amount);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  r.set_f32(cf::kHealth, life);
  return life <= 0.0F;
}

StepError count_kill(Game& game, std::int32_t row) {
  PlayerRecord& p = game.players[static_cast<std::size_t>(row)];
  // Kills are tallied per level: with current level 3 the counter sits at 2860 + 28 * 3 = 2944.
  // The row is not checked here, so it must already be a valid player index.
  const std::size_t at = kKillTally + kKillTallyStride * p.u32_at(player_field::kCurrentLevel);
  p.set_i32(at, p.i32_at(at) + 1);
  return std::nullopt;
}

}  // namespace

// Answers -1 when the slot is empty or its critter is not alive, 1 when the struck critter or its
// chain head dies, and 0 otherwise, which includes a hit that took no life and one that killed
// only chain members. Attackers 0 to 3 are players; other values skip the points, healing, level
// penalty and kill tally. An error can return after part of the hit has been written, since
// nothing is rolled back.
std::expected<std::int32_t, std::string> damage_critter(Game& game, float amount,
                                                        std::size_t critter, std::int32_t attacker,
                                                        std::uint32_t flags,
                                                        const std::optional<Vec3>& point,
                                                        const std::optional<Vec3>& push,
                                                        std::int32_t source, const AttackOps& ops) {
  ZEF_ASSERT(critter < game.critters.table.size(), "critter " + std::to_string(critter));
  if (!game.critters.table[critter] || !alive(critters::live_record(game, critter))) return -1;
  const std::size_t slot = critter;
  Exact x;

  const std::int16_t current = critters::live_record(game, slot).i16_at(cf::kMoveIndex);
  // A negative move index falls back to the type's first move, because move_record would otherwise
  // look before that type's moves.
  const ByteRecord& move = critters::move_record(game, slot, std::max<std::int16_t>(current, 0));
  if (move.i32_at(critter_move_field::kCode) == kGuardCode) {
    // The bits are cleared before armour, the zone test and the stored reaction flags, so those
    // later steps work with the reduced set.
    flags &= ~kGuardDrops;
    amount = x.mul(amount, kGuardShare);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const std::int16_t guard = move.i16_at(kGuardSfxx);
    CritterRecord& r = critters::live_record(game, slot);
    if (move.i16_at(kGuardThreshold) >= kGuardShown && guard >= 0 &&
        (r.u16_at(kEffectDone) & 1) == 0) {
      // The bit is set before the effect is played and tested above, so the guard effect does not
      // start again on later hits while the bit stays set.
      r.set_u16(kEffectDone, r.u16_at(kEffectDone) | 1);
      const std::expected<std::int32_t, std::string> e =
          play_sfxx_chain(game, slot, guard, std::nullopt, true, 0, ops);
      if (!e) return std::unexpected(e.error());
    }
  }
  if (StepError e =
          adjust_damage(amount, flags, critters::read_type_u32(game, slot, tf::kArmourFlags),
                        critters::read_type_f32(game, slot, tf::kArmour), game.globals.boss_type)) {
    return std::unexpected(std::move(*e));
  }
  const bool by_player = attacker >= 0 && attacker <= 3;
  // Replaces the amount after guard and armour, so neither reduces it. Later factors still apply:
  // against a boss with four players in play, 10000 becomes 2000.
  if (by_player && game.globals.options == kCheatOptions) amount = kCheatAmount;
  const std::int32_t kind = critters::get_kind(game, slot);
  if (kind != kBossKind && game.globals.enemy_shrink < 1.0F) amount = x.mul(amount, 2.0F);
  {
    CritterRecord& r = critters::live_record(game, slot);
    // The running total is taken before boss sharing, the level penalty and the zone limits, so it
    // can differ from the life actually lost.
    r.set_f32(kDamageTotal, x.add(r.f32_at(kDamageTotal), amount));
  }
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const std::uint64_t in_play = game.critters.players_in_play;
  if (kind == kBossKind &&
      !(game.globals.quest_item_state >= 1 && game.globals.quest_item_state <= 4)) {
    // The table is indexed by player count, with 0 and 1 both giving the full amount and counts
    // above 4 using the last entry. With three players a hit of 100 becomes 30.
    amount = x.mul(amount, kBossShare[std::min<std::uint64_t>(in_play, 4)]);
  }

  if (by_player) {
    const auto row = static_cast<std::size_t>(attacker);
    const float life = critters::live_record(game, slot).f32_at(cf::kHealth);
    // Limited to the range from 0 to the remaining life, so overkill earns nothing extra. The
    // level penalty and zone factor come later and do not lower the points, the damage memory or
    // the healing.
    const float dealt = amount < 0.0F ? 0.0F : (amount > life ? life : amount);
    // Adding 1 keeps the divisor above zero for a type with zero base health. With base health 99
    // and factor 1, full is 100; dealing 25 gives a share of 0.25, and a type worth 40 points then
    // pays 10.
    const float full = x.add(x.mul(critters::read_type_f32(game, slot, tf::kBaseHealth),
                                   mod::level_f32(game, kLifeFactor)),
                             1.0F);
    const float share = std::min(x.div(dealt, full), 1.0F);
    const float q = x.mul(share, critters::read_type_f32(game, slot, kPoints));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    std::int64_t n = saturating_cast<std::int32_t>(q);
    // Multiplying by the players in play offsets the boss share taken from the amount above. The
    // 64-bit product has room for a saturated 32-bit value.
    if (kind == kBossKind) n *= static_cast<std::int64_t>(in_play);
    if (StepError e = critter_ai::award_kill_experience(game, static_cast<float>(n), row)) {
      return std::unexpected(std::move(*e));
    }
    CritterRecord& r = critters::live_record(game, slot);
    // Each player has a 16-byte entry: for row 2 the damage is at 520 + 32 = 552 and the time of
    // the latest hit at 556.
    const std::size_t at = kDamageTaken + 16 * row;
    r.set_f32(at, x.add(r.f32_at(at), dealt));
    r.set_f32(at + 4, game.globals.time);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if ((flags & kHeals) != 0) {
      if (StepError e =
              ops.heal_player(game, dealt, attacker, record::read_vec3(r, cf::kPosition))) {
        return std::unexpected(std::move(*e));
      }
    }
    if (kind != kBossKind) {
      const float rating = mod::level_f32(game, kLevelRating);
      const auto level = static_cast<float>(game.players[row].i32_at(player_field::kLevel));
      if (rating > 0.0F && rating > level) {
        // Takes 2% off per level that the rating exceeds the player's, down to a tenth. Rating 30
        // against level 20 gives 0.8; rating 80 against level 20 would give -0.2 and is held at
        // 0.1.
        const float f = x.sub(1.0F, x.mul(x.sub(rating, level), kPenaltyStep));
        amount = x.mul(amount, f < kLeastShare ? kLeastShare : f);
      }
    }
  }
  if (x.failed) return std::unexpected(errors::numeric_domain());

  const std::int16_t zone = critters::live_record(game, slot).i16_at(cf::kHitBlock);
  // A whole-body hit, or one with no zone recorded (negative), skips the zone accounting and
  // passes its full amount on to life.
  if ((flags & kWholeBody) == 0 && zone >= 0) {
    const auto z = static_cast<std::size_t>(zone);
    const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * z;
    const float durability = critters::live_record(game, slot).f32_at(block + cf::kBlockHealth);
    const float taken = critters::live_record(game, slot).f32_at(block + cf::kBlockDamage);
    // A used-up zone takes no more damage, and the hit ends here without life loss, push or
    // reaction. The points and healing above have already been given.
    if (taken >= durability) return 0;
    const ByteRecord node = zone_node(game, slot, z);
    amount = x.mul(amount, node.f32_at(kZoneFactor));
    const float sum = x.add(taken, amount);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if (sum > durability) {
      // Only what the zone has left goes through. With durability 50, 40 taken and a hit of 25,
      // the sum of 65 is cut to 10, and the zone ends exactly at 50.
      amount = x.sub(durability, taken);
      if ((node.u16_at(kNodeFlags) & kBreaks) != 0) {
        if (StepError e = break_link(game, slot, z, node, ops))
          return std::unexpected(std::move(*e));
      }
    }
    critters::live_record(game, slot).set_f32(block + cf::kBlockDamage, x.add(taken, amount));
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  // Stops hits that armour or the factors brought to zero or below, so the life steps that follow
  // only subtract positive amounts.
  if (amount <= 0.0F) return 0;

  Vec3 hit{};
  {
    CritterRecord& r = critters::live_record(game, slot);
    // Flags and push are added to what the record already holds, so several hits combine until
    // something resets them. This comes before the life loss, so critter_death runs with this hit
    // already recorded.
    r.set_u32(cf::kReactionFlags, r.u32_at(cf::kReactionFlags) | flags);
    if (push) record::write_vec3(r, cf::kPush, add(x, record::read_vec3(r, cf::kPush), *push));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    r.set_f32(cf::kLastHitTime, game.globals.time);
    hit = point.value_or(record::read_vec3(r, cf::kRaisedPoint));
  }
  const std::expected<bool, std::string> dead = lose_life(game, slot, amount);
  if (!dead) return std::unexpected(dead.error());
  if (*dead) {
    // A killing blow returns at once: the chain head and the members take nothing from it. The
    // kill tally moves only here, for the critter struck and not for a head that dies through its
    // member.
    if (StepError e = critter_ai::critter_death(game, slot)) return std::unexpected(std::move(*e));
    if (by_player) count_kill(game, attacker);
    return 1;
  }
  if (const std::optional<std::size_t> head = critters::get_live_critter(game, slot).parent) {
    // The head loses the same full amount as the member that was struck, not a share of it.
    const std::expected<bool, std::string> gone = lose_life(game, *head, amount);
    if (!gone) return std::unexpected(gone.error());
    if (*gone) {
      if (StepError e = critter_ai::critter_death(game, *head)) {
        return std::unexpected(std::move(*e));
      }
      return 1;
    }
  }
  if (static_cast<std::int8_t>(critters::live_record(game, slot).u8_at(cf::kChildCount)) > 0) {
    std::vector<std::size_t> members;
    for (const std::size_t m : critters::child_chain(game.critters.table, slot)) {
      // The living members are gathered before any of them is hurt, so the divisor stays fixed and
      // deaths in the loop below cannot disturb the walk along the links.
      if (alive(critters::live_record(game, m))) members.push_back(m);
    }
    if (!members.empty()) {
      // The living members split half of the hit between them: 40 over four members costs each 5,
      // on top of the 40 the struck critter has lost itself.
      const float each = x.mul(x.div(amount, static_cast<float>(members.size())), 0.5F);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      for (const std::size_t m : members) {
        const std::expected<bool, std::string> gone = lose_life(game, m, each);
        if (!gone) return std::unexpected(gone.error());
        if (*gone) {
          if (StepError e = critter_ai::critter_death(game, m))
            return std::unexpected(std::move(*e));
        }
      }
    }
  }

  // With kNoReaction set, the effect and the reaction request are both skipped, but the waypoint
  // below is still cleared.
  if ((flags & kNoReaction) == 0) {
    if ((flags & kElement) != 0) {
      const Vec3 r0 = critters::record_row(game, slot, 0);
      const Vec3 r1 = critters::record_row(game, slot, 1);
      const Vec3 r2 = critters::record_row(game, slot, 2);
      const Mat3 rows{r0[0], r0[1], r0[2], r1[0], r1[1], r1[2], r2[0], r2[1], r2[2]};
      if (StepError e =
              ops.start_hit_effect(game, critters::read_type_f32(game, slot, kBodyHalfHeight), hit,
                                   rows, flags, false, -1)) {
        return std::unexpected(std::move(*e));
      }
    } else {
      std::int16_t k = critters::type_record(game, slot).i16_at(kHitSfxx);
      const std::int16_t effect_k = critters::type_record(game, slot).i16_at(kEffectHitSfxx);
      // The type's second effect replaces the first only for hits from an effect source and only
      // when it is set; a negative index means none, and then nothing plays.
      if (source == kEffectSource && effect_k >= 0) k = effect_k;
      if (k >= 0) {
        const std::expected<std::int32_t, std::string> e =
            play_sfxx_chain(game, slot, k, hit, false, 0, ops);
        if (!e) return std::unexpected(e.error());
      }
    }
    CritterRecord& r = critters::live_record(game, slot);
    // The request goes either to the whole critter or to the block of the zone struck, the same
    // choice as in the zone accounting. A hit with neither leaves no request.
    if ((flags & kWholeBody) != 0) {
      r.set_i16(cf::kFlash, kReactionRequest);
    } else if (zone >= 0) {
      r.set_i32(kZoneRequest + cf::kNodeBlockSize * static_cast<std::size_t>(zone),
                kReactionRequest);
    }
  }
  critters::live_record(game, slot).set_i32(kWaypoint, 0);
  return 0;
}

std::expected<std::int32_t, std::string> damage_critter(
    Game& game, float amount, std::size_t critter, std::int32_t attacker, std::uint32_t flags,
    const std::optional<Vec3>& point, const std::optional<Vec3>& push, std::int32_t source) {
  return damage_critter(game, amount, critter, attacker, flags, point, push, source,
                        default_attack_ops());
}

// The order matters: the attacker memory is asked first, then the damage is done, and only then is
// the attacker remembered, or the blow would block itself. A hold of zero or less bypasses the
// memory, so repeated calls all count. An ignored blow answers -1, just like a critter that is not
// alive.
std::expected<std::int32_t, std::string> player_hits_critter(Game& game, float amount, float hold,
                                                             std::size_t row, std::size_t critter,
                                                             std::uint32_t flags,
                                                             const std::optional<Vec3>& point,
                                                             const AttackOps& ops) {
  ZEF_ASSERT(row < game.players.size(), "critter hit by player " + std::to_string(row));
  ZEF_ASSERT(critter < game.critters.table.size(), "critter " + std::to_string(critter));
  // Ids start at 1, so an entry of 0 in the attacker memory does not match any player.
  const auto id = static_cast<std::int16_t>(row + 1);
  // An empty slot remembers nobody; the damage answers -1 for it.
  if (hold > 0.0F && game.critters.table[critter] && ignores_attacker(game, critter, id)) return -1;
  const PlayerRecord& p = game.players[row];
  Exact x;
  // An amount of exactly zero asks for the player's own attack strength; the doubling below
  // applies to either.
  if (amount == 0.0F) amount = p.f32_at(kAttackStrength);
  if ((p.u8_at(kPowerBits) & 1) != 0) amount = x.mul(amount, 2.0F);
  // The upward push grows with the doubled amount and is capped: 20 gives 1, while 60 would give 3
  // and is held at 2.
  const float rise = std::min(x.mul(amount, kPushRise), kMostRise);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const Vec3 push{p.f32_at(player_field::kForward), rise, p.f32_at(player_field::kForward + 8)};
  const std::expected<std::int32_t, std::string> r =
      damage_critter(game, amount, critter, static_cast<std::int32_t>(row), flags, point, push,
                     kPhysicalSource, ops);
  if (!r) return r;
  // The slot is tested again because the blow may have ended the critter. The memory is written
  // whatever the damage answered, even when a used-up zone took nothing.
  if (hold > 0.0F && game.critters.table[critter]) {
    if (StepError e = remember_attacker(game, critter, hold, id)) {
      return std::unexpected(std::move(*e));
    }
  }
  return r;
}

std::expected<std::int32_t, std::string> player_hits_critter(Game& game, float amount, float hold,
                                                             std::size_t row, std::size_t critter,
                                                             std::uint32_t flags,
                                                             const std::optional<Vec3>& point) {
  return player_hits_critter(game, amount, hold, row, critter, flags, point, default_attack_ops());
}

bool recently_hit_by(const Game& game, std::size_t slot, std::int16_t id) {
  const CritterRecord& r = critters::get_live_critter(game, slot).record;
  for (std::size_t k = 0; k < 4; ++k) {
    // The id and its end time are parallel arrays of four, 2 and 4 bytes per entry. An entry
    // counts only while its time is strictly later than the game's, so it has lapsed at the exact
    // moment it names.
    if (r.i16_at(cf::kAttackerIds + 2 * k) == id &&
        r.f32_at(cf::kAttackerUntil + 4 * k) > game.globals.time) {
      return true;
    }
  }
  return false;
}

bool ignores_attacker(const Game& game, std::size_t slot, std::int16_t id) {
  if (recently_hit_by(game, slot, id)) return true;
  // A member asks its head but not its siblings, and the head's answer is final. A critter without
  // a parent asks its own members instead, so a blow remembered by one of them also shields the
  // head.
  if (const std::optional<std::size_t> head = critters::get_live_critter(game, slot).parent) {
    return recently_hit_by(game, *head, id);
  }
  const std::vector<std::size_t> members = critters::child_chain(game.critters.table, slot);
  return std::ranges::any_of(members, [&](std::size_t m) { return recently_hit_by(game, m, id); });
}

}  // namespace zef::core::critter_hits
