/*
 * Tests attacks against critters and players, and passes hits on players to the damage code.
 * test_attack_hit measures one critter against a cone from a point, attack_critters sweeps a
 * segment through the critter table, and attack_players checks a critter's attack against the
 * players. Distances use kMiss as the value for no hit, which lets callers compare results
 * directly. The arithmetic is checked step by step, and a failed operation ends the call with an
 * error string.
 */
#include "zef/core/game/critters/attack_sweeps.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/critters/critter_hits.hpp"
#include "zef/core/game/critters/hit_memory.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::critter_hits {

namespace cf = critter_field;
namespace tf = critter_type_field;

namespace {

// The unit direction from `from` to `to` and the distance.
struct Toward {
  Vec3 v{};
  float length = 0.0F;
};

// The target comes first and the starting point second; swapping them would turn the direction
// round.
std::expected<Toward, std::string> toward(const Vec3& to, const Vec3& from) {
  Toward t;
  for (std::size_t i = 0; i < 3; ++i) {
    const ps2fpu::Result d = ps2fpu::add(to[i], -from[i]);
    if (!d) return std::unexpected(errors::numeric_domain());
    t.v[i] = *d;
  }
  // Normalizes t.v in place and returns the length it had before.
  const collision::Outcome<float> length = collision::normalize_vector(t.v);
  if (!length) return std::unexpected("unsupported collision path: " + std::string(length.error()));
  t.length = *length;
  return t;
}

// c·v.x + d·v.z and the horizontal length of v.
struct Facing {
  // The dot product of v with the horizontal facing (c, d): larger means more directly ahead.
  float along = 0.0F;
  // Scales the cone bound, so that a target above or below is judged by its horizontal direction.
  float horizontal = 0.0F;
};

std::expected<Facing, std::string> facing(const Vec3& v, float c, float d) {
  const ps2fpu::Result hd = ps2fpu::hypot(v[0], v[2]);
  const ps2fpu::Result x = ps2fpu::mul(v[0], c);
  const ps2fpu::Result z = ps2fpu::mul(v[2], d);
  if (!hd || !x || !z) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result n = ps2fpu::add(*x, *z);
  if (!n) return std::unexpected(errors::numeric_domain());
  return Facing{*n, *hd};
}

bool hittable(const CritterRecord& rec) {
  // Below this state a critter cannot be hit, even with health left.
  constexpr std::uint32_t kFirstHittableState = 2;
  return rec.f32_at(cf::kHealth) > 0.0F && rec.u32_at(cf::kState) >= kFirstHittableState;
}

// The best sphere's distance to its surface, or kMiss.
std::expected<float, std::string> sphere_hit(const Game& game, std::size_t slot, float cone,
                                             float reach, float e, const Vec3& point, float c,
                                             float d, Vec3& out_dir) {
  // Goes through the critter's node spheres and keeps the one with the lowest score, but returns
  // that sphere's surface distance. out_dir is written only when a sphere takes the lead, so it
  // stays untouched on a miss.
  const CritterInstance& critter = critters::get_live_critter(game, slot);
  const CritterRecord& rec = critter.record;
  const std::int16_t first = critters::type_record(game, slot).i16_at(tf::kFirstNode);
  const std::vector<ByteRecord>& nodes = critters::set_of(game, slot).nodes;
  float best = kMiss;
  float best_f = kMiss;
  for (std::size_t k = 0; k < critter.node_list.size(); ++k) {
    if (critter.node_list[k].has_node == 0) continue;
    const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * k;
    // A sphere whose damage has reached its health no longer takes hits.
    if (rec.f32_at(block + cf::kBlockDamage) >= rec.f32_at(block + cf::kBlockHealth)) continue;
    std::expected<Toward, std::string> t =
        toward(record::read_vec3(rec, block + cf::kBlockCentre), point);
    if (!t) return std::unexpected(std::move(t.error()));
    // The reach is measured to the sphere's centre, and a reach of 0 or less means no limit.
    if (reach > 0.0F && t->length > reach) continue;
    // The set keeps its node records in one array; this type's records start at `first`, so sphere
    // k is at first + k.
    const std::int64_t index = std::int64_t{first} + static_cast<std::int64_t>(k);
    ZEF_ASSERT(index >= 0 && static_cast<std::uint64_t>(index) < nodes.size(),
               "critter NODE record " + std::to_string(index));
    const ByteRecord& node = nodes[static_cast<std::size_t>(index)];
    // A node may have its own, tighter limit; again 0 or less means none.
    const float limit = node.f32_at(tf::kNodeReach);
    if (limit > 0.0F && t->length > limit) continue;
    // Negative when the point lies inside the sphere.
    const ps2fpu::Result f = ps2fpu::add(t->length, -node.f32_at(tf::kNodeRadius));
    if (!f) return std::unexpected(errors::numeric_domain());
    std::expected<Facing, std::string> n = facing(t->v, c, d);
    if (!n) return std::unexpected(std::move(n.error()));
    // Without a reach the bound is the plain cone value, with no horizontal scaling.
    float o = cone;
    if (e > 0.0F) {
      // The cone narrows with distance: the bound rises from the cone value at the surface towards
      // 1 at full reach, then is scaled by the horizontal length.
      const ps2fpu::Result ef = ps2fpu::mul(e, *f);
      const ps2fpu::Result efa = ef ? ps2fpu::add(*ef, cone) : ef;
      const ps2fpu::Result scaled = efa ? ps2fpu::mul(*efa, n->horizontal) : efa;
      if (!scaled) return std::unexpected(errors::numeric_domain());
      o = *scaled;
    }
    if (!(n->along > o)) continue;
    const ps2fpu::Result gap = ps2fpu::add(n->along, -o);
    const ps2fpu::Result weighted = gap ? ps2fpu::mul(node.f32_at(tf::kNodeWeight), *gap) : gap;
    // Distance divided by the weighted margin, so a sphere well inside the cone can beat a nearer
    // one at its edge. With weight 1, distance 4 and margin 0.2 score 20, while distance 5 and
    // margin 0.5 score 10 and win; the function then returns 5.
    const ps2fpu::Result score = weighted ? ps2fpu::div_or_max(*f, *weighted) : weighted;
    if (!score) return std::unexpected(errors::numeric_domain());
    if (*score < best) {
      best = *score;
      out_dir = t->v;
      best_f = *f;
    }
  }
  return best_f;
}

// The same cone test for one sphere around the critter's centre, with the type's radius. With e at
// 0 the bound is the cone value times the horizontal length.
std::expected<float, std::string> body_hit(const Game& game, std::size_t slot, float cone,
                                           float reach, float e, const Vec3& point, float c,
                                           float d, Vec3& out_dir) {
  const CritterRecord& rec = critters::get_live_critter(game, slot).record;
  std::expected<Toward, std::string> t = toward(record::read_vec3(rec, cf::kCentre), point);
  if (!t) return std::unexpected(std::move(t.error()));
  // Reach is compared with the distance to the centre, while the returned value is the distance to
  // the surface.
  if (reach > 0.0F && t->length > reach) return kMiss;
  const ps2fpu::Result x =
      ps2fpu::add(t->length, -critters::read_type_f32(game, slot, tf::kRadius));
  if (!x) return std::unexpected(errors::numeric_domain());
  std::expected<Facing, std::string> n = facing(t->v, c, d);
  if (!n) return std::unexpected(std::move(n.error()));
  const ps2fpu::Result xe = ps2fpu::mul(*x, e);
  const ps2fpu::Result axe = xe ? ps2fpu::add(cone, *xe) : xe;
  const ps2fpu::Result bound = axe ? ps2fpu::mul(*axe, n->horizontal) : axe;
  if (!bound) return std::unexpected(errors::numeric_domain());
  if (!(n->along > *bound)) return kMiss;
  out_dir = t->v;
  return *x;
}

// a + b per component.
std::expected<Vec3, std::string> sum(const Vec3& a, const Vec3& b) {
  Vec3 out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const ps2fpu::Result v = ps2fpu::add(a[i], b[i]);
    if (!v) return std::unexpected(errors::numeric_domain());
    out[i] = *v;
  }
  return out;
}

// The fields of a critter's attack record.
namespace attack_field {
constexpr std::size_t kReach = 12;
constexpr std::size_t kOffset = 32;
constexpr std::size_t kDamage = 44;
constexpr std::size_t kScaledLength = 48;
// A plain record ends where the damage field starts, so it has no damage to read; a scaled one is
// four bytes longer.
constexpr std::size_t kPlainLength = 44;
}  // namespace attack_field

constexpr std::size_t kDamageFactor = 188;  // of the current level record
constexpr std::size_t kProtection = 2240;   // player: game time until which critters skip it
constexpr std::int32_t kInPlay = 1;

// Whether the attack hurts: a scaled attack with damage above 0.
std::expected<bool, std::string> attack_hurts(const Game& game, const ByteRecord& attack,
                                              std::size_t length, bool scaled) {
  // The length is checked against the record first, so that the field reads that follow stay
  // inside it.
  ZEF_ASSERT(length <= attack.size(), "critter attack record length " + std::to_string(length));
  const std::size_t needed = scaled ? attack_field::kScaledLength : attack_field::kPlainLength;
  ZEF_ASSERT(length >= needed, "critter attack record of " + std::to_string(length) + " bytes");
  // Must come before the damage read, because a plain record may stop at that offset.
  if (!scaled) return false;
  const ps2fpu::Result damage =
      ps2fpu::mul(attack.f32_at(attack_field::kDamage), mod::level_f32(game, kDamageFactor));
  if (!damage) return std::unexpected(errors::numeric_domain());
  // A level factor of 0 makes a scaled attack harmless.
  return *damage > 0.0F;
}

// The knock-back 2·(m + u), each doubling a sum of the value with itself.
std::expected<Vec3, std::string> knock_back(const Vec3& m, const Vec3& u) {
  std::expected<Vec3, std::string> s = sum(m, u);
  if (!s) return s;
  // Adding the sum to itself doubles it: m = (1, 0, 0) and u = (0, 0, 1) give (2, 0, 2).
  return sum(*s, *s);
}

}  // namespace

std::expected<float, std::string> test_attack_hit(const Game& game, float cone, float reach,
                                                  std::size_t slot, const Vec3& point, float c,
                                                  float d, Vec3& out_dir) {
  // The slope by which the cone narrows per unit of distance. A cone of 0.5 and a reach of 10 give
  // 0.05, so the bound is 0.5 at distance 0 and 1.0 at distance 10. It stays 0 without a reach,
  // which also avoids dividing by zero.
  float e = 0.0F;
  if (reach > 0.0F) {
    const ps2fpu::Result open = ps2fpu::add(1.0F, -cone);
    const ps2fpu::Result q = open ? ps2fpu::div(*open, reach) : open;
    if (!q) return std::unexpected(errors::numeric_domain());
    e = *q;
  }
  const CritterInstance& critter = critters::get_live_critter(game, slot);
  if (!hittable(critter.record)) return kMiss;
  const bool spheres_first =
      (critters::read_type_u32(game, slot, tf::kFlags) & tf::kSpheresFirst) != 0;
  if (spheres_first && !critter.node_list.empty()) {
    std::expected<float, std::string> f =
        sphere_hit(game, slot, cone, reach, e, point, c, d, out_dir);
    // An error or a real hit ends the test here; if all spheres miss, the whole body is still
    // tried.
    if (!f || *f < kMiss) return f;
  }
  return body_hit(game, slot, cone, reach, e, point, c, d, out_dir);
}

std::expected<std::optional<CritterStrike>, std::string> attack_critters(
    Game& game, float radius, const Vec3& a, const Vec3& b, std::int32_t mode,
    std::optional<std::int16_t> attacker, std::optional<std::size_t> exclude) {
  // Squared horizontal and vertical lengths of the segment, worked out once for all critters. From
  // (0, 0, 0) to (3, 2, 4) they are 25 and 4.
  float h2 = 0.0F;
  float y2 = 0.0F;
  {
    const ps2fpu::Result dx = ps2fpu::add(b[0], -a[0]);
    const ps2fpu::Result dz = ps2fpu::add(b[2], -a[2]);
    const ps2fpu::Result xx = dx ? ps2fpu::mul(*dx, *dx) : dx;
    const ps2fpu::Result zz = dz ? ps2fpu::mul(*dz, *dz) : dz;
    const ps2fpu::Result h = xx && zz ? ps2fpu::add(*xx, *zz) : xx;
    // When zz fails, h is a copy of the valid xx, so zz needs its own check.
    if (!h || !zz) return std::unexpected(errors::numeric_domain());
    h2 = *h;
    const ps2fpu::Result dy = ps2fpu::add(b[1], -a[1]);
    const ps2fpu::Result yy = dy ? ps2fpu::mul(*dy, *dy) : dy;
    if (!yy) return std::unexpected(errors::numeric_domain());
    y2 = *yy;
  }
  // The first critter hit in table order is returned, which need not be the one nearest to a.
  for (std::size_t i = 0; i < game.critters.table.size(); ++i) {
    // Empty slots are skipped; without an exclude value the comparison is false for all slots.
    if (!game.critters.table[i] || exclude == i) continue;
    if (attacker && ignores_attacker(game, i, *attacker)) continue;
    if ((critters::read_type_u32(game, i, tf::kFlags) & tf::kSpheresFirst) != 0) {
      std::expected<enemies::SegmentHit, std::string> s =
          test_zone_hits(game, i, radius, h2, y2, a, b, mode);
      if (!s) return std::unexpected(std::move(s.error()));
      // A zone hit is returned before the body is tried, so the strike point comes from the zone.
      if (s->hit) return CritterStrike{i, s->point};
    }
    std::expected<enemies::SegmentHit, std::string> body =
        test_body_hit(game, i, radius, h2, y2, a, b, mode);
    if (!body) return std::unexpected(std::move(body.error()));
    if (body->hit) return CritterStrike{i, body->point};
  }
  return std::nullopt;
}

// Answers the nearest player hit, or -1 when there is none. If the attack hurts, all players hit
// get the damage call, not just the nearest; if not, the call only reports who was touched.
std::expected<std::int32_t, std::string> attack_players(Game& game, std::size_t slot,
                                                        const ByteRecord& attack,
                                                        std::size_t length, bool scaled) {
  const std::expected<bool, std::string> hurts = attack_hurts(game, attack, length, scaled);
  if (!hurts) return std::unexpected(hurts.error());
  const Mat3 m = record_rotation(game.critters.table, slot, cf::kHitMatrix);
  // The attack's offset is stored relative to the critter, so it is turned by the hit matrix
  // before being added to the world positions below.
  const std::expected<Vec3, std::string> w =
      critters::rotate_offset(record::read_vec3(attack, attack_field::kOffset), {m[0], m[1], m[2]},
                              {m[3], m[4], m[5]}, {m[6], m[7], m[8]});
  if (!w) return std::unexpected(w.error());
  const CritterRecord& rec = critters::live_record(game, slot);
  const std::expected<Vec3, std::string> q1 = sum(record::read_vec3(rec, cf::kHitOrigin), *w);
  if (!q1) return std::unexpected(q1.error());
  // Byte 48 of the matrix is past twelve floats, where its fourth row holds the position.
  const std::expected<Vec3, std::string> q2 = sum(record::read_vec3(rec, cf::kHitMatrix + 48), *w);
  if (!q2) return std::unexpected(q2.error());
  const Vec3 centre = record::read_vec3(rec, cf::kCentre);
  const float now = game.globals.time;
  const float reach = attack.f32_at(attack_field::kReach);

  float best = kMiss;
  std::int32_t result = -1;
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    const PlayerRecord& player = game.players[p];
    if (player.i32_at(player_field::kPlayState) != kInPlay || !damage::player_can_be_hit(game, p)) {
      continue;
    }
    // Protection counts only against attacks that hurt; a harmless one can still report a
    // protected player.
    if (*hurts && player.f32_at(kProtection) > now) continue;
    const ps2fpu::Result ra = ps2fpu::add(reach, player.f32_at(player_field::kReach));
    const ps2fpu::Result rb = ps2fpu::add(reach, player.f32_at(player_field::kReach2));
    if (!ra || !rb) return std::unexpected(errors::numeric_domain());
    const Vec3 body = record::read_vec3(player, player_field::kCentre);
    const std::expected<enemies::SegmentHit, std::string> inside =
        enemies::segment_hit_test(body, *q2, *q2, *ra, *rb, false);
    if (!inside) return std::unexpected(inside.error());
    if (!inside->hit) continue;

    Vec3 motion{};
    // The height stays at 1 instead of the real difference, which gives the push an upward part. A
    // player 3 away along x gives (3, 1, 0) before normalizing.
    Vec3 across{0.0F, 1.0F, 0.0F};
    // Only x and z are shared by both vectors; the height of `motion` follows separately so that
    // `across` keeps its 1.
    for (const std::size_t i : {0U, 2U}) {
      const ps2fpu::Result mi = ps2fpu::add((*q2)[i], -(*q1)[i]);
      const ps2fpu::Result ui = ps2fpu::add(body[i], -centre[i]);
      if (!mi || !ui) return std::unexpected(errors::numeric_domain());
      motion[i] = *mi;
      across[i] = *ui;
    }
    const ps2fpu::Result my = ps2fpu::add((*q2)[1], -(*q1)[1]);
    if (!my) return std::unexpected(errors::numeric_domain());
    motion[1] = *my;
    const collision::Outcome<float> ml = collision::normalize_vector(motion);
    if (!ml) return std::unexpected("unsupported collision path: " + std::string(ml.error()));
    const collision::Outcome<float> length_u = collision::normalize_vector(across);
    if (!length_u) {
      return std::unexpected("unsupported collision path: " + std::string(length_u.error()));
    }
    // The length includes the fixed height of 1, which is the same for all players, so the order
    // by horizontal distance is kept. `best` is updated only at the end of the pass, after this
    // comparison.
    if (*length_u < best) result = static_cast<std::int32_t>(p);
    if (*hurts) {
      const std::expected<Vec3, std::string> k = knock_back(motion, across);
      if (!k) return std::unexpected(k.error());
      // An error stops the sweep at once, and players handled earlier keep the hit they have
      // taken.
      if (StepError e = critter_hits_player(game, slot, p, attack, 0, *k, true)) {
        return std::unexpected(std::move(*e));
      }
    }
    best = std::min(*length_u, best);
  }
  return result;
}

}  // namespace zef::core::critter_hits
