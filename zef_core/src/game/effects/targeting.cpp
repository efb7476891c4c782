// Where a player's attack aims: the current target while it stays in range
// and in front, else the best enemy, critter or item inside a cone that
// narrows with distance, then (one versus mode) the nearest other player;
// without any, along the player's yaw.

#include <bit>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/critters/attack_sweeps.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::effects {

namespace {

using Exact = collision::detail::Exact;
namespace itf = item_field;
namespace df = def_field;

// Player record fields.
constexpr std::size_t kPosition = 80;
// Byte offsets into the player record, apart from the bit mask kMayTargetType30.
constexpr std::size_t kHand = 112;
constexpr std::size_t kYaw = 220;
constexpr std::size_t kAttackBits = 284;  // f32 read as an integer
constexpr std::uint32_t kMayTargetType30 = 1U << 19;
constexpr std::size_t kInPlay = 252;
constexpr std::size_t kRadius = 2088;
constexpr std::size_t kAtItem = 2176;  // i32, item + 1

constexpr std::size_t kAimPoint = 96;      // f32 x3 of enemy, critter and item records
constexpr std::size_t kCritterAlive = 8;   // u32, alive above 1
constexpr std::size_t kItemStatus = 216;   // u16
constexpr std::size_t kItemCounter = 220;  // i16

// Target words share one number space: 0 to 65535 is an enemy index, 65536 + n is critter n, so
// 65539 means critter 3, and -1 means no target.
constexpr std::int32_t kCritterTarget = 0x10000;
constexpr std::int32_t kDropsTarget = 30;  // an enemy type kept only in front
constexpr std::int32_t kNoTarget = 31;     // an enemy type never targeted
constexpr float kFront = 0.5F;
constexpr float kWideCone = 0.707F;

// As a default argument the location is taken where domain() is called, so the error names the
// failing check and not this helper.
std::unexpected<std::string> domain(std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

std::unexpected<std::string> unsupported(std::string_view text) {
  return std::unexpected("unsupported collision path: " + std::string(text));
}

// The search's cone: cosine at distance 0 and its growth per unit.
struct Cone {
  float range = 30.0F;
  float cosine = 0.5F;
  float slope = 0.0F;
};

// Whether unit direction `u` at distance `d` lies within the cone about `facing`.
std::expected<bool, std::string> in_cone(const Cone& k, const Vec3& u, const Vec3& facing,
                                         float d) {
  Exact c;
  const auto across = dot_xz(u, facing);
  if (!across) return std::unexpected(across.error());
  // The direction is a unit vector in three dimensions, so its ground part shrinks when the target
  // is higher or lower. Scaling the needed cosine by that part keeps height from narrowing the
  // cone. With cosine 0.5 and slope 1/60, distance 15 needs 0.75 and distance 30 needs 1.
  const float need = c.mul(c.hypot(u[0], u[2]), c.add(c.mul(k.slope, d), k.cosine));
  if (c.failed) return domain();
  return *across >= need;
}

// Unit direction from `from` to `to` and the former length.
std::expected<std::pair<Vec3, float>, std::string> unit_to(const Vec3& to, const Vec3& from) {
  const auto d = vec3_sub(to, from);
  if (!d) return std::unexpected(d.error());
  Vec3 u = *d;
  const auto length = collision::normalize_vector(u);
  if (!length) return unsupported(length.error());
  return std::pair{u, *length};
}

// Covers both an index past the table and an emptied entry, so callers may pass an old target
// number.
bool critter_in_use(const Game& game, std::size_t n) {
  return n < game.critters.table.size() && game.critters.table[n].has_value();
}

// Accepts enemies in state 1 or 6. Type 31 is refused outright, and type 30 needs bit 19 of the
// attack bits.
bool enemy_targetable(const EnemyRecord& e, std::uint32_t attack_bits) {
  const std::int32_t state = e.i32_at(enemy_field::kState);
  const std::int32_t type = e.i32_at(enemy_field::kType);
  if (state != 1 && state != 6) return false;
  if (type == kNoTarget) return false;
  return type != kDropsTarget || (attack_bits & kMayTargetType30) != 0;
}

bool item_targetable(const ItemInstance& item, const ItemDef& def) {
  const std::uint16_t status = item.u16_at(kItemStatus);
  // Bit 0x4000 must be set, and both 0x8000 and 0x100 must be clear.
  if ((status & 0x4000) == 0 || (status & 0x8100) != 0) return false;
  if (item.u8_at(itf::kDamageFlags) == 0xFF || item.u8_at(itf::kAbsent) != 0) return false;
  const std::int32_t kind = def.i32_at(df::kKind);
  const std::int32_t sub = def.i32_at(df::kSubtype);
  const std::int16_t counter = item.i16_at(kItemCounter);
  // Subtypes 43 to 45 depend on the counter: as container or debris they count only once it is 0
  // or less. Debris of subtype 44 with counter 2 is refused, debris of subtype 40 is accepted
  // whatever its counter.
  const bool rack = sub >= 43 && sub <= 45;
  switch (kind) {
    case item_kind::kContainer:
      return rack && counter <= 0;
    case item_kind::kGenerator:
      return true;
    case item_kind::kTrigger:
      return sub == 31;
    case item_kind::kDebris:
      return sub != 41 && !(rack && counter > 0);
    default:
      return false;
  }
}

// The result of one search. An empty index means nothing was found, and distance then still holds
// the limit the search began with.
struct Best {
  float distance = 0.0F;
  Vec3 dir{};
  std::optional<std::size_t> index;
};

// Finds the nearest targetable enemy inside the cone. Starting from the range and replacing only
// on a smaller distance means that, of two equally near, the first one listed is kept.
std::expected<Best, std::string> search_enemies(const Game& game, const Cone& k, const Vec3& point,
                                                const Vec3& facing, std::uint32_t attack_bits) {
  Best best{.distance = k.range, .dir = {}, .index = std::nullopt};
  const auto near = enemies::find_enemies_near(game, k.range, point);
  if (!near) return std::unexpected(near.error());
  Exact c;
  for (const std::size_t i : *near) {
    const EnemyRecord& e = game.enemies.records[i];
    if (!enemy_targetable(e, attack_bits)) continue;
    const auto d = vec3_sub(record::read_vec3(e, kAimPoint), point);
    if (!d) return std::unexpected(d.error());
    // The height test needs the raw difference, which is why a copy is normalized below.
    if (collision::detail::abs((*d)[1]) > 10.0F) continue;
    Vec3 u = *d;
    const auto length = collision::normalize_vector(u);
    if (!length) return unsupported(length.error());
    // Measured to the enemy's edge: a centre 32 away with radius 3 counts as 29 and is within
    // range 30. The value is negative when the point lies inside the radius.
    const float distance = c.sub(*length, e.f32_at(enemy_field::kRadius));
    if (c.failed) return domain();
    if (distance > k.range) continue;
    const auto inside = in_cone(k, u, facing, distance);
    if (!inside) return std::unexpected(inside.error());
    if (*inside && distance < best.distance) best = {distance, u, i};
  }
  return best;
}

// Tests the critters and the parts chained to them, leaving cone and range to test_attack_hit.
std::expected<Best, std::string> search_critters(const Game& game, const Cone& k, const Vec3& point,
                                                 const Vec3& facing) {
  // Starts from the miss value, not from the range; apply_player_attack compares the answer with
  // its own best distance.
  Best best{.distance = critter_hits::kMiss, .dir = {}, .index = std::nullopt};
  const auto& table = game.critters.table;
  for (std::size_t n = 0; n < table.size(); ++n) {
    // Entries with a parent are skipped here because the child links below reach them; the alive
    // count is checked for the head of the chain only.
    if (!table[n] || table[n]->parent || table[n]->record.u32_at(kCritterAlive) <= 1) continue;
    std::size_t steps = 0;
    for (std::optional<std::size_t> m = n; m && critter_in_use(game, *m); m = table[*m]->child) {
      // A chain cannot have more links than the table has entries unless it repeats one, so the
      // count turns an endless loop into a failed assertion.
      ZEF_ASSERT(++steps <= table.size(), "critter chain cycle");
      // Local to each part, so a hit that is not nearer cannot disturb the direction already kept.
      Vec3 dir{};
      const auto d = critter_hits::test_attack_hit(game, k.cosine, k.range, *m, point, facing[0],
                                                   facing[2], dir);
      if (!d) return std::unexpected(d.error());
      if (*d < best.distance) best = {*d, dir, *m};
    }
  }
  return best;
}

// Finds the best item in the cone by a weighted distance, so the value is a ranking and not always
// the true gap.
std::expected<Best, std::string> search_items(const Game& game, const Cone& k, const Vec3& point,
                                              const Vec3& facing) {
  Best best{.distance = k.range, .dir = {}, .index = std::nullopt};
  const auto listed = item_collision::items_in_radius(game.enemies.grid, game, k.range, point);
  if (!listed) return std::unexpected(listed.error());
  Exact c;
  for (const std::uint64_t j : *listed) {
    const auto i = static_cast<std::size_t>(j);
    const ItemInstance& item = game.items.instances[i];
    const ItemDef& def = items::instance_def(game.items, i);
    if (!item_targetable(item, def)) continue;
    const auto d = vec3_sub(record::read_vec3(item, kAimPoint), point);
    if (!d) return std::unexpected(d.error());
    // The allowed height difference grows with the item: twice its definition's height, where
    // enemies have a fixed limit of 10.
    const float tall = c.mul(2.0F, def.f32_at(df::kHeight));
    if (c.failed) return domain();
    if (collision::detail::abs((*d)[1]) > tall) continue;
    Vec3 u = *d;
    const auto length = collision::normalize_vector(u);
    if (!length) return unsupported(length.error());
    float l = *length;
    const std::int32_t sub = def.i32_at(df::kSubtype);
    if (def.i32_at(df::kKind) != item_kind::kGenerator) {
      // Generators keep their true length, subtypes 44 and 45 seem nearer and the rest farther. At
      // length 10 and radius 1 the results are 9, 8 and 11.
      l = c.mul(l, sub == 44 || sub == 45 ? 0.9F : 1.2F);
    }
    // At most 5 is taken off, so a very large item does not win merely by its radius.
    const float distance = c.sub(l, std::min(def.f32_at(df::kRadius), 5.0F));
    if (c.failed) return domain();
    if (distance > k.range) continue;
    const auto inside = in_cone(k, u, facing, distance);
    if (!inside) return std::unexpected(inside.error());
    if (*inside && distance < best.distance) best = {distance, u, i};
  }
  return best;
}

// The point of target word `target` (0 or more): an enemy's or a critter's.
Vec3 target_point(const Game& game, std::int32_t target) {
  if (target >= kCritterTarget) {
    const auto n = static_cast<std::size_t>(target - kCritterTarget);
    // An unused critter entry gives the origin, not an error.
    if (critter_in_use(game, n))
      return record::read_vec3(game.critters.table[n]->record, kAimPoint);
    return Vec3{};
  }
  // The index is not checked here. apply_player_attack passes one that it has asserted itself or
  // that came out of search_enemies.
  return record::read_vec3(game.enemies.records[static_cast<std::size_t>(target)], kAimPoint);
}

// Builds the aim used when nothing is targeted: the heading comes from the yaw, the pitch from the
// line between hand and attack point.
std::expected<Vec3, std::string> yaw_aim(const PlayerRecord& p, const Vec3& point) {
  Exact c;
  const Vec3 hand = record::read_vec3(p, kHand);
  const float h = c.hypot(c.sub(point[0], hand[0]), c.sub(point[2], hand[2]));
  if (c.failed) return domain();
  float s = 0.0F;
  // Rise over ground distance: a point 1 above and 2 ahead of the hand gives 0.5. Below 0.05 the
  // pitch stays level, which avoids dividing by nearly zero.
  if (!(h < 0.05F)) s = c.div(c.sub(point[1], hand[1]), h);
  const ps2fpu::Result sn = libm::sinf(p.f32_at(kYaw));
  const ps2fpu::Result cs = libm::cosf(p.f32_at(kYaw));
  if (c.failed || !sn || !cs) return domain();
  // At yaw 0 this is (0, s, 1), so yaw turns from the z axis toward x; normalizing follows because
  // the pitch lengthens the vector.
  Vec3 aim = {*sn, s, *cs};
  if (auto n = collision::normalize_vector(aim); !n) return unsupported(n.error());
  return aim;
}

}  // namespace

// Chooses the aim in stages: keep the current target, else keep the item, else search, else take
// another player, else follow the yaw. The incoming target and item are last step's choice and are
// updated in place. It answers the distance to the choice, or the full range when there is none.
// After an error aim, target and item may already have changed.
std::expected<float, std::string> apply_player_attack(Game& game, std::size_t row,
                                                      const Vec3& point, const Vec3& facing,
                                                      Vec3& aim, std::int32_t& target,
                                                      std::int32_t& item) {
  ZEF_ASSERT(row < game.players.size(), "player slot");
  const PlayerRecord& p = game.players[row];
  Cone k;
  if (game.extra.boss_crit_inst != 0) k.range = 200.0F;
  if (game.extra.target_cone_mode > 0) k.cosine = kWideCone;
  Exact c;
  // Makes the needed cosine reach 1 exactly at full range: (1 - 0.5) / 30 is about 0.0167 per
  // unit, and with range 200 it is 0.0025.
  k.slope = c.div(c.sub(1.0F, k.cosine), k.range);
  if (c.failed) return domain();
  // The number is converted by value and not reinterpreted bit by bit, so a stored 524288.0 sets
  // bit 19.
  const auto attack_bits =
      static_cast<std::uint32_t>(collision::detail::sat(p.f32_at(kAttackBits)));

  // The current target.
  float au = k.range;
  if (target >= kCritterTarget &&
      critter_in_use(game, static_cast<std::size_t>(target - kCritterTarget))) {
    const auto d = critter_hits::test_attack_hit(game, kWideCone, 0.0F,
                                                 static_cast<std::size_t>(target - kCritterTarget),
                                                 point, facing[0], facing[2], aim);
    if (!d) return std::unexpected(d.error());
    au = *d;
  } else if (target >= 0 && target < kCritterTarget) {
    const auto i = static_cast<std::size_t>(target);
    ZEF_ASSERT(i < game.enemies.records.size(), "target enemy");
    const EnemyRecord& e = game.enemies.records[i];
    const std::int32_t type = e.i32_at(enemy_field::kType);
    // An enemy that has become type 31 leaves au at the range, so the search replaces it.
    if (type != kNoTarget) {
      const auto u = unit_to(record::read_vec3(e, kAimPoint), point);
      if (!u) return std::unexpected(u.error());
      aim = u->first;
      au = c.sub(u->second, e.f32_at(enemy_field::kRadius));
      if (c.failed) return domain();
      // An enemy whose edge the point has already reached is kept whatever the facing; type 30
      // must be in front even then.
      if (au > 0.0F || type == kDropsTarget) {
        const auto front = dot3(aim, facing);
        if (!front) return std::unexpected(front.error());
        // Giving au the range drops the target and lets the following stages run. A kept target
        // needs only this fixed limit, not the cone that narrows with distance.
        if (*front < kFront) au = k.range;
      }
    }
  }

  // The item target.
  if (au >= k.range && item >= 0) {
    const auto i = static_cast<std::size_t>(item);
    ZEF_ASSERT(i < game.items.instances.size(), "target item");
    const ItemInstance& it = game.items.instances[i];
    // With bit 0x80 set the item is passed over, and au stays where it was, so the search follows.
    if ((it.u8_at(itf::kDamageFlags) & 0x80) == 0) {
      const auto d = vec3_sub(record::read_vec3(it, kAimPoint), point);
      if (!d) return std::unexpected(d.error());
      aim = *d;
      const auto l = item_collision::normalize_xz(aim);
      if (!l) return std::unexpected(l.error());
      const auto front = dot3(aim, facing);
      if (!front) return std::unexpected(front.error());
      if (*front < kWideCone) {
        au = k.range;
      } else {
        // The full radius comes off here, without the weights and the cap of 5 that search_items
        // applies.
        au = c.sub(*l, items::instance_def(game.items, i).f32_at(df::kRadius));
        if (c.failed) return domain();
      }
    }
  }

  // The search.
  if (au >= k.range) {
    // Enemies, critters and items are compared in this order with a strict less-than, so at equal
    // distance the earlier kind wins. The old target is overwritten even when nothing is found.
    const auto enemy = search_enemies(game, k, point, facing, attack_bits);
    if (!enemy) return std::unexpected(enemy.error());
    target = enemy->index ? static_cast<std::int32_t>(*enemy->index) : -1;
    if (enemy->index) aim = enemy->dir;
    au = enemy->distance;

    const auto critter = search_critters(game, k, point, facing);
    if (!critter) return std::unexpected(critter.error());
    if (critter->index && critter->distance < au) {
      aim = critter->dir;
      // The OR equals an addition as long as the critter index stays below 0x10000.
      target = kCritterTarget | static_cast<std::int32_t>(*critter->index);
      au = critter->distance;
    }

    const auto found = search_items(game, k, point, facing);
    if (!found) return std::unexpected(found.error());
    // The item is recorded even when an enemy or critter is nearer, so both target and item can be
    // set on return; aim and au follow the nearer one.
    item = found->index ? static_cast<std::int32_t>(*found->index) : -1;
    if (found->index && found->distance < au) {
      aim = found->dir;
      target = -1;
      au = found->distance;
    }
  }

  // One versus mode: the nearest other player in front.
  if (game.globals.pvp_mode == 2 && au >= k.range) {
    for (std::size_t o = 0; o < game.players.size(); ++o) {
      const PlayerRecord& other = game.players[o];
      if (o == row || other.u32_at(kInPlay) != 1) continue;
      const auto u = unit_to(record::read_vec3(other, kPosition), point);
      if (!u) return std::unexpected(u.error());
      const auto front = dot3(u->first, facing);
      if (!front) return std::unexpected(front.error());
      const float d = c.sub(u->second, other.f32_at(kRadius));
      if (c.failed) return domain();
      // Besides being in front, the player must be nearer than the best so far, which begins at
      // the range.
      if (*front >= kWideCone && d < au) {
        au = d;
        aim = u->first;
      }
    }
  }

  if (au >= k.range) {
    target = -1;
    const auto yaw = yaw_aim(p, point);
    if (!yaw) return std::unexpected(yaw.error());
    aim = *yaw;
    return k.range;
  }

  // A door the player stands at blocks the way to the chosen target.
  const std::int32_t at = p.i32_at(kAtItem);
  // The record stores item + 1, so 0 means no item. Only enemies and critters have a target of 0
  // or more; aims at items from the search or at players skip this test.
  if (target >= 0 && at > 0) {
    const auto door = static_cast<std::size_t>(at - 1);
    if (items::instance_def(game.items, door).i32_at(df::kKind) == item_kind::kDoor) {
      const auto u = unit_to(target_point(game, target), point);
      if (!u) return std::unexpected(u.error());
      // The test covers just the first stretch toward the target, two player radii long: radius 1
      // checks 2 units from the attack point.
      const float reach = c.mul(2.0F, p.f32_at(kRadius));
      Vec3 end{};
      for (std::size_t j = 0; j < 3; ++j) end[j] = c.add(point[j], c.mul(reach, u->first[j]));
      if (c.failed) return domain();
      const ItemContext ctx{.test = {}, .count = game.globals.num_in_game_players};
      Vec3 base = point;
      const ItemContact hit = item_collision::collide_item(game, game.collision.world, ctx, door,
                                                           base, end, nullptr, 0.0F, 0.0F);
      if (!hit) return std::unexpected(hit.error());
      // An answer of 0 or more is a contact. The target is dropped and the range returned, but aim
      // still points toward it.
      if (*hit >= 0.0F) {
        target = -1;
        au = k.range;
      }
    }
  }
  return au;
}

}  // namespace zef::core::effects
