// Contacts with other bodies: players, enemies and critters.

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/pcontact.hpp"

namespace zef::core::pcontact {

namespace {

namespace pf = player_field;
using collision::detail::abs;
using collision::detail::Exact;
using collision::detail::sat;

// Enemy record fields of a body.
constexpr std::size_t kEnemyType = 0;
constexpr std::size_t kEnemyPosition = 96;
constexpr std::size_t kEnemyHalfHeight = 592;
constexpr std::int32_t kUntouchableType = 31;
constexpr std::size_t kCritterNumber = 0;
constexpr std::size_t kCritterPosition = 96;
constexpr std::size_t kCritterRadius = 124;  // TYPE f32
constexpr std::int32_t kBossKind = 4;
constexpr std::uint32_t kPassBosses = 0x8000;  // hit flags: touch kind-4 critters
constexpr std::int32_t kCritterTestMode = 2;

constexpr float kBlockRadius = 0.1F;
// Limits hits to surfaces whose normal y lies within -0.866 to 0.866, so near-level floors and
// ceilings do not block.
constexpr float kWallNormalY = 0.866F;
constexpr std::uint32_t kWallClasses = 0x13A;
// At or below this distance push_out has no usable direction.
constexpr float kCoincident = 0.001F;

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

// Only states 1 and 4 can be bumped into, and not while the attached bit is set.
bool is_body(const PlayerRecord& p) {
  const std::int32_t state = p.i32_at(pf::kPlayState);
  return (state == 1 || state == 4) && (p.u16_at(pf::kMotionBits) & contact_field::kAttached) == 0;
}

// hypot(p.x - b.x, p.z - b.z).
float flat_distance(Exact& e, const Vec3& p, const Vec3& b) {
  // Failures are recorded in e, so the caller has to check e.failed before relying on the
  // distance.
  return e.hypot(e.sub(p[0], b[0]), e.sub(p[2], b[2]));
}

// b pushed out from centre q to distance `reach` in x and z; a when b lies on q.
std::expected<Vec3, std::string> push_out(const Vec3& a, const Vec3& b, const Vec3& q,
                                          float reach) {
  // Scales the offset from q to b in x and z and leaves the height alone. With q at the origin, b
  // at (3, 0, 4) and a reach of 10, s is 5 and k is 1, giving (6, 0, 8). If b is already further
  // out than reach, k is negative and b is drawn in to that distance.
  Exact e;
  const float dx = e.sub(b[0], q[0]);
  const float dz = e.sub(b[2], q[2]);
  const float s = e.hypot(dx, dz);
  if (e.failed) return domain();
  // Guards the division by s below; falling back on a cancels the movement instead.
  if (s <= kCoincident) return a;
  const float k = e.div(e.sub(reach, s), s);
  const Vec3 out{e.add(b[0], e.mul(k, dx)), e.add(b[1], e.mul(k, 0.0F)), e.add(b[2], e.mul(k, dz))};
  if (e.failed) return domain();
  return out;
}

}  // namespace

// Built once, on the first call, and shared by reference from then on. The critter_radius entry
// fixes the field offset, so callers need to pass only the critter.
const ContactOps& default_contact_ops() {
  static const ContactOps ops{
      .find_enemies_near = enemies::find_enemies_near,
      .attack_critters = critter_hits::attack_critters,
      .critter_kind = critters::get_kind,
      .critter_radius =
          [](const Game& game, std::size_t critter) {
            return critters::read_type_f32(game, critter, kCritterRadius);
          },
      .touch_item = pickups::touch_item,
      .view_volume_test = item_runtime::view_volume_test,
      .play_world_contact = sound_cues::play_world_contact,
      .new_help_at_player = mod::new_help_at_player,
      .damage_player =
          [](Game& game, float amount, std::size_t row, std::int32_t reaction, std::uint32_t flags,
             const HitVector& push) {
            return damage::damage_player(game, amount, row, reaction, flags, push);
          },
      .start_effect = effects::start_effect,
  };
  return ops;
}

std::expected<Vec3, std::string> add_vec3(const Vec3& a, const Vec3& b) {
  Exact e;
  const Vec3 sum{e.add(a[0], b[0]), e.add(a[1], b[1]), e.add(a[2], b[2])};
  if (e.failed) return domain();
  return sum;
}

// Sweeps a thin sphere from p to q through the static world and reports the contact point of the
// first listed hit. Nodes matching exclusion are ignored. A sweep that fails is an error, not an
// unblocked path.
std::expected<Blocked, std::string> sweep_blocked(Game& game, const Vec3& p, const Vec3& q,
                                                  std::uint32_t exclusion) {
  const SweepQuery query{.radius = kBlockRadius,
                         .start = p,
                         .end = q,
                         .surface_mask = surface_mask::kSegment,
                         .normal_y_min = -kWallNormalY,
                         .normal_y_max = kWallNormalY,
                         .node_mask = kWallClasses,
                         .node_exclude = exclusion};
  const collision::Outcome<SweepResult> r =
      collision::sweep_static_grid(game.collision.world, query);
  if (!r) return std::unexpected("unsupported collision path: " + std::string(r.error()));
  const SweepHit& hit = r->hits[0];
  if (hit.kind == SweepHit::kNoHit) return Blocked{};
  return Blocked{.blocked = true, .point = hit.contact};
}

// Finds the other player touched by the movement from a to b and puts the pushed-out position in
// out. Among several, the one whose hit point lies nearest to b wins, unless stop_at_first accepts
// the first found. With no contact it returns a negative value and leaves out untouched, unlike
// enemy_contact.
std::expected<std::int32_t, std::string> player_contact(Game& game, float radius, float height,
                                                        std::size_t row, const Vec3& a,
                                                        const Vec3& b, Vec3& out,
                                                        bool stop_at_first, const ContactOps&) {
  // The loop compares this number, not row, with the index of the other players.
  const std::int32_t self = game.players.at(row).i32_at(pf::kNumber);
  Exact e;
  std::int32_t best = contact_target::kNone;
  float best_distance = 0.0F;
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const PlayerRecord& other = game.players[i];
    if (static_cast<std::int32_t>(i) == self || !is_body(other)) continue;
    const Vec3 o = record::read_vec3(other, pf::kCentre);
    // Dot product in x and z of the movement and the direction to the other player. Moving by (1,
    // 0) with the other at (-2, 0) gives -2, so the contact is skipped and overlapping players can
    // walk apart.
    const float ahead = e.add(e.mul(e.sub(b[0], a[0]), e.sub(o[0], a[0])),
                              e.mul(e.sub(b[2], a[2]), e.sub(o[2], a[2])));
    const float reach = e.add(other.f32_at(pf::kReach), radius);
    if (e.failed) return domain();
    if (ahead < 0.0F) continue;
    const std::expected<enemies::SegmentHit, std::string> hit =
        enemies::segment_hit_test(o, a, b, reach, height, true);
    if (!hit) return std::unexpected(hit.error());
    if (!hit->hit) continue;
    const float distance = flat_distance(e, hit->point, b);
    if (e.failed) return domain();
    if (best < 0 || best_distance > distance) {
      best = static_cast<std::int32_t>(i);
      best_distance = distance;
    }
    if (stop_at_first) break;
  }
  if (best < 0) return best;
  const PlayerRecord& touched = game.players[static_cast<std::size_t>(best)];
  const float reach = e.add(radius, touched.f32_at(pf::kReach));
  if (e.failed) return domain();
  const std::expected<Vec3, std::string> pushed =
      push_out(a, b, record::read_vec3(touched, pf::kCentre), reach);
  if (!pushed) return std::unexpected(pushed.error());
  out = *pushed;
  return best;
}

// Finds the enemy or critter touched on the way from a to b, the nearest to b winning. An enemy is
// returned as its index and a critter as kCritter plus its number. Depending on the case, out
// becomes the hit point, the start a or a pushed-out position.
std::expected<std::int32_t, std::string> enemy_contact(Game& game, float radius, float height,
                                                       std::size_t row, const Vec3& a,
                                                       const Vec3& b, Vec3& out,
                                                       const ContactOps& ops) {
  const std::expected<std::vector<std::size_t>, std::string> near =
      ops.find_enemies_near(game, radius, b);
  if (!near) return std::unexpected(near.error());
  Exact e;
  std::int32_t best = contact_target::kNone;
  std::int32_t hits = 0;
  float best_distance = 0.0F;
  Vec3 best_centre{};
  float best_radius = 0.0F;
  for (const std::size_t index : *near) {
    ZEF_ASSERT(index < game.enemies.records.size(), "enemy " + std::to_string(index));
    const EnemyRecord& enemy = game.enemies.records[index];
    const std::int32_t state = enemy.i32_at(enemy_field::kState);
    // State 8 counts as touchable only while stop_time is running.
    const bool fighting = state == 1 || state == 6 || (state == 8 && game.extra.stop_time != 0);
    if (!fighting || enemy.i32_at(kEnemyType) == kUntouchableType) continue;
    const Vec3 centre = record::read_vec3(enemy, kEnemyPosition);
    const float body = enemy.f32_at(enemy_field::kRadius);
    const float half_height = enemy.f32_at(kEnemyHalfHeight);
    const float reach = e.add(body, radius);
    const float dx = e.sub(centre[0], b[0]);
    const float dz = e.sub(centre[2], b[2]);
    // Cheap test before the segment test, on squared distances to avoid a root. The end point b
    // itself must lie within the combined radius, so a body that was merely crossed on the way is
    // not a contact.
    const bool inside = e.add(e.mul(dx, dx), e.mul(dz, dz)) < e.mul(reach, reach);
    // Uses the enemy's half height alone; the height passed in is added only for the segment test.
    const bool level = half_height > abs(e.sub(centre[1], b[1]));
    const float tall = e.add(half_height, height);
    if (e.failed) return domain();
    if (!inside || !level) continue;
    const std::expected<enemies::SegmentHit, std::string> hit =
        enemies::segment_hit_test(centre, a, b, reach, tall, true);
    if (!hit) return std::unexpected(hit.error());
    if (!hit->hit) continue;
    ++hits;
    const float distance = flat_distance(e, hit->point, b);
    if (e.failed) return domain();
    if (best < 0 || best_distance > distance) {
      best = static_cast<std::int32_t>(index);
      best_distance = distance;
      best_centre = centre;
      best_radius = body;
      out = hit->point;
    }
  }
  if (best >= 0) {
    // A contact must not reach through a wall, so the nearest enemy is dropped if something solid
    // stands between a and its centre.
    const std::expected<Blocked, std::string> wall = sweep_blocked(game, a, best_centre, 0);
    if (!wall) return std::unexpected(wall.error());
    if (wall->blocked) best = contact_target::kNone;
  }

  const auto strike =
      ops.attack_critters(game, radius, a, b, kCritterTestMode, std::nullopt, std::nullopt);
  if (!strike) return std::unexpected(strike.error());
  const PlayerRecord& p = game.players.at(row);
  if (strike->has_value()) {
    const std::size_t slot = (*strike)->critter;
    // Critters of kind 4 are ignored unless the player's hit flags contain kPassBosses.
    const bool passed =
        ops.critter_kind(game, slot) == kBossKind && (p.u32_at(pf::kHitFlags) & kPassBosses) == 0;
    if (!passed) {
      ZEF_ASSERT(slot < game.critters.table.size() && game.critters.table[slot].has_value(),
                 "live critter " + std::to_string(slot));
      const CritterRecord& critter = game.critters.table[slot]->record;
      const float distance = flat_distance(e, (*strike)->point, b);
      if (e.failed) return domain();
      if (best < 0 || best_distance > distance) {
        // The critter competes with the enemy on the same distance, and the offset lets the caller
        // tell the two kinds of result apart.
        best = contact_target::kCritter + critter.i16_at(kCritterNumber);
        best_centre = record::read_vec3(critter, kCritterPosition);
        best_radius = ops.critter_radius(game, slot);
        out = (*strike)->point;
      }
      // Counted even if the enemy found earlier is nearer, because the push below depends on the
      // number of bodies, not on the winner.
      ++hits;
    }
  }

  // Unlike the other outcomes, no contact still writes out, as the start position.
  if (best < 0) {
    out = a;
    return best;
  }
  // With this setting on, as init_pad_records leaves it, the push is skipped and out stays at the
  // hit point.
  if (game.player_state.pads.records[row].i32_at(pad_word::kSetting14) != 0) return best;
  // Pushing away from one body could move the player into another, so with several contacts the
  // movement is cancelled.
  if (hits != 1) {
    out = a;
    return best;
  }
  // The body's radius enters as a whole number.
  const float reach = e.add(radius, static_cast<float>(sat(best_radius)));
  if (e.failed) return domain();
  const std::expected<Vec3, std::string> pushed = push_out(a, b, best_centre, reach);
  if (!pushed) return std::unexpected(pushed.error());
  out = *pushed;
  return best;
}

// Corrects d on the x and z axes from the gap between w and k, and leaves y alone. A gap opposing
// d shortens it; in the remaining cases the gap becomes a pending push on the player and d is
// zeroed for that axis. clipped counts the shortened axes, from 0 to 2.
std::expected<Slide, std::string> contact_slide(Game& game, std::size_t row, Vec3& d, const Vec3& w,
                                                const Vec3& k) {
  Exact e;
  // Turns a distance into a speed: with spf at 0.05 the rate is 20, and a gap of 0.5 adds 10 to
  // the pending push.
  const float rate = e.div(1.0F, game.globals.spf);
  if (e.failed) return domain();
  PlayerRecord& p = game.players.at(row);
  Slide slide{.clipped = 0, .rate = rate};
  for (const std::size_t axis : {std::size_t{0}, std::size_t{2}}) {
    const float gap = e.sub(k[axis], w[axis]);
    if (e.failed) return domain();
    if (gap > 0.0F && d[axis] < 0.0F) {
      const float v = e.add(d[axis], gap);
      // The correction can stop the movement but not reverse it: d of -3 with a gap of 1 becomes
      // -2, and with a gap of 5 becomes 0.
      d[axis] = v < 0.0F ? v : 0.0F;
      ++slide.clipped;
    } else if (gap < 0.0F && d[axis] > 0.0F) {
      const float v = e.add(d[axis], gap);
      d[axis] = v > 0.0F ? v : 0.0F;
      ++slide.clipped;
    } else {
      // The push is stored as consecutive floats, so axis 2 lies 8 bytes after axis 0.
      const std::size_t at = pf::kPendingPush + 4 * axis;
      // Added to what is already pending, so earlier pushes are kept.
      p.set_f32(at, e.add(p.f32_at(at), e.mul(gap, rate)));
      d[axis] = 0.0F;
    }
    if (e.failed) return domain();
  }
  return slide;
}

}  // namespace zef::core::pcontact
