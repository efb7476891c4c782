/*
 * Turns one player's pad state into the number of the motion being requested. control_request
 * first rewrites the pad's button words, then walks a fixed priority list: forced motion bits,
 * deferrable buttons, teaming up through find_team_partner, and last attacks, aiming and walking.
 * The first match wins. It also writes request flags, aiming history and the wanted partner into
 * the player record, so a call has effects beyond its return value.
 */
#include "zef/core/game/players/control_request.hpp"

#include <cmath>

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::pcontact {

namespace pf = player_field;

namespace {

constexpr std::uint32_t kButton0 = 0x100;
constexpr std::uint32_t kButton1 = 0x200;
constexpr std::uint32_t kButton2 = 0x400;
constexpr std::uint32_t kButton3 = 0x800;
constexpr std::uint32_t kButton4 = 0x1000;
constexpr std::uint32_t kButton5 = 0x2000;
constexpr std::uint32_t kButton6 = 0x4000;
constexpr std::uint32_t kButton7 = 0x8000;
constexpr std::uint32_t kButton8 = 0x10000;
constexpr std::uint32_t kButton9 = 0x20000;
constexpr std::uint32_t kTriangle = 0x800'0000;
constexpr std::uint32_t kSwapsButton2 = 0x400;  // player flag
constexpr std::uint16_t kFlagForce38 = 0x10;
constexpr std::uint16_t kFlagForce39 = 0x40;
constexpr std::uint16_t kFlagForce23 = 0x80;
// Has the same value as kFlagForce23 but is a bit of the request flags, not of the motion bits.
constexpr std::uint16_t kDeferButtons = 0x80;
// The constants from here to kAimingChanges are offsets into the player record, not bit masks.
constexpr std::size_t kRequestFlags = 2350;     // u16
constexpr std::size_t kMotion117Frames = 2352;  // u16
constexpr std::size_t kHeldWhileAiming = 2252;  // u32
constexpr std::size_t kAimingChanges = 2256;    // u32
constexpr float kTeamTurbo = 50.0F;
constexpr std::uint32_t kMovingFloor = 0x1000;

// The quadrant of a relative angle: back, left, right, ahead.
std::int32_t quadrant(float r, std::int32_t back, std::int32_t left, std::int32_t right,
                      std::int32_t ahead) {
  // The limits are 135 and 45 degrees in radians. For example, 3.0 is back, 1.0 is left, -1.0 is
  // right and 0.5 is ahead; exactly 45 degrees still counts as ahead.
  if (std::fabs(r) > 2.3561947F) return back;
  if (r > 0.7853982F) return left;
  if (r < -0.7853982F) return right;
  return ahead;
}

std::expected<float, std::string> relative(float a, float b) {
  // A difference of two angles can exceed half a turn, so it is wrapped before quadrant compares
  // it with its limits.
  const ps2fpu::Result d = ps2fpu::add(a, -b);
  if (!d) return std::unexpected(errors::numeric_domain());
  return wrap_angle(*d);
}

// The player stands on a floor object that is not moving.
bool on_still_floor(const Game& game, const PlayerRecord& p) {
  const std::int32_t floor = p.i32_at(pf::kFloorObject);
  // The field holds a node index plus one: 5 means nodes[4], and zero or less means no floor
  // object.
  if (floor <= 0) return false;
  const auto& nodes = *game.collision.world.nodes;
  const auto node = static_cast<std::size_t>(floor - 1);
  // An index past the end of the nodes counts as not standing on a still floor.
  return node < nodes.size() && (nodes[node].flags & kMovingFloor) == 0;
}

bool legend_in_boss_fight(const Game& game, const PlayerRecord& p) {
  return p.i32_at(pf::kQuestItem) != 0 && game.globals.boss_type >= 0;
}

}  // namespace

// Returns the row of the closest player that this one can team up with, or -1 when this player is
// not eligible or nobody qualifies. An error means that the arithmetic failed, not that the search
// came up empty.
std::expected<std::int32_t, std::string> find_team_partner(const Game& game, std::size_t row) {
  ZEF_ASSERT(row < game.players.size(), "player row above 3");
  const PlayerRecord& p = game.players[row];
  if (p.i32_at(pf::kPartner) != 0 || p.i32_at(pf::kWantedPartner) != 0 ||
      p.i32_at(pf::kAttachNode) == 0 || (p.u32_at(pf::kFlags) & kSwapsButton2) != 0 ||
      p.i32_at(pf::kPlayState) != play_state::kInPlay || !(p.f32_at(pf::kTurbo) >= kTeamTurbo) ||
      !on_still_floor(game, p)) {
    return -1;
  }
  Vec3 f = record::read_vec3(p, pf::kForward);
  if (auto n = item_collision::normalize_xz(f); !n) return std::unexpected(n.error());
  const Vec3 at = record::read_vec3(p, pf::kTranslation);
  std::int32_t best = -1;
  // This starts as the maximum reach and shrinks to the distance of each accepted candidate. The
  // test below uses <=, so of two players at the same distance the later row wins.
  float best_distance = 5.0F;
  for (std::size_t q = 0; q < game.players.size(); ++q) {
    if (static_cast<std::int32_t>(q) == p.i32_at(pf::kNumber)) continue;
    const PlayerRecord& o = game.players[q];
    const std::int32_t motion = o.i32_at(pf::kMotion);
    if (o.i32_at(pf::kPlayState) != play_state::kInPlay || o.i32_at(pf::kPartner) != 0 ||
        motion > 106 || (motion >= 84 && motion <= 90) ||
        (o.u16_at(pf::kMotionBits) & (kFlagForce38 | kFlagForce39)) != 0 ||
        (o.u32_at(pf::kFlags) & kSwapsButton2) != 0 || !on_still_floor(game, o) ||
        legend_in_boss_fight(game, p)) {
      continue;
    }
    const Vec3 there = record::read_vec3(o, pf::kTranslation);
    Vec3 v{};
    for (std::size_t i = 0; i < 3; ++i) {
      const ps2fpu::Result d = ps2fpu::add(there[i], -at[i]);
      if (!d) return std::unexpected(errors::numeric_domain());
      v[i] = *d;
    }
    // Height is judged separately because the distance and facing tests use x and z alone.
    if (std::fabs(v[1]) > 3.0F) continue;
    const std::expected<float, std::string> length = item_collision::normalize_xz(v);
    if (!length) return std::unexpected(length.error());
    const std::expected<float, std::string> facing = item_collision::dot_xz(v[0], v[2], f[0], f[2]);
    if (!facing) return std::unexpected(facing.error());
    // With both directions at unit length the dot product is a cosine, and 0.707 is about cos 45
    // degrees, so the partner must stand within roughly 45 degrees of straight ahead.
    if (*length <= best_distance && *facing >= 0.707F) {
      best = static_cast<std::int32_t>(q);
      best_distance = *length;
    }
  }
  return best;
}

std::expected<std::int32_t, std::string> control_request(Game& game, std::size_t row,
                                                         float camera_yaw) {
  ZEF_ASSERT(row < game.players.size(), "player row above 3");
  PlayerRecord& p = game.players[row];
  PadRecord& pad = game.player_state.pads.records[row];
  // Adding the camera yaw puts the stick angle in the same frame as the facing yaw, from which the
  // relative direction is then taken.
  const ps2fpu::Result turned = ps2fpu::add(pad.f32_at(pad_word::kMoveAngle), camera_yaw);
  if (!turned) return std::unexpected(errors::numeric_domain());
  const std::expected<float, std::string> rel = relative(*turned, p.f32_at(pf::kFacingYaw));
  if (!rel) return std::unexpected(rel.error());

  std::uint32_t held = pad.u32_at(pad_word::kCurrent);
  std::uint32_t newly = pad.u32_at(pad_word::kNewlyPressed);
  const bool plain = ((game.globals.aux_levels & 0x10U) | game.globals.options_18) == 0;
  if (legend_in_boss_fight(game, p)) {
    held &= ~(kButton0 | kButton3);
    newly &= ~(kButton0 | kButton3);
  }
  if ((p.u32_at(pf::kFlags) & kSwapsButton2) != 0 && (held & kButton2) != 0) {
    // Button 2 is reported as button 1 for such a player: held 0x600 or 0x400 becomes 0x200.
    held = (held & ~(kButton1 | kButton2)) | kButton1;
  }
  // In this mode a fresh press of button 5 becomes one of button 3, so it can lead to request 21
  // below but not to request 7. The held word keeps button 5.
  if (!plain && (newly & kButton5) != 0) newly = (newly & ~(kButton5 | kButton3)) | kButton3;
  // The edited words go back into the pad record, so later readers see the same buttons as the
  // choices below.
  pad.set_u32(pad_word::kCurrent, held);
  pad.set_u32(pad_word::kNewlyPressed, newly);

  const std::uint16_t m = p.u16_at(pf::kMotionBits);
  const float turbo = p.f32_at(pf::kTurbo);
  const float magnitude = pad.f32_at(pad_word::kMoveMagnitude);
  std::uint16_t k = p.u16_at(kRequestFlags);
  std::int32_t request = 0;
  if ((m & kFlagForce39) != 0) {
    request = 39;
  } else if ((m & kFlagForce38) != 0) {
    request = 38;
  } else if ((m & kFlagForce23) != 0) {
    request = 23;
  } else if (!plain && (held & kTriangle) != 0) {
    request = 29;
  }
  if (request == 0) {
    std::int32_t button = 0;
    if ((held & kButton8) != 0) {
      button = 25;
    } else if ((held & kButton7) != 0) {
      button = 26;
    } else if ((held & kButton0) != 0) {
      button = 24;
    } else if (k == kDeferButtons) {
      // None of the three buttons is held any more, so the deferral ends. The comparison covers
      // the whole word, so any other flag bit keeps the deferral in place.
      k = 0;
    }
    // While the deferral bit is set, a button still held from before gives no request here, and
    // the weaker choices below get their turn.
    if (button != 0 && (k & kDeferButtons) == 0) request = button;
  }
  if (request == 0 && (held & kButton9) != 0 && turbo >= kTeamTurbo) {
    const std::expected<std::int32_t, std::string> partner = find_team_partner(game, row);
    if (!partner) return std::unexpected(partner.error());
    if (*partner >= 0) {
      // Stored as row plus one, because zero in this field means that no partner is wanted.
      p.set_i32(pf::kWantedPartner, *partner + 1);
      request = 22;
    }
  }
  if (request == 0) {
    const float second = pad.f32_at(pad_word::kMagnitude2);
    if ((newly & kButton3) != 0 && turbo >= 0.0F) {
      request = 21;
    } else if ((newly & kButton4) != 0) {
      request = 2;
    } else if (second > 0.0F) {
      if (magnitude > 0.0F) {
        // Both angles come from the pad, so the second stick is measured against the move stick
        // without the camera yaw.
        const std::expected<float, std::string> r2 =
            relative(pad.f32_at(pad_word::kAngle2), pad.f32_at(pad_word::kMoveAngle));
        if (!r2) return std::unexpected(r2.error());
        request = quadrant(*r2, 18, 20, 19, 17);
      } else {
        request = (held & kButton2) != 0 ? 16 : 15;
      }
    } else if ((held & kButton6) != 0 && magnitude > 0.0F) {
      request = (held & (kButton1 | kButton2)) != 0 ? quadrant(*rel, 18, 20, 19, 17)
                                                    : quadrant(*rel, 10, 12, 11, 9);
    } else if ((newly & kButton5) != 0 && turbo >= 5.0F) {
      request = 7;
    } else if ((held & kButton1) != 0) {
      request = 15;
    } else if ((held & kButton2) != 0) {
      request = 16;
    } else {
      // A magnitude of 0.8 gives 13, 0.5 gives 8 and a centred stick gives 1.
      request = magnitude > 0.75F ? 13 : (magnitude > 0.0F ? 8 : 1);
    }
  }

  const std::int32_t motion = p.i32_at(pf::kMotion);
  if (motion == 117) {
    if (request != 24 && request != 25) {
      // This bit latches the first request other than 24 or 25 during motion 117. From then on the
      // elapsed frames are no longer added up, even if the button is held again.
      k |= 0x8;
    } else if ((k & 0x8) == 0) {
      p.set_u16(kMotion117Frames,
                static_cast<std::uint16_t>(p.u16_at(kMotion117Frames) + game.globals.vb_elapsed));
    }
  } else if (motion == 115) {
    if (request != 24) {
      // Bit 0x4 records that request 24 was let go during motion 115. Bit 0x2 is set once it
      // returns after that, so holding the button throughout sets neither.
      k |= 0x4;
    } else if ((k & 0x4) != 0) {
      k |= 0x2;
    }
  }
  p.set_u16(kRequestFlags, k);
  if ((held & (kButton1 | kButton2)) != 0) {
    // The changes must be taken before the held word is updated in the next statement. With 0x200
    // stored and 0x600 held, the XOR adds 0x400 to the changes and the stored word then becomes
    // 0x600.
    p.set_u32(kAimingChanges, p.u32_at(kAimingChanges) | (p.u32_at(kHeldWhileAiming) ^ held));
    p.set_u32(kHeldWhileAiming, p.u32_at(kHeldWhileAiming) | held);
  } else {
    p.set_u32(kHeldWhileAiming, 0);
  }
  return request;
}

}  // namespace zef::core::pcontact
