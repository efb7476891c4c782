/*
 * Moves enemies by steps of decision: actions compete by priority for one request field, headings
 * are taken from a player row, facing turns at a limited rate, and walking adds a displacement to
 * the record's step vector instead of to its position. The values pass from call to call through
 * fields of the enemy record, so kHeading, kActionRequest and the heading cache are shared state.
 * Arithmetic goes through Exact, whose failed flag is tested before a result is stored or
 * returned, and the failure goes back to the caller as an error.
 */
#include "zef/core/game/enemies/steering.hpp"

#include <cmath>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/placement.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;

constexpr std::int32_t kFirstAttack = 12;  // ATTACK1
constexpr std::int32_t kLastAttack = 20;   // ATTACK5
constexpr std::int32_t kFirstThrow = 24;   // THROW1
constexpr std::int32_t kLastThrow = 26;    // THROWF

// Both ranges are inclusive, so 12 to 20 and 24 to 26 wait, while the run attacks 22 and 23 may be
// requested during a cooldown.
bool waits_for_cooldown(std::int32_t action) {
  return (action >= kFirstAttack && action <= kLastAttack) ||
         (action >= kFirstThrow && action <= kLastThrow);
}

}  // namespace

// The pending request is replaced only by an action of strictly higher priority. If the pending
// one has 3 and the new one 5, the new one is written; with 5 against 5 the earlier request stays.
void request_action(Game& game, std::size_t slot, std::int32_t action) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  EnemyRecord& e = game.enemies.records[slot];
  // The request is dropped here, not queued, so a caller has to ask again after the cooldown has
  // run out.
  if (e.f32_at(ef::kAttackCooldown) > 0.0F && waits_for_cooldown(action)) return;
  const std::vector<std::int32_t>& pri = game.e_actpri;
  const auto in_table = [&](std::int32_t a) {
    return a >= 0 && static_cast<std::size_t>(a) < pri.size();
  };
  const std::int32_t current = e.i32_at(ef::kActionRequest);
  // An id outside the table, such as a negative one, counts as priority 0, so any action with a
  // positive priority can displace it.
  const std::int32_t old = in_table(current) ? pri[static_cast<std::size_t>(current)] : 0;
  const std::int32_t wanted = in_table(action) ? pri[static_cast<std::size_t>(action)] : 0;
  if (old < wanted) e.set_i32(ef::kActionRequest, action);
}

}  // namespace zef::core::enemy_ai

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;
namespace act = enemy_action;
using collision::detail::Exact;

constexpr float kRunFactor = 1.25F;
constexpr float kRunTurn = 3.0F;
// Added to both radius and height, so the probe is slightly larger than the body it stands for.
constexpr float kProbeMargin = 0.1F;
// Squared distance: the reach is 10 units, and near_bomber needs no square root.
constexpr float kBomberReachSq = 100.0F;
constexpr std::uint32_t kProbeQuery = 2;
constexpr std::int32_t kRunAttack1 = 22;
constexpr std::int32_t kRunAttack2 = 23;

const EnemyRecord& rec(const Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  return game.enemies.records[slot];
}

std::expected<float, std::string> heading_to_player(const Game& game, std::size_t slot,
                                                    std::int32_t row) {
  const EnemyRecord& e = rec(game, slot);
  // A negative row means no player, and the stored heading is returned so that the enemy keeps its
  // course. This test must come before the row is used as an index.
  if (row < 0) return e.f32_at(ef::kHeading);
  ZEF_ASSERT(row < 4, "player row");
  const PlayerRecord& p = game.players[static_cast<std::size_t>(row)];
  return heading_to(record::read_vec3(p, pf::kTranslation), record::read_vec3(e, ef::kPos));
}

}  // namespace

std::expected<float, std::string> heading_to_target(const Game& game, std::size_t slot) {
  return heading_to_player(game, slot, rec(game, slot).i16_at(ef::kTarget));
}

// kLogicD is read as a player row, which choose_target fills for type 30. The angle is computed
// just as for a target, with no half turn added, so moving away is left to the caller.
std::expected<float, std::string> heading_to_flee_source(const Game& game, std::size_t slot) {
  return heading_to_player(game, slot, rec(game, slot).i32_at(ef::kLogicD));
}

std::expected<float, std::string> reaim_at_target(Game& game, std::size_t slot) {
  const EnemyRecord& e = rec(game, slot);
  // The counter is only read here. While it stays at or above the period, each call aims again;
  // otherwise the stored heading is returned unchanged.
  if (e.i16_at(ef::kTarget) >= 0 && e.i32_at(ef::kReaimCount) >= e.i32_at(ef::kReaimPeriod)) {
    const auto h = heading_to_target(game, slot);
    if (!h) return h;
    game.enemies.records[slot].set_f32(ef::kHeading, *h);
  }
  return game.enemies.records[slot].f32_at(ef::kHeading);
}

std::expected<bool, std::string> near_bomber(const Game& game, std::size_t slot) {
  const EnemyRecord& e = rec(game, slot);
  const std::int32_t b = game.enemies.bomber;
  if (b < 0 || static_cast<std::size_t>(b) == slot) return false;
  const EnemyRecord& bomber = rec(game, static_cast<std::size_t>(b));
  if (bomber.i32_at(ef::kState) != enemy_state::kActive) return false;
  // This compares the bomber's distance to its own target with this enemy's range, not the
  // distance between the two enemies.
  if (bomber.f32_at(ef::kTargetDist) > e.f32_at(ef::kAwareRange)) return false;
  if (e.u16_at(ef::kBomberExempt) != 0 || e.i32_at(ef::kBlockTimer) > 0) return false;
  const Vec3 a = record::read_vec3(bomber, ef::kPos);
  const Vec3 o = record::read_vec3(e, ef::kPos);
  Exact x;
  const float dx = x.sub(a[0], o[0]);
  const float dy = x.sub(a[1], o[1]);
  const float dz = x.sub(a[2], o[2]);
  const float sq = x.add(x.add(x.mul(dx, dx), x.mul(dy, dy)), x.mul(dz, dz));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // The limit itself is outside: an offset of (6, 0, 8) gives 36 + 64 = 100 and returns false.
  return sq < kBomberReachSq;
}

// Returns the new facing without storing it. With 2 elapsed ticks and a table rate of 0.05 the
// turn is limited to 0.1, or to 0.3 while running.
std::expected<float, std::string> turn_facing(Game& game, float heading, std::size_t slot) {
  const EnemyRecord& e = rec(game, slot);
  const float facing = e.f32_at(ef::kFacing);
  const std::int32_t action = e.i32_at(ef::kAction);
  if (action == act::kStart || action > 27) return facing;
  const auto turnval = enemies::type_entry(game.enemies.tables.turnval, e.i32_at(ef::kType));
  if (!turnval) return turnval;
  Exact x;
  float rate = *turnval;
  if (action == act::kRun) rate = x.mul(rate, kRunTurn);
  const float off = x.sub(heading, facing);
  const float limit = x.mul(static_cast<float>(game.globals.vb_elapsed), rate);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // Wrapping the difference selects the shorter way round. From facing 3.0 to heading -3.0 the raw
  // difference is -6.0, which wraps to about 0.28, so the turn goes upward through pi.
  const auto diff = wrap_angle(off);
  if (!diff) return diff;
  if (*diff >= 0.0F && *diff > limit) {
    const float to = x.add(facing, limit);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    return wrap_angle(to);
  }
  if (*diff < 0.0F && *diff < -limit) {
    const float to = x.sub(facing, limit);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    return wrap_angle(to);
  }
  // What remains fits within the limit, so the facing lands exactly on the heading instead of
  // swinging past it.
  return wrap_angle(heading);
}

StepError walk(Game& game, float factor, float heading, std::size_t slot) {
  const EnemyRecord& e0 = rec(game, slot);
  if (e0.i32_at(ef::kType) == game.globals.boss_type || e0.i32_at(ef::kAction) == act::kStart) {
    return std::nullopt;
  }
  // This changes only the request, while the test below reads the current action. An enemy still
  // busy with something else therefore asks to walk but does not move yet, unless it has a contact
  // player.
  request_action(game, slot, factor >= kRunFactor ? act::kRun : act::kWalk);
  EnemyRecord& e = game.enemies.records[slot];
  const std::int32_t action = e.i32_at(ef::kAction);
  const bool moving =
      action == act::kWalk || action == act::kRun || action == kRunAttack1 || action == kRunAttack2;
  if (!moving && e.i32_at(ef::kContactPlayer) < 0) return std::nullopt;
  const float cached = e.f32_at(ef::kHeadingCache + 8);
  // The cache holds sine, cosine and their heading at offsets 0, 4 and 8. The heading is written
  // only after both functions succeed, so a failure leaves the old three values consistent.
  if (heading != cached || std::isnan(heading) || std::isnan(cached)) {
    const ps2fpu::Result s = libm::sinf(heading);
    const ps2fpu::Result c = libm::cosf(heading);
    if (!s || !c) return errors::numeric_domain();
    e.set_f32(ef::kHeadingCache, *s);
    e.set_f32(ef::kHeadingCache + 4, *c);
    e.set_f32(ef::kHeadingCache + 8, heading);
  }
  const auto speed = enemies::type_entry(game.enemies.frame_speed, e.i32_at(ef::kType));
  if (!speed) return speed.error();
  Exact x;
  // Adds to what kStep already holds, so several contributions sum up. With speed 0.2, factor 1.5
  // and heading 0, x gains 0 and z gains 0.3.
  const float sx =
      x.add(e.f32_at(ef::kStep), x.mul(x.mul(*speed, e.f32_at(ef::kHeadingCache)), factor));
  const float sz =
      x.add(e.f32_at(ef::kStep + 8), x.mul(x.mul(e.f32_at(ef::kHeadingCache + 4), *speed), factor));
  if (x.failed) return errors::numeric_domain();
  e.set_f32(ef::kStep, sx);
  e.set_f32(ef::kStep + 8, sz);
  return std::nullopt;
}

// The angle is relative to the stored heading, and the sum is wrapped before it is written back.
// On an error the old heading remains.
StepError turn_heading(Game& game, std::size_t slot, float angle) {
  EnemyRecord& e = game.enemies.records.at(slot);
  Exact x;
  const float h = x.add(e.f32_at(ef::kHeading), angle);
  if (x.failed) return errors::numeric_domain();
  const auto w = wrap_angle(h);
  if (!w) return w.error();
  e.set_f32(ef::kHeading, *w);
  return std::nullopt;
}

// The animation channel's frame takes precedence; the record's own clock serves slots that have no
// animation, including those beyond the end of enemy_anims.
float action_clock(const Game& game, std::size_t slot) {
  if (slot < game.enemy_anims.size() && game.enemy_anims[slot]) {
    return game.enemy_anims[slot]->channel.frame;
  }
  return rec(game, slot).f32_at(ef::kActionClock);
}

// Clears the run flag in the record and, if there is an animation, in its channel too. The
// channel's frame is left alone, so action_clock still reports the frame where it stopped.
void freeze_anim(Game& game, std::size_t slot) {
  game.enemies.records.at(slot).set_i16(ef::kAnimRun, 0);
  if (slot < game.enemy_anims.size() && game.enemy_anims[slot]) {
    game.enemy_anims[slot]->channel.active = 0;
  }
}

// Returns 0 when the way is blocked and -1 when it is clear, so the result must not be used as a
// truth value. Blockers, objects and walls are tested in that order, ending at the first obstacle.
std::expected<std::int32_t, std::string> probe_step(Game& game, const Vec3& point,
                                                    std::size_t slot) {
  const EnemyRecord& e = rec(game, slot);
  Exact x;
  const float r = x.add(e.f32_at(ef::kRadius), kProbeMargin);
  const float h = x.add(e.f32_at(ef::kHeight), kProbeMargin);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const Vec3 c = record::read_vec3(e, ef::kCollPos);
  // The start takes its height from the destination, which keeps the sweep level whatever the
  // enemy's own height is.
  const Vec3 s{c[0], point[1], c[2]};
  const auto blocker = enemies::find_blocker(game, r, h, slot, s, point, false);
  if (!blocker) return std::unexpected(blocker.error());
  if (*blocker >= 0) return 0;
  const auto object = enemies::collide_with_objects(game, r, s, point, nullptr, false);
  if (!object) return std::unexpected(object.error());
  if (object->hit) {
    // Touching an object is not enough to stop the enemy; if the item does not block it, the wall
    // test still decides.
    const auto blocks = enemies::item_blocks_enemy(game, false, slot, object->item);
    if (!blocks) return std::unexpected(blocks.error());
    if (*blocks) return 0;
  }
  const auto wall = pcontact::sweep_blocked(game, s, point, kProbeQuery);
  if (!wall) return std::unexpected(wall.error());
  return wall->blocked ? 0 : -1;
}

// Clearing the top bit keeps the result within 0 to 2147483647, so it stays non-negative when
// converted to a signed 32-bit integer.
std::uint32_t draw(Game& game) {
  return effects::next_seed(game) & 0x7FFF'FFFFU;
}

}  // namespace zef::core::enemy_ai
