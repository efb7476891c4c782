// The tick's reaction to the hits a player took.

#include <array>
#include <bit>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::pcontact {

namespace {

namespace pf = player_field;
namespace cf = contact_field;
namespace df = damage_field;
using collision::detail::abs;
using collision::detail::Exact;

// Given as bits, so the value is exact and does not depend on converting a decimal.
constexpr float kPi = std::bit_cast<float>(0x4049'0FDBU);
constexpr float kHalfPi = std::bit_cast<float>(0x3FC9'0FDBU);

// Hit-flag bits the reaction reads.
constexpr std::uint32_t kThrown = 0x4000;          // answer 300
constexpr std::uint32_t kHeld = 0x8000;            // answer 301 while it lasts
constexpr std::uint32_t kStagger = 0x2000;         // flinch 3
constexpr std::uint32_t kFlinch = 0x80;            // flinch 2
constexpr std::uint32_t kKnockedDown = 0x4000000;  // answer 200
constexpr std::uint32_t kNoSpark = 0x1000000;
constexpr std::uint32_t kImmuneAll = 0x10000;      // resistance word
constexpr std::uint32_t kStrongKnockBack = 0x400;  // player flags

constexpr std::int32_t kCodeThrown = 300;
constexpr std::int32_t kCodeHeld = 301;
constexpr std::int32_t kCodeDown = 200;
constexpr std::int32_t kFromBehind = 1;

// The hit spark's EffectHeader by element (4 and above count as 4).
constexpr std::array<std::int32_t, 5> kSparkHeader = {4, 11, 14, 17, 20};

// The scale multiplies the hit vector. The codes are even, which leaves the lowest bit free for
// kFromBehind: 20 becomes 21.
struct KnockBack {
  float scale;
  std::int32_t code;
};

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

// The knock-back of the hit flags, if they knock the player back.
std::optional<KnockBack> knock_back(std::uint32_t hit, std::uint32_t player_flags) {
  // The first match wins, so flags 0x50 give 100 and code 20, not 16 and code 10.
  if ((hit & 0x10000U) != 0) return KnockBack{100.0F, 30};
  if ((hit & 0x40U) != 0) return KnockBack{100.0F, 20};
  if ((hit & 0x120U) != 0) {
    return KnockBack{(player_flags & kStrongKnockBack) != 0 ? 80.0F : 32.0F, 20};
  }
  if ((hit & 0x10U) != 0) return KnockBack{16.0F, 10};
  return std::nullopt;
}

}  // namespace

// Works out all three components before it writes, and checks the sticky failure once, so a failed
// step leaves the stored knock-back untouched.
StepError add_knockback(PlayerRecord& record, float k) {
  Exact e;
  const Vec3 v = record::read_vec3(record, cf::kKnockBack);
  const Vec3 h = record::read_vec3(record, cf::kHitVector);
  const Vec3 sum{e.add(v[0], e.mul(k, h[0])), e.add(v[1], e.mul(k, h[1])),
                 e.add(v[2], e.mul(k, h[2]))};
  if (e.failed) return errors::numeric_domain();
  record::write_vec3(record, cf::kKnockBack, sum);
  return std::nullopt;
}

// Settles the hit by precedence: thrown, held, the end of a hold, immunity, slight damage, then
// the full reaction. Facing is written only when the flags knock the player back; on the other
// paths the caller's value stays.
std::expected<std::int32_t, std::string> hit_reaction(Game& game, float yaw, std::size_t row,
                                                      float& facing, const ContactOps& ops) {
  PlayerRecord& p = game.players.at(row);
  const std::uint32_t hit = p.u32_at(pf::kHitFlags);
  const std::uint32_t before = p.u32_at(cf::kHitFlagsBefore);
  // A positive y is cut before a later path copies or scales the vector.
  if (p.f32_at(cf::kHitVector + 4) > 0.0F) p.set_f32(cf::kHitVector + 4, 0.0F);
  // Stored ahead of the early returns, so the next call can tell a hold that starts or ends from
  // one that lasts.
  p.set_u32(cf::kHitFlagsBefore, hit);
  if ((hit & kThrown) != 0) {
    p.set_u32(pf::kHitFlags, kThrown);
    return kCodeThrown;
  }
  if ((hit & kHeld) != 0) {
    p.set_u32(pf::kHitFlags, kHeld);
    // The first held tick copies the hit vector; later ones keep the knock-back as it is.
    if ((before & kHeld) == 0) {
      record::write_vec3(p, cf::kKnockBack, record::read_vec3(p, cf::kHitVector));
    }
    return kCodeHeld;
  }
  // The hold has just ended, so its accumulated damage is dealt in one call. With the accumulator
  // then at 0, this tick ends at the immunity or slight-damage return.
  if ((before & kHeld) != 0) {
    const std::expected<bool, std::string> taken =
        ops.damage_player(game, p.f32_at(df::kAccumulator), row, 1, 0, HitVector{});
    if (!taken) return std::unexpected(taken.error());
    p.set_f32(df::kAccumulator, 0.0F);
  }
  const auto clear = [&p](bool vector) {
    if (vector) record::write_vec3(p, cf::kHitVector, {0.0F, 0.0F, 0.0F});
    p.set_f32(df::kAccumulator, 0.0F);
    p.set_u32(pf::kHitFlags, 0);
  };
  if ((p.u32_at(pf::kResistance) & kImmuneAll) != 0) {
    clear(false);
    return 0;
  }
  if (p.f32_at(df::kAccumulator) <= 1.0F) {
    clear(true);
    if ((hit & kFlinch) != 0) return 2;
    return (hit & kKnockedDown) != 0 ? kCodeDown : 0;
  }

  std::int32_t code = 0;
  if (const std::optional<KnockBack> kb = knock_back(hit, p.u32_at(pf::kFlags))) {
    // Needs the hit vector, so it must come before clear(true), as must the atan2f below.
    if (StepError err = add_knockback(p, kb->scale)) return std::unexpected(*err);
    code = kb->code;
    const libm::Result toward =
        libm::atan2f(p.f32_at(cf::kHitVector), p.f32_at(cf::kHitVector + 8));
    if (!toward) return std::unexpected(std::string("atan2f"));
    float b = *toward;
    Exact e;
    const float off = e.sub(b, yaw);
    if (e.failed) return domain();
    const std::expected<float, std::string> wrapped = wrap_angle(off);
    if (!wrapped) return std::unexpected(wrapped.error());
    // The hit's heading is over a quarter turn from yaw, so facing takes the opposite one. With
    // yaw 0 and heading 3.0, b becomes about 6.14, which wraps to about -0.14, and code 20 becomes
    // 21.
    if (abs(*wrapped) > kHalfPi) {
      b = e.add(b, kPi);
      if (e.failed) return domain();
      code |= kFromBehind;
    }
    const std::expected<float, std::string> turned = wrap_angle(b);
    if (!turned) return std::unexpected(turned.error());
    facing = *turned;
  } else {
    code = (hit & kStagger) != 0 ? 3 : ((hit & kFlinch) != 0 ? 2 : 1);
  }

  skin::set_effect(p, pf::kSkinBlock, 1.0F, 1, 1, 1.0F);
  clear(true);
  if ((hit & kNoSpark) == 0) {
    const std::uint32_t element = std::min<std::uint32_t>(hit & damage_flag::kElement, 4);
    const std::expected<std::int32_t, std::string> spark =
        ops.start_effect(game, 0.0F, kSparkHeader[element], record::read_vec3(p, pf::kPosition), 0);
    // By now the hit is already cleared and the knock-back and facing are written; an error here
    // undoes none of that.
    if (!spark) return std::unexpected(spark.error());
  }
  return code;
}

}  // namespace zef::core::pcontact
