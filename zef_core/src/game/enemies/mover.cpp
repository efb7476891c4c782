/*
 * Carries out the step that a move-logic handler left in the enemy record. move_enemy_with adds
 * the knock-back, lets the world collision adjust the step, writes the new position and then
 * checks players, critters, enemies and items, going back to the saved position when something
 * blocks. The reaction to an obstacle is stored as block timer, side, avoid step and block kind,
 * which the handler reads on its next pass. The body matrix and the idle count come last, as they
 * depend on the outcome of the contacts.
 */
#include "zef/core/game/enemies/mover.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/item_contact.hpp"
#include "zef/core/game/enemies/placement.hpp"
#include "zef/core/game/enemies/touch.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;
namespace act = enemy_action;
using collision::detail::Exact;

constexpr float kMovedStep = 0.001F;
constexpr float kPushPower = 1.0F;
constexpr float kKnockTurn = 0.1F;
constexpr float kPushShare = 0.5F;
constexpr std::int32_t kLongBlock = 60;  // this long or longer: stop walking
constexpr std::int32_t kShortBlock = 20;
constexpr std::int32_t kCritterBlock = 20;
// Equal to kLongBlock, so starting this block also turns a walk or run request into READY.
constexpr std::int32_t kLogic0Block = 60;
constexpr std::int32_t kSlowBlock = 5;
constexpr std::int16_t kLogic7Flips = 7;
constexpr std::int16_t kLogic0Flips = 9;
constexpr std::int32_t kFarSide = 2;  // a side magnitude above this heads straight on
constexpr std::int16_t kIdleReady = 61;
constexpr std::int16_t kIdleWrap = 180;
constexpr std::uint16_t kBomberLogic = 18;
constexpr std::int32_t kSplitterType = 29;
constexpr std::int32_t kDrainerType = 30;
constexpr std::size_t kShadowStart = 8;  // shadow i32: 1 while the enemy plays START

EnemyRecord& rec(std::vector<EnemyRecord>& enemies, std::size_t slot) {
  ZEF_ASSERT(slot < enemies.size(), "enemy slot");
  return enemies[slot];
}

// Leaves requests other than WALK and RUN alone, so a block does not cancel an attack that was
// asked for.
void stop_walking(EnemyRecord& e) {
  const std::int32_t r = e.i32_at(ef::kActionRequest);
  if (r == act::kWalk || r == act::kRun) e.set_i32(ef::kActionRequest, act::kReady);
}

// direct_heading is a single value for the whole game and not a field of the enemy. It fits this
// enemy only if its own handler set it earlier in the same pass.
void face_direct_heading(Game& game, EnemyRecord& e) {
  e.set_f32(ef::kHeading, game.enemies.direct_heading);
  e.set_f32(ef::kFacing, game.enemies.direct_heading);
}

bool walks_round(std::uint16_t logic) {
  return logic == 7 || logic == 8 || logic == 10 || logic == 20;
}

// The handler's block lengths for an enemy in the way.
std::pair<std::int32_t, std::int32_t> enemy_block_lengths(std::uint16_t logic) {
  if (logic == 8) return {10, 60};
  if (logic == 20) return {10, 30};
  // The first length applies while the enemy works through its avoid steps, the second once its
  // side is far. Both are below kLongBlock, so neither stops the walk.
  return {15, 50};
}

// How the enemy reacts to an obstacle at `other`: `a`, `b` are the handler's
// block lengths for the walking-round logics.
StepError react_to_obstacle(Game& game, std::size_t k, const Vec3& other, std::int32_t a,
                            std::int32_t b) {
  EnemyRecord& e = game.enemies.records[k];
  const std::uint16_t logic = e.u16_at(ef::kLogic);
  const Vec3 at = record::read_vec3(e, ef::kPos);
  if (logic == 0) {
    // Logic 0 takes a fresh side at each obstacle; its next fan turns in that direction.
    e.set_i32(ef::kSide, side_rule(at, other));
    start_block_timer(game.enemies.records, k, kLogic0Block);
    return std::nullopt;
  }
  if (walks_round(logic)) {
    const std::int32_t side = e.i32_at(ef::kSide);
    // Side 0 means none is chosen yet, and a far side means that both directions were tried.
    // Either way the search starts again with a side taken from the positions and the first
    // offset.
    if (side == 0 || std::abs(side) > kFarSide) {
      e.set_i32(ef::kSide, side_rule(at, other));
      e.set_i16(ef::kAvoidStep, 0);
    }
    return blocked_handler(game, k, logic, a, b);
  }
  start_block_timer(game.enemies.records, k, kShortBlock);
  return std::nullopt;
}

// The other enemy takes half this one's knock-back and step.
StepError hand_on_push(std::vector<EnemyRecord>& enemies, std::size_t k, std::size_t other) {
  const Vec3 knock = record::read_vec3(enemies[k], ef::kKnock);
  const Vec3 step = record::read_vec3(enemies[k], ef::kStep);
  EnemyRecord& o = rec(enemies, other);
  const Vec3 theirs = record::read_vec3(o, ef::kKnock);
  Exact x;
  Vec3 k2{};
  Vec3 s2{};
  for (std::size_t i = 0; i < 3; ++i) {
    k2[i] = x.add(x.mul(knock[i], kPushShare), theirs[i]);
    s2[i] = x.mul(step[i], kPushShare);
  }
  // Tested before anything is written, so a failed calculation leaves the other enemy unchanged.
  if (x.failed) return errors::numeric_domain();
  record::write_vec3(o, ef::kKnock, k2);
  record::write_vec3(o, ef::kStep, s2);
  // The pushing enemy keeps its new position, so its collision point has to be brought up to date
  // here; a blocked one gets this from restore_position.
  return sync_coll_pos(enemies, k);
}

// Step 12: the items in the way.
StepError item_step(Game& game, std::size_t k, const Vec3& a, const Vec3& b, const Vec3& saved) {
  const bool moved = game.enemies.records[k].u16_at(ef::kMoved) != 0;
  const std::expected<bool, std::string> hit = check_item_contact(game, k, a, b, moved);
  if (!hit) return hit.error();
  std::vector<EnemyRecord>& enemies = game.enemies.records;
  EnemyRecord& e = enemies[k];
  const std::uint16_t logic = e.u16_at(ef::kLogic);
  if (*hit) {
    if (StepError err = restore_position(k, saved, enemies)) return err;
    // The contact field counts items from 1 and uses 0 for none, so a value of 1 is instance 0.
    const auto item = static_cast<std::size_t>(e.i32_at(ef::kContactItem) - 1);
    ZEF_ASSERT(item < game.items.instances.size(), "item index");
    const ItemInstance& it = game.items.instances[item];
    // The height can stay 0 because the position is used only by side_rule, which looks at x and
    // z.
    const Vec3 at{it.f32_at(item_field::kPosition), 0.0F, it.f32_at(item_field::kPosition + 8)};
    if (StepError err = react_to_obstacle(game, k, at, 15, 15)) return err;
    set_block_kind(game.enemies.records[k], 3);
    return std::nullopt;
  }
  if (logic == 0) {
    // With the way clear and no block running, logic 0 forgets its last detour and returns to side
    // 1 and the first avoid step.
    if (e.i32_at(ef::kBlockTimer) <= 0) {
      e.set_i32(ef::kSide, 1);
      e.set_i16(ef::kAvoidStep, 0);
    }
  } else if (logic == 2 || logic == 4) {
    // For logics 2 and 4 each move without an item in the way lowers the switch count; at 0 the
    // logic timer is cleared too.
    const std::int32_t n = e.i32_at(ef::kSwitchCount) - 1;
    e.set_i32(ef::kSwitchCount, n);
    if (n <= 0) e.set_i32(ef::kLogicTimer, 0);
  }
  return std::nullopt;
}

// Steps 8 to 12: the player, the critters and enemies, then the items in
// the way of the collision point's move from a to b.
StepError contacts(Game& game, std::size_t k, std::int32_t wall, const Vec3& saved, const Vec3& a,
                   const Vec3& b, enemies::CritterSweep sweep) {
  // The order sets the priority. A player in the way ends the checks, an enemy or critter ends
  // them unless it is pushed aside, and items come last.
  std::vector<EnemyRecord>& recs = game.enemies.records;
  EnemyRecord& e = recs[k];
  const float radius = e.f32_at(ef::kRadius);
  const float height = e.f32_at(ef::kHeight);
  std::int32_t p = -1;
  if (e.u16_at(ef::kNear) != 0) {
    Exact x;
    // Half the radius is used against players, so an enemy gets closer to a player than its full
    // radius would allow.
    const float reach = x.mul(radius, 0.5F);
    if (x.failed) return errors::numeric_domain();
    const auto found = enemies::find_blocking_player(game, reach, height, k, false, a, b);
    if (!found) return found.error();
    p = *found;
  }
  e.set_i32(ef::kContactPlayer, p);
  if (p >= 0) {
    ZEF_ASSERT(p < 4, "blocking player row");
    // Clears the other contacts, so that the next pass does not act on an enemy or item met
    // earlier.
    e.set_i32(ef::kContactEnemy, -1);
    e.set_i32(ef::kContactItem, 0);
    if (StepError err = restore_position(k, saved, recs)) return err;
    const Vec3 at = record::read_vec3(game.players[static_cast<std::size_t>(p)], pf::kTranslation);
    e.set_i32(ef::kSide, side_rule(saved, at));
    return touch_player(game, k);
  }
  if (e.i32_at(ef::kType) == kDrainerType) e.set_i32(ef::kEffectSlot, -1);
  // Runs down only in passes without player contact, since the branch above returns first, and
  // stops at 0.
  if (e.i32_at(ef::kTouchTimer) > 0) {
    e.set_i32(ef::kTouchTimer, std::max(0, e.i32_at(ef::kTouchTimer) - game.globals.vb_elapsed));
  }
  const auto blocker = enemies::find_blocker(game, radius, height, k, a, b, wall == 0, sweep);
  if (!blocker) return blocker.error();
  recs[k].set_i32(ef::kContactEnemy, *blocker);
  if (*blocker < 0) return item_step(game, k, a, b, saved);

  recs[k].set_i32(ef::kContactItem, 0);
  bool push = false;
  // Values from kCritterBlocker up stand for critters and not for enemy slots, so they must not be
  // used to index the records.
  if (*blocker < enemies::kCritterBlocker) {
    const auto other = static_cast<std::size_t>(*blocker);
    // The contact is noted on both sides, so the other enemy's handler sees it as well.
    rec(recs, other).set_i32(ef::kContactEnemy, static_cast<std::int32_t>(k));
    push = passes_push(recs, k);
    if (push) {
      if (StepError err = hand_on_push(recs, k, other)) return err;
    }
  }
  // An enemy that pushes keeps the position already written by move_enemy_with; the others go back
  // to where they stood.
  if (!push) {
    if (StepError err = restore_position(k, saved, recs)) return err;
  }
  if (*blocker >= enemies::kCritterBlocker) {
    // A critter causes a short wait only; no side is chosen to walk round it.
    start_block_timer(recs, k, kCritterBlock);
  } else {
    const Vec3 at = record::read_vec3(recs[static_cast<std::size_t>(*blocker)], ef::kPos);
    const auto [first, second] = enemy_block_lengths(recs[k].u16_at(ef::kLogic));
    if (StepError err = react_to_obstacle(game, k, at, first, second)) return err;
  }
  set_block_kind(game.enemies.records[k], 2);
  // An enemy that pushed through can still run into an item, which then changes the block kind
  // from 2 to 3.
  if (!push) return std::nullopt;
  return item_step(game, k, a, b, saved);
}

// Step 13: the body axes from the angles, the shadow's START mark.
StepError pose(Game& game, std::size_t k) {
  EnemyRecord& e = game.enemies.records[k];
  // The contacts may have freed the enemy, and a free record is left as it is.
  if (e.i32_at(ef::kState) == enemy_state::kFree) return std::nullopt;
  // Must come before the angles are read, so that the matrix can follow the direction of the
  // knock.
  if (e.f32_at(ef::kKnockPower) > kKnockTurn) e.set_f32(ef::kFacing, e.f32_at(ef::kKnockFacing));
  const Vec3 angles = record::read_vec3(e, ef::kAngles);
  const std::expected<Mat4, std::string> m = rotation_matrix(angles[0], angles[1], angles[2]);
  if (!m) return m.error();
  // Writes 12 floats; sync_coll_pos takes its rotation from these and skips every fourth one.
  for (std::size_t i = 0; i < 12; ++i) e.set_f32(ef::kMatrix + 4 * i, (*m)[i]);
  if (k < game.enemies.shadows.size()) {
    EnemyShadowRecord& s = game.enemies.shadows[k];
    if (s.i32_at(0) != kNoShadow) {
      s.set_i32(kShadowStart, e.i32_at(ef::kAction) == act::kStart ? 1 : 0);
    }
  }
  return std::nullopt;
}

// Step 14: the idle count; a long idle stops a WALK or RUN request.
void count_idle(Game& game, std::size_t k) {
  EnemyRecord& e = game.enemies.records[k];
  const std::int32_t action = e.i32_at(ef::kAction);
  const bool standing = action == act::kReady || action == act::kWalk || action == act::kRun;
  std::int16_t idle = 0;
  if (e.u16_at(ef::kMoved) == 0 && standing) {
    idle = static_cast<std::int16_t>(e.i16_at(ef::kIdleCount) + game.globals.vb_elapsed);
  }
  // From 61 to 180 each pass cancels a walk or run request. Past that the count restarts, so 178
  // plus 3 blanks becomes 0 and the enemy may try to walk again for a while.
  if (idle > kIdleWrap) idle = 0;
  e.set_i16(ef::kIdleCount, idle);
  if (idle >= kIdleReady && e.u16_at(ef::kLogic) != kBomberLogic &&
      e.i32_at(ef::kType) != kSplitterType) {
    stop_walking(e);
  }
}

}  // namespace

void set_block_kind(EnemyRecord& e, std::int16_t kind) {
  // A dying enemy keeps the kind it had.
  if (e.i32_at(ef::kState) == enemy_state::kDying) return;
  e.set_i16(ef::kBlockKind, kind);
}

// Compares along the axis with the smaller distance, which tells on which side of the line of
// approach the obstacle lies. Seen from the origin, an obstacle at x = 1, z = 5 is judged by x and
// gives -1; one at x = 5, z = 1 is judged by z and gives 1. Equal distances use z.
std::int32_t side_rule(const Vec3& at, const Vec3& other) {
  const float dx = std::fabs(at[0] - other[0]);
  const float dz = std::fabs(at[2] - other[2]);
  if (dx < dz) return other[0] > at[0] ? -1 : 1;
  return at[2] < other[2] ? 1 : -1;
}

// Undoes a move completely. Clearing the moved mark lets the idle count grow, the zeroed step
// leaves nothing to hand on, and the collision point follows the position back.
StepError restore_position(std::size_t slot, const Vec3& saved, std::vector<EnemyRecord>& enemies) {
  EnemyRecord& e = rec(enemies, slot);
  e.set_u16(ef::kMoved, 0);
  record::write_vec3(e, ef::kPos, saved);
  record::write_vec3(e, ef::kStep, {0.0F, 0.0F, 0.0F});
  return sync_coll_pos(enemies, slot);
}

// Uses the matrix stored in the record. During the contacts that is still the one from the
// previous pose, because pose runs after them.
StepError sync_coll_pos(std::vector<EnemyRecord>& enemies, std::size_t slot) {
  EnemyRecord& e = rec(enemies, slot);
  const Mat3 rows{
      e.f32_at(ef::kMatrix),      e.f32_at(ef::kMatrix + 4),  e.f32_at(ef::kMatrix + 8),
      e.f32_at(ef::kMatrix + 16), e.f32_at(ef::kMatrix + 20), e.f32_at(ef::kMatrix + 24),
      e.f32_at(ef::kMatrix + 32), e.f32_at(ef::kMatrix + 36), e.f32_at(ef::kMatrix + 40)};
  const std::expected<Vec3, std::string> p = player_collision::offset_point(
      record::read_vec3(e, ef::kPos), record::read_vec3(e, ef::kCollOffset),
      e.u32_at(ef::kPointFlags), rows);
  if (!p) return fmt::format("unsupported collision path: {}", p.error());
  record::write_vec3(e, ef::kCollPos, *p);
  return std::nullopt;
}

// Both conditions are needed: a knock power above 1 and an action number from kHit1 up.
bool passes_push(const std::vector<EnemyRecord>& enemies, std::size_t slot) {
  ZEF_ASSERT(slot < enemies.size(), "enemy slot");
  const EnemyRecord& e = enemies[slot];
  return e.f32_at(ef::kKnockPower) > kPushPower && e.i32_at(ef::kAction) >= act::kHit1;
}

void start_block_timer(std::vector<EnemyRecord>& enemies, std::size_t slot, std::int32_t n) {
  EnemyRecord& e = rec(enemies, slot);
  // A running timer is neither extended nor restarted, so repeated contacts with the same obstacle
  // cannot hold the enemy longer than the first block.
  if (e.i32_at(ef::kBlockTimer) >= 1) return;
  e.set_i32(ef::kBlockTimer, n);
  if (n >= kLongBlock) stop_walking(e);
}

StepError blocked_handler(Game& game, std::size_t slot, std::uint16_t logic, std::int32_t a,
                          std::int32_t b) {
  if (logic == 7) {
    blocked_logic7(game, slot, a, b);
    return std::nullopt;
  }
  // These logics count as walking round in react_to_obstacle but have no handler here, so meeting
  // an obstacle ends in an error.
  if (logic == 8 || logic == 10 || logic == 20) {
    return fmt::format("blocked handler for logic {}", logic);
  }
  start_block_timer(game.enemies.records, slot, kShortBlock);
  return std::nullopt;
}

// Moves on to the next avoid step at each block. After seven steps on one side it changes to the
// other, and after both it gives up and faces the target with side and step cleared.
void blocked_logic7(Game& game, std::size_t slot, std::int32_t a, std::int32_t b) {
  EnemyRecord& e = rec(game.enemies.records, slot);
  if (std::abs(e.i32_at(ef::kSide)) > kFarSide) {
    if (e.i32_at(ef::kBlockTimer) < 1) {
      e.set_i32(ef::kBlockTimer, b);
      if (b >= kLongBlock) stop_walking(e);
    }
    face_direct_heading(game, e);
    e.set_i16(ef::kAvoidStep, 0);
    e.set_i32(ef::kSide, 0);
  } else {
    e.set_i16(ef::kAvoidStep, static_cast<std::int16_t>(e.i16_at(ef::kAvoidStep) + 1));
    if (e.i32_at(ef::kBlockTimer) < 1) e.set_i32(ef::kBlockTimer, a);
  }
  if (e.i16_at(ef::kAvoidStep) >= kLogic7Flips) {
    // The sign picks the direction and the size counts the sweeps: 1 becomes -2 and then 4. At 4
    // the magnitude is above kFarSide, which marks both directions as used.
    e.set_i32(ef::kSide, -2 * e.i32_at(ef::kSide));
    e.set_i16(ef::kAvoidStep, 0);
  }
}

// Like blocked_logic7, but with nine steps to a side and a block of only 5 blanks between them. It
// turns to the target as soon as the side becomes far, and blocks that follow then last 60.
void blocked_logic0(Game& game, std::size_t slot) {
  EnemyRecord& e = rec(game.enemies.records, slot);
  e.set_i16(ef::kAvoidStep, static_cast<std::int16_t>(e.i16_at(ef::kAvoidStep) + 1));
  if (std::abs(e.i32_at(ef::kSide)) > kFarSide) {
    start_block_timer(game.enemies.records, slot, kLogic0Block);
  } else if (e.i32_at(ef::kBlockTimer) <= 0) {
    e.set_i32(ef::kBlockTimer, kSlowBlock);
  }
  if (e.i16_at(ef::kAvoidStep) >= kLogic0Flips) {
    const std::int32_t side = -2 * e.i32_at(ef::kSide);
    e.set_i32(ef::kSide, side);
    e.set_i16(ef::kAvoidStep, 0);
    if (std::abs(side) > kFarSide) face_direct_heading(game, e);
  }
}

StepError move_enemy(Game& game, std::size_t k) {
  return move_enemy_with(game, k, critter_hits::attack_critters);
}

StepError move_enemy_with(Game& game, std::size_t k, enemies::CritterSweep sweep) {
  std::vector<EnemyRecord>& enemies = game.enemies.records;
  EnemyRecord& e = rec(enemies, k);
  const Globals& g = game.globals;
  // A held enemy loses the step of its handler, but knock-back is added further down and still
  // moves it. The same goes for actions above 27.
  if (e.i32_at(ef::kHoldTimer) > 0) {
    e.set_i32(ef::kHoldTimer, e.i32_at(ef::kHoldTimer) - g.vb_elapsed);
    record::write_vec3(e, ef::kStep, {0.0F, 0.0F, 0.0F});
  }
  if (e.i32_at(ef::kAction) > 27) record::write_vec3(e, ef::kStep, {0.0F, 0.0F, 0.0F});
  Exact x;
  {
    const Vec3 s = record::read_vec3(e, ef::kStep);
    const Vec3 knock = record::read_vec3(e, ef::kKnock);
    // The knock-back is scaled by spf before it joins the step, while the step itself is already
    // the distance for this pass.
    const Vec3 step{x.add(s[0], x.mul(g.spf, knock[0])), x.add(s[1], x.mul(g.spf, knock[1])),
                    x.add(s[2], x.mul(g.spf, knock[2]))};
    const float speed = x.hypot(step[0], step[2]);
    if (x.failed) return errors::numeric_domain();
    record::write_vec3(e, ef::kStep, step);
    // Only the horizontal speed decides whether the enemy moved; rising or falling on the spot
    // does not count.
    e.set_u16(ef::kMoved, speed > kMovedStep ? 1 : 0);
    const std::expected<std::int32_t, std::string> w = collide_world(game, speed, k);
    if (!w) return w.error();
    // Position and step are read again after collide_world, so that a step it shortened or turned
    // is the one applied.
    EnemyRecord& m = enemies[k];
    const Vec3 saved = record::read_vec3(m, ef::kPos);
    const Vec3 v = record::read_vec3(m, ef::kStep);
    const Vec3 a = record::read_vec3(m, ef::kCollPos);
    const Vec3 moved_to{x.add(saved[0], v[0]), x.add(saved[1], v[1]), x.add(saved[2], v[2])};
    // The collision point travels by the same step as the position; the contacts are tested along
    // its path from a to b.
    const Vec3 b{x.add(a[0], v[0]), x.add(a[1], v[1]), x.add(a[2], v[2])};
    if (x.failed) return errors::numeric_domain();
    // Written before the contacts are checked: a blocked enemy is put back to saved, and one that
    // is free or pushing needs no further write.
    record::write_vec3(m, ef::kPos, moved_to);
    if (StepError err = contacts(game, k, *w, saved, a, b, sweep)) return err;
  }
  if (StepError err = pose(game, k)) return err;
  // Has to follow the contacts, because restore_position clears the moved mark that this reads.
  count_idle(game, k);
  return std::nullopt;
}

}  // namespace zef::core::enemy_ai
