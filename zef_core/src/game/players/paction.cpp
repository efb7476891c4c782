// The action step: the transition table from the current and the requested
// motion code, the clip of the new motion, and the change bookkeeping.

#include "zef/core/game/players/paction.hpp"

#include <cmath>
#include <initializer_list>

#include "zef/base/fault.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::paction {

namespace {

namespace pf = player_field;
namespace mf = motion_field;
namespace af = action_field;
namespace ar = attack_request;

constexpr std::uint32_t kSecondAttack = 0x400;
// These four are tested in the target flags word, unlike kSecondAttack, which belongs to the
// presses.
constexpr std::uint32_t kRangeNear = 0x1;
constexpr std::uint32_t kRangeMid = 0x4;
constexpr std::uint32_t kRangeFar = 0x8;
constexpr std::uint32_t kStrikeReach = 0x2;
constexpr std::uint8_t kSlowedGround = 0x62;  // byte 310: stand and walk slowed
constexpr std::uint32_t kAuxShortIdle = 0x10;
constexpr std::uint32_t kTurboMoves = 0x400;
constexpr std::uint32_t kSlowedAnims = 0x10000;
constexpr std::uint32_t kFastReactions = 0x8000;   // hit flags
constexpr std::uint32_t kSlowThrows = 0x20000000;  // class-move bits
// Clears 0xC702, the bits that describe a single motion, before the new code sets its own. Bit
// 0x800, set for code 123, lies inside the mask and so survives later changes in this step.
constexpr std::uint16_t kKeptMotionBits = 0x38FD;
constexpr std::uint16_t kFixedSpeedBits = 0xD0;
constexpr std::int16_t kSummonAllowed = 0x4;
constexpr float kBlend = 0.066667F;
constexpr float kBackTurn = 2.3561947F;  // 3 pi / 4
constexpr float kSideTurn = 1.0471976F;  // pi / 3
constexpr std::int32_t kFinisherBonusKind = 6;

// Both ends belong to the range.
bool in(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  return v >= lo && v <= hi;
}

bool one_of(std::int32_t v, std::initializer_list<std::int32_t> set) {
  for (std::int32_t s : set) {
    if (s == v) return true;
  }
  return false;
}

bool group_1_to_10(std::int32_t group) {
  return in(group, 1, 10);
}

// X0: a move of groups 1-10 gives way to a requested code above 114.
std::int32_t working_code(std::int32_t previous, std::int32_t requested) {
  // A previous 35 with request 116 counts as 0; with request 40 it stays 35.
  return group_1_to_10(motion_group(previous)) && requested > 114 ? 0 : previous;
}

// The sequence of motion code k, negative counting as 0.
std::int32_t sequence_of(const PlayerRecord& p, std::int32_t k) {
  // Entries are 8 bytes apart, so code 35 is read at 280 bytes into the table.
  const std::int32_t s = p.i32_at(pf::kMotionTable + 8 * static_cast<std::size_t>(k));
  return s < 0 ? 0 : s;
}

// Tells a missing clip from sequence 0, which sequence_of can't do because it returns 0 for both.
bool has_sequence(const PlayerRecord& p, std::int32_t k) {
  return p.i32_at(pf::kMotionTable + 8 * static_cast<std::size_t>(k)) >= 0;
}

// The sequence that motion code k plays: 84 and 85 borrow 35's and 36's.
std::int32_t clip_of(const PlayerRecord& p, std::int32_t k) {
  if (k == 84 && !has_sequence(p, 84)) return sequence_of(p, 35);
  if (k == 85 && !has_sequence(p, 85)) return sequence_of(p, 36);
  return sequence_of(p, k);
}

// Entering one of these codes raises the swing request.
bool is_swing(std::int32_t code) {
  return one_of(code,
                {32, 33, 44, 45, 48, 49, 52, 53, 56, 57, 60, 67, 69, 82, 101, 102, 107, 108}) ||
         in(code, 39, 41) || in(code, 62, 64) || in(code, 71, 80) || in(code, 91, 94);
}

// A subset of is_swing: 71 to 78, 91 to 94, 101, 102, 107 and 108 swing but leave the combo
// counter as it is.
bool counts_combo(std::int32_t code) {
  return one_of(code, {32, 33, 44, 45, 48, 49, 52, 53, 56, 57, 60, 67, 69, 79, 80, 82}) ||
         in(code, 39, 41) || in(code, 62, 64);
}

// New codes after which the presses stay.
bool keeps_presses(std::int32_t code) {
  return in(code, 4, 7) || in(code, 9, 16) || in(code, 131, 135) ||
         one_of(code, {97, 98, 100, 119, 120, 123, 126, 34, 42, 43, 46, 47, 50,
                       51, 54, 55,  58,  59,  61,  65,  66, 68, 70, 81, 83});
}

// The attack requests that leaving code `from` for `to` makes.
std::uint32_t leaving_requests(const PlayerRecord& p, std::int32_t from, std::int32_t to) {
  // Most of these requests depend on the code being left, so a blow lands when its clip gives way
  // to the next one, not when it starts.
  const std::int32_t kind = p.i32_at(pf::kClassKind);
  std::uint32_t bits = 0;
  if (in(from, 39, 41) || one_of(from, {44, 45, 48, 49, 52, 53, 56, 57, 60, 79, 80})) {
    bits |= ar::kHit;
  }
  if (from == 33 || in(from, 62, 64) || from == 67 || from == 69) bits |= ar::kDoubleHit;
  if (from == 82) bits |= ar::kLowHit;
  // Class kind 6 gets no triple hit from 35 or 37, but 84 gives it to every kind.
  if (((from == 35 || from == 37) && kind != kFinisherBonusKind) || from == 84) {
    bits |= ar::kTripleHit;
  }
  if (in(from, 71, 78) || one_of(from, {95, 96, 101, 102})) bits |= ar::kThrow;
  // The destination matters here: 107 followed by 109 releases the throw, while 107 broken off by
  // another motion requests nothing.
  if ((from == 107 || from == 108) && (to == 108 || to == 109)) bits |= ar::kPowerThrow;
  if (from == 99 && (kind != kFinisherBonusKind || p.i32_at(mf::kLegendState) > 1)) {
    bits |= ar::kDoubleThrow;
  }
  if (from == 103 && to == 105) bits |= ar::kSpreadThrowA;
  if (from == 104 && to == 106) bits |= ar::kSpreadThrowB;
  return bits;
}

// Rounds by adding a half and truncating: 7.4 gives 7 and 7.6 gives 8.
std::expected<std::int32_t, std::string> frame_from(float t) {
  const ps2fpu::Result r = ps2fpu::add(t, 0.5F);
  if (!r) return std::unexpected(errors::numeric_domain());
  const float whole = std::trunc(*r);
  // The frame is later cast to 16 bits, so it must fit. The negated test also rejects a NaN.
  if (!(whole >= -32768.0F && whole <= 32767.0F)) {
    return std::unexpected("DoPlayerAction start frame " +
                           std::to_string(static_cast<long long>(whole)));
  }
  return static_cast<std::int32_t>(whole);
}

// The turn variants of a swing from the target's angle.
std::int32_t turned(float angle, std::int32_t base, std::int32_t n) {
  // The wide angles are tested first, since they would also pass the side tests. With base 49, an
  // angle of 2.5 gives 53, -2.5 gives 57, 1.2 gives 45 and -1.2 gives 49; a target nearer the
  // front keeps n.
  if (angle > kBackTurn) return base + 4;
  if (angle < -kBackTurn) return base + 8;
  if (angle > kSideTurn) return base - 4;
  if (angle < -kSideTurn) return base;
  return n;
}

// Step 6: the refinements of N.
void refine(const PlayerRecord& p, std::int32_t previous, ActionChoice& c) {
  // An alias of c.next, so each assignment below changes the choice itself.
  std::int32_t& n = c.next;
  const std::uint8_t slowed = p.u8_at(pf::kResistanceByte2) & kSlowedGround;
  const float angle = p.f32_at(mf::kTargetAngle);
  if (n == 0) {
    if (slowed != 0) n = 21;
    // The blend applies to entering idle, or 21 in its place, and is left out after the listed
    // codes.
    const bool no_blend = previous == 0 || previous == 27 || in(previous, 86, 147) ||
                          (p.i32_at(pf::kClassKind) == 3 && previous == 42);
    if (!no_blend) c.blend = kBlend;
  } else if (n == 35) {
    if ((p.u32_at(mf::kTargetFlags) & kStrikeReach) != 0) n = 84;
  } else if (n == 40 || n == 63) {
    n = turned(angle, 49, n);
  } else if (n == 39 || n == 41 || n == 62 || n == 64) {
    // A follow-up swing depends on the motion being left, but turned comes afterwards, so a target
    // well to the side replaces 67 or 69 with a turn variant.
    if (n == 62 && (previous == 18 || previous == 20)) n = 69;
    if (n == 62 && (previous == 39 || previous == 41)) n = 67;
    n = turned(angle, 48, n);
  } else if ((n == 91 || n == 92 || n == 101) && (previous == 17 || previous == 19)) {
    // Codes 17 and 19 lead into the other variant of the same move: 91 becomes 93, 92 becomes 94
    // and 101 becomes 102.
    n = n == 91 ? 93 : n == 92 ? 94 : 102;
  } else if (in(n, 17, 20) && slowed != 0) {
    // On slowing ground all four codes become 22. If 22 is already playing, mode 0 takes the place
    // of the mode the switch picked.
    n = 22;
    if (previous == 22) c.mode = 0;
    c.keep = true;
  }
}

// Step 11: the step and turn multipliers of the code being left; the
// speed factors start at 1.0.
void set_movement_factors(PlayerRecord& p, std::int32_t previous) {
  // The first matching branch wins and a code that matches none keeps every factor at 1.0. The
  // order counts for 128 and 143, which must be met before the last branch, for codes above 114.
  const std::int32_t kind = p.i32_at(pf::kClassKind);
  const float t = p.f32_at(pf::kChannelTime);
  float step = 1.0F;
  float turn = 1.0F;
  float stick = 1.0F;
  float second = 1.0F;
  if (previous == 8) {
    step = 1.5F;
  } else if (one_of(previous, {19, 20, 22})) {
    step = 1.3F;
  } else if (one_of(previous, {35, 36, 38})) {
    // Kinds 5 and 6 neither step nor turn during these codes, and kind 2 steps at a quarter. Code
    // 37 below draws the line elsewhere, stopping kinds 6 and 7.
    if (kind == 5 || kind == 6) {
      step = 0.0F;
      turn = 0.0F;
    } else {
      step = kind == 2 ? 0.25F : 0.5F;
    }
    second = 0.0F;
  } else if (previous == 37) {
    if (kind == 2 || kind == 3) {
      step = 0.25F;
    } else if (kind == 6 || kind == 7) {
      step = 0.0F;
      turn = 0.0F;
    } else {
      step = 0.5F;
    }
    second = 0.0F;
  } else if (previous == 84 || previous == 85) {
    step = 0.25F;
    second = 0.0F;
  } else if (previous == 86) {
    step = 0.0F;
    second = 0.0F;
  } else if (previous == 87) {
    step = 0.0F;
    // Kind 6 stops turning once its clip is past frame 11; up to then it turns at a quarter, like
    // the other kinds.
    turn = kind == 6 && t > 11.0F ? 0.0F : 0.25F;
    second = 0.0F;
  } else if (in(previous, 88, 90)) {
    step = 0.0F;
    turn = 0.0F;
    second = 0.0F;
  } else if (in(previous, 107, 113)) {
    step = 0.0F;
    turn = 0.5F;
    second = 0.0F;
  } else if (previous == 60 || previous == 61) {
    step = 0.5F;
  } else if (in(previous, 62, 70)) {
    turn = 0.25F;
  } else if (in(previous, 9, 16) || in(previous, 71, 78)) {
    step = 0.667F;
  } else if (in(previous, 91, 98)) {
    step = 0.0F;
    turn = 0.5F;
  } else if (previous == 99 || previous == 100 || in(previous, 103, 106)) {
    step = 0.25F;
  } else if (previous == 128) {
    step = 0.4F;
    turn = 0.5F;
  } else if (previous == 143) {
    step = 1.5F;
    turn = 0.5F;
  } else if (in(previous, 44, 59) || in(previous, 79, 83) || previous == 101 || previous == 102) {
    // Full speed.
  } else if (in(previous, 39, 43)) {
    step = 0.25F;
    turn = 0.0F;
  } else if (in(previous, 32, 34)) {
    step = 0.0F;
  } else if (previous > 114 && previous != 123) {
    stick = 0.0F;
  }
  // All four are written on each call, so no factor from an earlier motion remains.
  p.set_f32(mf::kStickFactor, stick);
  p.set_f32(af::kSecondSpeed, second);
  p.set_f32(mf::kStepMultiplier, step);
  p.set_f32(mf::kTurnMultiplier, turn);
}

}  // namespace

// Sorts codes into groups 1 to 12, with 0 for all the rest, such as idle 0 or 17 to 20. The step
// relies on these ranges: 1 to 10 can be broken off by higher requests, and 2 to 6 and 8 keep the
// combo counter.
std::int32_t motion_group(std::int32_t code) {
  if (in(code, 4, 8) || in(code, 119, 121)) return 1;
  if (in(code, 32, 38)) return 2;
  if (in(code, 39, 43)) return 3;
  if (in(code, 44, 59)) return 4;
  if (in(code, 60, 61)) return 5;
  if (in(code, 62, 70)) return 6;
  if (in(code, 71, 78)) return 7;
  if (in(code, 79, 85)) return 8;
  if (in(code, 91, 98)) return 9;
  if (in(code, 99, 106)) return 10;
  if (in(code, 86, 87) || in(code, 107, 113)) return 11;
  if (in(code, 88, 90) || in(code, 136, 147)) return 12;
  return 0;
}

// Picks the next code of a swing chain: b if the current code is c, otherwise a. With 43, 42 and
// 40, code 40 goes on to 42, while 39 and 41 go on to 43.
std::int32_t combo_step(const Game& game, std::size_t row, std::int32_t a, std::int32_t b,
                        std::int32_t c) {
  const PlayerRecord& p = game.players.at(row);
  const std::uint32_t presses = p.u32_at(af::kPresses);
  const std::int32_t n = p.i32_at(af::kCombo);
  // A second attack ends a running combo: count 1 gives 35, 2 gives 37 and higher counts give 60.
  if ((presses & kSecondAttack) != 0 && n != 0) return n == 1 ? 35 : n == 2 ? 37 : 60;
  // A press or a held button continues the chain unless the target is far. Without the mid bit the
  // pair is 40 and 41, so 40 leads to 41 and 41 back to 40.
  if ((presses != 0 || p.u32_at(af::kHeld) != 0) && (p.u32_at(mf::kTargetFlags) & kRangeFar) == 0) {
    if ((p.u32_at(mf::kTargetFlags) & kRangeMid) != 0) {
      a = 63;
      b = 64;
    } else {
      a = 40;
      b = 41;
    }
  }
  return p.i32_at(pf::kMotion) == c ? b : a;
}

// False for class kinds 2, 3 and 6: the mask test covers 2 and 6, and 3 is named by itself.
bool is_carried(const Game& game, std::size_t row) {
  const PlayerRecord& p = game.players.at(row);
  const std::int32_t kind = p.i32_at(pf::kClassKind);
  return p.u8_at(pf::kPresence) != 0 && kind != 3 && (kind & 3) != 2;
}

// Reads the game without changing it and returns the next code, play mode, blend, start frame and
// side effects for do_player_action to apply. The switch on the working code makes the basic
// choice, and refine then adjusts it for ground, target angle and previous motion.
std::expected<ActionChoice, std::string> decide_action(const Game& game, std::size_t row) {
  const PlayerRecord& p = game.players.at(row);
  const std::int32_t previous = p.i32_at(pf::kMotion);
  const std::int32_t r = p.i32_at(pf::kRequestedMotion);
  const std::int32_t gr = motion_group(r);
  const std::int32_t x0 = working_code(previous, r);
  // Also drops a move of groups 1 to 10 when the request is in a group above 10. With previous 40
  // and request 88, x0 stays 40 but x is 0, so the idle case handles it; the combo count and the
  // default mode still go by x0.
  const std::int32_t x = group_1_to_10(motion_group(x0)) && gr > 10 ? 0 : x0;
  // The combo counter drops to 0 outside the swing groups.
  const std::int32_t g0 = motion_group(x0);
  const std::int32_t n = (in(g0, 2, 6) || g0 == 8) ? p.i32_at(af::kCombo) : 0;
  const std::uint32_t presses = p.u32_at(af::kPresses);
  const bool u = n != 0 && (presses & kSecondAttack) != 0;
  const std::int32_t finisher = n == 1 ? 35 : n == 2 ? 37 : 60;
  const float t = p.f32_at(pf::kChannelTime);
  const bool near = (p.u32_at(mf::kTargetFlags) & kRangeNear) != 0;

  ActionChoice c;
  // Unless a case says otherwise, the request itself is the next code.
  c.next = r;
  c.mode =
      (in(r, 131, 148) || in(r, 29, 31) || (gr > 10 && group_1_to_10(motion_group(x0)))) ? 2 : 0;
  bool refining = false;
  bool no_refine = false;
  // Starts the new clip at the current one's rounded frame, so a switch between matching moves
  // continues at the same point.
  const auto from_t = [&]() -> StepError {
    const std::expected<std::int32_t, std::string> f = frame_from(t);
    if (!f) return f.error();
    c.start_frame = *f;
    c.mode = 2;
    return std::nullopt;
  };

  switch (x) {
    case 0:
      c.keep = true;
      c.mode = 2;
      if (r == 0) {
        // With a legend state set, the idle variants 1 and 2 are skipped, however long the player
        // has stood.
        if (p.i32_at(mf::kLegendState) != 0) {
          refining = true;
        } else {
          const bool short_idle = (game.globals.aux_levels & kAuxShortIdle) != 0;
          const std::int32_t first = short_idle ? 180 : 1800;
          const std::int32_t second = short_idle ? 60 : 600;
          // The first counter takes precedence: past 1800 it gives variant 1, and otherwise the
          // second counter past 600 gives variant 2. The short setting divides both limits by ten.
          if (p.i16_at(pf::kIdleCount) > first) {
            c.next = 1;
            c.mode = 1;
          } else if (p.i16_at(pf::kIdleCount2) <= second) {
            refining = true;
          } else {
            c.next = 2;
            c.mode = 1;
          }
        }
      }
      break;
    case 1:
    case 2:
      c.mode = 2;
      if (r == 0) {
        // Variant 1 returns to idle, while variant 2 goes on to 3.
        c.next = x == 1 ? 0 : 3;
        c.mode = 1;
      }
      break;
    case 3:
      c.keep = true;
      c.mode = 2;
      if (r == 0) {
        // Code 3 follows itself while nothing is requested; do_player_action treats that repeat
        // specially.
        c.next = 3;
        c.mode = 0;
      }
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      c.mode = 1;
      // These four lead to 121 whatever is requested.
      c.next = 121;
      break;
    case 8:
      c.keep = true;
      if (r > 31) c.mode = 2;
      break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
      if (r > 31 || gr != 0) c.mode = 2;
      // The codes alternate in pairs: request 9 gives 10 after 9, and 9 again after 10. Changing
      // from 11 to request 9 also gives 10, so the alternation carries over between the two pairs;
      // 13 to 16 work alike.
      if (r == 9 && (x == 9 || x == 11)) c.next = 10;
      if (r == 11 && (x == 9 || x == 11)) c.next = 12;
      if (r == 13 && (x == 13 || x == 15)) c.next = 14;
      if (r == 15 && (x == 13 || x == 15)) c.next = 16;
      break;
    case 17:
    case 18:
    case 19:
    case 20:
      if (gr != 0 || (x == 20 && r == 27) || r > 26) c.mode = 2;
      // A repeated request swaps between the two codes of its pair: 17 and 18, or 19 and 20.
      if (r == 17 && x == 17) c.next = 18;
      if (r == 17 && x == 18) c.next = 17;
      if (r == 19 && x == 19) c.next = 20;
      if (r == 19 && x == 20) c.next = 19;
      break;
    case 21:
      c.keep = true;
      c.mode = 2;
      break;
    case 22:
      if (r > 31) {
        c.mode = 2;
      } else {
        if (gr != 0) c.mode = 2;
        // Lets refine keep 22 while the ground still slows the player; otherwise the requested
        // code stands.
        refining = true;
      }
      break;
    case 23:
    case 24:
    case 125:
      c.mode = 2;
      break;
    case 25:
    case 26:
      if (r != 0) {
        c.keep = true;
        c.mode = 2;
      }
      break;
    case 27:
      c.mode = r > 129 ? 3 : 2;
      if (r == 0 || r == 17) {
        c.mode = 0;
      } else if (r == 19) {
        c.mode = 0;
        refining = true;
      } else {
        refining = true;
      }
      break;
    case 28:
      if (r == x) c.next = 0;
      break;
    case 29:
    case 30:
      // While 29 is requested the motion holds in 30; another request moves on to 31.
      if (r == 29) {
        c.next = 30;
        c.keep = true;
      } else {
        c.next = 31;
      }
      break;
    case 32:
      // A request in a group above 8 takes over at the current frame; others continue the swing
      // into 33.
      if (gr > 8) {
        if (StepError e = from_t()) return std::unexpected(*e);
      } else {
        c.next = 33;
      }
      break;
    case 33:
      c.finisher = true;
      c.next = 34;
      break;
    case 35:
    case 37:
    case 84:
    case 99:
      if (r != 148) c.mode = 0;
      // Each of these codes is followed by the one above it, whatever is requested.
      c.next = x == 35 ? 36 : x == 37 ? 38 : x == 84 ? 85 : 100;
      c.finisher = x == 37;
      break;
    case 36:
    case 38:
    case 85:
    case 100:
      if (!in(r, 131, 148)) c.mode = 0;
      break;
    case 39:
    case 40:
    case 41:
      c.next = combo_step(game, row, 43, 42, 40);
      break;
    case 42:
    case 43:
      // The second attack comes first, then a press during the first 2.0 of the clip with a near
      // target, which returns to the swing codes 41 or 40. A request of group 1 breaks off the
      // motion.
      if (u) {
        c.next = finisher;
      } else if (near && presses != 0 && t <= 2.0F) {
        c.next = x == 42 ? 41 : 40;
        c.mode = 2;
      } else if (gr == 1) {
        c.mode = 2;
      }
      break;
    case 44:
    case 45:
    case 48:
    case 49:
    case 52:
    case 53:
    case 56:
    case 57:
      // Each turned swing goes on to the code two above it, as 44 to 46.
      c.next = x + 2;
      break;
    case 34:
    case 46:
    case 47:
    case 50:
    case 51:
    case 54:
    case 55:
    case 58:
    case 59:
    case 61:
    case 97:
    case 98:
    case 67:
    case 68:
    case 69:
    case 70:
      if (gr == 1) c.mode = 2;
      break;
    case 60:
      c.finisher = true;
      // A second attack during a combo extends 60 into 37 instead of ending in 61.
      c.next = u ? 37 : 61;
      break;
    case 62:
    case 63:
    case 64:
      c.next = combo_step(game, row, 66, 65, 63);
      break;
    case 65:
    case 66:
      if (u) {
        c.next = finisher;
      } else if (gr == 1) {
        c.mode = 2;
      }
      break;
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 77:
    case 78:
      // Repeating a request alternates the two codes of a pair. Request 71 gives 72 after 71 or
      // 73, but 71 after 72 or 74.
      if ((((r == 71 || r == 73) && in(x, 71, 74)) || ((r == 75 || r == 77) && in(x, 75, 78))) &&
          (x - 71) % 2 == 0) {
        c.next = r + 1;
      }
      // Posted on each pass through this case: true during the first 2.0 of the clip, false after
      // that.
      if (is_carried(game, row)) c.event = t < 2.0F;
      break;
    case 79:
    case 80:
      c.next = r == 79 ? (x == 79 ? 80 : 79) : 81;
      break;
    case 81:
      if (gr == 1) {
        c.mode = 2;
      } else if (r == 79) {
        // A player without a sequence for 80 starts 79 again.
        c.next = has_sequence(p, 80) ? 80 : 79;
      } else {
        c.mode = 1;
      }
      break;
    case 82:
      c.next = u ? 84 : 83;
      break;
    case 83:
      if (u) {
        c.next = 84;
      } else {
        c.mode = gr == 1 ? 2 : 1;
      }
      break;
    case 86:
    case 87:
    case 90:
    case 136:
      if (r != 148) c.mode = 0;
      break;
    case 88:
      c.mode = 1;
      // Takes the first follow-up that has a clip, 89 before 90. With neither, the requested code
      // stands.
      if (has_sequence(p, 89)) {
        c.next = 89;
      } else if (has_sequence(p, 90)) {
        c.next = 90;
      } else if (r != 148) {
        c.mode = 0;
      }
      break;
    case 89:
    case 137:
    case 143:
      c.keep = true;
      // The same request holds the motion. Any other one leads to the next code if that has a
      // clip, as 143 to 144, and directly to the request if not.
      if (r == x) {
        c.mode = 0;
      } else {
        if (has_sequence(p, x + 1)) c.next = x + 1;
        c.mode = 2;
      }
      break;
    case 91:
    case 92:
    case 93:
    case 94:
      if (gr == 0 || gr == 1 || gr == 9 || gr == 10) {
        // Codes 91 and 92 share the follow-up 95, and 93 and 94 share 96.
        const std::int32_t follow = (x == 91 || x == 92) ? 95 : 96;
        if (r == 115 || r == 117) {
          c.mode = 2;
        } else if (r == 91) {
          c.next = follow;
        } else if (r == 101) {
          if (StepError e = from_t()) return std::unexpected(*e);
        } else if (t >= 2.0F) {
          c.mode = 2;
        } else {
          c.next = follow;
        }
      } else if (StepError e = from_t()) {
        return std::unexpected(*e);
      }
      break;
    case 95:
    case 96:
      c.next = x == 95 ? 97 : 98;
      break;
    case 101:
    case 102:
      if (gr == 0 || gr == 1 || gr == 9 || gr == 10) {
        if (r == 101) {
          // A repeated request alternates between the two codes.
          c.next = x == 101 ? 102 : 101;
        } else if (r == 115 || r == 117) {
          c.mode = 2;
        } else {
          refining = true;
        }
      } else if (StepError e = from_t()) {
        return std::unexpected(*e);
      }
      break;
    case 103:
    case 104:
    case 110:
    case 112:
      if (!in(r, 131, 148)) c.mode = 0;
      c.next = x == 103 ? 105 : x == 104 ? 106 : x == 110 ? 111 : 113;
      break;
    case 107:
    case 108:
      // Request 107 holds the move in 108. A request of group 0 releases it into 109, and one from
      // another group replaces it directly.
      if (r == 107) {
        c.next = 108;
        c.keep = true;
      } else if (gr != 0) {
        c.mode = 1;
      } else {
        c.next = 109;
      }
      break;
    case 115:
      if (r == 117) {
        c.next = 117;
        c.mode = 2;
      } else if ((p.i16_at(af::kMagicState) & kSummonAllowed) == 0) {
        c.mode = 0;
      } else {
        c.next = 116;
      }
      break;
    case 117:
      c.next = 118;
      break;
    case 119:
    case 120:
      c.mode = 1;
      c.next = x == 119 ? 120 : 121;
      break;
    case 122:
      c.keep = true;
      if (r != 0) {
        c.mode = 2;
        // During the first 10.0 of the clip the channel flag decides: if set, the request passes
        // with mode 2 and may be refined; if clear, mode drops to 0.
        if (t < 10.0F) {
          if (p.u8_at(af::kChannelFlag) != 0) {
            refining = true;
          } else {
            c.mode = 0;
          }
        }
      } else {
        c.mode = 0;
      }
      break;
    case 123:
      if (!in(r, 131, 148)) c.mode = 0;
      c.keep = true;
      break;
    case 124:
      c.mode = 0;
      break;
    case 126:
    case 132:
    case 134:
      c.mode = 0;
      if (r == x) c.next = 0;
      break;
    case 127:
    case 129:
    case 130:
      c.mode = r < 131 ? 0 : 3;
      if (r == x) c.next = 0;
      break;
    case 128:
      c.keep = true;
      if (r != 0) c.mode = 2;
      break;
    case 131:
    case 135:
      c.mode = 0;
      if (r != x) {
        c.next = 132;
        c.mode = 1;
      } else {
        no_refine = true;
      }
      break;
    case 133:
      c.mode = 0;
      if (r != 133) {
        c.next = 134;
        c.mode = 1;
      }
      break;
    case 138:
    case 139:
    case 140:
    case 141:
    case 142:
    case 144:
    case 145:
    case 146:
    case 147:
      if (r != 148) c.mode = 0;
      break;
    case 148:
      c.keep = true;
      c.mode = 2;
      break;
    default:
      break;
  }

  // When a case asked for refinement the request is tested, otherwise the chosen code. Codes of
  // 102 and above are left alone, except that x of 0 or 22 is refined for any request.
  const bool apply = refining ? (x == 0 || x == 22 || r < 102) : c.next < 102;
  // Takes the real previous code, not x, which may have been replaced by 0.
  if (apply && !no_refine) refine(p, previous, c);
  return c;
}

// Decides on the next motion, offers its clip to the channel, and makes the change official only
// if the clip started. The change bookkeeping then reads the old presses and combo count before it
// replaces them.
StepError do_player_action(Game& game, std::size_t row) {
  ZEF_ASSERT(row < 4, "player row above 3");
  PlayerRecord& p = game.players[row];
  const std::int32_t previous = p.i32_at(pf::kMotion);
  const std::int32_t r = p.i32_at(pf::kRequestedMotion);
  const std::int32_t gr = motion_group(r);
  p.set_u8(af::kChannelCalls, static_cast<std::uint8_t>(p.u8_at(af::kChannelCalls) | 0x2));
  const std::int32_t g0 = motion_group(working_code(previous, r));
  // Stores the same reset that decide_action applies to its own copy of the count, so both must
  // use the same working code.
  if (!in(g0, 2, 6) && g0 != 8) p.set_i32(af::kCombo, 0);
  p.set_i32(af::kFinisher, 0);

  const std::expected<ActionChoice, std::string> chosen = decide_action(game, row);
  if (!chosen) return chosen.error();
  const ActionChoice& c = *chosen;
  const std::int32_t n = c.next;
  if (c.event) {
    game.events.emplace_back(event::PlayerTreeFlags{.player = row, .flags = 2, .set = *c.event});
  }

  // Step 7: the playback speed.
  float speed = 1.0F;
  // The first match sets the speed, so codes 136 to 147 stay at 1.0 even when the fast-reaction
  // flag is up.
  if ((p.u16_at(pf::kMotionBits) & kFixedSpeedBits) != 0 || gr > 10 || gr == 1 || in(n, 136, 147) ||
      in(n, 88, 90)) {
    speed = 1.0F;
  } else if (n > 129 && (p.u32_at(pf::kHitFlags) & kFastReactions) != 0) {
    speed = 2.0F;
  } else if ((gr == 9 || gr == 10) && (p.u32_at(mf::kClassMoves) & kSlowThrows) != 0) {
    speed = 0.75F;
  } else if (n == 120) {
    // A fifth of the armour value, but at least 0.25: 5 gives 1.0, while 1 gives 0.2 and is raised
    // to 0.25.
    const ps2fpu::Result armour = ps2fpu::mul(p.f32_at(af::kArmour), 0.2F);
    if (!armour) return errors::numeric_domain();
    speed = *armour < 0.25F ? 0.25F : *armour;
  } else if ((p.u32_at(pf::kFlags) & kSlowedAnims) != 0) {
    speed = 0.75F;
  }
  p.set_u8(af::kKeep, c.keep ? 1 : 0);
  p.set_f32(pf::kChannelSpeed, speed);

  // Step 8: the clip.
  PlayerAnim& anim = game.player_state.anims[row];
  const std::int32_t playing = p.u16_at(pf::kChannelSequence);
  const std::int32_t wanted = clip_of(p, n);
  // Both indices are checked, because play_anim also needs the timing of the clip being left.
  for (std::int32_t s : {playing, wanted}) {
    if (static_cast<std::size_t>(s) >= anim.clips.size()) {
      return "player " + std::to_string(row) + " sequence " + std::to_string(s) +
             " has no clip timing";
    }
  }
  const std::optional<AnimPlayResult> played =
      setup::play_anim(anim.channel, anim.clips[static_cast<std::size_t>(playing)],
                       anim.clips[static_cast<std::size_t>(wanted)],
                       AnimPlay{.mode = c.mode,
                                .lead_in = c.blend,
                                .base_frame_time = speed,
                                .clock = game.globals.atime,
                                .speed = game.globals.anim_time_scale,
                                .sequence = static_cast<std::int16_t>(wanted),
                                .start_frame = static_cast<std::int16_t>(c.start_frame)});
  if (!played) return errors::numeric_domain();
  const bool changed = (played->events & anim_event::kStarted) != 0;
  anim.channel = played->channel;
  // The record mirrors the channel's sequence and frame; the next call reads its time and playing
  // clip from here.
  p.set_u16(pf::kChannelSequence, static_cast<std::uint16_t>(anim.channel.sequence));
  p.set_f32(pf::kChannelTime, anim.channel.frame);
  if (changed) p.set_i16(af::kLastStarted, static_cast<std::int16_t>(wanted));
  if (p.u8_at(af::kChannelMark) != 0) p.set_u8(af::kChannelMark, 2);

  // If the clip did not start, the player remains in the previous code and the choice is made
  // afresh on the next call.
  const std::int32_t current = changed ? n : previous;
  p.set_i32(pf::kMotionGroup, motion_group(current));

  // Step 10: what the change means.
  if (changed) {
    p.set_f32(mf::kPreviousAnimTime, -1.0F);
    bool bookkeeping = true;
    // Leaving 1 clears the first idle counter but sets the second to 1, so variant 2 can come
    // next. Leaving 3 for another code clears both and starts the cycle over.
    if (previous == 1) {
      p.set_i16(pf::kIdleCount, 0);
      p.set_i16(pf::kIdleCount2, 1);
    } else if (previous == 3 && n == 3) {
      p.set_u16(pf::kMotionBits,
                static_cast<std::uint16_t>(p.u16_at(pf::kMotionBits) & kKeptMotionBits));
      p.set_u32(af::kPresses, 0);
      // A repeat of 3 is no new motion, so the flags, combo and tree events below are skipped.
      bookkeeping = false;
    } else if (previous == 3) {
      p.set_i16(pf::kIdleCount, 0);
      p.set_i16(pf::kIdleCount2, 0);
    } else if (one_of(previous, {8, 17, 19, 22})) {
      p.set_i16(mf::kFootMarks, static_cast<std::int16_t>(p.i16_at(mf::kFootMarks) | 0x1));
    } else if (previous == 18 || previous == 20) {
      p.set_i16(mf::kFootMarks, static_cast<std::int16_t>(p.i16_at(mf::kFootMarks) | 0x2));
    }
    // Added to the requests already in the record, so earlier ones are not lost.
    std::uint32_t requests = p.u32_at(af::kAttackRequest) | leaving_requests(p, previous, n);
    if (bookkeeping) {
      std::uint16_t bits = p.u16_at(pf::kMotionBits) & kKeptMotionBits;
      if (in(n, 4, 7) || n == 120) bits |= 0x200;
      if (n == 8) {
        bits |= 0x400;
        p.set_u32(af::kPresses, 0);
      }
      if (in(n, 9, 16)) bits |= 0x4000;
      if (in(n, 71, 78)) bits |= 0x8000;
      if (n == 119) bits |= 0x100;
      if (n == 123) bits |= 0x802;
      if (n == 126 || in(n, 131, 135)) bits |= 0x2;
      p.set_u16(pf::kMotionBits, bits);

      if (is_swing(n)) requests |= ar::kSwing;
      if (counts_combo(n)) {
        // Must read the presses before they are cleared below. Entering 40 at count 1 with a press
        // gives 2; without a press the count returns to 0.
        p.set_i32(af::kCombo, p.u32_at(af::kPresses) != 0 ? p.i32_at(af::kCombo) + 1 : 0);
      }
      if (n == 110) requests |= ar::kPowerMagic;
      if (n == 113) requests |= ar::kGreatMagic;
      if (n == 115 || n == 117) requests |= ar::kSummon;
      if (n == 117) p.set_i32(af::kPotionWord, 0);
      if (n == 116) requests |= ar::kPotion;
      if (n == 118) requests |= ar::kStrongPotion;
      if (!keeps_presses(n)) p.set_u32(af::kPresses, 0);

      const bool carried_pose = one_of(n, {97, 98, 100});
      // Entering 97, 98 or 100 raises the flag for a carried player. Otherwise, coming from one of
      // these codes lowers it, so moving between two of them keeps it raised while is_carried
      // holds.
      if (is_carried(game, row) && carried_pose) {
        game.events.emplace_back(event::PlayerTreeFlags{.player = row, .flags = 2, .set = true});
      } else if (one_of(previous, {97, 98, 100})) {
        game.events.emplace_back(event::PlayerTreeFlags{.player = row, .flags = 2, .set = false});
      }
    }
    p.set_u32(af::kAttackRequest, requests);
  }
  // Outside the change block, so it is set on each call whose choice asks for it, even if no clip
  // started; the reset at the top clears it again.
  if (c.finisher) p.set_i32(af::kFinisher, 1);

  // Uses the code being left, so a motion's own factors first apply on the call after it started.
  set_movement_factors(p, previous);
  p.set_i32(pf::kMotion, current);
  return std::nullopt;
}

}  // namespace zef::core::paction
