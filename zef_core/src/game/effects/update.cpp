// One frame of a live effect and the process_effects step over the table.
#include "zef/core/game/effects/update.hpp"

#include <bit>
#include <cmath>

#include "../collision/exact.hpp"
#include "update_steps.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/effects/header_switch.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/spawning.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/placement.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::effects {

namespace ef = effect_field;

namespace {

using Exact = collision::detail::Exact;

constexpr std::uint32_t bit(unsigned n) {
  return 1U << n;
}

constexpr float kBlastLead = 0.066667F;    // 0x3D8888B5
constexpr float kExpiryMargin = -0.0667F;  // 0xBD889A02
constexpr float kEndMargin = -0.03332F;    // 0xBD087A8D
constexpr float kFrame = 0.0333333F;       // 0x3D088889
constexpr float kBlastStart = 0.33F;
constexpr float kBlastGrowth = 1.5F;
constexpr std::int32_t kLastChainHeader = 217;
constexpr float kChainArea = 20.0F;
constexpr std::uint64_t kFree = 2;

// Wall-hit sound of a stopping effect.
constexpr std::int32_t kWallSound = 36;
constexpr std::int32_t kWallVolume = 180;
constexpr std::int32_t kWallPriority = 120;

// The firework's three generator steps at once.
constexpr std::uint32_t kSeedMul3 = 0x807D'BCB5;
constexpr std::uint32_t kSeedAdd3 = 0xA704'27DF;

// Item instance and enemy record bytes written at the end of a life.
constexpr std::size_t kItemCarried = 225;    // u8
constexpr std::size_t kItemDropTimer = 256;  // i16, kind-1 items
constexpr std::int32_t kBossMinions = 44;
constexpr std::int32_t kMinionType = 27;
constexpr float kMinionAngle = std::bit_cast<float>(0x3F49'0FDBU);  // pi/4
constexpr float kMinionReach = 3.0F;

std::unexpected<std::string> domain(std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

// Gives null both for an index outside the table and for an entry that holds no header, so callers
// need one test. The pointer refers into the table itself.
const EffectHeader* header_at(const EffectTables& t, std::int32_t h) {
  if (h < 0 || static_cast<std::size_t>(h) >= t.headers.size()) return nullptr;
  const auto& e = t.headers[static_cast<std::size_t>(h)];
  return e ? &*e : nullptr;
}

// Step 6: the phase, hold, radius and damage of this moment of the life.
StepError time_and_strength(Game& game, EffectFrame& f) {
  const EffectSlot& r = game.effects.records[f.slot];
  const std::uint32_t flags = r.u32_at(ef::kFlags);
  const std::uint32_t damage_flags = r.u32_at(ef::kDamageFlags);
  Exact x;
  f.remaining = x.sub(r.f32_at(ef::kEndTime), game.globals.atime);
  float a = 0.25F;
  // Flag bit 5 wins over an area duration: with bit 4 it means a fixed radius, without it a
  // growing blast. Only when bit 5 is clear does a positive area duration select the area phase,
  // and everything else is a single hit.
  enum class Phase { kSingle, kFixed, kBlast, kArea } phase = Phase::kSingle;
  if ((flags & bit(5)) != 0) {
    f.area = true;
    if ((flags & bit(4)) != 0) {
      phase = Phase::kFixed;
      a = f.remaining < 1.0F ? f.remaining : 1.0F;
    } else {
      phase = Phase::kBlast;
      // The lead is about two frames of kFrame, so the hold outlasts the remaining blast slightly.
      a = x.add(f.remaining, kBlastLead);
    }
  } else if (r.f32_at(ef::kAreaDuration) > 0.0F) {
    phase = Phase::kArea;
    f.area = true;
    a = 0.0F;
  }
  const std::int16_t follow_up = r.i16_at(ef::kFollowUp);
  // A follow-up with a known length replaces the default 0.25 by its own running time: 15 frames
  // give about 0.5. A missing header counts as 0 frames and leaves the value alone.
  if (follow_up >= 1 && (damage_flags & bit(20)) == 0 && (flags & bit(5)) == 0) {
    const EffectHeader* h = header_at(game.effects.tables, follow_up);
    const auto frames = h != nullptr ? static_cast<std::int16_t>(h->frames) : std::int16_t{0};
    if (frames > 0) a = x.mul(static_cast<float>(frames), kFrame);
  }
  // The order of these cases matters. Bit 23 cancels the hold whatever else is set, damage bit 20
  // then adds 3 to it, a bit 5 effect gets at least 1, and the rest get at least 0.2. An area
  // effect starts from 0 and so ends up at 0.2.
  if ((flags & bit(23)) != 0) {
    f.hold = 0.0F;
  } else if ((damage_flags & bit(20)) != 0) {
    f.hold = x.add(a, 3.0F);
  } else if ((flags & bit(5)) != 0 && a < 1.0F) {
    f.hold = 1.0F;
  } else {
    f.hold = a > 0.2F ? a : 0.2F;
  }
  // Keeps the value from before the minimums and the added 3.
  f.hold_base = a;

  float k = 1.0F;
  switch (phase) {
    case Phase::kSingle:
      f.radius = r.f32_at(ef::kBaseRadius);
      break;
    case Phase::kFixed:
    case Phase::kArea:
      f.radius = r.f32_at(ef::kBlastRadius);
      break;
    case Phase::kBlast: {
      // Here d is the part of the life after the blast delay, and q is the share of it still left,
      // falling from 1 to 0. If d is no longer than one frame, q is fixed at 1, which also avoids
      // dividing by zero.
      const float d = x.sub(r.f32_at(ef::kDuration), r.f32_at(ef::kBlastDelay));
      const bool timed = d > kFrame;
      const float q = timed ? x.div(f.remaining, d) : 1.0F;
      // Nothing is hit while the delay still runs or once q has dropped to 0.33. Both the radius
      // and the damage are zero then.
      if (f.remaining > d || (timed && !(q > kBlastStart))) {
        f.radius = 0.0F;
        k = 0.0F;
      } else {
        // The radius grows while the damage falls. At q = 1 they are 0.33 of the blast radius and
        // about full damage; at q = 0.5 they are 0.83 of the radius and 0.255 of the damage.
        f.radius = x.mul(x.add(x.sub(1.0F, q), kBlastStart), r.f32_at(ef::kBlastRadius));
        k = x.mul(x.sub(q, kBlastStart), kBlastGrowth);
      }
      break;
    }
  }
  f.damage = x.mul(k, r.f32_at(ef::kDamage));
  if (x.failed) return errors::numeric_domain();

  EffectNode& n = game.effects.nodes[f.slot];
  const float fade = r.f32_at(ef::kFadeOut);
  // Fading applies only without a follow-up. With a fade of 2 and 1 left, the value is 127.5
  // before conversion, and it climbs towards 255 as the life runs out. A level below 1 leaves the
  // node's alpha untouched.
  if (follow_up <= 0 && fade > 0.0F && fade > f.remaining) {
    const float alpha = x.mul(x.sub(1.0F, x.div(f.remaining, fade)), 255.0F);
    if (x.failed) return errors::numeric_domain();
    const std::int32_t level = collision::detail::sat(alpha);
    if (level >= 1) {
      n.alpha_present = 1;
      n.alpha = level;
    }
  }
  return std::nullopt;
}

// Steps 9 and 10: the hit tests, then walls and floor unless a test decided.
std::expected<std::int32_t, std::string> hits_and_walls(Game& game, EffectFrame& f,
                                                        const EffectHitOps& ops) {
  HitOutcome o;
  // Runs one test unless an earlier one has decided or the needed flag is clear. The flags are
  // read again for each test, so a change made by one test affects the next, and the code so far
  // is handed on.
  const auto run = [&](const HitTest& test, std::uint32_t need) -> StepError {
    if (o.decided || (game.effects.records[f.slot].u32_at(ef::kFlags) & need) == 0) {
      return std::nullopt;
    }
    auto next = test(game, f, o.code);
    if (!next) return next.error();
    o = *next;
    return std::nullopt;
  };
  if (auto e = run(ops.players, bit(0))) return std::unexpected(*e);
  if (auto e = run(ops.enemies, bit(3))) return std::unexpected(*e);
  if (auto e = run(ops.critters, bit(3))) return std::unexpected(*e);
  if (auto e = run(ops.items, bit(1))) return std::unexpected(*e);
  // A decided outcome skips the walls and the floor altogether.
  if (o.decided) return o.code;
  auto walls = walls_and_floor(game, f, ops);
  if (!walls) return std::unexpected(walls.error());
  return walls->code;
}

// The firework's sparks: three generator steps and a draw, neither value used.
StepError firework_sparks(Game& game, std::int16_t hits) {
  if (hits < 0) return std::string("firework RandInt range");
  // The seed must advance even though the value is dropped, because later draws start from it.
  game.rand_seed = triple_seed_step(game.rand_seed);
  // Hits of 0 or 1 halve to 0, an empty range, and are reported as an error after the seed has
  // moved. From 2 up the draw goes ahead.
  if ((hits >> 1) == 0) return std::string("RandInt(0)");
  const auto drawn = rand_float(game, 0.5F);
  if (!drawn) return drawn.error();
  return std::nullopt;
}

// Does not free the slot. With the end time at the present, step_or_end finds the life over later
// in the same update and does the cleanup, unless flag bit 19 or a sequence keeps the effect
// going.
void end_now(Game& game, std::size_t slot) {
  EffectSlot& r = game.effects.records[slot];
  r.set_f32(ef::kEndTime, game.globals.atime);
  r.set_i16(ef::kRestartMark, 0);
}

StepError set_life(Game& game, std::size_t slot, float length) {
  EffectSlot& r = game.effects.records[slot];
  const float atime = game.globals.atime;
  Exact x;
  const float end = x.add(length, atime);
  // The duration is taken back from the rounded sum instead of copying length, so it agrees with
  // the stored end time even when atime is large.
  const float duration = x.sub(end, atime);
  if (x.failed) return errors::numeric_domain();
  r.set_f32(ef::kEndTime, end);
  r.set_f32(ef::kDuration, duration);
  return std::nullopt;
}

// The slot starts a new life as header h.
StepError chain_into(Game& game, EffectFrame& f, std::int32_t h) {
  switch_effect_header(game, f.slot, h);
  reset_effect_motion(game, f.slot);
  EffectNode& n = game.effects.nodes[f.slot];
  if (n.kind != kFree) f.rotation = n.world_rotation;
  EffectSlot& r = game.effects.records[f.slot];
  const float scale = r.f32_at(ef::kChainScale);
  if (scale != 1.0F && n.kind != kFree) n.scale = scale;
  const std::uint32_t damage_flags = r.u32_at(ef::kDamageFlags);
  // Damage bit 26 turns the new life into an area effect of length 20, but only if no duration was
  // set already.
  if ((damage_flags & bit(26)) != 0 && r.f32_at(ef::kAreaDuration) == 0.0F) {
    r.set_f32(ef::kAreaDuration, kChainArea);
  }
  std::uint32_t flags = r.u32_at(ef::kFlags);
  const float area = r.f32_at(ef::kAreaDuration);
  if (area > 0.0F) {
    if (auto e = set_life(game, f.slot, area)) return e;
    // Bit 1 goes, so the item test no longer runs for the area. Bit 20 is cleared with the others
    // but set again on the next line.
    flags &= ~(bit(1) | bit(2) | bit(10) | bit(17) | bit(20) | bit(23) | bit(24));
    flags |= bit(20);
  } else {
    const auto length = header_duration(game.effects.tables, h);
    if (!length) return length.error();
    if (auto e = set_life(game, f.slot, *length)) return e;
    if (r.f32_at(ef::kBlastRadius) <= 0.0F) {
      // Without a blast radius the new life is harmless: the low four bits include the ones that
      // hits_and_walls requires for its tests.
      flags &= ~0xFU;
    } else {
      std::uint32_t clear =
          bit(2) | bit(3) | bit(5) | bit(10) | bit(16) | bit(17) | bit(23) | bit(24) | bit(27);
      // Damage bit 9 lets an existing bit 1 survive, so the blast can still be tested against
      // items.
      if ((damage_flags & bit(9)) == 0) clear |= bit(1);
      flags &= ~clear;
      // An owner other than 0 turns on the player test. Bits 3 and 5 then enable enemies and
      // critters and make time_and_strength treat the life as a blast, or as a fixed radius if bit
      // 4 is set.
      if (r.u16_at(ef::kOwner) != 0) flags |= bit(0);
      flags |= bit(3) | bit(5);
    }
  }
  r.set_i16(ef::kRestartMark, 0);
  r.set_u32(ef::kFlags, flags);
  if (auto e = snap_to_floor(game, f)) return e;
  // The minions appear at the impact, so bit 26 is cleared to keep end_of_life from spawning them
  // a second time. The record is fetched again and its flags reread after the spawn.
  if ((flags & bit(26)) != 0) {
    if (auto e = spawn_impact_minions(game, f.rotation, f.position)) return e;
    EffectSlot& again = game.effects.records[f.slot];
    again.set_u32(ef::kFlags, (again.u32_at(ef::kFlags) & ~bit(26)) | bit(10));
  }
  return std::nullopt;
}

// Step 11 for a positive code: the sound, then the follow-up or the end.
StepError sound_and_follow_up(Game& game, EffectFrame& f, std::int32_t code) {
  EffectSlot& r = game.effects.records[f.slot];
  if (f.wall_surface) {
    if (auto e = sound::play_at(game, kWallSound, f.position, kWallVolume, kWallPriority)) return e;
  } else {
    // Code 1 uses the death sound, other positive codes the hit sound. A kind of 0 means silence.
    const std::int32_t kind = r.i32_at(code == 1 ? ef::kDeathSound : ef::kHitSound);
    if (kind != 0) {
      if (auto e = sound::play_effect_kind(game, kind, f.position)) return e;
    }
  }
  EffectSlot& rec = game.effects.records[f.slot];
  std::int32_t h = rec.i16_at(ef::kFollowUp);
  if (code == 1 && h <= 0) {
    const std::vector<std::uint32_t>& table = game.effects.tables.wall_hits;
    // With no follow-up of its own, a code 1 effect picks a header by the low four damage bits. An
    // index past the table gives header 1, while an entry of 0 or less ends the effect.
    const std::size_t index = rec.u32_at(ef::kDamageFlags) & 0xF;
    h = index < table.size() ? static_cast<std::int32_t>(table[index]) : 1;
    rec.set_u32(ef::kFlags, rec.u32_at(ef::kFlags) & ~0xFU);
    if (h <= 0) h = 0;
  }
  if (h >= 1 && h <= kLastChainHeader) return chain_into(game, f, h);
  end_now(game, f.slot);
  return std::nullopt;
}

// Step 11: whether the effect dies this frame, and what follows.
StepError decide_death(Game& game, EffectFrame& f, std::int32_t code) {
  EffectSlot& r = game.effects.records[f.slot];
  const float atime = game.globals.atime;
  const std::uint32_t flags = r.u32_at(ef::kFlags);
  Exact x;
  // An effect with a blast radius must die before its time runs out, or step_or_end would remove
  // it without its follow-up. With an end time of 10 this triggers from about 9.933, ahead of the
  // normal end at about 9.967. It overrides whatever code the hit tests gave.
  if ((flags & (bit(5) | bit(14))) == 0 && r.f32_at(ef::kBlastRadius) > 0.0F) {
    const float expiry = x.add(r.f32_at(ef::kEndTime), kExpiryMargin);
    if (x.failed) return errors::numeric_domain();
    if (!(expiry > atime)) {
      code = 1;
      if ((flags & bit(28)) != 0) {
        if (auto e = firework_sparks(game, r.i16_at(ef::kHits))) return e;
        code = death::kFireworkSpent;
      }
    }
  }
  EffectSlot& rec = game.effects.records[f.slot];
  const std::uint32_t damage_flags = rec.u32_at(ef::kDamageFlags);
  // The damage halves once per update in which the hit count rose, however many hits were added.
  // Starting at 3 it goes to 1.5 and then 0.75, where damage bit 20 is dropped and the halving
  // stops.
  if ((damage_flags & bit(20)) != 0 && (damage_flags & bit(25)) != 0 &&
      rec.i16_at(ef::kHits) > f.hits_at_start) {
    const float halved = x.mul(rec.f32_at(ef::kDamage), 0.5F);
    if (x.failed) return errors::numeric_domain();
    rec.set_f32(ef::kDamage, halved);
    if (halved < 1.0F) rec.set_u32(ef::kDamageFlags, damage_flags & ~bit(20));
  }
  // An effect that would merely vanish still goes off if it has both a follow-up and a blast
  // radius.
  if (code == death::kVanishes && rec.i16_at(ef::kFollowUp) >= 1 &&
      rec.f32_at(ef::kBlastRadius) > 0.0F) {
    code = 1;
  }
  const float hold = rec.f32_at(ef::kHoldUntil);
  const bool held = hold > 0.0F && hold > atime;
  // A running hold postpones any death, including the early expiry above; the code is dropped and
  // worked out afresh in the next update.
  if (held || code == 0) return std::nullopt;
  // Negative codes end the effect with neither sound nor follow-up.
  if (code < 0) {
    end_now(game, f.slot);
    return std::nullopt;
  }
  return sound_and_follow_up(game, f, code);
}

// The end of a life: a generator item, boss minions, a released item.
StepError end_of_life(Game& game, EffectFrame& f, const Mat3& stored_rotation) {
  const std::uint32_t flags = game.effects.records[f.slot].u32_at(ef::kFlags);
  if ((flags & bit(25)) != 0) {
    // If the definition is not found, the item is skipped without an error.
    if (const auto def = items::find_def(game.items, 3, 0, "BOSSGEN")) {
      if (game.effects.nodes[f.slot].kind == kFree) return std::string("effect node");
      // The item takes the rotation from the start of the update, before turning, but the position
      // after the move.
      const auto item =
          items::create_item(game, static_cast<std::uint32_t>(*def),
                             ItemTransform{.rotation = stored_rotation, .position = f.position});
      if (!item) return item.error();
    }
  }
  if ((flags & bit(26)) != 0) {
    if (auto e = spawn_impact_minions(game, f.rotation, f.position)) return e;
  }
  const std::int32_t carried = game.effects.records[f.slot].i32_at(ef::kCarriedItem);
  if (carried != 0) {
    if (game.effects.nodes[f.slot].kind == kFree) return std::string("effect node");
    // The field holds the index plus one, so that 0 can mean no item: a stored 5 is instance 4.
    const auto index = static_cast<std::size_t>(carried - 1);
    ZEF_ASSERT(index < game.items.instances.size(), "carried item " + std::to_string(index));
    ItemInstance& item = game.items.instances[index];
    item.set_u8(kItemCarried, 0);
    if (items::def_kind(items::instance_def(game.items, index)) == 1) {
      item.set_i16(kItemDropTimer, 10);
    }
    // The position is written before the collision is added, so that the item is already at the
    // place where the effect ended.
    record::write_vec3(item, item_field::kPosition, f.position);
    const auto placed = items::add_item_collision(game.items, index, game.collision.world);
    if (!placed) return placed.error();
  }
  // Must stay last, because the steps above still read this slot's record and node.
  kill_effect(game, f.slot, true);
  return std::nullopt;
}

// Step 12: a sequence step or the end of the life; true when the effect ended.
std::expected<bool, std::string> step_or_end(Game& game, EffectFrame& f,
                                             const Mat3& stored_rotation) {
  EffectSlot& r = game.effects.records[f.slot];
  const float atime = game.globals.atime;
  Exact x;
  const float end = x.add(r.f32_at(ef::kEndTime), kEndMargin);
  if (x.failed) return domain();
  // Bit 19 keeps the effect alive whatever the time. Otherwise the life ends about one frame
  // early.
  if (end > atime || (r.u32_at(ef::kFlags) & bit(19)) != 0) return false;
  const std::int16_t current = r.i16_at(ef::kSequence);
  // A sequence holds up to two further headers. With 12 and 34 queued, the first end switches to
  // 12 and moves 34 up, the second switches to 34 and clears bit 14, and the third reaches
  // end_of_life.
  if ((r.u32_at(ef::kFlags) & bit(14)) != 0 && current >= 1 && current <= kLastChainHeader) {
    switch_effect_header(game, f.slot, current);
    EffectSlot& rec = game.effects.records[f.slot];
    float length = rec.f32_at(ef::kNextDuration);
    // A stored duration applies to one step only; without one the header's own length is used.
    if (!(length > 0.0F)) {
      const auto d = header_duration(game.effects.tables, current);
      if (!d) return std::unexpected(d.error());
      length = *d;
    }
    if (auto e = set_life(game, f.slot, length)) return std::unexpected(*e);
    const std::int16_t next = rec.i16_at(ef::kSequence + 2);
    if (next <= 0) {
      rec.set_u32(ef::kFlags, rec.u32_at(ef::kFlags) & ~bit(14));
      // With bit 14 gone, a remaining blast radius would make decide_death expire the last step
      // early with code 1, so it is zeroed.
      rec.set_f32(ef::kBlastRadius, 0.0F);
    } else {
      rec.set_i16(ef::kSequence, next);
      rec.set_i16(ef::kSequence + 2, 0);
      rec.set_f32(ef::kNextDuration, 0.0F);
    }
    rec.set_i16(ef::kRestartMark, 1);
    return false;
  }
  if (auto e = end_of_life(game, f, stored_rotation)) return std::unexpected(*e);
  return true;
}

}  // namespace

// Three steps of x*a + c fold into one: the multiplier is a cubed and the addend c*(a*a + a + 1).
// Unsigned wraparound keeps this exact modulo 2^32.
std::uint32_t triple_seed_step(std::uint32_t seed) {
  return seed * kSeedMul3 + kSeedAdd3;
}

// Does nothing unless the boss type matches. Otherwise it tries to place two enemies 3 units from
// the impact, 45 degrees to either side of the rotation's third row.
StepError spawn_impact_minions(Game& game, const Mat3& rotation, const Vec3& at) {
  if (game.globals.boss_type != kBossMinions) return std::nullopt;
  const Vec3 forward = {rotation[6], rotation[7], rotation[8]};
  for (const float angle : {kMinionAngle, -kMinionAngle}) {
    const auto dir = critter_ai::rotate_y(angle, forward);
    if (!dir) return dir.error();
    Exact x;
    const Vec3 point = {x.add(at[0], x.mul((*dir)[0], kMinionReach)),
                        x.add(at[1], x.mul((*dir)[1], kMinionReach)),
                        x.add(at[2], x.mul((*dir)[2], kMinionReach))};
    if (x.failed) return errors::numeric_domain();
    const auto enemy = enemies::spawn_enemy(game, 1.0F, point, kMinionType, 3, *dir, -1, 0, 1);
    if (!enemy) return enemy.error();
    // A negative index means that no enemy was created; the other side is still tried.
    if (*enemy < 0) continue;
    // The heading is measured from +z towards +x, so a direction of (1,0,0) gives pi/2.
    const libm::Result heading = libm::atan2f((*dir)[0], (*dir)[2]);
    if (!heading) return errors::numeric_domain();
    EnemyRecord& e = game.enemies.records.at(static_cast<std::size_t>(*enemy));
    for (const std::size_t off : {608U, 612U, 600U}) e.set_f32(off, *heading);
    for (const std::size_t off : {596U, 604U}) e.set_f32(off, 0.0F);
    // Stores the impact point itself, not the offset point where the enemy was spawned.
    record::write_vec3(e, 768, at);
  }
  return std::nullopt;
}

// Runs one effect through a frame in a fixed order: place, move, turn, strength, hits, death, end.
// Later steps depend on the values that earlier ones leave in the EffectFrame, so they cannot be
// swapped freely.
StepError update_effect_nodes(Game& game, std::size_t slot, const EffectHitOps& ops) {
  ZEF_ASSERT(slot < game.effects.records.size() && slot < game.effects.nodes.size(),
             "effect slot " + std::to_string(slot));
  if (auto e = place_on_parent(game, slot)) return e;
  const EffectNode& n = game.effects.nodes[slot];
  // Tested after placing on the parent, so a node that is free by then is left alone.
  if (n.kind == kFree) return std::nullopt;

  EffectFrame f;
  f.slot = slot;
  f.rotation = n.world_rotation;
  f.position = n.world_position;
  f.previous = f.position;
  // Copied before turn_effect can change f.rotation, for use by the generator item at the end of
  // the life.
  const Mat3 stored_rotation = f.rotation;
  f.hits_at_start = game.effects.records[slot].i16_at(ef::kHits);

  const auto fell = move_effect(game, f);
  if (!fell) return fell.error();
  if (*fell) return std::nullopt;
  if (auto e = turn_effect(game, f)) return e;
  if (auto e = time_and_strength(game, f)) return e;

  // Taken after the turn, so the hit tests see this frame's direction, flattened to the ground
  // plane.
  Vec3 facing = {f.rotation[6], f.rotation[7], f.rotation[8]};
  if (auto e = item_collision::normalize_xz(facing); !e) return e.error();
  f.facing_x = facing[0];
  f.facing_z = facing[2];

  const auto code = hits_and_walls(game, f, ops);
  if (!code) return code.error();
  if (auto e = decide_death(game, f, *code)) return e;
  const auto ended = step_or_end(game, f, stored_rotation);
  if (!ended) return ended.error();
  // The slot has been killed by now, so nothing may be written back to it.
  if (*ended) return std::nullopt;

  if (f.changed) {
    if (auto e = write_back(game, slot, f.rotation, f.position)) return e;
  }
  update_streak_quad(game, slot);
  return std::nullopt;
}

StepError process_effects_with(Game& game, const EffectHitOps& ops) {
  if (game.globals.paused != 0 || game.globals.help != 0) return std::nullopt;
  // The bound is read again on each pass, so if an update raises it, the added slots are visited
  // in the same frame.
  for (std::size_t slot = 0; slot < game.effects.used_slots; ++slot) {
    ZEF_ASSERT(slot < game.effects.records.size(), "effect slot " + std::to_string(slot));
    // An end time of 0 or less marks a slot with nothing to update.
    if (!(game.effects.records[slot].f32_at(ef::kEndTime) > 0.0F)) continue;
    // The first error stops the pass, and later slots are not updated in this frame.
    if (auto e = update_effect_nodes(game, slot, ops)) return e;
  }
  return std::nullopt;
}

StepError process_effects(Game& game) {
  return process_effects_with(game, default_effect_hit_ops());
}

}  // namespace zef::core::effects
