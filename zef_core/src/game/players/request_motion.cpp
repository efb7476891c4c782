// The motion request: the tick's request kind turned into the requested
// motion code (byte 484), and the side-swing check.

#include <cmath>

#include "motion_calc.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/players/pmotion.hpp"

namespace zef::core::pmotion {

namespace {

namespace pf = player_field;
namespace mf = motion_field;
namespace af = action_field;
using detail::Calc;
using detail::domain;

constexpr std::uint32_t kRangeNear = 0x1;
constexpr std::uint32_t kRangeMid = 0x4;
constexpr std::uint32_t kRangesNearMid = 0x5;
constexpr std::uint16_t kCanRoll = 0x8;              // byte 2364
constexpr std::uint32_t kThrowingSecond = 0x480000;  // class-move bits
constexpr std::uint32_t kTurboMoves = 0x400;         // player flags
constexpr std::uint32_t kPotionsFree = 0x2;          // options_4
constexpr std::int16_t kPotionCue = 0x2;
constexpr float kMinRoll = 0.01F;
constexpr float kWalkStick = 0.75F;
constexpr std::uint32_t kNoPotionHelp = 6;

// The codes of a team move with a partner of kind 0-7 (request 38).
constexpr std::array<std::int32_t, 8> kTeamMoves = {136, 139, 140, 141, 142, 145, 146, 147};

// The partner word counts from 1 and 0 means none, so a word of 3 reads the class kind of row 2.
// The -1 for no partner falls outside every kind the callers accept.
std::int32_t partner_kind(const Game& game, std::size_t row) {
  const std::int32_t partner = game.players[row].i32_at(pf::kPartner);
  if (partner == 0) return -1;
  ZEF_ASSERT(partner >= 1 && partner <= 4, "partner word above 4");
  return game.players[static_cast<std::size_t>(partner - 1)].i32_at(pf::kClassKind);
}

// Sets the turbo cost and gives `code`.
std::int32_t with_cost(PlayerRecord& p, std::int32_t code, float cost) {
  p.set_f32(mf::kTurboCost, cost);
  return code;
}

}  // namespace

// A true result means the requested motion has already been written, so the caller must return
// without storing its own code. False leaves the record unchanged.
std::expected<bool, std::string> side_step_check(Game& game, std::size_t row,
                                                 const MotionRequest& m) {
  PlayerRecord& p = game.players.at(row);
  // Needs the mid-range flag, no strike and a stick that is off centre.
  if ((p.u32_at(mf::kTargetFlags) & kRangeMid) == 0 || m.strike != 0 || m.stick == 0.0F) {
    return false;
  }
  Calc c;
  // Calc remembers a failure in `failed`, so one test after the chain covers both steps, and
  // nothing is stored if either failed.
  const float a = c.wrap(c.sub(m.facing, m.heading));
  if (c.failed) return std::unexpected(domain());
  p.set_f32(mf::kTargetAngle, a);
  p.set_i32(pf::kRequestedMotion, 62);
  return true;
}

// Maps m.request to a motion code and stores it at the end. The request is also an output: facing
// may be replaced, and an unpaid potion request is rewritten. Paths that return early leave the
// requested motion alone, apart from the code 62 set by side_step_check.
StepError request_motion(Game& game, std::size_t row, MotionRequest& m) {
  PlayerRecord& p = game.players.at(row);
  const std::uint32_t range = p.u32_at(mf::kTargetFlags);
  const bool strike = m.strike != 0;
  std::int32_t code = 0;
  // The side-swing check writes code 62 itself.
  const auto side_step = [&]() -> std::expected<bool, std::string> {
    return side_step_check(game, row, m);
  };

  switch (m.request) {
    case 1:
    case 8:
    case 13: {
      Calc c;
      const float moved = c.hypot(m.dx, m.dz);
      if (c.failed) return domain();
      // A roll takes precedence over a pending reaction. It needs movement above kMinRoll and the
      // roll bit, and it turns the player to face the movement.
      if (moved > kMinRoll && (p.u16_at(pf::kMotionBits) & kCanRoll) != 0) {
        code = 26;
        m.facing = c.atan2(m.dx, m.dz);
        if (c.failed) return domain();
      } else if (m.anim_request != 0) {
        code = m.anim_request == 3 ? 129 : 27;
        m.facing = m.reaction_facing;
      } else {
        // With neither roll nor reaction, requests 1, 8 and 13 give codes 0, 17 and 19.
        code = m.request == 1 ? 0 : m.request == 8 ? 17 : 19;
      }
      break;
    }
    case 2:
      code = 119;
      break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      code = m.request + 1;
      break;
    case 9:
    case 10:
    case 11:
    case 12:
      // Steps by two: requests 9, 10, 11 and 12 give 9, 11, 13 and 15.
      code = 9 + 2 * (m.request - 9);
      break;
    case 14:
      code = 28;
      break;
    case 15: {
      // A special move is tested before the side swing, so it wins even when the side swing's
      // conditions hold.
      if (m.special != 0) {
        code = m.special;
        break;
      }
      const std::expected<bool, std::string> side = side_step();
      if (!side) return side.error();
      if (*side) return std::nullopt;
      code = (range & kRangeNear) != 0 ? (strike ? 82 : 39) : 92;
      break;
    }
    case 16: {
      if (m.special != 0) {
        code = m.special;
        break;
      }
      // Item use skips this branch, so a class with these bits still reaches the codes below when
      // using an item.
      if (!m.item_use && (p.u32_at(mf::kClassMoves) & kThrowingSecond) != 0) {
        code = 92;
        break;
      }
      // Must come before the side-swing check, which would otherwise claim a mid-range combo with
      // the stick pushed.
      if (p.i32_at(af::kCombo) != 0 && m.stick != 0.0F && (range & kRangesNearMid) != 0) {
        code = 32;
        break;
      }
      const std::expected<bool, std::string> side = side_step();
      if (!side) return side.error();
      if (*side) return std::nullopt;
      // Item use counts as near, so it gets the close codes 79 or 32 even when the near flag is
      // clear.
      if (m.item_use || (range & kRangeNear) != 0) {
        code = strike ? 79 : 32;
      } else {
        code = 99;
      }
      break;
    }
    case 17:
    case 18:
    case 19:
    case 20:
      // Without a special move, requests 17 to 20 give 71, 73, 75 and 77.
      code = m.special != 0 ? m.special : 71 + 2 * (m.request - 17);
      break;
    case 21: {
      const float turbo = p.f32_at(pf::kTurbo);
      // With the turbo-moves flag a full meter still gives code 110 at cost 40. Without it, 100 or
      // more gives 87, and 75 gives 86 at cost 40. Below 40 nothing is requested. The cost is only
      // noted here; the meter is not reduced.
      if ((p.u32_at(pf::kFlags) & kTurboMoves) != 0) {
        if (!(turbo >= 40.0F)) return std::nullopt;
        code = with_cost(p, 110, 40.0F);
      } else if (turbo >= 100.0F) {
        code = with_cost(p, 87, 100.0F);
      } else if (turbo >= 40.0F) {
        code = with_cost(p, 86, 40.0F);
      } else {
        return std::nullopt;
      }
      break;
    }
    case 22:
      // Sets the cost without looking at the meter, unlike request 21.
      code = with_cost(p, 88, 50.0F);
      break;
    case 23:
      code = 89;
      break;
    case 24:
    case 25:
    case 26:
      // The potion count is tested but not reduced here. The options bit lets the request through
      // with no potions.
      if (p.i32_at(pf::kPotions) >= 1 || (game.globals.options_4 & kPotionsFree) != 0) {
        code = m.request == 25 ? 117 : 115;
        if (m.request == 26) {
          p.set_i16(af::kMagicState,
                    static_cast<std::int16_t>(p.i16_at(af::kMagicState) | kPotionCue));
        }
      } else {
        mod::new_help(game, kNoPotionHelp, row, record::read_vec3(p, pf::kPosition));
        const float stick = m.pad.f32_at(pad_word::kMoveMagnitude);
        // Without a potion the request becomes ordinary movement: a stick of 0 gives 1, 0.5 gives
        // 8 and 0.9 gives 13. None of these can return to this case, so the recursion goes one
        // level deep, and a roll or reaction can still apply.
        m.request = stick == 0.0F ? 1 : stick <= kWalkStick ? 8 : 13;
        return request_motion(game, row, m);
      }
      break;
    case 27:
      code = 29;
      break;
    case 28:
      code = 123;
      break;
    case 31:
      code = m.anim_request == 3 ? 129 : 127;
      break;
    case 32:
      code = 122;
      break;
    case 33:
      code = 128;
      break;
    case 34:
    case 35:
    case 36:
    case 37:
      code = m.request == 34 ? 130 : m.request == 35 ? 131 : m.request == 36 ? 133 : 135;
      m.facing = m.reaction_facing;
      break;
    case 38: {
      const std::int32_t kind = partner_kind(game, row);
      // Partner kind 5 gives code 145. No partner, or a kind above 7, gives 0 instead of indexing
      // past the table.
      code = kind >= 0 && kind <= 7 ? kTeamMoves[static_cast<std::size_t>(kind)] : 0;
      break;
    }
    case 39: {
      const std::int32_t kind = partner_kind(game, row);
      code = kind == 0 ? 137 : kind == 4 ? 143 : 0;
      break;
    }
    case 41:
      code = 148;
      break;
    default:
      // Requests without a case, such as 29, 30 and 40, fall back to code 0.
      code = 0;
      break;
  }
  p.set_i32(pf::kRequestedMotion, code);
  return std::nullopt;
}

}  // namespace zef::core::pmotion
