// The contact stages of a critter's step: items, players, enemies and other
// critters, each deciding whether the critter keeps its horizontal movement.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../collision/exact.hpp"
#include "move_common.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/critters/attack_sweeps.hpp"
#include "zef/core/game/critters/critter_move.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::critter_move {

namespace {

using collision::detail::Exact;
using detail::collision_error;
namespace cf = critter_field;
namespace tf = critter_type_field;
namespace ef = enemy_field;
namespace pf = player_field;

// Clears bit 0x4 of the kind, so kinds 3 and 7 both compare equal to 3 for items. The enemy stage
// compares without the mask, and there only 3 matches.
constexpr std::int32_t kCrusherMask = 0xFFFB;
constexpr std::int32_t kCrusherKind = 3;  // also the only kind that hurts enemies
constexpr std::int32_t kNoPlayer = -1;

// Items.
constexpr std::size_t kItemBlocks = 246;  // instance u8: a large kind-3 item blocks
constexpr std::size_t kDefSubtype = 4;    // definition i32
constexpr std::size_t kDefSize = 16;      // definition f32
constexpr float kLargeItem = 3.0F;

// Players.
constexpr std::size_t kUntouchable = 2364;  // u8
constexpr std::uint8_t kUntouchableBit = 0x20;
// Bounds of the push given to a touched player, before touch_players doubles it.
constexpr float kLeastPush = 1.0F;
constexpr float kMostPush = 3.0F;

// Enemies.
constexpr std::int32_t kUntouchedType = 31;
constexpr float kSmallEnemy = 2.0F;  // half-height

// What an item does to the critter: kNone is skipped without a contact test, kPasses is tested but
// has no effect, kBlocks stops the movement, and kCrushed takes damage and stops it only when the
// damage call answers nonzero.
enum class ItemMode { kNone, kBlocks, kPasses, kCrushed };

bool spheres_of(const Game& game, std::size_t slot) {
  return (critters::read_type_u32(game, slot, tf::kFlags) & detail::kSpheres) != 0;
}

Vec3 centre_of(Game& game, std::size_t slot) {
  return record::read_vec3(critters::live_record(game, slot), cf::kCentre);
}

// Removes the horizontal movement only; the vertical part stays, so a blocked critter can still
// rise or fall.
void stop(Vec3& d) {
  d[0] = 0.0F;
  d[2] = 0.0F;
}

// The type's contact damage times the level's factor. An arithmetic failure is returned as an
// error, so callers must test it before they deal damage.
std::expected<float, std::string> contact_damage(const Game& game, std::size_t slot) {
  const ps2fpu::Result r = ps2fpu::mul(critters::read_type_f32(game, slot, detail::kContactDamage),
                                       mod::level_f32(game, detail::kDamageFactor));
  if (!r) return std::unexpected(errors::numeric_domain());
  return *r;
}

// Sorts an item by the kind and subtype in its definition. Both asserts guard indices that come
// from data: the instance number and the definition number stored in it. Kinds not listed block,
// so a new item kind is solid until it gets a case here.
ItemMode item_mode(const Game& game, std::size_t item, bool crusher) {
  ZEF_ASSERT(item < game.items.instances.size(), "item instance " + std::to_string(item));
  const ItemInstance& it = game.items.instances[item];
  const std::int32_t def = it.i32_at(item_field::kDefIndex);
  ZEF_ASSERT(def >= 0 && static_cast<std::size_t>(def) < game.items.defs->size(),
             "item definition " + std::to_string(def));
  const ItemDef& d = (*game.items.defs)[static_cast<std::size_t>(def)];
  const std::int32_t sub = d.i32_at(kDefSubtype);
  // Subtypes that crushers break and that stop other critters share this value, which depends only
  // on the `crusher` argument.
  const ItemMode crushed_or_blocks = crusher ? ItemMode::kCrushed : ItemMode::kBlocks;
  switch (d.i32_at(item_field::kDefKind)) {
    case 1:
    case 5:
    case 8:
    case 9:
    case 11:
    case 12:
      return ItemMode::kNone;
    case 2:
      if (sub == 43) return crushed_or_blocks;
      return crusher ? ItemMode::kPasses : ItemMode::kBlocks;
    case 3:
      // The size decides first: above 3 the instance's own byte says whether the item blocks, for
      // crushers too. At 3 or below only a crusher notices the item.
      if (d.f32_at(kDefSize) > kLargeItem) {
        return it.u8_at(kItemBlocks) != 0 ? ItemMode::kBlocks : ItemMode::kNone;
      }
      return crusher ? ItemMode::kCrushed : ItemMode::kNone;
    case 10:
      if (sub == 40 || sub == 49 || sub == 51 || sub == 52 || sub == 53) return ItemMode::kNone;
      if (sub == 43 || sub == 44 || sub == 45) return crushed_or_blocks;
      return ItemMode::kBlocks;
    default:
      return ItemMode::kBlocks;
  }
}

// The contact value of the body, or of the first collision sphere that
// touches the item; -1 without contact.
std::expected<float, std::string> item_contact(Game& game, std::size_t slot, std::uint64_t item,
                                               const Vec3& d) {
  const ItemContext ctx{.test = {}, .count = game.globals.num_in_game_players};
  Vec3 unused{};
  if (!spheres_of(game, slot)) {
    Vec3 base = centre_of(game, slot);
    const std::expected<Vec3, std::string> t = vec_add(base, d);
    if (!t) return std::unexpected(t.error());
    return item_collision::collide_item(game, game.collision.world, ctx, item, base, *t, &unused,
                                        critters::read_type_f32(game, slot, tf::kRadius),
                                        critters::read_type_f32(game, slot, detail::kHalfHeight));
  }
  float t = item_collision::kNoContact;
  // Ends at the first sphere with a value of 0 or more. A critter whose type has the sphere flag
  // but which has no spheres touches nothing and answers with the no-contact value.
  for (const CollisionSphere& s : collision_spheres(game, slot)) {
    Vec3 base = s.centre;
    const std::expected<Vec3, std::string> e = vec_add(base, d);
    if (!e) return std::unexpected(e.error());
    // The sphere's radius serves as both radius and half-height.
    const ItemContact c = item_collision::collide_item(game, game.collision.world, ctx, item, base,
                                                       *e, &unused, s.radius, s.radius);
    if (!c) return c;
    t = *c;
    if (t >= 0.0F) break;
  }
  return t;
}

}  // namespace

// Items are gathered once around the intended end of the movement. `d` is changed in place: after
// a blocking item the horizontal part is zero, and the remaining items are tested with that
// shortened movement. A crusher can therefore still damage later items that it touches from where
// it stands.
StepError touch_items(Game& game, std::size_t slot, Vec3& d, const MoveOps& ops) {
  const float radius = critters::read_type_f32(game, slot, tf::kRadius);
  const std::expected<Vec3, std::string> t = vec_add(centre_of(game, slot), d);
  if (!t) return t.error();
  const std::expected<std::vector<std::uint64_t>, std::string> list =
      item_collision::items_in_radius(game.enemies.grid, game, radius, *t);
  if (!list) return list.error();
  const bool crusher = (critters::get_kind(game, slot) & kCrusherMask) == kCrusherKind;
  for (const std::uint64_t item : *list) {
    const ItemMode mode = item_mode(game, static_cast<std::size_t>(item), crusher);
    if (mode == ItemMode::kNone) continue;
    const std::expected<float, std::string> contact = item_contact(game, slot, item, d);
    if (!contact) return contact.error();
    // Zero counts as contact; only negative values mean that nothing was touched.
    if (mode == ItemMode::kPasses || *contact < 0.0F) continue;
    if (mode == ItemMode::kBlocks) {
      stop(d);
      continue;
    }
    const std::expected<float, std::string> amount = contact_damage(game, slot);
    if (!amount) return amount.error();
    const std::expected<std::int32_t, std::string> r =
        ops.damage_item(game, *amount, static_cast<std::size_t>(item), 0, kNoPlayer);
    if (!r) return r.error();
    // A zero answer lets the critter move on through the item, a nonzero one stops it as a
    // blocking item would.
    if (*r != 0) stop(d);
  }
  return std::nullopt;
}

// Pushes the players that the movement runs into and returns how many were pushed. The test uses
// either the body or the collision spheres, depending on the type's flag. Players lose no health
// here; the push only adds to their stored knock-back.
std::expected<std::int32_t, std::string> touch_players(Game& game, std::size_t slot, Vec3& d) {
  const float radius = critters::read_type_f32(game, slot, tf::kRadius);
  const float height = critters::read_type_f32(game, slot, detail::kHalfHeight);
  const bool spheres = spheres_of(game, slot);
  const Vec3 ctr = centre_of(game, slot);
  const std::expected<Vec3, std::string> t = vec_add(ctr, d);
  if (!t) return std::unexpected(t.error());
  std::int32_t count = 0;
  bool last = false;
  for (std::size_t p = 0; p < 4 && p < game.players.size(); ++p) {
    const PlayerRecord& pl = game.players[p];
    const std::int32_t state = pl.i32_at(pf::kPlayState);
    // Only players in play state 1 or 4 without the untouchable bit take part. Skipped ones do not
    // alter `last`.
    if ((state != 1 && state != 4) || (pl.u8_at(kUntouchable) & kUntouchableBit) != 0) continue;
    const Vec3 body = record::read_vec3(pl, pf::kCentre);
    const float p_radius = pl.f32_at(pf::kReach);
    const float p_height = pl.f32_at(pf::kReach2);
    Exact x;
    // Sum of both radii, used for the body test and again below as the distance at which the two
    // would just touch.
    const float rr = x.add(radius, p_radius);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    std::expected<Vec3, std::string> v = Vec3{};
    if (!spheres) {
      const float hh = x.add(height, p_height);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      const std::expected<enemies::SegmentHit, std::string> hit =
          enemies::segment_hit_test(body, ctr, *t, rr, hh, true);
      if (!hit) return std::unexpected(hit.error());
      if (!hit->hit) {
        last = false;
        continue;
      }
      // Points from the intended end of the movement to the player, so the push leads away from
      // where the critter is going and not from where it stands.
      v = vec_sub(body, *t);
    } else {
      const std::expected<SphereContact, std::string> k =
          sweep_spheres_to_cylinder(game, slot, p_radius, p_height, d, body, false);
      if (!k) return std::unexpected(k.error());
      if (k->node_plus_one == 0) {
        last = false;
        continue;
      }
      // The contact gives the node number plus one, with 0 kept for no contact. The subtraction
      // therefore has to come after the test above, or the block offset would be wrong. The push
      // then starts from that node's centre instead of the body's.
      const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * (k->node_plus_one - 1);
      v = vec_sub(body,
                  record::read_vec3(critters::live_record(game, slot), block + cf::kBlockCentre));
    }
    if (!v) return std::unexpected(v.error());
    // Turns v into a unit vector in place and returns the length it had before, which the next
    // step needs.
    const collision::Outcome<float> length = collision::normalize_vector(*v);
    if (!length) return std::unexpected(collision_error(length.error()));
    // The overlap, kept between 1 and 3. With radii summing to 5, a distance of 4.5 overlaps by
    // 0.5 and is raised to 1, while a distance of 1 overlaps by 4 and is cut to 3.
    const float push = std::min(kMostPush, std::max(kLeastPush, x.sub(rr, *length)));
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const Vec3 shove{x.mul(push, (*v)[0]), x.mul(push, (*v)[1]), x.mul(push, (*v)[2])};
    if (x.failed) return std::unexpected(errors::numeric_domain());
    PlayerRecord& target = game.players[p];
    const Vec3 old = record::read_vec3(target, pf::kKnockBack);
    // Adds twice the shove to the knock-back already there, so one contact contributes a length of
    // 2 to 6 and pushes from several critters add up.
    const Vec3 now{x.add(old[0], x.add(shove[0], shove[0])),
                   x.add(old[1], x.add(shove[1], shove[1])),
                   x.add(old[2], x.add(shove[2], shove[2]))};
    if (x.failed) return std::unexpected(errors::numeric_domain());
    record::write_vec3(target, pf::kKnockBack, now);
    ++count;
    last = true;
  }
  // `last` holds the outcome for the player tested most recently, and that outcome decides whether
  // the movement stops. The count is separate and covers each player pushed.
  if (last) stop(d);
  return count;
}

// Looks for the one enemy whose contact lies nearest to the end of the movement and acts on that
// one alone: a small enemy is hurt by a critter of kind 3, which keeps moving, and in the other
// cases the critter stops.
StepError touch_enemies(Game& game, std::size_t slot, Vec3& d) {
  const float radius = critters::read_type_f32(game, slot, tf::kRadius);
  const float height = critters::read_type_f32(game, slot, detail::kHalfHeight);
  const bool spheres = spheres_of(game, slot);
  const Vec3 ctr = centre_of(game, slot);
  const std::expected<Vec3, std::string> t = vec_add(ctr, d);
  if (!t) return t.error();
  const std::expected<std::vector<std::size_t>, std::string> list =
      enemies::find_enemies_near(game, radius, *t);
  if (!list) return list.error();

  std::optional<std::size_t> chosen;
  float best = 0.0F;
  Vec3 point{};
  for (const std::size_t e : *list) {
    ZEF_ASSERT(e < game.enemies.records.size(), "enemy " + std::to_string(e));
    const EnemyRecord& en = game.enemies.records[e];
    const std::int32_t state = en.i32_at(ef::kState);
    // State 8 counts only while the stop-time value is nonzero; otherwise enemies in that state
    // are walked through.
    if (!(state == 1 || state == 6 || (state == 8 && game.extra.stop_time != 0))) continue;
    if (en.i32_at(ef::kType) == kUntouchedType) continue;
    const Vec3 cp = record::read_vec3(en, ef::kCollPos);
    Exact x;
    const float r = x.add(radius, en.f32_at(ef::kRadius));
    const float h = x.add(height, en.f32_at(ef::kHeight));
    if (x.failed) return errors::numeric_domain();
    Vec3 n{};
    if (!spheres) {
      const std::expected<Vec3, std::string> dv = vec_sub(cp, *t);
      if (!dv) return dv.error();
      // A cheap flat distance test before the full one. With a joint radius of 3, an enemy 2 away
      // on both axes passes (8 against 9), one at 3 and 1 is dropped (10 against 9). Height plays
      // no part until the segment test.
      const float r2 = x.mul(r, r);
      const float dx2 = x.mul((*dv)[0], (*dv)[0]);
      const float dz2 = x.mul((*dv)[2], (*dv)[2]);
      const float dist2 = x.add(dx2, dz2);
      if (x.failed) return errors::numeric_domain();
      if (dist2 > r2) continue;
      const std::expected<enemies::SegmentHit, std::string> hit =
          enemies::segment_hit_test(cp, ctr, *t, r, h, true);
      if (!hit) return hit.error();
      if (!hit->hit) continue;
      n = hit->point;
    } else {
      // Asks for the first touching sphere rather than the nearest, since one contact point per
      // enemy is enough for the comparison below.
      const std::expected<SphereContact, std::string> k =
          sweep_spheres_to_cylinder(game, slot, r, h, d, cp, true);
      if (!k) return k.error();
      if (k->node_plus_one == 0) continue;
      n = k->point;
    }
    // Distances are flat and measured from the contact point to the intended end. The strict
    // comparison keeps the earlier enemy of the list on a tie.
    const float dist = x.hypot(x.sub(n[0], (*t)[0]), x.sub(n[2], (*t)[2]));
    if (x.failed) return errors::numeric_domain();
    if (!chosen || dist < best) {
      best = dist;
      chosen = e;
      point = n;
    }
  }
  if (!chosen) return std::nullopt;
  // Both conditions are needed: a taller enemy stops even a kind-3 critter. After the damage the
  // function returns without touching `d`, whether or not the enemy survives.
  if (critters::get_kind(game, slot) == kCrusherKind &&
      game.enemies.records[*chosen].f32_at(ef::kHeight) <= kSmallEnemy) {
    const std::expected<float, std::string> amount = contact_damage(game, slot);
    if (!amount) return amount.error();
    const std::expected<std::int32_t, std::string> r =
        enemies::damage_enemy_at(game, *chosen,
                                 enemies::EnemyHit{.amount = *amount,
                                                   .attacker = kNoPlayer,
                                                   .flags = 0,
                                                   .point = point,
                                                   .knock = std::nullopt,
                                                   .sound = detail::kPhysicalHit});
    if (!r) return r.error();
    return std::nullopt;
  }
  stop(d);
  return std::nullopt;
}

// Sweeps the body's radius along the movement through attack_critters and stops on any strike it
// reports. This stage has no branch for collision spheres: it uses the centre and radius for each
// critter type.
StepError touch_critters(Game& game, std::size_t slot, Vec3& d) {
  const Vec3 ctr = centre_of(game, slot);
  const std::expected<Vec3, std::string> t = vec_add(ctr, d);
  if (!t) return t.error();
  constexpr std::int32_t kFacingTest = 1;
  const std::expected<std::optional<critter_hits::CritterStrike>, std::string> hit =
      critter_hits::attack_critters(game, critters::read_type_f32(game, slot, tf::kRadius), ctr, *t,
                                    kFacingTest, std::nullopt, slot);
  if (!hit) return hit.error();
  if (*hit) stop(d);
  return std::nullopt;
}

// Moves each collision sphere by d and tests its path against a cylinder at z. The caller gives
// the cylinder's radius x and half-height a without the sphere's part, which is added here. The
// answer is the touching sphere that ends nearest to z, or with first_only the first one found.
std::expected<SphereContact, std::string> sweep_spheres_to_cylinder(const Game& game,
                                                                    std::size_t slot, float x,
                                                                    float a, const Vec3& d,
                                                                    const Vec3& z,
                                                                    bool first_only) {
  // Starts with a node_plus_one of 0, which callers read as no contact. That is why node numbers
  // are stored one higher: node 0 would otherwise look like a miss.
  SphereContact best{};
  float nearest = 0.0F;
  for (const CollisionSphere& s : collision_spheres(game, slot)) {
    const std::expected<Vec3, std::string> e = vec_add(s.centre, d);
    if (!e) return std::unexpected(e.error());
    Exact m;
    const float ra = m.add(x, s.radius);
    const float rb = m.add(a, s.radius);
    if (m.failed) return std::unexpected(errors::numeric_domain());
    const std::expected<enemies::SegmentHit, std::string> hit =
        enemies::segment_hit_test(z, s.centre, *e, ra, rb, true);
    if (!hit) return std::unexpected(hit.error());
    if (!hit->hit) continue;
    if (first_only) return SphereContact{.node_plus_one = s.node + 1, .point = hit->point};
    // Only the flat distance ranks the spheres, from z to where the sphere ends and not to the
    // contact point. On a tie the earlier sphere stays.
    const float dd = m.hypot(m.sub(z[0], (*e)[0]), m.sub(z[2], (*e)[2]));
    if (m.failed) return std::unexpected(errors::numeric_domain());
    if (best.node_plus_one == 0 || dd < nearest) {
      best = {.node_plus_one = s.node + 1, .point = hit->point};
      nearest = dd;
    }
  }
  return best;
}

}  // namespace zef::core::critter_move
