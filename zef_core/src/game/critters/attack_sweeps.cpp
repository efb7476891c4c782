#include "zef/core/game/critters/attack_sweeps.hpp"

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::critter_hits {

namespace cf = critter_field;
namespace tf = critter_type_field;

namespace {

// The unit direction from `from` to `to` and the distance.
struct Toward {
  Vec3 v{};
  float length = 0.0F;
};

std::expected<Toward, std::string> toward(const Vec3& to, const Vec3& from) {
  Toward t;
  for (std::size_t i = 0; i < 3; ++i) {
    const ps2fpu::Result d = ps2fpu::add(to[i], -from[i]);
    if (!d) return std::unexpected(errors::numeric_domain());
    t.v[i] = *d;
  }
  const collision::Outcome<float> length = collision::normalize_vector(t.v);
  if (!length) return std::unexpected("unsupported collision path: " + std::string(length.error()));
  t.length = *length;
  return t;
}

// c·v.x + d·v.z and the horizontal length of v.
struct Facing {
  float along = 0.0F;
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
  constexpr std::uint32_t kFirstHittableState = 2;
  return rec.f32_at(cf::kHealth) > 0.0F && rec.u32_at(cf::kState) >= kFirstHittableState;
}

// The best sphere's distance to its surface, or kMiss.
std::expected<float, std::string> sphere_hit(const Game& game, std::size_t slot, float cone,
                                             float reach, float e, const Vec3& point, float c,
                                             float d, Vec3& out_dir) {
  const CritterInstance& critter = critters::get_live_critter(game, slot);
  const CritterRecord& rec = critter.record;
  const std::int16_t first = critters::type_record(game, slot).i16_at(tf::kFirstNode);
  const std::vector<ByteRecord>& nodes = critters::set_of(game, slot).nodes;
  float best = kMiss;
  float best_f = kMiss;
  for (std::size_t k = 0; k < critter.node_list.size(); ++k) {
    if (critter.node_list[k].has_node == 0) continue;
    const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * k;
    if (rec.f32_at(block + cf::kBlockDamage) >= rec.f32_at(block + cf::kBlockHealth)) continue;
    std::expected<Toward, std::string> t =
        toward(record::read_vec3(rec, block + cf::kBlockCentre), point);
    if (!t) return std::unexpected(std::move(t.error()));
    if (reach > 0.0F && t->length > reach) continue;
    const std::int64_t index = std::int64_t{first} + static_cast<std::int64_t>(k);
    ZEF_ASSERT(index >= 0 && static_cast<std::uint64_t>(index) < nodes.size(),
               "critter NODE record " + std::to_string(index));
    const ByteRecord& node = nodes[static_cast<std::size_t>(index)];
    const float limit = node.f32_at(tf::kNodeReach);
    if (limit > 0.0F && t->length > limit) continue;
    const ps2fpu::Result f = ps2fpu::add(t->length, -node.f32_at(tf::kNodeRadius));
    if (!f) return std::unexpected(errors::numeric_domain());
    std::expected<Facing, std::string> n = facing(t->v, c, d);
    if (!n) return std::unexpected(std::move(n.error()));
    float o = cone;
    if (e > 0.0F) {
      const ps2fpu::Result ef = ps2fpu::mul(e, *f);
      const ps2fpu::Result efa = ef ? ps2fpu::add(*ef, cone) : ef;
      const ps2fpu::Result scaled = efa ? ps2fpu::mul(*efa, n->horizontal) : efa;
      if (!scaled) return std::unexpected(errors::numeric_domain());
      o = *scaled;
    }
    if (!(n->along > o)) continue;
    const ps2fpu::Result gap = ps2fpu::add(n->along, -o);
    const ps2fpu::Result weighted = gap ? ps2fpu::mul(node.f32_at(tf::kNodeWeight), *gap) : gap;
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

std::expected<float, std::string> body_hit(const Game& game, std::size_t slot, float cone,
                                           float reach, float e, const Vec3& point, float c,
                                           float d, Vec3& out_dir) {
  const CritterRecord& rec = critters::get_live_critter(game, slot).record;
  std::expected<Toward, std::string> t = toward(record::read_vec3(rec, cf::kCentre), point);
  if (!t) return std::unexpected(std::move(t.error()));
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

}  // namespace

std::expected<float, std::string> test_attack_hit(const Game& game, float cone, float reach,
                                                  std::size_t slot, const Vec3& point, float c,
                                                  float d, Vec3& out_dir) {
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
    if (!f || *f < kMiss) return f;
  }
  return body_hit(game, slot, cone, reach, e, point, c, d, out_dir);
}

std::expected<std::optional<CritterHit>, std::string> attack_critters(Game& game,
                                                                      const SegmentAttack& attack) {
  float h2 = 0.0F;
  float y2 = 0.0F;
  {
    const ps2fpu::Result dx = ps2fpu::add(attack.b[0], -attack.a[0]);
    const ps2fpu::Result dz = ps2fpu::add(attack.b[2], -attack.a[2]);
    const ps2fpu::Result xx = dx ? ps2fpu::mul(*dx, *dx) : dx;
    const ps2fpu::Result zz = dz ? ps2fpu::mul(*dz, *dz) : dz;
    const ps2fpu::Result h = xx && zz ? ps2fpu::add(*xx, *zz) : xx;
    if (!h || !zz) return std::unexpected(errors::numeric_domain());
    h2 = *h;
    const ps2fpu::Result dy = ps2fpu::add(attack.b[1], -attack.a[1]);
    const ps2fpu::Result yy = dy ? ps2fpu::mul(*dy, *dy) : dy;
    if (!yy) return std::unexpected(errors::numeric_domain());
    y2 = *yy;
  }
  for (std::size_t i = 0; i < game.critters.table.size(); ++i) {
    if (!game.critters.table[i] || attack.exclude == i) continue;
    if (attack.check_attacker && tree_recently_hit_by(game, i, attack.attacker)) continue;
    if ((critters::read_type_u32(game, i, tf::kFlags) & tf::kSpheresFirst) != 0) {
      std::expected<SegmentHit, std::string> s =
          sphere_segment_test(game, i, attack.radius, h2, y2, attack.a, attack.b, attack.mode);
      if (!s) return std::unexpected(std::move(s.error()));
      if (s->hit) return CritterHit{i, s->point};
    }
    std::expected<SegmentHit, std::string> body =
        body_segment_test(game, i, attack.radius, h2, y2, attack.a, attack.b, attack.mode);
    if (!body) return std::unexpected(std::move(body.error()));
    if (body->hit) return CritterHit{i, body->point};
  }
  return std::nullopt;
}

}  // namespace zef::core::critter_hits
