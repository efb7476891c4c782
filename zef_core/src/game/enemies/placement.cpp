/*
 * Decides whether an enemy can occupy a point and writes its position while doing so. The
 * placement path first checks the static world and the floor, then players, then critters and
 * other enemies, and last items, stopping at the first refusal. The tests for blocking players,
 * other blockers and objects take a segment from a to b, so they judge the movement as well as the
 * end point. Failed arithmetic or collision queries travel up as errors and are not turned into a
 * blocked or free answer. The position is written before the later tests, so a refusal can leave
 * the record moved.
 */
#include "zef/core/game/enemies/placement.hpp"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/critters/attack_sweeps.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::enemies {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;
using collision::detail::Exact;

// Starting best distance for the searches below; a candidate at this distance or beyond is not
// picked.
constexpr float kFar = 100000.0F;
constexpr float kMaxFloorGap = 6.0F;
constexpr float kProbeRadius = 0.1F;
constexpr float kProbeTop = 4.0F;
constexpr float kProbeBottom = -10.0F;
constexpr std::uint32_t kEnemyNodes = 2;  // node flag an enemy's own sweeps pass over
constexpr float kSlopeLimit = 0.866F;
// The next two masks apply only to sweep_enemy_path; the floor probe in place_enemy passes its own
// values.
constexpr std::uint32_t kPathSurfaceMask = 7;
constexpr std::uint32_t kPathNodeMask = 314;
constexpr std::int32_t kCritterSweepMode = 2;
// The type that find_blocker ignores when it is small and that item_blocks_enemy counts among the
// light ones.
constexpr std::int32_t kSharedType = 29;
constexpr float kSmallHeight = 2.0F;

// Item definition and instance words read by the item tests.
constexpr std::size_t kDefSubtype = 4;
constexpr std::size_t kDefSize = 16;
constexpr std::size_t kItemArmed = 216;  // bit 0
constexpr std::size_t kItemState = 220;
constexpr std::size_t kItemValue = 240;  // f32 trap damage (kind 8), i16 number (kind 3)
constexpr std::size_t kItemLock = 246;
constexpr std::size_t kItemHeld = 252;

std::string collision_error(std::string_view what) {
  return fmt::format("unsupported collision path: {}", what);
}

// Read-only access with a bounds check. Code here that changes a record goes through
// game.enemies.records directly.
const EnemyRecord& rec(const Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  return game.enemies.records[slot];
}

const ItemInstance& item_at(const Game& game, std::uint64_t k) {
  ZEF_ASSERT(k < game.items.instances.size(), "item index");
  return game.items.instances[k];
}

// Two lookups, both checked: the instance gives a definition index, and the definition gives the
// kind and size shared by its instances.
const ItemDef& def_of(const Game& game, std::uint64_t k) {
  const std::uint32_t d = item_at(game, k).u32_at(item_field::kDefIndex);
  ZEF_ASSERT(d < game.items.defs->size(), "item definition");
  return (*game.items.defs)[d];
}

bool in_play(const PlayerRecord& p) {
  return p.i32_at(pf::kPlayState) == 1;
}

// Whether `other` lies on the chain of later siblings that starts at `slot`.
bool on_generator_chain(const Game& game, std::size_t slot, std::size_t other) {
  std::int32_t k = rec(game, slot).i32_at(ef::kGenNext);
  // The step count is limited to the number of records, so a chain that loops back on itself still
  // ends. A negative link ends it earlier.
  for (std::size_t n = 0; n < game.enemies.records.size() && k >= 0; ++n) {
    if (static_cast<std::size_t>(k) == other) return true;
    k = rec(game, static_cast<std::size_t>(k)).i32_at(ef::kGenNext);
  }
  return false;
}

// Only this state byte is tested. collide_with_objects also requires bit 0 of kItemArmed, while
// item_blocks_enemy relies on the state alone.
bool trap_armed(const ItemInstance& item) {
  const std::uint8_t state = item.u8_at(kItemState);
  return state == 2 || state == 4;
}

// These kinds let an enemy through whatever its type or the item's state; item_blocks_enemy asks
// this before anything else.
bool never_blocks(std::uint32_t kind) {
  return kind == 1 || kind == 5 || kind == 9 || kind == 11 || kind == 12;
}

// For kind 10 the subtype alone decides, and a subtype outside this list blocks.
bool kind10_blocks(std::uint32_t subtype) {
  return !(subtype == 40 || subtype == 49 || subtype == 51 || subtype == 52 || subtype == 53);
}

}  // namespace

// Sweeps the enemy's radius through the static grid from a to b and reports the first hit entry.
// The normal limits are symmetric, so surfaces whose normal y lies beyond 0.866 either way, such
// as level floors, fall outside the query.
std::expected<PathHit, std::string> sweep_enemy_path(Game& game, float radius, const Vec3& a,
                                                     const Vec3& b) {
  const SweepQuery q{
      .radius = radius,
      .start = a,
      .end = b,
      .surface_mask = kPathSurfaceMask,
      .normal_y_min = -kSlopeLimit,
      .normal_y_max = kSlopeLimit,
      .node_mask = kPathNodeMask,
      .node_exclude = kEnemyNodes,
  };
  const collision::Outcome<SweepResult> r = collision::sweep_static_grid(game.collision.world, q);
  if (!r) return std::unexpected(collision_error(r.error()));
  const SweepHit& h = r->hits[0];
  if (h.kind == SweepHit::kNoHit) {
    // A miss clears only the flag and leaves the old object in place, so readers must check hit
    // before using object. A failed sweep returns earlier and changes neither.
    game.enemies.last_enemy_hit.hit = 0;
    return PathHit{};
  }
  game.enemies.last_enemy_hit = {.hit = 1, .object = h.node};
  return PathHit{.hit = true, .point = h.contact};
}

// Measures in three dimensions from the enemy's collision point to each player's centre. It
// returns -1 when no player in play is nearer than kFar, and the lower row when two are equally
// near.
std::expected<std::int32_t, std::string> nearest_player(const Game& game, std::size_t slot) {
  const Vec3 c = record::read_vec3(rec(game, slot), ef::kCollPos);
  float best = kFar;
  std::int32_t row = -1;
  for (std::size_t p = 0; p < 4; ++p) {
    const PlayerRecord& pl = game.players[p];
    if (!in_play(pl)) continue;
    const Vec3 at = record::read_vec3(pl, pf::kCentre);
    Exact x;
    const Vec3 d{x.sub(c[0], at[0]), x.sub(c[1], at[1]), x.sub(c[2], at[2])};
    const float s = x.add(x.add(x.mul(d[0], d[0]), x.mul(d[1], d[1])), x.mul(d[2], d[2]));
    if (x.failed || (s < 0.0F)) return std::unexpected(errors::numeric_domain());
    const float dist = std::sqrt(s);
    if (dist < best) {
      best = dist;
      row = static_cast<std::int32_t>(p);
    }
  }
  return row;
}

// Returns the row of the player hit by the path from a to b who is horizontally closest to b, or
// -1. With `all` unset, only the player nearest to the enemy is tested, and only if the enemy has
// a target.
std::expected<std::int32_t, std::string> find_blocking_player(const Game& game, float radius,
                                                              float height, std::size_t slot,
                                                              bool all, const Vec3& a,
                                                              const Vec3& b) {
  std::vector<std::size_t> rows;
  if (all) {
    rows = {0, 1, 2, 3};
  } else {
    if (rec(game, slot).i16_at(ef::kTarget) < 0) return -1;
    const auto n = nearest_player(game, slot);
    if (!n) return n;
    if (*n < 0) return -1;
    rows = {static_cast<std::size_t>(*n)};
  }
  float best = kFar;
  std::int32_t found = -1;
  for (const std::size_t p : rows) {
    const PlayerRecord& pl = game.players[p];
    if (!in_play(pl)) continue;
    Exact x;
    // Adding the player's extents to the enemy's lets the path be tested as a bare segment. An
    // enemy radius of 1 and a reach of 0.5 give a test radius of 1.5.
    const float r = x.add(radius, pl.f32_at(pf::kReach));
    const float h = x.add(height, pl.f32_at(pf::kReach2));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const auto t = segment_hit_test(record::read_vec3(pl, pf::kCentre), a, b, r, h, true);
    if (!t) return std::unexpected(t.error());
    if (!t->hit) continue;
    const float dist = x.hypot(x.sub(t->point[0], b[0]), x.sub(t->point[2], b[2]));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if (dist < best) {
      best = dist;
      found = static_cast<std::int32_t>(p);
    }
  }
  return found;
}

// The return value has three ranges: -1 for a clear path, an enemy slot, or kCritterBlocker plus a
// critter index. Callers that need to know what blocked them must test against kCritterBlocker
// before using the value as a slot.
std::expected<std::int32_t, std::string> find_blocker(Game& game, float radius, float height,
                                                      std::size_t slot, const Vec3& a,
                                                      const Vec3& b, bool nearest_only,
                                                      CritterSweep sweep_critters) {
  // Critters are tested before enemies and a hit returns at once, so a critter wins even over a
  // closer enemy.
  if (!no_live_critters(game)) {
    const auto s =
        sweep_critters(game, radius, a, b, kCritterSweepMode, std::nullopt, std::nullopt);
    if (!s) return std::unexpected(s.error());
    if (*s) return kCritterBlocker + static_cast<std::int32_t>((*s)->critter);
  }
  std::vector<std::int32_t> candidates;
  const std::int32_t contact = rec(game, slot).i32_at(ef::kContactEnemy);
  // The enemy already in contact goes first in the list, which lets the loop return early for it.
  // Contact values in the critter range are left out because they are not slots; a negative one is
  // dropped by the range check in the loop.
  if (!nearest_only && contact < kCritterBlocker) candidates.push_back(contact);
  const auto near = find_enemies_near(game, radius, b);
  if (!near) return std::unexpected(near.error());
  for (const std::size_t k : *near) candidates.push_back(static_cast<std::int32_t>(k));

  float best = kFar;
  std::int32_t found = -1;
  for (const std::int32_t k : candidates) {
    if (k < 0 || static_cast<std::size_t>(k) >= game.enemies.records.size()) continue;
    const auto other = static_cast<std::size_t>(k);
    if (other == slot) continue;
    const EnemyRecord& e = game.enemies.records[other];
    const std::int32_t state = e.i32_at(ef::kState);
    if (state == enemy_state::kFree || state == enemy_state::kDying) continue;
    // Later siblings from the same generator do not block each other. The chain is followed
    // forward from `slot` only.
    if (on_generator_chain(game, slot, other)) continue;
    if (e.i32_at(ef::kType) == kSharedType && e.f32_at(ef::kHeight) <= kSmallHeight) continue;
    Exact x;
    const Vec3 c = record::read_vec3(e, ef::kCollPos);
    Vec3 dv{x.sub(c[0], b[0]), x.sub(c[1], b[1]), x.sub(c[2], b[2])};
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const auto hd = item_collision::normalize_xz(dv);
    if (!hd) return std::unexpected(hd.error());
    // The horizontal distance is compared before the segment test, which saves work and also drops
    // a repeated candidate that has already been taken as the best.
    if (*hd >= best) continue;
    const float r = x.add(radius, e.f32_at(ef::kRadius));
    const float h = x.add(height, e.f32_at(ef::kHeight));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const auto t = segment_hit_test(c, a, b, r, h, true);
    if (!t) return std::unexpected(t.error());
    if (!t->hit) continue;
    best = *hd;
    found = k;
    // An existing contact that still blocks is returned without looking for a nearer enemy. As it
    // is first in the list, no other candidate has been tested yet.
    if (!nearest_only && k == contact) return k;
  }
  return found;
}

// Tests the items around b against the path. With `nearest` unset the first contact found is
// returned, whatever its distance; otherwise the smallest contact value wins and ties keep the
// earlier item.
std::expected<ObjectHit, std::string> collide_with_objects(Game& game, float radius, const Vec3& a,
                                                           const Vec3& b, Vec3* contact,
                                                           bool nearest) {
  Exact x;
  const float r15 = x.mul(radius, 1.5F);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const auto items = item_collision::items_in_radius(game.enemies.grid, game, radius, b);
  if (!items) return std::unexpected(items.error());
  // The enemies answer every per-item question with no.
  const ItemContext ctx{.test = {}, .count = game.globals.num_in_game_players};
  Vec3 base = a;
  float best = kFar;
  ObjectHit result;
  for (const std::uint64_t k : *items) {
    const ItemInstance& item = item_at(game, k);
    const std::uint32_t kind = def_of(game, k).u32_at(0);
    // A kind 1 item with its held word set is passed over, as are a kind 8 item that is not armed
    // and all items of kind 13. These are dropped before the contact test.
    if (kind == 1 && item.u32_at(kItemHeld) != 0) continue;
    if (kind == 8 && !(trap_armed(item) && (item.u8_at(kItemArmed) & 1U) != 0)) continue;
    if (kind == 13) continue;
    const ItemContact t = item_collision::collide_item(game, game.collision.world, ctx, k, base, b,
                                                       contact, radius, r15);
    if (!t) return std::unexpected(t.error());
    // A negative value means no contact; zero is a real one.
    if (*t < 0.0F) continue;
    if (!nearest) {
      if (*t < kFar) return ObjectHit{.hit = true, .item = k};
      continue;
    }
    if (*t < best) {
      best = *t;
      result = ObjectHit{.hit = true, .item = k};
    }
  }
  return result;
}

// Answers whether a touched item stops the enemy. With `with_enemy` set it can also damage the
// enemy, so it is not a pure question.
std::expected<bool, std::string> item_blocks_enemy(Game& game, bool with_enemy, std::size_t slot,
                                                   std::uint64_t k) {
  const ItemDef& def = def_of(game, k);
  const std::uint32_t kind = def.u32_at(0);
  const std::uint32_t subtype = def.u32_at(kDefSubtype);
  if (never_blocks(kind)) return false;
  if (kind == 10) return kind10_blocks(subtype);
  // Without an enemy to consider, the remaining kinds all block, and the code below, including the
  // trap damage, is not reached.
  if (!with_enemy) return true;
  const EnemyRecord& e = rec(game, slot);
  const std::int32_t type = e.i32_at(ef::kType);
  const bool light = type == kSharedType || type == 32;
  const ItemInstance& item = item_at(game, k);
  switch (kind) {
    case 2:
      return !light;
    case 3:
      // A light enemy passes when the item's size is 3 or less. Otherwise the item blocks only if
      // its lock byte is set and its number is not 17, so a light enemy at size 3.5 is judged like
      // the rest.
      if (light && def.f32_at(kDefSize) <= 3.0F) return false;
      return item.u8_at(kItemLock) != 0 && item.i16_at(kItemValue) != 17;
    case 8: {
      // The order of these tests sorts the types: above 32 blocks, 29, 31 and 32 pass, and of the
      // others only 0 and 3 go on to the trap. Type 5 therefore blocks, while type 3 passes and is
      // hurt if the trap is armed.
      if (type > 32) return true;
      if (type == kSharedType || type == 31 || type == 32) return false;
      if (type != 0 && type != 3) return true;
      if (trap_armed(item)) {
        const auto r = damage_enemy_at(game, slot,
                                       EnemyHit{.amount = item.f32_at(kItemValue),
                                                .attacker = -1,
                                                .flags = 0,
                                                .point = record::read_vec3(e, ef::kAttnPos),
                                                .knock = std::nullopt,
                                                .sound = 2});
        if (!r) return std::unexpected(r.error());
      }
      return false;
    }
    default:
      return true;
  }
}

// Returns kUnusable when the world or the floor rules the point out, kTaken when something stands
// in the way, and kPlaced otherwise. `offset` is added to `point` to give the target; without it
// the path has no length.
std::expected<std::int32_t, std::string> place_enemy(Game& game, const Vec3& point,
                                                     const std::optional<Vec3>& offset,
                                                     std::size_t slot) {
  const EnemyRecord& e0 = rec(game, slot);
  const float r = e0.f32_at(ef::kRadius);
  const float h = e0.f32_at(ef::kHeight);
  Vec3 t = point;
  Exact x;
  if (offset) {
    t = {x.add(point[0], (*offset)[0]), x.add(point[1], (*offset)[1]),
         x.add(point[2], (*offset)[2])};
    if (x.failed) return std::unexpected(errors::numeric_domain());
    // Done before the position is written, so an enemy stopped by the world here keeps its old
    // place.
    const auto path = sweep_enemy_path(game, r, point, t);
    if (!path) return std::unexpected(path.error());
    if (path->hit) return placement::kUnusable;
  }
  EnemyRecord& e = game.enemies.records[slot];
  record::write_vec3(e, ef::kPos, t);
  const collision::Outcome<SweepResult> floor = collision::probe_vertical(
      game.collision.world, kProbeRadius, kProbeTop, kProbeBottom, t, 0, kEnemyNodes);
  if (!floor) return std::unexpected(collision_error(floor.error()));
  if (floor->hits[0].kind == SweepHit::kNoHit) return placement::kUnusable;
  const float yf = floor->hits[0].contact[1];
  // Measured from the starting point's height and not from the offset target. With a start at
  // height 10, a floor at 4 is accepted, while one at 3.5 is 6.5 away and is refused.
  const float gap = x.sub(yf, point[1]);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (collision::detail::abs(gap) > kMaxFloorGap) return placement::kUnusable;
  // The fields are byte offsets, so + 4 is the y component. Only the record gets the floor height;
  // t keeps its own y for the tests below.
  e.set_f32(ef::kPos + 4, yf);
  // The collision point depends on the position, so it is rebuilt after the snap to the floor. The
  // nine picked entries are the 3x3 part of the matrix.
  const Mat4 m = read_matrix(game.enemies.records, slot);
  const auto coll = player_collision::offset_point(
      record::read_vec3(e, ef::kPos), record::read_vec3(e, ef::kCollOffset),
      e.u32_at(ef::kPointFlags), Mat3{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]});
  if (!coll) return std::unexpected(coll.error());
  record::write_vec3(e, ef::kCollPos, *coll);

  const auto player = find_blocking_player(game, r, h, slot, true, point, t);
  if (!player) return std::unexpected(player.error());
  if (*player >= 0) return placement::kTaken;
  // Players were tested with the full radius; enemies, critters and items get half of it, so an
  // enemy can be placed closer to those than to a player.
  const float r2 = x.mul(r, 0.5F);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const auto blocker = find_blocker(game, r2, h, slot, point, t, false);
  if (!blocker) return std::unexpected(blocker.error());
  if (*blocker >= 0) return placement::kTaken;
  const auto object = collide_with_objects(game, r2, point, t, nullptr, false);
  if (!object) return std::unexpected(object.error());
  if (!object->hit) return placement::kPlaced;
  // kGenerator holds an item index plus one, so item 4 is stored as 5 and zero matches no item.
  // This lets an enemy appear on top of the generator it came from.
  if (game.enemies.records[slot].u32_at(ef::kGenerator) == object->item + 1) {
    return placement::kPlaced;
  }
  // Passing false keeps a trial placement from setting off trap damage.
  const auto blocks = item_blocks_enemy(game, false, slot, object->item);
  if (!blocks) return std::unexpected(blocks.error());
  return *blocks ? placement::kTaken : placement::kPlaced;
}

// Forwards to place_enemy unchanged, so a refused try can also leave the record's position
// altered.
std::expected<std::int32_t, std::string> try_place_enemy(Game& game, const Vec3& point,
                                                         const std::optional<Vec3>& offset,
                                                         std::size_t slot) {
  return place_enemy(game, point, offset, slot);
}

// A filled table entry counts as a live critter; find_blocker uses this to skip its critter sweep.
bool no_live_critters(const Game& game) {
  for (const auto& c : game.critters.table) {
    if (c) return false;
  }
  return true;
}

}  // namespace zef::core::enemies
