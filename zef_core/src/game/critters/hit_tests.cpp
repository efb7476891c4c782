// The tests of an attack segment against one critter: its hit zones in link
// order, then its body cylinder, each after two cheap rejections.

#include "hits_common.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"

namespace zef::core::critter_hits {

using namespace detail;

namespace {

constexpr std::size_t kBodyHalfHeight = 120;  // TYPE f32
constexpr std::size_t kZoneRadius = 44;       // NODE f32
constexpr std::uint16_t kStruckBySource2 = 0x8;
constexpr std::int32_t kZonesOnlyMode = 2;

// Whether the cylinder of `radius` and `half_height` at `p` passes the
// rejections: horizontally within reach, and not too far above A.
bool near_enough(Exact& x, const Vec3& p, const Vec3& a, float radius, float half_height, float h2,
                 float y2) {
  const float dx = x.sub(p[0], a[0]);
  const float dz = x.sub(p[2], a[2]);
  // The horizontal test compares squares and needs no root, which is why h2 is added to the
  // squared radius and must itself be in squared units.
  const float d2 = x.add(x.mul(dx, dx), x.mul(dz, dz));
  const float r2 = x.add(x.mul(radius, radius), h2);
  const float above = x.sub(p[1], a[1]);
  const float limit = x.add(half_height, y2);
  // A value exactly on the limit passes: radius 3 and h2 16 allow 25, which offsets of 3 and 4
  // just meet. The height difference is signed, so a target far below A is not rejected here.
  return !(d2 > r2) && !(above > limit);
}

}  // namespace

// Returns the first zone hit in link order, not the nearest one, and records its index in
// kHitBlock, or -1 when no zone is hit. On a numeric error or a failed segment test it returns
// early and kHitBlock keeps its earlier value.
std::expected<enemies::SegmentHit, std::string> test_zone_hits(Game& game, std::size_t slot,
                                                               float reach, float h2, float y2,
                                                               const Vec3& a, const Vec3& b,
                                                               std::int32_t mode) {
  const std::size_t links = critters::get_live_critter(game, slot).node_list.size();
  for (std::size_t z = 0; z < links; ++z) {
    const CritterRecord& r = critters::live_record(game, slot);
    const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * z;
    // A zone is passed over when its link has no node or its damage has reached its health; equal
    // values already count as used up.
    if (critters::get_live_critter(game, slot).node_list[z].has_node == 0 ||
        r.f32_at(block + cf::kBlockDamage) >= r.f32_at(block + cf::kBlockHealth)) {
      continue;
    }
    const ByteRecord& node = zone_node(game, slot, z);
    // In mode 2 a zone can be struck only if its NODE carries the flag.
    if (mode == kZonesOnlyMode && (node.u16_at(kNodeFlags) & kStruckBySource2) == 0) continue;
    Exact x;
    const float radius = x.add(node.f32_at(kZoneRadius), reach);
    const Vec3 p = zone_position(r, z);
    // The zone's one radius, widened by reach, also serves as its half height.
    const bool near = near_enough(x, p, a, radius, radius, h2, y2);
    // The failure flag is read before the result of the rejections, since that result means
    // nothing after a failed step.
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if (!near) continue;
    const std::expected<enemies::SegmentHit, std::string> hit =
        enemies::segment_hit_test(p, a, b, radius, radius, mode != 0);
    if (!hit) return hit;
    if (hit->hit) {
      critters::live_record(game, slot).set_i16(cf::kHitBlock, static_cast<std::int16_t>(z));
      return hit;
    }
  }
  critters::live_record(game, slot).set_i16(cf::kHitBlock, -1);
  return enemies::SegmentHit{};
}

// Tests the body as a single cylinder around the critter's centre, with the TYPE's half height and
// radius each widened by reach. The game is const here, so kHitBlock stays as the zone test left
// it. A rejected segment gives the same empty result that test_zone_hits returns for a miss.
std::expected<enemies::SegmentHit, std::string> test_body_hit(const Game& game, std::size_t slot,
                                                              float reach, float h2, float y2,
                                                              const Vec3& a, const Vec3& b,
                                                              std::int32_t mode) {
  Exact x;
  const float half_height = x.add(critters::read_type_f32(game, slot, kBodyHalfHeight), reach);
  const float radius = x.add(critters::read_type_f32(game, slot, tf::kRadius), reach);
  const Vec3 m = record::read_vec3(critters::get_live_critter(game, slot).record, cf::kCentre);
  const bool near = near_enough(x, m, a, radius, half_height, h2, y2);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (!near) return enemies::SegmentHit{};
  return enemies::segment_hit_test(m, a, b, radius, half_height, mode != 0);
}

}  // namespace zef::core::critter_hits
