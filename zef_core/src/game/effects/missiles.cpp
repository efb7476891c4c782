#include "zef/core/game/effects/missiles.hpp"

#include <algorithm>
#include <bit>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/transforms.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/libm.hpp"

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

std::uint32_t player_missile_flags(const Game& game, std::uint32_t launch, std::uint32_t extra) {
  const std::int32_t pvp = game.globals.pvp_mode;
  std::uint32_t base = 0x020E;
  if (pvp == 1) base = 0x200F;
  if (pvp == 2) base = 0x000F;
  std::uint32_t flags = base | extra;
  if ((launch & lf::kStraight) != 0) flags &= 0x0FFF'FFFFU & ~kWallSweep;
  return flags;
}

void write_streak(Game& game, std::size_t slot, std::size_t row, std::uint32_t launch) {
  const PlayerRecord& p = game.players[row];
  const std::vector<std::uint8_t>& raw = game.class_data[row].raw_hex;
  float lead = 0.0F;
  if (raw.size() >= kClassLead + 4) lead = ByteRecord(raw).f32_at(kClassLead);
  EffectSlot& r = game.effects.records[slot];
  r.set_u32(ef::kFlags, r.u32_at(ef::kFlags) | kPlayerMissile);
  r.set_f32(ef::kStreak, lead);
  r.set_f32(ef::kStreak + 4, r.f32_at(ef::kBaseRadius));

  const bool enlarged = (launch & lf::kEnlarged) != 0;
  std::uint32_t colour = kWhite;
  std::uint32_t byte = kStreakBright;
  if ((launch & lf::kStraight) == 0 || enlarged) {
    const std::uint32_t cls = p.u32_at(kPlayerClass);
    std::uint32_t b = cls < kClassBrightness.size() ? kClassBrightness[cls] : kDefaultBrightness;
    if (enlarged) b = std::min(b + 64, 255U);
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

}  // namespace

std::expected<std::int32_t, std::string> start_missile(
    Game& game, float speed, float damage, std::int32_t owner, const Vec3& start,
    const Vec3& direction, std::uint32_t launch_flags, const MissileRow& info, std::int32_t shot,
    std::uint32_t extra_flags, const EffectSourceRef& source) {
  auto death = static_cast<std::int32_t>(info[kRowDeathSound]);
  float life = kLife;
  if ((launch_flags & (lf::kVolley3 | lf::kVolley5)) != 0) {
    life = kVolleyLife;
    if (death == 5) death = shot != 0 ? 0 : ((launch_flags & lf::kVolley5) != 0 ? 7 : 6);
  }

  Exact c;
  const Vec3 v = {c.mul(direction[0], speed), c.mul(direction[1], speed),
                  c.mul(direction[2], speed)};
  const float square = c.add(c.add(c.mul(v[0], v[0]), c.mul(v[1], v[1])), c.mul(v[2], v[2]));
  if (c.failed) return domain();
  if (square < kMinSpeedSquared) {
    return std::unexpected(std::string("StartMissile zero velocity (FatalErrorC)"));
  }

  const float spin[3] = {row_f32(info, kRowSpin), row_f32(info, kRowSpin + 1),
                         row_f32(info, kRowSpin + 2)};
  std::uint32_t flags =
      owner < 1 ? extra_flags | kEnemyFlags : player_missile_flags(game, launch_flags, extra_flags);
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
  const ps2fpu::Result yaw = libm::atan2f(v[0], v[2]);
  if (!yaw) return domain();

  EffectSlot& r = game.effects.records[s];
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(ef::kVelocity + 4 * k, v[k]);
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(ef::kSpin + 4 * k, spin[k]);
  const float gravity = row_f32(info, kRowGravity);
  if (gravity >= 0.0F) r.set_f32(ef::kFall, gravity);
  if (radius >= 0.0F) r.set_f32(ef::kBaseRadius, radius);
  r.set_i16(ef::kFollowUp, static_cast<std::int16_t>(info[kRowFollowUp] & 0xFFFF));
  r.set_i32(ef::kHitSound, static_cast<std::int32_t>(info[kRowHitSound]));
  r.set_i32(ef::kDeathSound, death);
  r.set_f32(ef::kDamage, damage);
  const std::uint32_t damage_flags = info[kRowDamageFlags] | launch_flags;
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
  if (owner >= 1 && owner <= 4)
    write_streak(game, s, static_cast<std::size_t>(owner - 1), launch_flags);
  return slot;
}

std::expected<float, std::string> aim_ballistic(Vec3& offset, float speed, float inverse_speed,
                                                float gravity, float height_offset) {
  Exact c;
  const float h = c.hypot(offset[0], offset[2]);
  if (c.failed) return domain();
  float m = 1.0F;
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
  offset[1] = vertical;
  return vertical;
}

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

std::expected<Vec3, std::string> vec3_sub(const Vec3& a, const Vec3& b) {
  Exact c;
  const Vec3 r = {c.add(a[0], -b[0]), c.add(a[1], -b[1]), c.add(a[2], -b[2])};
  if (c.failed) return domain();
  return r;
}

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
