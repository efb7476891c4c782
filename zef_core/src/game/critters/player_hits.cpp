// A critter's hits on players, the tally of the damage it dealt, the place
// where it holds a grabbed player, and the table of other modules'
// operations that the attacks call.

#include "hits_common.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/core/game/effects/player_fx.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/heal.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core::critter_hits {

using namespace detail;

namespace {

constexpr std::size_t kCritterHitCooldown = 2240;  // player f32: game time
// Reset by critter_hits_player after the damage call has succeeded.
constexpr std::size_t kHitStreak = 2284;           // player f32, cleared by a critter hit
constexpr float kCooldown = 0.25F;
// Added to the damage flags when this hit has already started its own effect.
constexpr std::uint32_t kSfxxPlayed = 0x1000000;
constexpr std::int32_t kUnshrunkKind = 4;
constexpr std::int32_t kNormalReaction = 1;
// Of the other tags, even ones refer to the critter's root and odd ones to one of its nodes.
constexpr std::uint64_t kNoLink = 2;

}  // namespace

// Entries whose signature differs from the function behind them are wrapped in lambdas that
// reorder arguments or drop results. None captures anything, so the one table serves each game
// passed in.
const AttackOps& default_attack_ops() {
  static const AttackOps ops{
      .alloc_effect = effects::alloc_effect,
      .damage_player =
          [](Game& game, float amount, std::size_t row, std::int32_t reaction, std::uint32_t flags,
             const HitVector& push) {
            return damage::damage_player(game, amount, row, reaction, flags, push);
          },
      .damage_enemy = enemies::damage_enemy,
      .item_between =
          [](Game& game, const Vec3& a, const Vec3& b, float margin) {
            // The margin moves from last place to second, and no further argument is supplied.
            return effects::segment_blocked_by_item(game, margin, a, b, std::nullopt);
          },
      .shot_trail = [](float speed, float inverse, float gravity, float height,
                       Vec3& direction) -> StepError {
        // The direction is handed on by reference from the caller. The value returned on success
        // is dropped and only an error is passed on.
        const auto up = effects::aim_ballistic(direction, speed, inverse, gravity, height);
        if (!up) return up.error();
        return std::nullopt;
      },
      .drop_boss_loot = boss::drop_boss_loot,
      .arena_trigger = [](Game& game) -> StepError {
        psfx::flag_boss_object(game);
        return std::nullopt;
      },
      .boss_state = [](Game& game) -> CritterBossState* { return &game.critters.boss; },
      .start_effect = effects::start_effect,
      .play_legend_sound = sound_cues::play_legend_sound,
      .heal_player = [](Game& game, float amount, std::int32_t row,
                        const Vec3& at) { return heal::heal_attacker(game, amount, row, at); },
      .start_hit_effect = [](Game& game, float size, const Vec3& point, const Mat3& rows,
                             std::uint32_t flags, bool killed, std::int32_t type) -> StepError {
        const auto slot = effects::start_hit_effect(game, size, point, rows, flags, killed,
                                                    static_cast<std::uint32_t>(type));
        if (!slot) return slot.error();
        return std::nullopt;
      }};
  return ops;
}

// Scales the damage, starts the hit effect, applies the damage and then updates the player's
// timers and the critter's tally. An error at any step returns at once, so the timers and the
// tally change only after damage_player has succeeded.
StepError critter_hits_player(Game& game, std::size_t slot, std::size_t row, const ByteRecord& damg,
                              std::uint32_t flags, const Vec3& push, bool hit_sfxx,
                              const AttackOps& ops) {
  ZEF_ASSERT(row < game.players.size(), "critter hit on player " + std::to_string(row));
  Exact x;
  float amount = x.mul(damg.f32_at(df::kDamage), mod::level_f32(game, kDamageFactor));
  if (x.failed) return errors::numeric_domain();
  flags |= damg.u32_at(df::kDamageFlags);
  // The effect comes before the damage because its flag has to be among those damage_player
  // receives. With hit_sfxx false or a negative index, neither the effect nor the flag is set.
  if (const std::int16_t k = damg.i16_at(df::kHitSfxx); hit_sfxx && k >= 0) {
    const Vec3 at = record::read_vec3(game.players[row], player_field::kTranslation);
    const std::expected<std::int32_t, std::string> e =
        play_sfxx_chain(game, slot, k, at, false, 0, ops);
    if (!e) return e.error();
    flags |= kSfxxPlayed;
  }
  // While enemies are shrunk their damage is halved, except for kind 4. A damage of 20 with a
  // level factor of 1.5 gives 30, and 15 when shrunk.
  if (critters::get_kind(game, slot) != kUnshrunkKind && game.globals.enemy_shrink < 1.0F) {
    amount = x.mul(amount, 0.5F);
    if (x.failed) return errors::numeric_domain();
  }
  const std::expected<bool, std::string> hit = ops.damage_player(
      game, amount, row, kNormalReaction, flags, HitVector{1, push[0], push[1], push[2]});
  if (!hit) return hit.error();
  PlayerRecord& p = game.players[row];
  p.set_f32(kHitStreak, 0.0F);
  // Holds an end time, not a duration: a hit at time 12.0 stores 12.25.
  const float until = x.add(game.globals.time, kCooldown);
  if (x.failed) return errors::numeric_domain();
  p.set_f32(kCritterHitCooldown, until);
  // Tallies the amount passed to damage_player, after scaling and halving.
  return record_damage_dealt(game, slot, row, amount);
}

StepError record_damage_dealt(Game& game, std::size_t slot, std::size_t row, float amount) {
  ZEF_ASSERT(row < game.players.size(), "critter damage to player " + std::to_string(row));
  CritterRecord& r = critters::live_record(game, slot);
  // Each player has 16 bytes, with the damage sum first and the time of the last hit 4 bytes on.
  // For row 2 these lie 32 and 36 bytes past kPlayerDamage.
  const std::size_t at = cf::kPlayerDamage + 16 * row;
  Exact x;
  const float sum = x.add(r.f32_at(at), amount);
  // Checked before either field is written, so a failed sum leaves the old total and time.
  if (x.failed) return errors::numeric_domain();
  r.set_f32(at, sum);
  r.set_f32(at + 4, game.globals.time);
  return std::nullopt;
}

std::optional<Vec3> linked_critter_position(const Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.player_state.links.size(), "player link " + std::to_string(row));
  const PlayerLink& link = game.player_state.links[row];
  // A link can outlast its critter, so the slot is checked for range and for being occupied before
  // the matrices are read.
  if (link.tag == kNoLink || link.slot >= game.critters.table.size() ||
      !game.critters.table[link.slot]) {
    return std::nullopt;
  }
  // An even tag needs only the root's translation; an odd one builds the node's world matrix with
  // the link's offset.
  if ((link.tag & 1) == 0) {
    return translation(critters::root_matrix(game.critters.table, link.slot));
  }
  const std::expected<Mat4, std::string> w =
      node_world_matrix(game, link.slot, link.node, link.offset);
  // The motion step asks for a position only; a matrix that does not build gives none.
  if (!w) return std::nullopt;
  return translation(*w);
}

}  // namespace zef::core::critter_hits
