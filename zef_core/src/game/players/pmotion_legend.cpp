// The legend item finale: the glow on its holder, the awakening, the forced
// finale motion and the finale hit on the boss critter.

#include "attack_effects.hpp"
#include "motion_calc.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core::pmotion {

namespace {

namespace pf = player_field;
namespace mf = motion_field;
namespace af = action_field;
namespace cf = critter_field;
using detail::Calc;
using detail::domain;

constexpr std::size_t kGlowed = 1800;      // f32: cleared when the glow ends
constexpr std::size_t kSparkScale = 68;    // effect record f32
constexpr std::size_t kEffectRange = 160;  // effect record f32
constexpr std::size_t kEffectFlags = 100;  // effect record u32
constexpr std::size_t kFinaleMark = 2896;  // critter record f32
constexpr std::int32_t kGlowHeader = 92;
constexpr std::int32_t kShotHeader = 93;
constexpr std::int32_t kBurstHeader = 90;
constexpr float kGlowTime = 999999.0F;
constexpr std::int16_t kAwakening = 60;
// State order of kLegendState: 2 (holding) becomes 3 (waiting), then 4 (ready). legend_item_step
// moves it forward; legend_finale puts it back to 0, which legend_item_step treats as nothing to
// do.
constexpr std::int32_t kHolding = 2;
constexpr std::int32_t kWaiting = 3;
constexpr std::int32_t kReady = 4;
constexpr float kTwoPi = 12.566371F;  // 4 pi
constexpr float kHalfPi = 1.5707964F;

// Sound kinds of the legend item.
constexpr std::int32_t kAwakeSpark = 0;
constexpr std::int32_t kAwakeSound = 2;
constexpr std::int32_t kFinaleSound = 3;

SoundRequest at_point(const Vec3& v) {
  return SoundRequest{.positional = 1, .x = v[0], .y = v[1], .z = v[2]};
}

// The finale motion code for the boss type.
std::int32_t finale_motion(std::int32_t boss) {
  // Types above 39 and types below 34 share motion 115. So 34 gives 99, 36 gives 107, and 40 or 20
  // gives 115.
  if (boss > 39) return 115;
  if (boss == 34 || boss == 35 || boss == 38 || boss == 39) return 99;
  if (boss == 36 || boss == 37) return 107;
  return 115;
}

// What one finale needs in its shots, bursts and damage. It holds references to the game and the
// ops, so it must not outlive the legend_finale call that builds it. `chain` is the player's
// position read once at the start, and `number` is the player number handed to the effects and the
// damage call.
struct Finale {
  Game& game;
  std::size_t row;
  const AttackOps& ops;
  Vec3 chain;
  std::int32_t number;

  // EffectHeader 93 ahead of the player, hung on a critter's node.
  StepError forward_shot(float strength, std::uint32_t flags, std::size_t critter,
                         std::size_t node) {
    const PlayerRecord& p = game.players[row];
    Calc c;
    const Vec3 forward = record::read_vec3(p, pf::kForward);
    // The shot starts one forward vector ahead of the player and 2 units up: position (10, 0, 5)
    // with forward (0, 0, 1) gives (10, 2, 6).
    const Vec3 start{c.add(chain[0], forward[0]), c.add(c.add(chain[1], forward[1]), 2.0F),
                     c.add(chain[2], forward[2])};
    // Calc remembers a failed operation, so one check after a group of sums covers them all. It
    // has to come before start_effect, or an effect could start from a bad position.
    if (c.failed) return domain();
    const std::expected<std::int32_t, std::string> slot =
        ops.start_effect(game, 0.0F, kShotHeader, start, flags);
    if (!slot) return slot.error();
    // A negative slot means that no effect started. That is no error: the finale ends normally,
    // only without the shot.
    if (*slot < 0) return std::nullopt;
    critter_hits::place_effect(game, *slot, 0.0F, 2.0F, std::nullopt, Vec3{kTwoPi, 0.0F, kHalfPi});
    EffectSlot& e = game.effects.records.at(static_cast<std::size_t>(*slot));
    e.set_f32(kEffectRange, 20.0F);
    // The new bit is ORed in so that flags already on the record survive.
    e.set_u32(kEffectFlags, e.u32_at(kEffectFlags) | 0x40000000U);
    if (game.effects.nodes.at(static_cast<std::size_t>(*slot)).kind != 2) {
      effects::attach_side_entry(game, *slot, critter, node);
    }
    effects::set_effect_params(game, *slot, {strength, 0.0F, 0.0F}, 0, number);
    return std::nullopt;
  }

  // EffectHeader 93 flying from the player toward `q`.
  StepError aimed_shot(const Vec3& q, float a, float b, float strength) {
    Calc c;
    Vec3 u{c.sub(q[0], chain[0]), c.sub(q[1], chain[1]), c.sub(q[2], chain[2])};
    if (c.failed) return domain();
    // Normalizes `u` in place, turning the offset to the target into a direction. Only the error
    // matters here; the length is not used. With the player at the origin and q at (0, 0, 40), u
    // becomes (0, 0, 1), the start (0, 2, 1) and the velocity (0, 0, 20).
    const collision::Outcome<float> length = collision::normalize_vector(u);
    if (!length) return std::string(length.error());
    const Vec3 start{c.add(chain[0], u[0]), c.add(c.add(chain[1], u[1]), 2.0F),
                     c.add(chain[2], u[2])};
    const Vec3 velocity{c.mul(u[0], 20.0F), c.mul(u[1], 20.0F), c.mul(u[2], 20.0F)};
    if (c.failed) return domain();
    const std::expected<std::int32_t, std::string> slot =
        ops.start_effect(game, 0.0F, kShotHeader, start, 8);
    if (!slot) return slot.error();
    if (*slot < 0) return std::nullopt;
    critter_hits::place_effect(game, *slot, a, b, velocity, Vec3{kTwoPi, 0.0F, kHalfPi});
    effects::set_effect_params(game, *slot, {strength, 0.0F, 0.0F}, 0, number);
    return std::nullopt;
  }

  // An effect at `at` playing `sequence`; its slot, -1 when none started.
  std::expected<std::int32_t, std::string> burst(std::int32_t header, const std::optional<Vec3>& at,
                                                 std::uint32_t flags, float value,
                                                 std::uint16_t sequence) {
    const std::expected<std::int32_t, std::string> slot =
        ops.start_effect(game, 0.0F, header, at, flags);
    if (!slot) return slot;
    // A sequence can only be set on a slot that exists. The negative slot is still returned, so
    // each caller must test it before using it as an index.
    if (*slot >= 0) effects::set_effect_sequence(game, *slot, value, sequence, 0);
    return slot;
  }

  StepError damage(std::size_t boss, float amount) {
    // Only an error is passed on; the code that damage_critter returns on success is dropped.
    const std::expected<std::int32_t, std::string> r =
        ops.damage_critter(game, amount, boss, number, 0, std::nullopt, std::nullopt, 0);
    if (!r) return r.error();
    return std::nullopt;
  }
};

std::expected<Vec3, std::string> offset(const Vec3& v, float x, float y, float z) {
  return add_vec3(v, Vec3{x, y, z});
}

// The node of D that the type-35 finale hangs on: from the slot's node,
// while an entry of the node list names it, the first such entry's
// position. A list whose entries form a cycle gives no node.
std::optional<std::size_t> walk_nodes(const CritterInstance& d) {
  // No linked node gives an empty result, which legend_finale turns into an error for type 35.
  if (!d.linked_nodes[0]) return std::nullopt;
  std::size_t n = *d.linked_nodes[0];
  const std::vector<std::int32_t>& list = d.parent_nodes;
  // Without a cycle each hit leads to a new index, so at most size() searches succeed and one more
  // must fail; that is why the bound is <= and not <. Running out of steps therefore proves a
  // cycle. With the list {3, 0, 5} and start 0, the value 0 is found at index 1, nothing names 1,
  // and the result is 1.
  for (std::size_t steps = 0; steps <= list.size(); ++steps) {
    const auto entry = std::ranges::find(list, static_cast<std::int32_t>(n));
    if (entry == list.end()) return n;
    n = static_cast<std::size_t>(entry - list.begin());
  }
  return std::nullopt;
}

}  // namespace

StepError legend_item_step(Game& game, std::size_t row) {
  return legend_item_step(game, row, default_attack_ops());
}

// Runs the states as a row of plain ifs on a local copy, so one call can pass through several
// blocks. State 2 becomes 3 and then leaves at the countdown test; state 3 with the countdown over
// becomes 4 and asks for the finale motion in the same call.
StepError legend_item_step(Game& game, std::size_t row, const AttackOps& ops) {
  ZEF_ASSERT(row < 4, "player row above 3");
  PlayerRecord& p = game.players[row];
  const std::int32_t boss = game.globals.boss_type;
  std::int32_t state = p.i32_at(mf::kLegendState);
  if (boss < 0 || state == 0) return std::nullopt;
  const Vec3 chain = record::read_vec3(p, pf::kPosition);
  LegendEffects& legend = game.player_state.legend;

  // Applies to state 1 as well. If no effect starts, the stored slot stays negative and the next
  // call tries again while the state is still 3 or less.
  if (state <= kWaiting && legend.glow < 0) {
    const std::expected<std::int32_t, std::string> slot =
        attack_effects::start_header(game, kGlowHeader, 0, kGlowTime);
    if (!slot) return slot.error();
    if (*slot >= 0) {
      const bool low = boss >= 34 && boss <= 39;
      pin_effect_entry(game.effects.nodes, static_cast<std::size_t>(*slot), p.i32_at(pf::kNumber),
                       Vec3{0.0F, low ? 0.0F : 8.0F, 0.0F});
    }
    legend.glow = *slot;
  }
  if (state == kHolding) {
    const std::int32_t colour = p.i32_at(pf::kColourSlot);
    const std::expected<std::int32_t, std::string> sparks =
        start_hit_sparks(game, chain, colour, colour, ops);
    if (!sparks) return sparks.error();
    if (*sparks >= 0) {
      game.effects.records.at(static_cast<std::size_t>(*sparks)).set_f32(kSparkScale, 0.333F);
    }
    // The local copy and the record must change together: the next block tests the local one,
    // later calls read the record. Both are written before the sound is played, so a sound error
    // does not repeat the awakening.
    state = kWaiting;
    p.set_i32(mf::kLegendState, state);
    p.set_i16(pf::kTeamCountdown, kAwakening);
    if (StepError e = sound_cues::play_legend_sound(game, kAwakeSpark, at_point(chain))) return e;
  }
  if (state == kWaiting) {
    // The countdown is only read here, not lowered. A value set to 60 just above makes this return
    // in the same call.
    if (p.i16_at(pf::kTeamCountdown) > 0) return std::nullopt;
    state = kReady;
    p.set_i32(mf::kLegendState, state);
    if (StepError e = sound_cues::play_legend_sound(game, kAwakeSound, at_point(chain))) return e;
  }
  // Below 2 the finale motion is still being asked for. From 2 on, legend_finale takes over, as it
  // returns early for 0 and 1.
  if (state >= kReady && p.u32_at(af::kAttackRequest) < 2) {
    const std::int32_t m = finale_motion(boss);
    const std::int32_t current = p.i32_at(pf::kMotion);
    // Motions 116 and 100 count as the continuation of 115 and 99. Without them the motion would
    // be requested again as soon as it moved on to its second part.
    const bool playing =
        current == m || (m == 115 && current == 116) || (m == 99 && current == 100);
    if (!playing) {
      p.set_i32(pf::kMotion, 0);
      p.set_i32(pf::kRequestedMotion, m);
    }
  }
  return std::nullopt;
}

StepError legend_finale(Game& game, std::size_t row) {
  return legend_finale(game, row, default_attack_ops());
}

StepError legend_finale(Game& game, std::size_t row, const AttackOps& ops) {
  ZEF_ASSERT(row < 4, "player row above 3");
  PlayerRecord& p = game.players[row];
  if (p.u32_at(af::kAttackRequest) <= 1) return std::nullopt;
  const std::int32_t boss = game.globals.boss_type;
  LegendEffects& legend = game.player_state.legend;
  // For types 40 and 42 the glow and its slot are kept.
  if (legend.glow >= 0 && ((boss >= 34 && boss <= 39) || boss == 41)) {
    effects::kill_effect(game, legend.glow, true);
    legend.glow = -1;
    p.set_f32(kGlowed, 0.0F);
  }
  // Both are cleared before the steps that can fail, so an error further down does not make the
  // finale run again on the next call.
  p.set_i32(mf::kLegendState, 0);
  p.set_u32(af::kAttackRequest, 0);
  const Vec3 chain = record::read_vec3(p, pf::kPosition);
  if (StepError e = sound_cues::play_legend_sound(game, kFinaleSound, at_point(chain))) return e;

  const std::int32_t inst = game.extra.boss_crit_inst;
  if (inst == 0) return std::string("legend item finale without BossCritInst");
  // The stored instance is one-based with 0 for none: 5 means critter index 4.
  const auto b = static_cast<std::size_t>(inst - 1);
  CritterInstance& bi = critters::get_live_critter(game, b);
  // Read before any damage is dealt, so the shares below come from the health at the start: 2000
  // gives a tenth of 200.
  const float health = bi.record.f32_at(cf::kHealth);
  const Vec3 anchor = record::read_vec3(bi.record, cf::kHomePosition);
  Finale f{.game = game, .row = row, .ops = ops, .chain = chain, .number = p.i32_at(pf::kNumber)};
  Calc c;
  const float tenth = c.mul(health, 0.1F);
  if (c.failed) return domain();

  switch (boss) {
    case 34:
      return f.forward_shot(tenth, 8, b, bi.base_node.value_or(0));
    case 35: {
      if (!bi.child) return std::string("BossType 0x23 without its chained critter");
      const std::size_t d = *bi.child;
      const CritterInstance& di = critters::get_live_critter(game, d);
      const std::optional<std::size_t> node = walk_nodes(di);
      if (!node) return std::string("BossType 0x23 without +0xd4 node");
      // Type 35 is fought through its chained critter: the strength comes from that critter's
      // health, not the boss's, so 400 gives 600.
      const float strength = c.mul(di.record.f32_at(cf::kHealth), 1.5F);
      if (c.failed) return domain();
      return f.forward_shot(strength, 8, d, *node);
    }
    case 36:
      return f.aimed_shot(record::read_vec3(bi.record, cf::kRaisedPoint), 5.0F, 5.0F, tenth);
    case 37: {
      const std::expected<std::int32_t, std::string> slot =
          f.burst(kShotHeader, std::nullopt, 0, 3.0F, 90);
      if (!slot) return slot.error();
      if (*slot >= 0) {
        pin_effect_entry(game.effects.nodes, static_cast<std::size_t>(*slot), f.number,
                         Vec3{0.0F, 0.0F, 5.0F});
      }
      bi.scales[0] = 0.8F;
      if (StepError e = f.damage(b, tenth)) return e;
      // The record is looked up again after the damage call instead of relying on `bi` across it.
      critters::live_record(game, b).set_f32(kFinaleMark, 0.5F);
      return std::nullopt;
    }
    case 38: {
      if (!bi.linked_nodes[1]) return std::string("BossType 0x26 without +0xd8 node");
      return f.forward_shot(tenth, 0x20008, b, *bi.linked_nodes[1]);
    }
    case 39: {
      const std::expected<Vec3, std::string> at = offset(anchor, -7.0F, -5.0F, 85.0F);
      if (!at) return at.error();
      const std::expected<std::int32_t, std::string> slot =
          f.burst(kBurstHeader, *at, 0, 30.0F, 91);
      if (!slot) return slot.error();
      // Stored even when negative, which then means that there is no finale effect.
      legend.finale = *slot;
      if (StepError e = f.damage(b, tenth)) return e;
      critters::live_record(game, b).set_f32(kFinaleMark, 0.5F);
      const std::expected<Vec3, std::string> aim = offset(anchor, 0.0F, 10.0F, 0.0F);
      if (!aim) return aim.error();
      // Type 39 gets the tenth twice: once as direct damage above and once as the strength of this
      // shot.
      return f.aimed_shot(*aim, 10.0F, 2.0F, tenth);
    }
    case 40:
    case 42: {
      const bool forty = boss == 40;
      const std::expected<Vec3, std::string> at =
          forty ? offset(anchor, 0.0F, -5.0F, 10.0F) : offset(anchor, 0.0F, 17.0F, 3.0F);
      if (!at) return at.error();
      const std::expected<std::int32_t, std::string> slot = f.burst(kShotHeader, *at, 0, 30.0F, 90);
      if (!slot) return slot.error();
      legend.finale = *slot;
      // Type 40 takes a flat 500 whatever its health; type 42 takes the tenth.
      if (StepError e = f.damage(b, forty ? 500.0F : tenth)) return e;
      critters::live_record(game, b).set_f32(kFinaleMark, forty ? 0.25F : 0.1F);
      return std::nullopt;
    }
    case 41: {
      const std::expected<std::int32_t, std::string> slot =
          f.burst(kShotHeader, anchor, 0x1000000, 5.0F, 90);
      if (!slot) return slot.error();
      const float quarter = c.mul(health, 0.25F);
      if (c.failed) return domain();
      return f.damage(b, quarter);
    }
    default:
      // Other types get no hit, though the state is already reset and the sound played.
      return std::nullopt;
  }
}

}  // namespace zef::core::pmotion
