// Team movement: the partners of a team move are linked in its first tick
// (the turbo cost charged once), one is attached to the other while the
// move runs, and they are released afterwards, at once or after the
// starter's recovery time.

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/players/teammove.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::teammove {

namespace {

namespace pf = player_field;
namespace mf = motion_field;

// Motions 88 and 89 both count as a team move when linking, but kinds 0 and 4 attach only under
// 88. Kinds 1, 2, 3, 5, 6 and 7 attach under either.
constexpr std::int32_t kTeamMove = 88;
constexpr std::int32_t kTeamMove2 = 89;
constexpr float kAttachWindow = 30.0F;             // animation time of kind 0's attach
// tick_player_timers lowers the countdown by vb_elapsed, so at 2 ticks an update a full recovery
// lasts 120 updates.
constexpr std::int16_t kRecovery = 240;            // ticks
constexpr std::uint32_t kKindWithPartner = 0x400;  // player flag bit 10
constexpr float kPi = 3.1415927F;

std::uint16_t bits(const PlayerRecord& p) {
  return p.u16_at(pf::kMotionBits);
}
void set_bits(PlayerRecord& p, std::uint16_t on) {
  p.set_u16(pf::kMotionBits, static_cast<std::uint16_t>(bits(p) | on));
}
void clear_bits(PlayerRecord& p, std::uint16_t off) {
  p.set_u16(pf::kMotionBits, static_cast<std::uint16_t>(bits(p) & ~off));
}
bool attached(const PlayerRecord& p) {
  return (bits(p) & motion_bit::kAttached) != 0;
}
bool held(const PlayerRecord& p) {
  return (bits(p) & motion_bit::kHeld) != 0;
}

// Partner words are one-based, so word 3 means row 2 and 0 means no partner. Callers must rule out
// 0 before asking for a row.
std::size_t partner_row(std::int32_t word) {
  ZEF_ASSERT(word >= 0 && word <= 4, "partner word above 4");
  return static_cast<std::size_t>(word - 1);
}

// Frees the partner at once: its held mark and both partner words.
void release(Game& game, std::size_t s, std::size_t p) {
  clear_bits(game.players[p], motion_bit::kHeld);
  clear_partners(game, s, p);
}

// Step 2: the pending partner; links the pair in the move's first tick.
StepError link_partner(Game& game, std::size_t row, bool team_motion) {
  PlayerRecord& s = game.players[row];
  const std::int32_t wanted = s.i32_at(pf::kWantedPartner);
  // A wish made outside a team motion is dropped here, so it cannot link a pair when a later team
  // move starts.
  if (!team_motion) {
    s.set_i32(pf::kWantedPartner, 0);
    return std::nullopt;
  }
  if (wanted == 0) return std::nullopt;
  const std::size_t p = partner_row(wanted);
  s.set_i32(pf::kPartner, wanted);
  PlayerRecord& other = game.players[p];
  // Both rows get a partner word, but only the partner gets the held mark. The release branches of
  // team_move test that mark on the other row, so a call for the partner outside a team motion
  // finds no mark from this link on the starter and leaves the pair alone.
  set_bits(other, motion_bit::kHeld);
  other.set_i32(pf::kPartner, static_cast<std::int32_t>(row + 1));
  // Clearing the wish is what limits the link to one tick: the next call sees 0 and returns before
  // the turbo cost is taken again.
  s.set_i32(pf::kWantedPartner, 0);
  const ps2fpu::Result left = ps2fpu::add(s.f32_at(pf::kTurbo), -s.f32_at(mf::kTurboCost));
  if (!left) return errors::numeric_domain();
  s.set_f32(pf::kTurbo, *left);
  s.set_f32(mf::kTurboCost, 0.0F);
  return std::nullopt;
}

}  // namespace

std::expected<float, std::string> wrap_angle(float x) {
  return pcontact::wrap_angle(x);
}

// Each of the two words names the other row, so they are cleared together. A word left behind
// would make team_move go on treating that row as paired.
void clear_partners(Game& game, std::size_t a, std::size_t b) {
  game.players.at(a).set_i32(pf::kPartner, 0);
  game.players.at(b).set_i32(pf::kPartner, 0);
}

// Turns the turner about the vertical axis only: it finds the wanted yaw from the two positions,
// subtracts the yaw of its forward vector and rotates its matrix by the difference. The half turn
// makes the wanted yaw the opposite of the target's bearing: a target along +x has a bearing of 90
// degrees, which becomes 270 before wrapping.
StepError face_player(Game& game, std::size_t turner, std::size_t target) {
  PlayerRecord& t = game.players.at(turner);
  const Vec3 a = record::read_vec3(t, pf::kTranslation);
  const Vec3 b = record::read_vec3(game.players.at(target), pf::kTranslation);
  Vec3 v{};
  for (std::size_t k = 0; k < 3; ++k) {
    const ps2fpu::Result d = ps2fpu::add(b[k], -a[k]);
    if (!d) return errors::numeric_domain();
    v[k] = *d;
  }
  if (const auto n = critter_ai::normalize_vec3(v); !n) return n.error();
  const libm::Result toward = libm::atan2f(v[0], v[2]);
  if (!toward) return std::string("atan2f");
  const ps2fpu::Result turned = ps2fpu::add(*toward, kPi);
  if (!turned) return errors::numeric_domain();
  const auto wanted = wrap_angle(*turned);
  if (!wanted) return wanted.error();
  const libm::Result own = libm::atan2f(t.f32_at(pf::kForward), t.f32_at(pf::kForward + 8));
  if (!own) return std::string("atan2f");
  const ps2fpu::Result diff = ps2fpu::add(*wanted, -*own);
  if (!diff) return errors::numeric_domain();
  const auto by = wrap_angle(*diff);
  if (!by) return by.error();
  Mat3 m{};
  for (std::size_t r = 0; r < 3; ++r) {
    // The record keeps its matrix in rows of four floats, hence the stride of 16 bytes; row 1,
    // column 2 lies at offset 24. Only the 3x3 rotation is read and written back, so the fourth
    // column and the translation row keep their values.
    for (std::size_t k = 0; k < 3; ++k) m[3 * r + k] = t.f32_at(pf::kMatrix + 16 * r + 4 * k);
  }
  if (const auto turned_rows = collision::rotate_about_y(m, *by); !turned_rows) {
    return std::string(turned_rows.error());
  }
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t k = 0; k < 3; ++k) t.set_f32(pf::kMatrix + 16 * r + 4 * k, m[3 * r + k]);
  }
  // The stored yaw is the absolute wanted angle, not the difference that was applied to the
  // matrix.
  t.set_f32(pf::kFacingYaw, *wanted);
  return std::nullopt;
}

// Runs one tick of a team move for the starter in this row. Kinds 0, 2, 5, 6 and 7 attach the
// partner to the starter, while kinds 1, 3 and 4 attach the starter to the partner; this decides
// which row is tested, attached and detached in each case below.
StepError team_move(Game& game, std::size_t row) {
  ZEF_ASSERT(row < 4, "player row above 3");
  PlayerRecord& s = game.players[row];
  const std::int32_t motion = s.i32_at(pf::kMotion);
  const bool team_motion = motion == kTeamMove || motion == kTeamMove2;
  std::int32_t kind = s.i32_at(pf::kClassKind);
  // This is judged before link_partner fills the partner word. A flagged starter therefore has
  // kind -1 in the tick that links the pair, does nothing in the switch, and attaches in the next
  // tick at the earliest.
  if ((s.u32_at(pf::kFlags) & kKindWithPartner) != 0 && s.i32_at(pf::kPartner) == 0) kind = -1;
  if (StepError e = link_partner(game, row, team_motion)) return e;

  const std::int32_t word = s.i32_at(pf::kPartner);
  if (word == 0) {
    // A kind 4 move without a partner still sets the recovery time, on each tick the motion runs.
    if (kind == 4 && motion == kTeamMove) s.set_i16(pf::kTeamCountdown, kRecovery);
    return std::nullopt;
  }
  const std::size_t p = partner_row(word);
  PlayerRecord& other = game.players[p];
  const float time = game.globals.time;
  switch (kind) {
    case 0:
      // From animation time 30 on, the branches below run even though the motion is still 88, so
      // the partner is let go in the middle of the animation.
      if (motion == kTeamMove && s.f32_at(pf::kChannelTime) < kAttachWindow) {
        // Attaching happens once. A second set_parent would overwrite the saved position with a
        // place taken while attached and reset the attachment matrix.
        if (!attached(other)) {
          if (StepError e = set_parent(game, p, row)) return e;
          other.set_f32(mf::kPartnerTime, time);
        }
      } else if (held(other)) {
        // No restore here: the partner stays where the move has carried it.
        if (attached(other)) detach(game, p, false);
        // Held turns into released, but the partner words stay. The branch below needs them to
        // find the partner again once the countdown has run out.
        clear_bits(other, motion_bit::kHeld);
        set_bits(other, motion_bit::kReleased);
        s.set_i16(pf::kTeamCountdown, kRecovery);
      } else if ((bits(other) & motion_bit::kReleased) != 0 && s.i16_at(pf::kTeamCountdown) < 1) {
        clear_bits(other, motion_bit::kReleased);
        clear_partners(game, row, p);
        clear_bits(s, motion_bit::kCarrying);
      }
      break;
    case 1:
    case 3:
      if (team_motion) {
        if (!attached(s)) {
          // set_parent works out the starter's place from the partner's pose at once, so the
          // partner is turned first.
          if (StepError e = face_player(game, p, row)) return e;
          if (StepError e = set_parent(game, row, p)) return e;
        }
      } else if (held(other)) {
        // With restore set, the starter goes back to the position saved when it was attached.
        if (attached(s)) detach(game, row, true);
        release(game, row, p);
      }
      break;
    case 4:
      if (motion == kTeamMove) {
        if (!attached(s)) {
          if (StepError e = face_player(game, p, row)) return e;
          if (StepError e = set_parent(game, row, p)) return e;
          set_bits(s, motion_bit::kCarrying);
          other.set_f32(mf::kPartnerTime, time);
        }
        // Written again on each tick of the motion, so the recovery is counted from the last tick
        // of the move and not from its start.
        s.set_i16(pf::kTeamCountdown, kRecovery);
      } else if (held(other)) {
        // Unlike kind 0, the starter stays attached through the recovery; only the partner's mark
        // changes here, and the detach waits for the countdown.
        clear_bits(other, motion_bit::kHeld);
        set_bits(other, motion_bit::kReleased);
      } else if ((bits(other) & motion_bit::kReleased) != 0 && s.i16_at(pf::kTeamCountdown) < 1) {
        if (attached(s)) detach(game, row, false);
        clear_bits(other, motion_bit::kReleased);
        clear_bits(s, motion_bit::kCarrying);
        clear_partners(game, row, p);
      }
      break;
    case 2:
    case 5:
    case 6:
    case 7:
      // Kind 7 stays attached for one tick. The first tick attaches the partner; in the next the
      // test fails because it is attached, so the pair goes to the release branch while the motion
      // may still be running.
      if (team_motion && !(kind == 7 && attached(other))) {
        if (!attached(other)) {
          if (StepError e = set_parent(game, p, row)) return e;
        }
      } else if (held(other)) {
        if (attached(other)) detach(game, p, true);
        release(game, row, p);
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace zef::core::teammove
