// The collision move of the motion step: items, other players, walls and
// floors, gravity, the camera's reach, warp pads, and enemies and critters
// in the way change the displacement. The position itself moves later, in
// the action stage.

#include <algorithm>

#include "motion_calc.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/pmotion.hpp"

namespace zef::core::pmotion {

namespace {

namespace pf = player_field;
namespace mf = motion_field;
namespace cf = contact_field;
using detail::Calc;
using detail::domain;

constexpr std::int32_t kTeamDash = 137;
constexpr std::int32_t kTeamSteer = 143;
constexpr std::int32_t kTurbo = 8;
constexpr float kPartnerGrace = 1.5F;  // seconds a dash ignores its partner
constexpr std::int16_t kTagPass = 61;  // frames before a touch passes the tag
constexpr std::uint32_t kHelpTagged = 50;
// sweep raises the centre by this much for the wall test and lowers it again afterwards, so the
// later steps see the original height.
constexpr float kSweepLift = 1.0F;
constexpr float kFallSpeed = -16.0F;  // units per second
constexpr float kSlopeShare = 0.1F;
constexpr float kSlopeMin = 0.01F;
constexpr float kNarrow = 0.9F;
constexpr float kDashReach = 4.0F;
constexpr float kSteerReach = 3.0F;
constexpr float kTurboTouch = 0.75F;
constexpr float kDashHit = 50.0F;
constexpr float kSteerHit = 20.0F;
constexpr float kWarpHit = 9999.0F;
constexpr std::uint32_t kTeamHitFlags = 32;
constexpr std::int32_t kCameraBounce = 5;
constexpr std::size_t kItemGuard = 227;  // u8: below 128 the item may block
constexpr std::size_t kItemBlock = 228;  // i16
// The results of warp_check as used here. 0 is an ordinary move, 1 skips the player and enemy
// tests, and 2 makes them look at the landing spot and settles the floor heights at the end.
constexpr std::int32_t kNoWarp = 0;
constexpr std::int32_t kWarpPending = 1;
constexpr std::int32_t kWarpNow = 2;

bool is_team_move(std::int32_t motion) {
  return motion == kTeamDash || motion == kTeamSteer;
}

bool uses_items(std::int32_t request) {
  return request == 15 || request == 16;
}

void set_xz_zero(Vec3& d) {
  // Only the horizontal part stops. d[1] is kept, so a blocked player can still fall or climb.
  d[0] = 0.0F;
  d[2] = 0.0F;
}

// Whether a dash's touch of its own partner falls in the grace time.
bool partner_grace(const Game& game, const PlayerRecord& p, std::int32_t other) {
  // kPartner is one-based while `other` is a row, so row 2 matches partner 3. With a partner time
  // of 10.0 the touch is ignored until the clock reaches 11.5.
  return p.i32_at(pf::kMotion) == kTeamDash && p.i32_at(pf::kPartner) == other + 1 &&
         game.globals.time < p.f32_at(mf::kPartnerTime) + kPartnerGrace;
}

void grow_tag(PlayerRecord& p, std::int32_t frames) {
  p.set_i16(mf::kTagCounter, static_cast<std::int16_t>(p.i16_at(mf::kTagCounter) + frames));
}

// Step 3: the first touch of another player.
StepError touch_players(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops) {
  PlayerRecord& p = game.players[row];
  Calc c;
  const Vec3 wanted{c.add(s.centre[0], s.d[0]), c.add(s.centre[1], s.d[1]),
                    c.add(s.centre[2], s.d[2])};
  if (c.failed) return domain();
  // Starts as the wanted point and is passed to the contact test, which can put a corrected
  // position there.
  Vec3 out = wanted;
  const std::expected<std::int32_t, std::string> touched =
      pcontact::player_contact(game, p.f32_at(pf::kReach), p.f32_at(pf::kReach2), row, s.centre,
                               wanted, out, false, ops.contact);
  if (!touched) return touched.error();
  const std::int32_t frames = static_cast<std::int16_t>(game.globals.vb_elapsed);
  if (*touched < 0 || partner_grace(game, p, *touched)) {
    // A counter of 0 means that this player does not hold the tag, so it must not start counting
    // by itself. For the holder the time also runs while nobody is touched.
    if (p.i16_at(mf::kTagCounter) != 0) grow_tag(p, frames);
    return std::nullopt;
  }
  const auto o = static_cast<std::size_t>(*touched);
  ZEF_ASSERT(o < 4, "touched player above 3");
  PlayerRecord& other = game.players[o];
  if (other.i16_at(pf::kExitWait) == 0) {
    // The push uses the full displacement, so it has to come before s.d is cut back below.
    if (StepError e = add_push(game, o, s.d)) return e;
  }
  // Takes the displacement back from the corrected point: centre x 10 and out x 11.5 leave 1.5,
  // even if 3 was wanted. The vertical part is left alone.
  s.d[0] = c.sub(out[0], s.centre[0]);
  s.d[2] = c.sub(out[2], s.centre[2]);
  if (c.failed) return domain();
  if (p.i32_at(pf::kMotion) == kTeamDash) s.bounce = 1;
  const std::int16_t tag = p.i16_at(mf::kTagCounter);
  // A holder must wait before passing the tag on. Starting at 1 with 2 frames per call, the
  // counter reaches 61 after 30 calls, and the next touch hands it over.
  if (tag >= 1 && tag < kTagPass) {
    grow_tag(p, frames);
  } else if (tag >= kTagPass) {
    game.globals.it = static_cast<std::int32_t>(o);
    // The new holder starts at 1 and not 0, as 0 would mean untagged and the counter would never
    // grow.
    other.set_i16(mf::kTagCounter, 1);
    p.set_i16(mf::kTagCounter, 0);
    ops.new_help_at_player(game, kHelpTagged,
                           static_cast<std::uint64_t>(other.i32_at(pf::kNumber)));
    if (StepError e = ops.play_cue_58(game, record::read_vec3(other, pf::kPosition))) return e;
  }
  return std::nullopt;
}

// Step 4: the sweep; the wall hit, if any.
std::expected<std::optional<player_collision::WallContact>, std::string> sweep(
    Game& game, std::size_t row, MotionStep& s, const MotionOps& ops, std::int32_t& outcome) {
  PlayerRecord& p = game.players[row];
  Calc c;
  s.centre[1] = c.add(s.centre[1], kSweepLift);
  if (c.failed) return std::unexpected(domain());
  const auto swept = player_collision::sweep_move(game.collision.world, p.f32_at(pf::kReach),
                                                  p.i32_at(pf::kMotion), s.centre, s.d);
  if (!swept) return std::unexpected(std::string(swept.error()));
  outcome = swept->outcome;
  if (!swept->hit) {
    // Stored as node + 1 so that 0 can mean no wall; node 0 is stored as 1.
    p.set_i32(mf::kWallObject, 0);
  } else {
    const player_collision::WallContact& w = *swept->hit;
    p.set_i32(mf::kWallObject, static_cast<std::int32_t>(w.node + 1));
    if (StepError e = pcontact::hazard_damage(game, row, w.node, s.centre[0], s.centre[2],
                                              w.contact[0], w.contact[2], ops.contact)) {
      return std::unexpected(*e);
    }
    if (p.i32_at(pf::kMotion) == kTeamDash) {
      // The normal is recorded for a dash only, together with bounce 2. This replaces a bounce of
      // 1 from an item or player touched earlier in the step, and the later tests can set 1 again.
      s.wall_normal = w.normal;
      s.bounce = 2;
    }
  }
  s.centre[1] = c.add(s.centre[1], -kSweepLift);
  if (c.failed) return std::unexpected(domain());
  return swept->hit;
}

// Step 5: walls and floors; the ground code and the ground found.
std::expected<std::int32_t, std::string> walls_and_floor(
    Game& game, std::size_t row, MotionStep& s, const MotionOps& ops, std::int32_t outcome,
    const std::optional<player_collision::WallContact>& wall, player_collision::GroundContact& g) {
  PlayerRecord& p = game.players[row];
  const std::int32_t standing = p.i32_at(pf::kFloorObject);
  // The player record keeps the floor object one-based with 0 for none, while the contact uses an
  // optional index. The conversion is undone when the result is written back below.
  if (standing != 0) g.standing = static_cast<std::uint64_t>(standing - 1);
  if (wall) g.swept = wall->node;
  // The contact carries state both ways: floor height, flags and standing object go in from the
  // last step, and collide_walls leaves the new values for the player record. All of them must be
  // filled in before the call.
  g.rest_y = p.f32_at(pf::kFloorHeight);
  g.flags = p.u32_at(pf::kHitFlags);
  g.state = p.i32_at(pf::kPreviousState);
  g.body_y = p.f32_at(pf::kTranslation + 4);
  const auto r = player_collision::collide_walls(game.collision.world, p.f32_at(pf::kReach),
                                                 p.f32_at(pf::kReach2), g, s.centre, s.d, outcome,
                                                 wall, game.globals.world_bottom);
  if (!r) return std::unexpected(std::string(r.error()));
  p.set_f32(pf::kFloorHeight, g.rest_y);
  p.set_i32(pf::kFloorObject, g.standing ? static_cast<std::int32_t>(*g.standing + 1) : 0);
  p.set_u32(pf::kHitFlags, g.flags);
  // The second floor is kept in two places, the player record and the game's player state, and
  // both branches must update both. The end of collision_move reads the game's copy after a warp.
  // Without a special floor the record falls back to the normal floor height and the game's copy
  // is cleared.
  if (g.special) {
    if (StepError e = pcontact::hazard_damage(game, row, *g.special, s.centre[0], s.centre[2],
                                              s.centre[0], s.centre[2], ops.contact)) {
      return std::unexpected(*e);
    }
    p.set_f32(mf::kSecondFloor, g.special_y);
    game.player_state.second_floor = {.set = 1, .object = *g.special, .height = g.special_y};
  } else {
    p.set_f32(mf::kSecondFloor, g.rest_y);
    game.player_state.second_floor = SecondFloor{};
  }
  if (g.standing) {
    // Without a ground hit there is no contact point to read, so zeros are passed instead.
    const bool no_ground = g.ground_hit.kind == SweepHit::kNoHit;
    const float kx = no_ground ? 0.0F : g.ground_hit.contact[0];
    const float kz = no_ground ? 0.0F : g.ground_hit.contact[2];
    if (StepError e = pcontact::hazard_damage(game, row, *g.standing, s.centre[0], s.centre[2], kx,
                                              kz, ops.contact)) {
      return std::unexpected(*e);
    }
  }
  return *r;
}

// Step 6: whether the ground code lets the player fall.
bool falls(const Game& game, const PlayerRecord& p, std::int32_t r) {
  const std::int32_t floor = p.i32_at(pf::kFloorObject);
  // Any positive code falls. Code 0 falls with no floor object or with one that is not moving; on
  // a moving object the player is held. With kNoGround the player stays only if a floor object is
  // known and the airborne bit is clear. The remaining codes do not fall.
  if (r > 0) return true;
  if (r == 0) {
    if (floor == 0) return true;
    const auto object = static_cast<std::size_t>(floor - 1);
    ZEF_ASSERT(object < game.collision.world.node_flags.size(),
               "floor object " + std::to_string(object));
    return (game.collision.world.node_flags[object] & object_bit::kMoving) == 0;
  }
  if (r == player_collision::kNoGround) {
    return !(floor != 0 && (p.u32_at(pf::kHitFlags) & player_collision::kAirborne) == 0);
  }
  return false;
}

// Step 10: the narrow item test; whether it ran.
std::expected<bool, std::string> narrow_item_test(Game& game, std::size_t row, MotionStep& s,
                                                  const MotionOps& ops, bool first_contact) {
  PlayerRecord& p = game.players[row];
  // Remembered because the contact test below works on the same player. If the wide item test
  // already found an item, its pick-up is put back at the end so that this second test cannot
  // replace it.
  const std::int32_t pick_up = p.i32_at(pf::kPickUp);
  Calc c;
  Vec3 b{c.add(s.centre[0], s.d[0]), c.add(s.centre[1], s.d[1]), c.add(s.centre[2], s.d[2])};
  // Nine tenths of the normal reach, 1.8 for a reach of 2, so this pass reacts only to items that
  // are closer than the wide test needs.
  const float radius = c.mul(kNarrow, p.f32_at(pf::kReach));
  if (c.failed) return std::unexpected(domain());
  const Vec3 wanted = b;
  Vec3 out = b;
  ItemFound found;
  const auto n = pcontact::item_contact(game, radius, p.f32_at(pf::kReach2), row, s.centre, b, &out,
                                        true, &found, false, ops.contact);
  if (!n) return std::unexpected(n.error());
  // An item counts only if it lies ahead of the movement, so a player who overlaps one can still
  // walk away from it.
  if (*n > 0 && found.found) {
    const auto ahead =
        pcontact::item_ahead(game, found.item, s.centre[0], s.centre[2], s.d[0], s.d[2]);
    if (!ahead) return std::unexpected(ahead.error());
    if (*ahead) {
      const std::int32_t motion = p.i32_at(pf::kMotion);
      // Sliding along the item needs a plain move: no item request (15 or 16), motion group 0 and
      // a camera reach of 0. Otherwise the horizontal movement stops.
      if (!uses_items(s.request) && p.i32_at(pf::kMotionGroup) == 0 &&
          p.i32_at(mf::kCameraReach) == 0) {
        const auto slid = pcontact::contact_slide(game, row, s.d, wanted, out);
        if (!slid) return std::unexpected(slid.error());
      } else {
        set_xz_zero(s.d);
      }
      if (is_team_move(motion)) {
        if (StepError e = team_move_hit_item(game, row, motion, found.item, out, ops)) {
          return std::unexpected(*e);
        }
        s.bounce = 1;
      }
    }
  }
  if (first_contact) game.players[row].set_i32(pf::kPickUp, pick_up);
  return true;
}

// Step 12: the narrow player test after the warp check; q may become 0.
StepError narrow_player_test(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops,
                             std::int32_t& q) {
  PlayerRecord& p = game.players[row];
  Calc c;
  const float radius = c.mul(kNarrow, p.f32_at(pf::kReach));
  Vec3 a = s.centre;
  if (q == kWarpNow) {
    const Vec3 centre = record::read_vec3(p, pf::kCentre);
    // For a warp the start and end of the test are the same landing point, so it asks whether the
    // spot is taken and not whether the path is blocked. The moved s.centre stays in place for
    // enemy_test.
    s.centre = {c.add(centre[0], s.d[0]), c.add(centre[1], s.d[1]), c.add(centre[2], s.d[2])};
    a = s.centre;
  }
  const Vec3 b =
      q == kWarpNow ? a : Vec3{c.add(a[0], s.d[0]), c.add(a[1], s.d[1]), c.add(a[2], s.d[2])};
  if (c.failed) return domain();
  Vec3 out = b;
  const auto touched = pcontact::player_contact(game, radius, p.f32_at(pf::kReach2), row, a, b, out,
                                                true, ops.contact);
  if (!touched) return touched.error();
  // With nobody in the way q keeps its value, so a warp goes ahead.
  if (*touched < 0) return std::nullopt;
  if (q == kWarpNow) {
    // The landing spot is occupied: the player stays put, and q is set to 0 below, which cancels
    // the warp.
    s.d = {0.0F, 0.0F, 0.0F};
  } else if (p.i32_at(pf::kMotion) == kTeamDash) {
    // Inside the grace time a dash neither slides nor bounces, so it can get clear of its partner.
    // This tests the time only, not who was touched.
    if (game.globals.time > c.add(p.f32_at(mf::kPartnerTime), kPartnerGrace)) {
      const auto slid = pcontact::contact_slide(game, row, s.d, b, out);
      if (!slid) return slid.error();
      s.bounce = 1;
    }
  } else {
    const auto slid = pcontact::contact_slide(game, row, s.d, b, out);
    if (!slid) return slid.error();
  }
  if (c.failed) return domain();
  q = kNoWarp;
  return std::nullopt;
}

// Step 13: enemies and critters in the way.
StepError enemy_test(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops,
                     std::int32_t q) {
  PlayerRecord& p = game.players[row];
  const std::int32_t motion = p.i32_at(pf::kMotion);
  // The team moves use fixed reaches, 4 for a dash and 3 for a steer, in place of the player's
  // own.
  const float radius = motion == kTeamDash    ? kDashReach
                       : motion == kTeamSteer ? kSteerReach
                                              : p.f32_at(pf::kReach);
  Calc c;
  const Vec3 b{c.add(s.centre[0], s.d[0]), c.add(s.centre[1], s.d[1]), c.add(s.centre[2], s.d[2])};
  if (c.failed) return domain();
  Vec3 out = b;
  const auto t = pcontact::enemy_contact(game, radius, p.f32_at(pf::kReach2), row, s.centre, b, out,
                                         ops.contact);
  if (!t) return t.error();
  // Stored before the early return, so the step also records that nothing was hit.
  s.target = *t;
  if (*t < 0) return std::nullopt;
  // Targets share one number range: enemies lie below kCritter and critters from it upward.
  const bool critter = *t >= contact_target::kCritter;
  if (q == kWarpNow) {
    // Landing on a target hits it with 9999 and leaves the displacement alone, so the warp still
    // completes.
    const auto hit = hit_target(game, kWarpHit, 0.0F, row, *t, 0, std::nullopt, ops);
    if (!hit) return hit.error();
    return std::nullopt;
  }
  if (q != kNoWarp) return std::nullopt;
  // A turbo move ploughs through enemies at three quarters of its horizontal speed: 4 becomes 3.
  // Critters are left out and fall through to the slide or stop below.
  if (motion == kTurbo && !critter) {
    s.d[0] = c.mul(s.d[0], kTurboTouch);
    s.d[2] = c.mul(s.d[2], kTurboTouch);
    if (c.failed) return domain();
  } else if (is_team_move(motion)) {
    const auto hit = hit_target(game, motion == kTeamDash ? kDashHit : kSteerHit, 1.0F, row, *t,
                                kTeamHitFlags, out, ops);
    if (!hit) return hit.error();
    // The partner's part of the chain is played only when hit_target returns zero or more.
    if (*hit >= 0) {
      if (StepError e = play_partner_hit_chain(game, row, out, ops)) return e;
    }
    // A critter stops a team move and makes it bounce; an ordinary enemy is hit and passed
    // through.
    if (critter) {
      set_xz_zero(s.d);
      s.bounce = 1;
    }
  } else if (s.pad.i32_at(pad_word::kSetting14) == 0 && s.trial) {
    const auto slid = pcontact::contact_slide(game, row, s.d, b, out);
    if (!slid) return slid.error();
  } else {
    // With the setting on, or when not resting clear of walls, contact stops the horizontal
    // movement instead of sliding.
    set_xz_zero(s.d);
  }
  return std::nullopt;
}

}  // namespace

// Narrows s.d step by step, each test working on what the one before left, so the order matters:
// wide item test, players, wall sweep, floors, gravity, camera, slope, narrow items, warp, then
// narrow players and enemies. An error ends the move at once, with the changes made so far still
// in the step and the records.
StepError collision_move(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops) {
  PlayerRecord& p = game.players[row];
  const std::int32_t motion = p.i32_at(pf::kMotion);
  const float radius = p.f32_at(pf::kReach);
  const float height = p.f32_at(pf::kReach2);
  Calc c;

  // Items in the way.
  Vec3 wanted{c.add(s.centre[0], s.d[0]), c.add(s.centre[1], s.d[1]), c.add(s.centre[2], s.d[2])};
  if (c.failed) return domain();
  // Cleared before the item test so that an exit touched in an earlier step does not linger.
  p.set_i32(pf::kTouchedExit, 0);
  Vec3 out = wanted;
  ItemFound found;
  const auto blocking = pcontact::item_contact(game, radius, height, row, s.centre, wanted, &out,
                                               false, &found, true, ops.contact);
  if (!blocking) return blocking.error();
  const bool first_contact = *blocking >= 1 && found.found;
  if (first_contact) {
    ZEF_ASSERT(found.item < game.items.instances.size(), "item " + std::to_string(found.item));
    const ItemInstance& item = game.items.instances[found.item];
    // The full stop needs a guard value below 128, a block value of at least 1, and a player who
    // is requesting 15 or 16 or is in a nonzero motion group. Otherwise the player moves up to the
    // corrected point.
    if (item.u8_at(kItemGuard) < 128 && item.i16_at(kItemBlock) >= 1 &&
        (uses_items(s.request) || p.i32_at(pf::kMotionGroup) != 0)) {
      set_xz_zero(s.d);
    } else {
      s.d[0] = c.sub(out[0], s.centre[0]);
      s.d[2] = c.sub(out[2], s.centre[2]);
      if (c.failed) return domain();
    }
    if (is_team_move(motion)) {
      if (StepError e = team_move_hit_item(game, row, motion, found.item, out, ops)) return e;
      s.bounce = 1;
    }
  }

  if (StepError e = touch_players(game, row, s, ops)) return e;

  std::int32_t outcome = player_collision::kClear;
  const auto wall = sweep(game, row, s, ops, outcome);
  if (!wall) return wall.error();

  player_collision::GroundContact g;
  const auto r = walls_and_floor(game, row, s, ops, outcome, *wall, g);
  if (!r) return r.error();

  // Gravity: at most 16 units a second down, or onto the floor.
  if (falls(game, p, *r)) {
    // Both values are normally negative, so max picks the shorter drop. At 1/30 second per frame
    // the limit is about -0.53: a floor 0.1 below gives -0.1 and a landing, a floor 10 below gives
    // -0.53. A floor above the body gives a positive value and lifts the player onto it.
    const float drop = std::max(c.sub(p.f32_at(pf::kFloorHeight), p.f32_at(pf::kTranslation + 4)),
                                c.mul(game.globals.spf, kFallSpeed));
    s.d[1] = c.add(drop, s.d[1]);
    if (c.failed) return domain();
  }

  // The camera's reach.
  s.trial = *r == player_collision::kResting && !wall->has_value();
  // Looks at the flags from before this step, so a player who was already in the air skips the
  // camera test.
  if ((p.u32_at(cf::kHitFlagsBefore) & player_collision::kAirborne) != 0) {
    p.set_i32(mf::kCameraReach, 0);
  } else {
    const auto k = ops.trial_camera(game, row, s.d, s.trial);
    if (!k) return k.error();
    // The sign keeps the trial flag next to the result: 5 with a trial is stored as 5, without one
    // as -5. Either way a nonzero value stops narrow_item_test from sliding.
    p.set_i32(mf::kCameraReach, s.trial ? *k : -*k);
    if (*k == kCameraBounce && motion == kTeamDash) s.bounce = 1;
  }

  // A climb keeps the step's length.
  if (c.mul(s.step, kSlopeShare) < s.d[1]) {
    const float h = c.hypot(s.step, s.d[1]);
    if (c.failed) return domain();
    // Keeps the division away from a length near zero.
    if (h > kSlopeMin) {
      const float k = c.div(s.step, h);
      s.d[0] = c.mul(s.d[0], k);
      s.d[2] = c.mul(s.d[2], k);
    }
  }
  if (c.failed) return domain();

  bool near_tests = true;
  if (*r >= 1) {
    // The ground's own object is preferred; the node of the ground hit stands in when there is
    // none.
    const FloorRecord floor{.kind = g.ground_hit.kind,
                            .object = g.ground.value_or(g.ground_hit.node),
                            .normal = g.ground_normal};
    const auto tracked = pcontact::track_floor(game, row, floor, s.d);
    if (!tracked) return tracked.error();
    // A result of 1 from track_floor turns off the narrow item, player and enemy tests for this
    // step.
    near_tests = *tracked != 1;
  }
  if (near_tests) {
    const auto ran = narrow_item_test(game, row, s, ops, first_contact);
    if (!ran) return ran.error();
  }

  auto q = pcontact::warp_check(game, radius, row, s.centre[0], s.centre[2], s.d, ops.contact);
  if (!q) return q.error();
  apply_stick_magnitude(game, row);
  // Reset here because enemy_test may be skipped, and a target from an earlier step would
  // otherwise remain.
  s.target = contact_target::kNone;
  if (*q != kWarpPending && near_tests) {
    // q goes in by reference. If the landing spot is taken it comes back as 0, so enemy_test
    // treats the step as an ordinary move and the warp block below is skipped.
    if (StepError e = narrow_player_test(game, row, s, ops, *q)) return e;
    if (StepError e = enemy_test(game, row, s, ops, *q)) return e;
  }
  if (*q == kWarpNow) {
    OneShotFloor& override = game.player_state.one_shot_floor;
    // The override height is used for one warp and then cleared. It must be applied before the
    // second floor is set, since that falls back to the floor height when no second floor is
    // known.
    if (override.set != 0) p.set_f32(pf::kFloorHeight, override.height);
    override.set = 0;
    const SecondFloor& second = game.player_state.second_floor;
    p.set_f32(mf::kSecondFloor, second.set != 0 ? second.height : p.f32_at(pf::kFloorHeight));
  }
  return std::nullopt;
}

}  // namespace zef::core::pmotion
