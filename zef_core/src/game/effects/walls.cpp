// Effect contact with walls and floors: the wall sweep that stops or bounces
// an effect, landing on the floor, and the floor snap of a chained effect.
#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/effects/update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core::effects {

namespace ef = effect_field;

namespace {

using Exact = collision::detail::Exact;

constexpr std::uint32_t kWallMask = 7;
// A unit normal's y lies between -1 and 1, so limits of -2 and 2 turn no slope away.
constexpr float kSlopeLimit = 2.0F;
constexpr std::uint32_t kWallNodes = 574;
constexpr std::uint32_t kWallExclude = 4;
constexpr std::uint32_t kWalls = 0x4;
constexpr std::uint32_t kLands = 0x40;
constexpr std::uint32_t kSnap = 0x30'0000;  // flag bits 20 and 21
// Tested in the damage flags word, whereas kSnap, which also covers bit 21, is tested in the flags
// word.
constexpr std::uint32_t kBounces = 0x20'0000;
constexpr std::uint32_t kRaise = 0x4;    // surface flag bit 2
constexpr std::uint32_t kBreakable = 2;  // surface class of dynamic world objects
constexpr float kRaiseBy = 2.0F;
constexpr float kBounceKeep = 0.4F;
constexpr float kLandBelow = 0.1F;
constexpr float kFloorGap = 0.1F;

std::string collision_error(std::string_view text) {
  return "unsupported collision path: " + std::string(text);
}

// A surface index past the end of the table reads as having no flags.
std::uint32_t surface_flags(const CollisionWorld& world, std::uint64_t surface) {
  return surface < world.node_flags.size() ? world.node_flags[surface] : 0;
}

// A bounce shortens the life: 10 s from now when it had more, else by 1 s.
float shortened_end(Exact& x, float atime, float end) {
  // At time 100 an end of 130 becomes 110 and an end of 105 becomes 104. The result can lie before
  // the current time, as 100.5 becomes 99.5. A numeric failure stays in x for the caller to check.
  const float ten = x.add(atime, 10.0F);
  return ten < end ? ten : x.add(end, -1.0F);
}

}  // namespace

// Sweeps a sphere along the segment and looks at the first hit alone. No contact gives an empty
// WallSweep, which is not an error.
std::expected<WallSweep, std::string> sweep_walls(Game& game, float radius, const Vec3& from,
                                                  const Vec3& to) {
  const SweepQuery q{.radius = radius,
                     .start = from,
                     .end = to,
                     .surface_mask = kWallMask,
                     .normal_y_min = -kSlopeLimit,
                     .normal_y_max = kSlopeLimit,
                     .node_mask = kWallNodes,
                     .node_exclude = kWallExclude};
  const collision::Outcome<SweepResult> r = collision::sweep_static_grid(game.collision.world, q);
  if (!r) return std::unexpected(collision_error(r.error()));
  const SweepHit& h = r->hits[0];
  if (h.kind == SweepHit::kNoHit) return WallSweep{};
  return WallSweep{.hit = h, .surface = h.kind != SweepHit::kNoHit};
}

// The wall part runs first because it can move the position that the floor part then probes from.
// Code 1 with decided set means a wall ended the effect; a bounce, a landing and no contact at all
// give the default outcome.
std::expected<HitOutcome, std::string> walls_and_floor(Game& game, EffectFrame& f,
                                                       const EffectHitOps& ops) {
  const std::uint32_t flags = game.effects.records[f.slot].u32_at(ef::kFlags);
  Exact x;
  if ((flags & kWalls) != 0) {
    // Walls are tested with half the effect's radius, while the floor probe below takes the whole
    // of it.
    const float radius = x.mul(f.radius, 0.5F);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const auto sweep = sweep_walls(game, radius, f.previous, f.position);
    if (!sweep) return std::unexpected(sweep.error());
    if (sweep->hit) {
      const SweepHit& h = *sweep->hit;
      f.position = h.contact;
      const std::uint32_t word = surface_flags(game.collision.world, h.node);
      // The lift applies to the effect's position; the break callback and the sound still get the
      // contact point itself.
      if ((word & kRaise) != 0) f.position[1] = x.add(f.position[1], kRaiseBy);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      // The surface class sits in bits 17 to 19, so a word of 0x4'0000 gives 2, the breakable
      // class.
      if ((((word & 0xFF'FFFF) >> 17) & 7) == kBreakable) {
        if (auto e = ops.break_world_object(game, h.node, h.contact)) return std::unexpected(*e);
      }
      f.wall_surface = sweep->surface;
      f.changed = true;
      // Taken after the break callback, which receives the whole game and may change the records.
      EffectSlot& r = game.effects.records[f.slot];
      if ((r.u32_at(ef::kDamageFlags) & kBounces) == 0)
        return HitOutcome{.code = 1, .decided = true};
      if (r.i32_at(ef::kDeathSound) != 0) {
        if (auto e = sound_cues::play_throttled_65(game, h.contact)) return std::unexpected(*e);
      }
      const collision::Outcome<Vec3> n = player_collision::hit_normal(game.collision.world, h);
      if (!n) return std::unexpected(collision_error(n.error()));
      Vec3 v = record::read_vec3(r, ef::kVelocity);
      // Mirrors the velocity about the wall: v minus twice its share along the normal. With v =
      // (3, -4, 0) and n = (0, 1, 0), dot is -4, k is 8 and v becomes (3, 4, 0); the damping below
      // then cuts y to 1.6.
      const float dot =
          x.add(x.add(x.mul(v[0], (*n)[0]), x.mul(v[1], (*n)[1])), x.mul(v[2], (*n)[2]));
      const float k = x.add(-dot, -dot);
      for (std::size_t i = 0; i < 3; ++i) v[i] = x.add(x.mul(k, (*n)[i]), v[i]);
      // Upward speed alone is damped, so an effect thrown down off a ceiling keeps its full speed.
      if (v[1] > 0.0F) v[1] = x.mul(v[1], kBounceKeep);
      const float end = shortened_end(x, game.globals.atime, r.f32_at(ef::kEndTime));
      // Checked before the writes, so a numeric failure leaves the stored velocity and end time as
      // they were.
      if (x.failed) return std::unexpected(errors::numeric_domain());
      record::write_vec3(r, ef::kVelocity, v);
      r.set_f32(ef::kEndTime, end);
    }
  }
  EffectSlot& r = game.effects.records[f.slot];
  // Reads the y velocity, four bytes into the vector, after a bounce may have changed it. An
  // effect still rising at 0.1 or more does not land.
  if ((flags & kLands) != 0 && r.f32_at(ef::kVelocity + 4) < kLandBelow) {
    const auto floor = collision::floor_below(game.collision.world, game.globals.world_bottom,
                                              f.radius, f.position, 0);
    if (!floor) return std::unexpected(collision_error(floor.error()));
    const float top = x.add(floor->height, kFloorGap);
    const float above = x.sub(f.position[1], top);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    // A floor at 3 gives a top of 3.1, so an effect at 3.15 lands and is set to 3.1. One already
    // below the floor gives a negative distance and lands as well.
    if (above < kLandBelow) {
      record::write_vec3(r, ef::kVelocity, {0.0F, 0.0F, 0.0F});
      r.set_f32(ef::kFall, 0.0F);
      f.position[1] = top;
      f.changed = true;
    }
  }
  return HitOutcome{};
}

StepError snap_to_floor(Game& game, EffectFrame& f) {
  const EffectSlot& r = game.effects.records[f.slot];
  if ((r.u32_at(ef::kFlags) & kSnap) == 0) return std::nullopt;
  Exact x;
  // A base radius of 2 probes with radius 3 and a top of 7.
  const float base = r.f32_at(ef::kBaseRadius);
  const float radius = x.add(base, 1.0F);
  const float top = x.add(base, 5.0F);
  if (x.failed) return errors::numeric_domain();
  const collision::Outcome<SweepResult> probe =
      collision::probe_vertical(game.collision.world, radius, top, -10.0F, f.position, 1, 0);
  if (!probe) return collision_error(probe.error());
  const SweepHit& h = probe->hits[0];
  if (h.kind != SweepHit::kNoHit) {
    const float y = x.add(h.contact[1], kFloorGap);
    if (x.failed) return errors::numeric_domain();
    // The contact's x and z are taken too, so the snap can shift the effect sideways.
    f.position = {h.contact[0], y, h.contact[2]};
  }
  // Set even when the probe found no floor and the position stayed the same.
  f.changed = true;
  return std::nullopt;
}

}  // namespace zef::core::effects
