// Whether an item instance stands between two points.
#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"

namespace zef::core::effects {

namespace {

using Exact = collision::detail::Exact;

// Stands in for the reach when no reference is given, large enough that ordinary distances never
// exceed it.
constexpr float kNoReference = 1.0e21F;
constexpr std::size_t kDefTriangles = 8;    // i16: 4 for an item with its own triangles
constexpr std::size_t kBreakState = 220;    // u8: 2 once a wall is broken
constexpr std::size_t kHitPoints = 228;     // i16
constexpr std::size_t kSecondHits = 242;    // i16
constexpr std::int32_t kWallSubtype = 43;   // of the containers
constexpr std::int32_t kLinkedDebris = 41;  // of the debris

// Whether the instance is of a kind that may stand in the way.
bool candidate(const ItemInstance& it, const ItemDef& def) {
  const std::int32_t kind = items::def_kind(def);
  const std::int32_t subtype = items::def_subtype(def);
  // A wall blocks until its state becomes 2; containers of any other subtype never do.
  if (kind == item_kind::kContainer) return subtype == kWallSubtype && it.u8_at(kBreakState) != 2;
  if (kind != item_kind::kDebris || subtype > 53) return false;
  // With the test above, this leaves debris subtypes up to 50, apart from 40 and 49.
  if (subtype == 40 || subtype == 49 || subtype >= 51) return false;
  // Subtype 41 needs both counts above zero; the other remaining subtypes block whatever their
  // counts are.
  return subtype != kLinkedDebris || (it.i16_at(kHitPoints) > 0 && it.i16_at(kSecondHits) > 0);
}

}  // namespace

// Returns the index of the first blocking instance in list order, which need not be the nearest to
// a, or -1 when nothing blocks.
std::expected<std::int32_t, std::string> segment_blocked_by_item(
    Game& game, float radius, const Vec3& a, const Vec3& b, const std::optional<Vec3>& reference) {
  Exact x;
  float reach = kNoReference;
  // Height is ignored: with a at the origin and the reference at (3, 9, 4), the reach is 5.
  if (reference) reach = x.hypot(x.add((*reference)[0], -a[0]), x.add((*reference)[2], -a[2]));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  for (std::size_t k = 0; k < game.items.instances.size(); ++k) {
    const ItemInstance& it = game.items.instances[k];
    if (it.u16_at(item_field::kStatus) == item_field::kFree) continue;
    const ItemDef& def = items::instance_def(game.items, k);
    if (!candidate(it, def)) continue;
    bool hit = false;
    // Items with their own triangles are tested against those, the others against a volume built
    // from the definition's radius and height.
    if (def.i16_at(kDefTriangles) == 4) {
      const auto swept = item_collision::item_object_col(game.collision.world, it, a, b, radius);
      if (!swept) return std::unexpected("collision: " + swept.error());
      hit = swept->has_value();
    } else {
      const Vec3 centre = items::instance_vec3(it, item_field::kCentreCopy);
      // The segment's thickness is moved onto the item: radius 2 and height 4 with a segment
      // radius of 0.5 become 2.5 and 4.5.
      const float r = x.add(def.f32_at(def_field::kRadius), radius);
      const float h = x.add(def.f32_at(def_field::kHeight), radius);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      const auto tested = enemies::segment_hit_test(centre, a, b, r, h, false);
      if (!tested) return std::unexpected(tested.error());
      hit = tested->hit;
    }
    if (!hit) continue;
    // The distance runs to the item's centre, not to the point of contact, even after a triangle
    // hit.
    const Vec3 at = items::instance_vec3(it, item_field::kCentreCopy);
    const float d = x.hypot(x.add(at[0], -a[0]), x.add(at[2], -a[2]));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    // An item exactly at the reach still blocks. One beyond it, say at 6 with a reach of 5, is
    // passed over and the search goes on.
    if (!(d > reach)) return static_cast<std::int32_t>(k);
  }
  return -1;
}

}  // namespace zef::core::effects
