/*
 * Decides which player an enemy goes after, then offers helpers that pick a side and step along
 * the stored heading. select_target uses a forced player if there is one, else keeps the current
 * target or scans all four players, and leaves target, distance and score in the enemy record. An
 * enemy with its target in range also raises that player's crowd score, which makes the player
 * look farther away to enemies handled later. The outcome therefore depends on the order in which
 * slots are processed.
 */
#include "zef/core/game/enemies/targeting.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;
using collision::detail::Exact;

// Serves as both the empty value and the starting bound of the scan, so a player must score below
// it to be chosen.
constexpr float kNoTarget = 100000.0F;
constexpr float kFullCircle = bits_float(0x4049'0FDBU);  // 3.1415927: cones this wide are all round
constexpr float kCrowdRadii = 5.0F;
// Counted in distance units, because the crowd score is added directly to a distance.
constexpr float kCrowdPenalty = 2.0F;
constexpr float kSideProbe = bits_float(0x3F06'0A92U);  // 0.5235988, 30 degrees
constexpr std::size_t kCrowdCount = 2368;               // player i32
constexpr std::size_t kCrowdScore = 2372;               // player f32
constexpr std::uint32_t kUntargetable = 0x4;            // player flag word
constexpr std::uint8_t kGhostShy = 0x8;                 // player byte 310: type 30 leaves it
constexpr std::int32_t kGhostType = 30;
constexpr std::int32_t kPlayerInPlay = 1;
constexpr std::size_t kPlayers = 4;

bool in_play(const PlayerRecord& p) {
  return p.i32_at(pf::kPlayState) == kPlayerInPlay;
}

bool untargetable(const PlayerRecord& p) {
  return (p.u32_at(pf::kFlags) & kUntargetable) != 0;
}

bool ghost_shy(const PlayerRecord& p) {
  return (p.u8_at(pf::kResistanceByte2) & kGhostShy) != 0;
}

const PlayerRecord& player(const Game& game, std::int32_t row) {
  ZEF_ASSERT(row >= 0 && row < static_cast<std::int32_t>(kPlayers), "player row");
  return game.players[static_cast<std::size_t>(row)];
}

// The chosen target's distance and score into the record.
StepError aim_at(EnemyRecord& e, const Vec3& origin, const PlayerRecord& p) {
  const std::expected<float, std::string> d =
      point_distance(origin, record::read_vec3(p, pf::kCentre));
  if (!d) return d.error();
  Exact x;
  // The crowd score is added here at any distance, whereas the scan in choose_target leaves it out
  // for players close by.
  const float score = x.add(*d, p.f32_at(kCrowdScore));
  if (x.failed) return errors::numeric_domain();
  e.set_f32(ef::kTargetDist, *d);
  e.set_f32(ef::kTargetScore, score);
  return std::nullopt;
}

// Step 4 of the choice: the best player in range and in the cone.
StepError choose_target(Game& game, std::size_t slot, const Vec3& origin) {
  EnemyRecord& e = game.enemies.records[slot];
  const std::int32_t type = e.i32_at(ef::kType);
  // The old target is saved before the reset, and the reset has to precede the loop because the
  // loop compares against the score held in the record.
  e.set_i16(ef::kPrevTarget, e.i16_at(ef::kTarget));
  e.set_i16(ef::kTarget, -1);
  e.set_f32(ef::kTargetScore, kNoTarget);
  e.set_f32(ef::kTargetDist, kNoTarget);
  // For type 30 this field names the player to flee from, as read by heading_to_flee_source; -1
  // means there is none.
  if (type == kGhostType) e.set_i32(ef::kLogicD, -1);
  float nearest_shy = kNoTarget;
  for (std::size_t i = 0; i < kPlayers; ++i) {
    const PlayerRecord& p = game.players[i];
    if (!in_play(p) || untargetable(p)) continue;
    const Vec3 centre = record::read_vec3(p, pf::kCentre);
    const std::expected<float, std::string> q = point_distance(origin, centre);
    if (!q) return q.error();
    if (*q > e.f32_at(ef::kAwareRange)) continue;
    // Such a player is never a target for type 30. The nearest one in range is remembered in
    // kLogicD instead, independently of the target that the same loop may find.
    if (type == kGhostType && ghost_shy(p)) {
      if (*q < nearest_shy) {
        e.set_i32(ef::kLogicD, static_cast<std::int32_t>(i));
        nearest_shy = *q;
      }
      continue;
    }
    Exact x;
    const float crowd_reach = x.mul(e.f32_at(ef::kRadius), kCrowdRadii);
    if (x.failed) return errors::numeric_domain();
    float s = *q;
    // Within five radii the plain distance counts, so crowding cannot push an enemy off a player
    // beside it. With radius 2 the reach is 10: a player at 8 with crowd score 6 scores 8, while
    // one at 11 with the same crowd score gets 17.
    if (*q > crowd_reach) {
      s = x.add(*q, p.f32_at(kCrowdScore));
      if (x.failed) return errors::numeric_domain();
    }
    // Equal scores keep the lower row, since a later player must be strictly better. Written as a
    // negation, the test also skips a score that is not a number.
    if (!(s < e.f32_at(ef::kTargetScore))) continue;
    const float cone = e.f32_at(ef::kViewAngle);
    // The angle is measured to either side of the facing, so pi already covers the full circle and
    // the heading need not be computed.
    if (cone < kFullCircle) {
      const std::expected<float, std::string> a = heading_to(centre, origin);
      if (!a) return a.error();
      const float off = x.sub(*a, e.f32_at(ef::kFacing));
      if (x.failed) return errors::numeric_domain();
      if (std::fabs(off) > cone) continue;
    }
    e.set_f32(ef::kTargetScore, s);
    e.set_f32(ef::kTargetDist, *q);
    e.set_i16(ef::kTarget, static_cast<std::int16_t>(i));
  }
  return std::nullopt;
}

}  // namespace

std::expected<float, std::string> point_distance(const Vec3& a, const Vec3& b) {
  Exact x;
  const float dx = x.sub(a[0], b[0]);
  const float dy = x.sub(a[1], b[1]);
  const float dz = x.sub(a[2], b[2]);
  float total = x.add(x.add(x.mul(dx, dx), x.mul(dy, dy)), x.mul(dz, dz));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // When the exponent bits are all zero the sum is zero or a denormal, and it is flattened to
  // zero, so points that nearly coincide have distance 0.
  if ((std::bit_cast<std::uint32_t>(total) & 0x7F80'0000U) == 0) total = std::copysign(0.0F, total);
  if (total < 0.0F || !std::isfinite(total)) return std::unexpected(errors::numeric_domain());
  return std::sqrt(total);
}

StepError select_target(Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  EnemyRecord& e = game.enemies.records[slot];
  const Vec3 origin = record::read_vec3(e, ef::kCollPos);
  const bool anyone = std::any_of(game.players.begin(), game.players.end(),
                                  [](const auto& p) { return in_play(p); });
  // In this function awareness is cleared only when nobody is in play. A target that moves out of
  // range does not reset it.
  if (!anyone) e.set_u16(ef::kAware, 0);

  const std::int32_t forced = game.globals.it;
  const std::int16_t kept = e.i16_at(ef::kTarget);
  const bool ghost = e.i32_at(ef::kType) == kGhostType;
  // A forced player skips the range, cone and score tests, but must still be in play and
  // targetable, and type 30 still refuses one with the shy bit.
  if (forced >= 0 && in_play(player(game, forced)) && !untargetable(player(game, forced)) &&
      !(ghost && ghost_shy(player(game, forced)))) {
    e.set_i16(ef::kPrevTarget, kept);
    e.set_i16(ef::kTarget, static_cast<std::int16_t>(forced));
    if (StepError err = aim_at(e, origin, player(game, forced))) return err;
  } else if (!(kept >= 0 && ((static_cast<std::uint32_t>(slot) ^ game.frame_count) & 7U) != 0 &&
               in_play(player(game, kept)))) {
    // An enemy with a target in play scans only when the low three bits of slot and frame count
    // match, one frame in eight, which spreads the work over the slots. Slot 5 scans at frame 13,
    // since 5 xor 13 is 8. Without such a target the scan runs at once. On the frames between, the
    // stored distance and score stay as they were.
    if (StepError err = choose_target(game, slot, origin)) return err;
  }

  // Read afresh, because either branch above may have replaced the value saved in kept.
  const std::int16_t t = e.i16_at(ef::kTarget);
  if (t < 0) {
    e.set_f32(ef::kTargetDist, kNoTarget);
    e.set_f32(ef::kTargetScore, kNoTarget);
    return std::nullopt;
  }
  if (e.f32_at(ef::kAwareRange) >= e.f32_at(ef::kTargetDist)) {
    e.set_u16(ef::kAware, 1);
    PlayerRecord& p = game.players[static_cast<std::size_t>(t)];
    Exact x;
    // Computed before the player is touched, so a failure leaves count and score in step. Each
    // call for an enemy in range adds 1 and 2.0: starting from zero, three enemies make the player
    // seem 6 units farther away to the fourth.
    const float crowd = x.add(p.f32_at(kCrowdScore), kCrowdPenalty);
    if (x.failed) return errors::numeric_domain();
    p.set_i32(kCrowdCount, p.i32_at(kCrowdCount) + 1);
    p.set_f32(kCrowdScore, crowd);
  }
  return std::nullopt;
}

// Places one point a unit away from the enemy at 30 degrees to each side of its facing, and
// returns the sign of the side whose point lies nearer the target. A tie gives -1.
std::expected<std::int32_t, std::string> choose_side(const Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  const EnemyRecord& e = game.enemies.records[slot];
  const std::int16_t target = e.i16_at(ef::kTarget);
  // Without a target, row 0 stands in, so the lookup stays in range and a side is still returned.
  const PlayerRecord& p = player(game, target < 0 ? 0 : target);
  Exact x;
  const float f = x.sub(e.f32_at(ef::kPos), p.f32_at(pf::kTranslation));
  const float m = x.sub(e.f32_at(ef::kPos + 8), p.f32_at(pf::kTranslation + 8));
  const float right = x.add(e.f32_at(ef::kFacing), kSideProbe);
  const float left = x.add(e.f32_at(ef::kFacing), -kSideProbe);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const auto a_plus = wrap_angle(right);
  if (!a_plus) return std::unexpected(a_plus.error());
  const auto a_minus = wrap_angle(left);
  if (!a_minus) return std::unexpected(a_minus.error());
  const ps2fpu::Result sp = libm::sinf(*a_plus);
  const ps2fpu::Result cp = libm::cosf(*a_plus);
  const ps2fpu::Result sm = libm::sinf(*a_minus);
  const ps2fpu::Result cm = libm::cosf(*a_minus);
  if (!sp || !cp || !sm || !cm) return std::unexpected(errors::numeric_domain());
  // Offsets are relative to the player, so squared lengths can be compared without a root. With
  // facing 0 and the player 3 along x and 5 along z, the plus point is at (-2.5, -4.13) and the
  // minus point at (-3.5, -4.13), so the result is 1.
  const float xp = x.add(f, *sp);
  const float zp = x.add(*cp, m);
  const float xm = x.add(*sm, f);
  const float zm = x.add(*cm, m);
  const float dm = x.add(x.mul(xm, xm), x.mul(zm, zm));
  const float dp = x.add(x.mul(xp, xp), x.mul(zp, zp));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return dm <= dp ? -1 : 1;
}

// Takes its direction from the stored heading and, unlike walk, neither requests an action nor
// checks the current one or the boss type.
StepError step_forward(Game& game, float factor, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  EnemyRecord& e = game.enemies.records[slot];
  const float heading = e.f32_at(ef::kHeading);
  const float cached = e.f32_at(ef::kHeadingCache + 8);
  // This is the same cache that walk fills, with the same layout, so either function can reuse the
  // other's values; a change to the offsets must be made in both.
  if (heading != cached || std::isnan(heading) || std::isnan(cached)) {
    const ps2fpu::Result s = libm::sinf(heading);
    const ps2fpu::Result c = libm::cosf(heading);
    if (!s || !c) return errors::numeric_domain();
    e.set_f32(ef::kHeadingCache, *s);
    e.set_f32(ef::kHeadingCache + 4, *c);
    e.set_f32(ef::kHeadingCache + 8, heading);
  }
  const std::expected<float, std::string> speed =
      enemies::type_entry(game.enemies.frame_speed, e.i32_at(ef::kType));
  if (!speed) return speed.error();
  const float v = *speed;
  Exact x;
  const float sx = x.add(e.f32_at(ef::kStep), x.mul(factor, x.mul(v, e.f32_at(ef::kHeadingCache))));
  const float sz =
      x.add(x.mul(factor, x.mul(v, e.f32_at(ef::kHeadingCache + 4))), e.f32_at(ef::kStep + 8));
  // Both components are checked before either is written, so an error never leaves kStep half
  // updated.
  if (x.failed) return errors::numeric_domain();
  e.set_f32(ef::kStep, sx);
  e.set_f32(ef::kStep + 8, sz);
  return std::nullopt;
}

}  // namespace zef::core::enemy_ai
