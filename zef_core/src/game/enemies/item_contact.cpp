/*
 * Decides whether an enemy moving from a to b is stopped by an item. check_item_contact tests the
 * item remembered from an earlier call or searches for the nearest one, confirms the touch with
 * the exact collision test, and asks item_blocks_enemy for the verdict. The enemy record keeps the
 * outcome as a contact item, and a timer that puts off further searches while items are far away.
 * That timer runs down only in calls where the enemy has moved, and the remembered item is tried
 * only in calls where it has not.
 */
#include "zef/core/game/enemies/item_contact.hpp"

#include <algorithm>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/enemies/placement.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace itf = item_field;
using collision::detail::Exact;

// Starting distance of a search; a result still at this value means that no item came nearer.
constexpr float kFar = 100000.0F;
constexpr std::int32_t kMaxSearchDelay = 30;  // vertical blanks
constexpr float kSearchDelayScale = 0.5F;
constexpr float kOuterScale = 1.5F;

// Instance words.
constexpr std::size_t kItemX = 96;         // f32
constexpr std::size_t kItemZ = 104;        // f32
constexpr std::size_t kItemState = 220;    // u8
constexpr std::size_t kItemDropped = 225;  // u8: non-zero leaves the item out
constexpr std::size_t kItemFlags = 248;    // u8: bit 0 leaves a kind-4 item out of kind-4 searches
constexpr std::size_t kItemHeld = 252;     // i32: non-zero leaves a kind-1 item out
// Definition words.
constexpr std::size_t kDefSearchable = 8;  // u16: 0 leaves the item out
constexpr std::size_t kDefRadius = 12;     // f32

// Either bit alone leaves the item out of the search; likewise either bit of kBlocking is enough
// to make it a candidate.
constexpr std::uint16_t kExcluded = 0x8100;
constexpr std::uint16_t kBlocking = 0x4040;
constexpr std::uint16_t kTrapArmed = 0x1;

// Kind 0 searches all kinds except -1 and 13, and takes kind 8 only in state 2 or 4 with its armed
// bit set. A search for one given kind skips those tests: asking for kind 8 accepts it in any
// state.
bool kind_qualifies(const ItemInstance& item, std::int32_t def_kind, std::int32_t kind) {
  if (kind != 0) {
    if (def_kind != kind) return false;
    if (kind == 4) return (item.u8_at(kItemFlags) & 1U) == 0;
    if (kind == 1) return item.i32_at(kItemHeld) == 0;
    return true;
  }
  switch (def_kind) {
    case -1:
    case 13:
      return false;
    case 1:
      return item.i32_at(kItemHeld) == 0;
    case 8: {
      const std::uint8_t state = item.u8_at(kItemState);
      return (state == 4 || state == 2) && (item.u16_at(itf::kStatus) & kTrapArmed) != 0;
    }
    default:
      return true;
  }
}

// The enemy's contact with item `k` over a-b: at or above 0 when touching.
std::expected<bool, std::string> touches(Game& game, std::uint64_t k, const Vec3& a, const Vec3& b,
                                         float r, float outer) {
  // The enemies answer every per-item question with no.
  const ItemContext ctx{.test = {}, .count = game.globals.num_in_game_players};
  Vec3 base = a;
  const ItemContact t =
      item_collision::collide_item(game, game.collision.world, ctx, k, base, b, nullptr, r, outer);
  if (!t) return std::unexpected(t.error());
  return *t >= 0.0F;
}

}  // namespace

// Distances are horizontal and measured to the item's edge, so they are negative when the point
// lies inside its radius. found, item and best describe blocking items only, while smallest covers
// every item that qualifies: a blocking one at 7 and another at 4 give best 7 and smallest 4.
std::expected<NearestItem, std::string> nearest_item(const Game& game, float radius,
                                                     const Vec3& point, std::int32_t kind) {
  const auto listed = item_collision::items_in_radius(game.enemies.grid, game, radius, point);
  if (!listed) return std::unexpected(listed.error());
  NearestItem n{.found = false, .item = 0, .best = kFar, .smallest = kFar};
  for (const std::uint64_t k : *listed) {
    ZEF_ASSERT(k < game.items.instances.size(), "item index");
    const ItemInstance& item = game.items.instances[k];
    const std::uint32_t d = item.u32_at(itf::kDefIndex);
    ZEF_ASSERT(d < game.items.defs->size(), "item definition");
    const ItemDef& def = (*game.items.defs)[d];
    const std::uint16_t status = item.u16_at(itf::kStatus);
    if ((status & kExcluded) != 0 || def.u16_at(kDefSearchable) == 0 ||
        item.u8_at(kItemDropped) != 0) {
      continue;
    }
    if (!kind_qualifies(item, def.i32_at(itf::kDefKind), kind)) continue;
    Exact x;
    const float e =
        x.sub(x.hypot(x.sub(item.f32_at(kItemX), point[0]), x.sub(item.f32_at(kItemZ), point[2])),
              def.f32_at(kDefRadius));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    // The strict comparison keeps the first listed item when two are equally near.
    if ((status & kBlocking) != 0 && e < n.best) {
      n.best = e;
      n.found = true;
      n.item = k;
    }
    n.smallest = std::min(e, n.smallest);
  }
  return n;
}

std::expected<bool, std::string> check_item_contact(Game& game, std::size_t slot, const Vec3& a,
                                                    const Vec3& b, bool moved) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  EnemyRecord& e = game.enemies.records[slot];
  Exact x;
  // An enemy radius of 4 gives an inner radius of 2 and an outer one of 3.
  const float r = x.mul(e.f32_at(ef::kRadius), 0.5F);
  const float outer = x.mul(r, kOuterScale);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // Forgets the contact on the way out, so that the next call does not retest an item the enemy no
  // longer touches.
  const auto miss = [&] {
    e.set_i32(ef::kContactItem, 0);
    return false;
  };

  std::optional<std::uint64_t> item;
  const std::int32_t remembered = e.i32_at(ef::kContactItem);
  if (moved) {
    e.set_i32(ef::kItemTimer, e.i32_at(ef::kItemTimer) - game.globals.vb_elapsed);
  } else if (remembered > 0) {
    const auto k = static_cast<std::uint64_t>(remembered - 1);
    const auto t = touches(game, k, a, b, r, outer);
    if (!t) return t;
    // Losing the remembered item ends the call; no search for another is made until the next one.
    if (!*t) return miss();
    item = k;
  }
  if (!item) {
    if (e.i32_at(ef::kItemTimer) > 0) return miss();
    const auto n = nearest_item(game, r, b, 0);
    if (!n) return std::unexpected(n.error());
    const float gap = x.sub(n->best, r);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if (gap > 0.0F) {
      // The wait grows with the gap: an inverse speed of 2 and a gap of 10 give 10 blanks, and a
      // gap of 100 is cut to 30. With no blocking item near, the gap comes from kFar.
      const float delay = x.mul(x.mul(e.f32_at(ef::kInvSpeed), kSearchDelayScale), gap);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      e.set_i32(ef::kItemTimer, std::min(kMaxSearchDelay, collision::detail::sat(delay)));
    }
    if (!n->found) return miss();
    // Tested even if a delay was just set, since the delay holds back only later searches.
    const auto t = touches(game, n->item, a, b, r, outer);
    if (!t) return t;
    if (!*t) return miss();
    item = n->item;
  }
  const auto blocks = enemies::item_blocks_enemy(game, true, slot, *item);
  if (!blocks) return blocks;
  // Stored as index + 1, so that item 0 differs from "no contact". An item that is touched but
  // does not block is not remembered.
  game.enemies.records[slot].set_i32(ef::kContactItem,
                                     *blocks ? static_cast<std::int32_t>(*item + 1) : 0);
  return *blocks;
}

}  // namespace zef::core::enemy_ai
