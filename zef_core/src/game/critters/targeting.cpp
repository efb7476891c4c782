/*
 * Rates goal points for a critter, picks one player to target from those ratings, and turns the
 * critter or one of its nodes by limited steps toward a wanted angle. choose_single_target reads a
 * request of eight floats from the critter's type record, hands it with a player's centre to
 * rate_target, and leaves the winner in entry 0 of the critter's own record. turn_to_goal works
 * from the yaws, targets and lookout already stored there, so a target and a move have to be
 * chosen first. Arithmetic that fails is reported as an error string.
 */
#include <bit>

#include "ai_common.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/animation/world_anim.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/critters/spawning.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::critter_ai {

using namespace detail;

namespace {

constexpr float kSlowTurn = std::bit_cast<float>(0x3DCC'CCCDU);  // 0.1
constexpr float kHalf = 0.5F;
constexpr float kCooldownScale = 1000.0F;
constexpr float kFloorProbeRadius = 5.0F;
constexpr float kFloorProbeTop = 4.0F;
constexpr float kFloorProbeBottom = -1000.0F;
constexpr std::uint32_t kFloorProbeExclude = 2;

// The facing (turned by `angle` when given) about the vertical, flattened and normalised,
// dotted with the direction.
std::expected<float, std::string> facing_cosine(const CritterRecord& r, std::optional<float> angle,
                                                float dx, float dz) {
  // The facing is the third row of the matrix: byte 32 is two rows of four floats in.
  Vec3 f = record::read_vec3(r, cf::kMatrix + 32);
  if (angle) {
    auto turned = rotate_y(-*angle, f);
    if (!turned) return std::unexpected(turned.error());
    f = *turned;
  }
  // Dropping the height before normalising keeps pitch out of the result. The caller's direction
  // is a unit vector in the same plane, so the dot product is a true cosine.
  f[1] = 0.0F;
  if (auto n = normalize_vec3(f); !n) return std::unexpected(n.error());
  Exact x;
  const float c = x.add(x.mul(dx, f[0]), x.mul(dz, f[2]));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return c;
}

Rating rejected(float score) {
  return Rating{.score = score};
}

}  // namespace

// The upper bound is applied first, so lo wins if the bounds cross. The turning code passes -limit
// and limit, which presumes a limit that is not negative.
float clamp_to(float v, float lo, float hi) {
  const float m = hi < v ? hi : v;
  return m < lo ? lo : m;
}

// As rate_target uses them: q[0] and q[1] bound the distance, q[2] turns the facing, q[3] is the
// least cosine, q[4] and q[5] bound the wound level and q[7] bounds the height difference. Zero or
// less in q[1], q[5] or q[7] switches that bound off.
TargetRequest read_request(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return critters::read_f32x8(bytes, offset);
}

// A lower score is better. A refusal is not an error: it comes back as a Rating whose score is one
// of the kReject constants, so callers have to look at the score as well as at success. A kind
// whose low byte is zero skips the distance, height and cone tests and measures the cosine from
// the unturned facing.
std::expected<Rating, std::string> rate_target(
    std::span<const std::optional<CritterInstance>> slots, std::size_t slot, std::int32_t kind,
    const TargetRequest& q, const Vec3& goal) {
  const CritterRecord& r = critters::get_live_record(slots, slot);
  const bool limited = kind == kLimitedRating;
  const bool tested = (kind & 0xFF) != 0;
  const float wound = r.f32_at(cf::kWoundLevel);
  // The range is half open. With q[4] = 1 and q[5] = 3, a wound level of 1.0 passes and 3.0 is
  // refused.
  if (limited && (wound < q[4] || (q[5] > 0.0F && wound >= q[5]))) return rejected(kRejectWound);

  const Vec3 aim = record::read_vec3(r, cf::kCentre);
  Exact x;
  // Height is left out, so the distance and the score built on it are horizontal; dy is kept apart
  // for the q[7] test.
  Vec3 d{x.sub(goal[0], aim[0]), 0.0F, x.sub(goal[2], aim[2])};
  const float dy = x.sub(goal[1], aim[1]);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // This scales d to unit length in place and yields its former length, which serves as the
  // distance.
  const auto length = normalize_vec3(d);
  if (!length) return std::unexpected(length.error());
  const float distance = *length;

  std::optional<float> cone;
  if (tested) {
    if (distance < q[0]) return rejected(kRejectNear);
    if (q[1] > 0.0F && distance > q[1]) return rejected(kRejectFar);
    if (q[7] > 0.0F && q[7] < collision::detail::abs(dy)) return rejected(kRejectHeight);
    cone = q[2];
  }
  const auto cosine = facing_cosine(r, cone, d[0], d[2]);
  if (!cosine) return std::unexpected(cosine.error());
  if (tested && *cosine < q[3]) return rejected(kRejectCone);

  // Goals off to the side cost more. At distance 10 a cosine of 0.8 scores 12.5, and 0.5 or less
  // scores 20. The two formulas agree at 0.5, so the score does not jump there, and small cosines
  // never reach the division.
  const float score = *cosine <= kHalf ? x.add(distance, distance)
                                       : x.div(distance, collision::detail::abs(*cosine));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return Rating{
      .score = score, .cosine = *cosine, .distance = distance, .dir_x = d[0], .dir_z = d[2]};
}

// The count is cleared before the health test, so a dead critter ends with an empty list. No
// comparison with kRejected is made here, unlike in build_target_list; a refusal's score competes
// by its size.
StepError choose_single_target(Game& game, std::size_t slot) {
  rec(game, slot).set_i16(cf::kTargetCount, 0);
  if (!(rec(game, slot).f32_at(cf::kHealth) > 0.0F)) return std::nullopt;
  const TargetRequest q =
      read_request(critters::type_record(game, slot).bytes(), tf::kSightRequest);
  std::int32_t chosen = -1;
  for (std::size_t p = 0; p < 4; ++p) {
    if (!player_in_play(game, p)) continue;
    if ((game.players[p].u32_at(player_field::kFlags) & kHiddenFromCritters) != 0) continue;
    const auto rating = rate_target(game.critters.table, slot, kLimitedRating, q,
                                    record::read_vec3(game.players[p], player_field::kCentre));
    if (!rating) return rating.error();
    Rating r = *rating;
    const CritterRecord& c = rec(game, slot);
    const float engage = c.f32_at(cf::kEngageDistance);
    // The engage distance holds only while a lookout is set. It is tested before the cooldown
    // factor, so a cooldown cannot push a player out of range.
    if (c.i32_at(cf::kLookout) != 0 && engage > 0.0F && engage < r.score) continue;
    if (game.players[p].f32_at(kPlayerCritterCooldown) > game.globals.time) {
      const ps2fpu::Result scaled = ps2fpu::mul(r.score, kCooldownScale);
      if (!scaled) return errors::numeric_domain();
      r.score = *scaled;
    }
    // The comparison is strict, so the lower player index keeps the place on a tie.
    if (c.i16_at(cf::kTargetCount) != 0 && !(r.score < c.f32_at(entry_at(0) + cf::kEntryScore))) {
      continue;
    }
    rec(game, slot).set_i16(cf::kTargetCount, 1);
    chosen = static_cast<std::int32_t>(p);
    write_entry(rec(game, slot), 0,
                {chosen, r.cosine, r.distance, r.score, 1.0F, r.dir_x, r.dir_z});
  }
  if (chosen < 0) return std::nullopt;
  // Clearing the lookout lifts the engage limit from the next choice on, so a critter that has
  // found a target can follow it further than the distance at which it noticed it.
  rec(game, slot).set_i32(cf::kLookout, 0);
  return count_targeted(game, chosen);
}

// The first source that applies sets the gap g to be closed: the stored target yaw, the bearing of
// the targeted player, or the bearing of the lookout. A linked player blocks the last two.
StepError turn_to_goal(Game& game, std::size_t slot, std::int16_t move) {
  const ByteRecord& m = critters::move_record(game, slot, move);
  const CritterRecord& r = rec(game, slot);
  const float yaw = r.f32_at(cf::kYaw);
  const float goal_yaw = r.f32_at(cf::kTargetYaw);
  const float rate = m.f32_at(mf::kTurnRate);
  const Vec3 pos = record::read_vec3(r, cf::kPosition);
  Exact x;
  float g = 0.0F;
  if ((m.u32_at(mf::kFlags) & mf::kTurnToGoal) != 0) {
    g = x.sub(goal_yaw, yaw);
  } else if (r.i16_at(cf::kLinkedPlayer) >= 0) {
    return std::nullopt;
  } else if (rate > 0.0F && r.i16_at(cf::kMoveTarget) >= 0) {
    const std::int16_t p = r.i16_at(cf::kMoveTarget);
    ZEF_ASSERT(p <= 3, "critter turning target " + std::to_string(p));
    const Vec3 at =
        record::read_vec3(game.players[static_cast<std::size_t>(p)], player_field::kCentre);
    const float dx = x.sub(at[0], pos[0]);
    const float dz = x.sub(at[2], pos[2]);
    if (x.failed) return errors::numeric_domain();
    // With dx as the first argument, yaw 0 points along +z and grows toward +x.
    const libm::Result bearing = libm::atan2f(dx, dz);
    if (!bearing) return std::string("atan2f");
    if ((critters::read_type_u32(game, slot, tf::kFlags) & tf::kTurnStraight) != 0) {
      g = x.sub(*bearing, yaw);
    } else {
      const float off = x.sub(*bearing, goal_yaw);
      if (x.failed) return errors::numeric_domain();
      const auto wrapped = wrap_angle(off);
      if (!wrapped) return wrapped.error();
      const float limit = critters::read_type_f32(game, slot, tf::kGoalOffset);
      // The aim may leave goal_yaw by at most the type's limit. With goal_yaw 0.5, bearing 1.5 and
      // limit 0.3, the aim is 0.8; from yaw 0.6 that leaves g = 0.2.
      g = x.sub(x.add(clamp_to(*wrapped, -limit, limit), goal_yaw), yaw);
    }
  } else {
    // The lookout number is one-based, with 0 for none, hence w - 1 as the index.
    const std::int32_t w = r.i32_at(cf::kLookout);
    if (w == 0 || r.i16_at(cf::kTargetCount) != 0) return std::nullopt;
    if (w < 0 || static_cast<std::size_t>(w - 1) >= game.lookouts.size()) {
      return std::string("waypoint index");
    }
    const Vec3 at = game.lookouts[static_cast<std::size_t>(w - 1)].position;
    const float dx = x.sub(at[0], pos[0]);
    const float dz = x.sub(at[2], pos[2]);
    if (x.failed) return errors::numeric_domain();
    const libm::Result bearing = libm::atan2f(dx, dz);
    if (!bearing) return std::string("atan2f");
    g = x.sub(*bearing, yaw);
  }
  if (x.failed) return errors::numeric_domain();
  if (g == 0.0F) return std::nullopt;
  const auto wrapped = wrap_angle(g);
  if (!wrapped) return wrapped.error();
  // The rate is per unit of time, so the step scales with the frame length. With spf 0.05 and rate
  // 2 the step is 0.1, or 0.01 under the slow factor; the clamp prevents overshooting a nearer
  // aim.
  float step = x.mul(game.globals.spf, rate);
  if (r.i16_at(cf::kNoTargetTimer) >= 1) step = x.mul(step, kSlowTurn);
  const float turned = x.add(yaw, clamp_to(*wrapped, -step, step));
  if (x.failed) return errors::numeric_domain();
  rec(game, slot).set_f32(cf::kYaw, turned);
  return critters::yaw_mat3(game.critters.table, slot);
}

StepError turn_node_toward(std::span<std::optional<CritterInstance>> slots, std::size_t slot,
                           std::size_t node, float yaw, float pitch, float yaw_limit,
                           float pitch_limit) {
  const CritterInstance& own = critters::get_live_slot(slots, slot);
  // A child has its nodes moved in its parent's matrices, so the size check is made against the
  // parent too.
  CritterInstance& head = critters::get_live_slot(slots, own.parent ? *own.parent : slot);
  if (node >= head.parent_nodes.size() || node >= head.node_matrices.size()) {
    return std::string("look-at node");
  }
  Mat4& m = head.node_matrices[node];
  const auto pyr = world_anim::extract_pyr(m);
  if (!pyr) return pyr.error();
  // Moves from toward to by at most limit: 0.2 toward 1.0 with limit 0.5 gives 0.7.
  const auto turn = [](float from, float to, float limit) -> std::expected<float, std::string> {
    const ps2fpu::Result d = ps2fpu::add(to, -from);
    if (!d) return std::unexpected(errors::numeric_domain());
    const auto w = wrap_angle(*d);
    if (!w) return w;
    const ps2fpu::Result r = ps2fpu::add(from, clamp_to(*w, -limit, limit));
    if (!r) return std::unexpected(errors::numeric_domain());
    return *r;
  };
  const auto new_yaw = turn((*pyr)[1], yaw, yaw_limit);
  if (!new_yaw) return new_yaw.error();
  const auto new_pitch = turn((*pyr)[0], pitch, pitch_limit);
  if (!new_pitch) return new_pitch.error();
  const auto rows = world_anim::rotation_order1({*new_pitch, *new_yaw, (*pyr)[2]});
  if (!rows) return rows.error();
  // Only the rotation is replaced, and only after every fallible call has succeeded. Elements 12
  // to 14, the node's translation, stay as they were.
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) m[4 * r + c] = (*rows)[3 * r + c];
    m[4 * r + 3] = 0.0F;
  }
  m[15] = 1.0F;
  return std::nullopt;
}

// Without a hit the position is left alone and the result is still a success, so callers test
// hit.kind. The returned contact is the bare floor point, without the foot offset added to the
// stored height.
std::expected<SweepHit, std::string> snap_to_floor(Game& game, std::size_t slot) {
  const Vec3 pos = record::read_vec3(rec(game, slot), cf::kPosition);
  const collision::Outcome<SweepResult> probe =
      collision::probe_vertical(game.collision.world, kFloorProbeRadius, kFloorProbeTop,
                                kFloorProbeBottom, pos, 0, kFloorProbeExclude);
  if (!probe) return std::unexpected(std::string(probe.error()));
  const SweepHit& hit = probe->hits[0];
  if (hit.kind != SweepHit::kNoHit) {
    const ps2fpu::Result y =
        ps2fpu::add(hit.contact[1], critters::read_type_f32(game, slot, tf::kFootOffset));
    if (!y) return std::unexpected(errors::numeric_domain());
    rec(game, slot).set_f32(cf::kPosition + 4, *y);
  }
  return hit;
}

}  // namespace zef::core::critter_ai
