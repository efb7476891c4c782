/*
 * Launches a missile as an effect slot and answers what it runs into. start_missile turns a
 * direction and speed into a velocity, claims a slot through alloc_effect, then fills two entries
 * under the same index: the EffectSlot record with motion and damage, and the EffectNode with the
 * visible rotation and scale. The aiming helpers work out a direction beforehand, the wall and
 * item tests check one step between two points, and start_wall_hit_effect shows and sounds an
 * impact. A failed calculation comes back as an error string, so callers must check each result
 * before using it.
 */
#include "zef/core/game/effects/missiles.hpp"

#include <algorithm>
#include <bit>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/transforms.hpp"
#include "zef/core/game/effects/update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::effects {

namespace ef = effect_field;
namespace lf = launch_flag;

namespace {

using Exact = collision::detail::Exact;

// Words of a missile row.
constexpr std::size_t kRowDamageFlags = 0;
constexpr std::size_t kRowRadius = 3;
constexpr std::size_t kRowBlastRadius = 4;
constexpr std::size_t kRowSpin = 5;  // three words
constexpr std::size_t kRowGravity = 8;
constexpr std::size_t kRowFollowUp = 9;  // its low half
constexpr std::size_t kRowHitSound = 10;
constexpr std::size_t kRowDeathSound = 11;

constexpr float kVolleyLife = 2.0F;
constexpr float kLife = 3.0F;
// Compared with the squared length of the velocity, so the slowest accepted missile moves at about
// 0.032 units per second.
constexpr float kMinSpeedSquared = 0.001F;
constexpr float kEnlarge = 1.8F;
constexpr std::uint32_t kEnemyFlags = 0x1107;
constexpr std::uint32_t kWallSweep = 0x4;
constexpr std::uint32_t kFaceVelocity = 0x2'0000;
constexpr std::uint32_t kMissile = 0x100'0000;
constexpr std::uint32_t kPlayerMissile = 0x4'0000;
constexpr std::uint32_t kStreakBright = 95;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::size_t kClassLead = 380;  // f32 of the class record
constexpr std::size_t kPlayerColour = 4;
constexpr std::size_t kPlayerClass = 8;
constexpr std::array<std::uint32_t, 4> kStreakColours = {0xFFFF00, 0x0000FF, 0xFF0000, 0x00FF00};
constexpr std::array<std::uint32_t, 8> kClassBrightness = {64, 64, 192, 64, 64, 64, 192, 64};
constexpr std::uint32_t kDefaultBrightness = 64;
constexpr Mat3 kIdentity3 = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};

std::unexpected<std::string> domain(std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

float row_f32(const MissileRow& row, std::size_t word) {
  return std::bit_cast<float>(row[word]);
}

// Builds the flag word of a player's missile: pvp_mode picks the base bits, then the caller's
// extra bits are added. With mode 0, no extra bits and a straight launch, 0x020E becomes 0x020A.
std::uint32_t player_missile_flags(const Game& game, std::uint32_t launch, std::uint32_t extra) {
  const std::int32_t pvp = game.globals.pvp_mode;
  std::uint32_t base = 0x020E;
  if (pvp == 1) base = 0x200F;
  if (pvp == 2) base = 0x000F;
  std::uint32_t flags = base | extra;
  // The mask comes after extra is merged in, so it also strips bits the caller asked for: the wall
  // sweep and the top four, among them the homing bit 0x4000'0000. The bits start_missile adds
  // afterwards lie below the cleared range.
  if ((launch & lf::kStraight) != 0) flags &= 0x0FFF'FFFFU & ~kWallSweep;
  return flags;
}

// Takes a zero-based player row, while the owner in start_missile counts from 1. It must run after
// the base radius is stored, because the second streak word copies it and update_streak_quad later
// uses that word as the width.
void write_streak(Game& game, std::size_t slot, std::size_t row, std::uint32_t launch) {
  const PlayerRecord& p = game.players[row];
  const std::vector<std::uint8_t>& raw = game.class_data[row].raw_hex;
  float lead = 0.0F;
  // A class record too short to hold the float leaves the lead at 0, so the front edge of the
  // streak stays at the missile itself.
  if (raw.size() >= kClassLead + 4) lead = ByteRecord(raw).f32_at(kClassLead);
  EffectSlot& r = game.effects.records[slot];
  r.set_u32(ef::kFlags, r.u32_at(ef::kFlags) | kPlayerMissile);
  r.set_f32(ef::kStreak, lead);
  r.set_f32(ef::kStreak + 4, r.f32_at(ef::kBaseRadius));

  const bool enlarged = (launch & lf::kEnlarged) != 0;
  std::uint32_t colour = kWhite;
  std::uint32_t byte = kStreakBright;
  // A straight shot that is not enlarged keeps white and alpha 95; other shots take the player's
  // colour and an alpha derived from the class. An index past its table falls back to brightness
  // 64 or to white.
  if ((launch & lf::kStraight) == 0 || enlarged) {
    const std::uint32_t cls = p.u32_at(kPlayerClass);
    std::uint32_t b = cls < kClassBrightness.size() ? kClassBrightness[cls] : kDefaultBrightness;
    if (enlarged) b = std::min(b + 64, 255U);
    // Alpha falls as brightness rises: 64 gives 95 and 192 gives 31. Enlarging adds 64 first, so
    // 64 becomes 128 and gives 63, while 192 is capped at 255 and gives 0.
    byte = (255 - b) / 2;
    const std::uint32_t index = p.u32_at(kPlayerColour);
    colour = index < kStreakColours.size() ? kStreakColours[index] : kWhite;
  }
  EffectNode& n = game.effects.nodes[slot];
  if (n.kind == 2) return;
  n.streak = 1;
  n.streak_corners.fill(0.0F);
  n.streak_colour = colour;
  n.streak_alpha = static_cast<std::uint8_t>(byte);
}

constexpr float kNoItemHit = 100000.0F;
constexpr std::int32_t kImpactSoundKind = 5;  // the level's impact sound entry

// Item instance and definition bytes the launch test reads.
constexpr std::size_t kItemHeld = 218;       // i16
constexpr std::size_t kItemCarriedBy = 252;  // u8
constexpr std::size_t kItemSet = 246;        // u8
constexpr std::size_t kItemMode = 220;       // u8
constexpr std::size_t kItemTouched = 222;    // u8
constexpr std::size_t kItemLink = 242;       // i16
constexpr std::uint16_t kSounded = 1;        // status bit 0

// Whether the launch test looks at item `k`; kind 8 items are marked
// touched and a player's missile sounds a kind-10 subtype-52 item once.
std::expected<bool, std::string> item_is_tested(Game& game, std::size_t k, bool by_player) {
  ItemInstance& item = game.items.instances[k];
  const ItemDef& def = items::instance_def(game.items, k);
  const std::int32_t subtype = items::def_subtype(def);
  switch (items::def_kind(def)) {
    case 1:
      return item.i16_at(kItemHeld) < 1 && item.u8_at(kItemCarriedBy) == 0 && subtype == 4;
    case 2:
    case 4:
    case 7:
      return true;
    case 3:
      return item.u8_at(kItemSet) != 0;
    case 5:
      return subtype == 31;
    case 8: {
      const std::uint8_t mode = item.u8_at(kItemMode);
      if (subtype != 5 || (mode != 1 && mode != 2)) return false;
      // The mark is written before any contact test, so an item close enough to be listed gets it
      // even when the missile then misses.
      item.set_u8(kItemTouched, 3);
      return true;
    }
    case 10: {
      if (by_player && subtype == 52) {
        const std::uint16_t status = item.u16_at(item_field::kStatus);
        if ((status & kSounded) == 0) {
          if (auto e = sound::play_rock(game, items::instance_vec3(item, item_field::kPosition))) {
            return std::unexpected(*e);
          }
          // The bit is set only once the sound has succeeded, so a failed call leaves the item
          // able to sound again. The item is looked up by index here, not through the reference
          // taken before play_rock.
          game.items.instances[k].set_u16(item_field::kStatus, status | kSounded);
        }
        // Subtype 52 does not stop a missile from either side: a player's shot leaves here and an
        // enemy's is excluded below.
        return false;
      }
      if (subtype > 53) return true;
      const bool excluded = subtype == 30 || subtype == 40 || subtype == 49 || subtype == 51 ||
                            subtype == 53 || (!by_player && subtype == 52);
      // Subtype 41 is tested only while its link is 1 or more. Subtypes above 53 have already been
      // accepted, so the exclusions apply to 53 and below.
      return !excluded && !(subtype == 41 && item.i16_at(kItemLink) < 1);
    }
    default:
      return false;
  }
}

}  // namespace

// Returns the index of the claimed slot. The direction is not normalised here, so its length
// scales the speed, and shot is the position within a volley, with 0 as the first.
std::expected<std::int32_t, std::string> start_missile(
    Game& game, float speed, float damage, std::int32_t owner, const Vec3& start,
    const Vec3& direction, std::uint32_t launch_flags, const MissileRow& info, std::int32_t shot,
    std::uint32_t extra_flags, const EffectSourceRef& source) {
  auto death = static_cast<std::int32_t>(info[kRowDeathSound]);
  float life = kLife;
  if ((launch_flags & (lf::kVolley3 | lf::kVolley5)) != 0) {
    life = kVolleyLife;
    // A death sound of 5 is replaced in a volley so that its shots differ: shot 0 takes 7 in a
    // volley of five or 6 in one of three, later shots take 0. Other row values pass through
    // unchanged.
    if (death == 5) death = shot != 0 ? 0 : ((launch_flags & lf::kVolley5) != 0 ? 7 : 6);
  }

  Exact c;
  const Vec3 v = {c.mul(direction[0], speed), c.mul(direction[1], speed),
                  c.mul(direction[2], speed)};
  const float square = c.add(c.add(c.mul(v[0], v[0]), c.mul(v[1], v[1])), c.mul(v[2], v[2]));
  if (c.failed) return domain();
  // A missile without motion has no heading, so it is refused before a slot is claimed. Direction
  // (0, 0, 1) at speed 0.03 gives 0.0009 and fails; at 0.04 it gives 0.0016 and passes.
  if (square < kMinSpeedSquared) {
    return std::unexpected(std::string("StartMissile zero velocity (FatalErrorC)"));
  }

  const float spin[3] = {row_f32(info, kRowSpin), row_f32(info, kRowSpin + 1),
                         row_f32(info, kRowSpin + 2)};
  std::uint32_t flags =
      owner < 1 ? extra_flags | kEnemyFlags : player_missile_flags(game, launch_flags, extra_flags);
  // Without spin the missile is turned along its flight instead. turn_effect tests this flag first
  // and ignores the spin words when it is set.
  if (spin[0] == 0.0F && spin[1] == 0.0F && spin[2] == 0.0F) flags |= kFaceVelocity;
  flags |= kMissile;

  std::expected<std::int32_t, std::string> slot =
      alloc_effect(game, life, source, 0, 0, start, flags);
  if (!slot) return slot;
  const auto s = static_cast<std::size_t>(*slot);

  const bool enlarged = (launch_flags & lf::kEnlarged) != 0;
  float radius = row_f32(info, kRowRadius);
  if (enlarged) {
    const ps2fpu::Result r = ps2fpu::mul(radius, kEnlarge);
    if (!r) return domain();
    radius = *r;
  }
  // The heading is measured from +Z towards +X: velocity (0, 0, 5) gives 0 and (5, 0, 0) gives
  // about 1.571.
  const ps2fpu::Result yaw = libm::atan2f(v[0], v[2]);
  if (!yaw) return domain();

  EffectSlot& r = game.effects.records[s];
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(ef::kVelocity + 4 * k, v[k]);
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(ef::kSpin + 4 * k, spin[k]);
  const float gravity = row_f32(info, kRowGravity);
  // A negative gravity or radius in the row means the slot keeps what alloc_effect put there.
  if (gravity >= 0.0F) r.set_f32(ef::kFall, gravity);
  if (radius >= 0.0F) r.set_f32(ef::kBaseRadius, radius);
  r.set_i16(ef::kFollowUp, static_cast<std::int16_t>(info[kRowFollowUp] & 0xFFFF));
  r.set_i32(ef::kHitSound, static_cast<std::int32_t>(info[kRowHitSound]));
  r.set_i32(ef::kDeathSound, death);
  r.set_f32(ef::kDamage, damage);
  const std::uint32_t damage_flags = info[kRowDamageFlags] | launch_flags;
  // Combining row and launch bits can mix two kinds in the low four bits. From 5 upwards, bits 2
  // and 3 are dropped, so row 4 with launch 2 gives 6 and then 2; a plain 4 is kept. The stored
  // kind is therefore 0 to 4.
  r.set_u32(ef::kDamageFlags, (damage_flags & 0xFU) >= 5 ? damage_flags & ~0xCU : damage_flags);
  r.set_f32(ef::kBlastRadius, row_f32(info, kRowBlastRadius));
  r.set_f32(ef::kBlastDelay, 0.0F);
  r.set_u16(ef::kOwner, static_cast<std::uint16_t>(owner >= 1 ? owner : 0));

  EffectNode& n = game.effects.nodes[s];
  if (n.kind != 2) {
    Mat3 m = kIdentity3;
    if (collision::Outcome<void> turned = collision::rotate_about_y(m, *yaw); !turned) {
      return std::unexpected("YawMat3: " + std::string(turned.error()));
    }
    n.world_rotation = m;
    if (enlarged) n.scale = kEnlarge;
  }
  // Owners 1 to 4 map to player rows 0 to 3. A higher owner still gets player flags but no streak.
  if (owner >= 1 && owner <= 4)
    write_streak(game, s, static_cast<std::size_t>(owner - 1), launch_flags);
  return slot;
}

// Changes offset in place into a direction: x and z become a horizontal unit vector and y the rise
// that lands on the target. It relies on inverse_speed being 1 / speed. For offset (3, 0, 4),
// speed 10, gravity 10 and no height offset, the flight takes 0.5 and the result is (0.6, 0.25,
// 0.8).
std::expected<float, std::string> aim_ballistic(Vec3& offset, float speed, float inverse_speed,
                                                float gravity, float height_offset) {
  Exact c;
  const float h = c.hypot(offset[0], offset[2]);
  if (c.failed) return domain();
  float m = 1.0F;
  // A target almost straight above or below keeps its tiny x and z as they are, which avoids a
  // reciprocal of nearly zero. The vertical part then comes out close to the plain height
  // difference.
  if (h > 0.001F) {
    const ps2fpu::Result inv = ps2fpu::recip(h);
    if (!inv) return domain();
    m = *inv;
  }
  offset[0] = c.mul(offset[0], m);
  offset[2] = c.mul(offset[2], m);
  const float t = c.mul(inverse_speed, h);
  const float k = c.mul(m, speed);
  const float vertical =
      c.mul(c.add(c.mul(c.add(offset[1], height_offset), k), c.mul(c.mul(gravity, 0.5F), t)),
            inverse_speed);
  if (c.failed) return domain();
  // On an error x and z may already be scaled, so the caller must drop the whole offset.
  offset[1] = vertical;
  return vertical;
}

// Approximates a square root with straight lines that meet at 0.125, 0.25 and 0.5, so there is no
// jump between pieces. It fits inputs from 0 to 1: 0.36 gives about 0.591 and 1 gives 1, but 4
// gives about 2.76. Anything up to 0.0001, negatives included, gives 0.
std::expected<float, std::string> approx_sqrt(float x) {
  constexpr float kSlopeHigh = std::bit_cast<float>(0x3F15'F6FDU);  // 0.5858
  constexpr float kRootHalf = std::bit_cast<float>(0x3F35'0481U);   // 0.7071
  constexpr float kSlopeMid = std::bit_cast<float>(0x3F54'1206U);   // 0.8284
  constexpr float kBaseMid = std::bit_cast<float>(0x3E95'F6FDU);    // 0.2929
  constexpr float kSlopeLow = std::bit_cast<float>(0x3F95'F6FDU);   // 1.1716
  constexpr float kBaseLow = std::bit_cast<float>(0x3E54'1206U);    // 0.2071
  constexpr float kSlopeTiny = std::bit_cast<float>(0x4035'0481U);  // 2.8284
  Exact c;
  float r = 0.0F;
  if (x <= 0.0001F) {
    r = 0.0F;
  } else if (x > 0.5F) {
    r = c.add(c.mul(c.add(x, -0.5F), kSlopeHigh), kRootHalf);
  } else if (x > 0.25F) {
    r = c.add(c.mul(x, kSlopeMid), kBaseMid);
  } else if (x > 0.125F) {
    r = c.add(c.mul(x, kSlopeLow), kBaseLow);
  } else {
    r = c.mul(x, kSlopeTiny);
  }
  if (c.failed) return domain();
  return r;
}

// An empty optional means the step is clear; an error means the sweep itself failed. The two must
// not be treated alike.
std::expected<std::optional<Vec3>, std::string> missile_wall_test(Game& game, float radius,
                                                                  const Vec3& from,
                                                                  const Vec3& to) {
  const auto sweep = sweep_walls(game, radius, from, to);
  if (!sweep) return std::unexpected(sweep.error());
  if (!sweep->hit) return std::nullopt;
  return sweep->hit->contact;
}

std::expected<std::optional<ItemHit>, std::string> missile_item_test(Game& game, float radius,
                                                                     const Vec3& from,
                                                                     const Vec3& to, bool nearest,
                                                                     std::int32_t player) {
  // Candidates are gathered around the end of the step. A player of 0 or more marks a player's
  // missile, which changes what item_is_tested accepts and sounds.
  const auto listed = item_collision::items_in_radius(game.enemies.grid, game, radius, to);
  if (!listed) return std::unexpected(listed.error());
  const ItemContext ctx{.test = {}, .count = game.globals.num_in_game_players};
  std::optional<ItemHit> best;
  float best_distance = kNoItemHit;
  for (const std::uint64_t k : *listed) {
    ZEF_ASSERT(k < game.items.instances.size(), "item index");
    const auto tested = item_is_tested(game, static_cast<std::size_t>(k), player >= 0);
    if (!tested) return std::unexpected(tested.error());
    if (!*tested) continue;
    // Both points are fresh copies for each item, so a contact point written for one item cannot
    // carry over into the next test.
    Vec3 base = from;
    Vec3 point = to;
    const ItemContact d = item_collision::collide_item(game, game.collision.world, ctx, k, base, to,
                                                       &point, radius, radius);
    if (!d) return std::unexpected(d.error());
    // A negative distance means no contact. The strict comparison keeps the earlier item on a tie,
    // and it also turns away a NaN and anything at 100000 or beyond.
    if (*d < 0.0F || !(*d < best_distance)) continue;
    best_distance = *d;
    best = ItemHit{.item = static_cast<std::size_t>(k), .point = point};
    // Without nearest, the first contact in list order is the answer, which need not be the
    // closest one.
    if (!nearest) break;
  }
  return best;
}

std::expected<std::int32_t, std::string> start_wall_hit_effect(Game& game, const Vec3& point,
                                                               std::uint32_t launch_flags) {
  const std::vector<std::uint32_t>& table = game.effects.tables.wall_hits;
  const std::size_t kind = launch_flags & 0xFU;
  // A kind past the table uses header 1, while a negative table entry uses header 0.
  std::int32_t h = kind < table.size() ? static_cast<std::int32_t>(table[kind]) : 1;
  if (h < 0) h = 0;
  std::int32_t slot = -1;
  const auto& headers = game.effects.tables.headers;
  if (static_cast<std::size_t>(h) < headers.size() && headers[static_cast<std::size_t>(h)]) {
    const EffectHeader& header = *headers[static_cast<std::size_t>(h)];
    const auto started =
        alloc_effect(game, 0.0F, effect_source::Header{.header = static_cast<std::uint64_t>(h)},
                     static_cast<std::int16_t>(header.frames),
                     static_cast<std::int16_t>(header.timing), point, 0);
    if (!started) return started;
    slot = *started;
    game.effects.records[static_cast<std::size_t>(slot)].set_i32(ef::kHeader, h);
  }
  // The sound plays even when the header is absent and slot is still -1, so a result of -1 is a
  // success without a visible effect.
  if (auto e = sound::play_effect_kind(game, kImpactSoundKind, point)) return std::unexpected(*e);
  return slot;
}

std::expected<Vec3, std::string> vec3_sub(const Vec3& a, const Vec3& b) {
  Exact c;
  const Vec3 r = {c.add(a[0], -b[0]), c.add(a[1], -b[1]), c.add(a[2], -b[2])};
  if (c.failed) return domain();
  return r;
}

// Leaves height out: (3, 9, 4) and (1, 9, 2) give 3 + 8 = 11.
std::expected<float, std::string> dot_xz(const Vec3& a, const Vec3& b) {
  Exact c;
  const float r = c.add(c.mul(a[0], b[0]), c.mul(a[2], b[2]));
  if (c.failed) return domain();
  return r;
}

std::expected<float, std::string> dot3(const Vec3& a, const Vec3& b) {
  return psfx::dot3(a, b);
}

}  // namespace zef::core::effects
