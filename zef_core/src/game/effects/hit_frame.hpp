// What the hit tests read of one effect's record.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/update.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core::effects::detail {

constexpr std::uint32_t bit(unsigned n) {
  return 1U << n;
}

// Flag bits of an effect record (u32 at 100).
inline constexpr std::uint32_t kHitsPlayers = bit(0);
inline constexpr std::uint32_t kHitsItems = bit(1);
inline constexpr std::uint32_t kHitsEnemies = bit(3);
inline constexpr std::uint32_t kSparesDying = bit(8);
inline constexpr std::uint32_t kTouchOnly = bit(9);
inline constexpr std::uint32_t kPassesEnemies = bit(10);
inline constexpr std::uint32_t kNoDamageToPlayers = bit(13);
inline constexpr std::uint32_t kNoStamps = bit(23);
inline constexpr std::uint32_t kIgnoresStamps = bit(24);
// Either puts the effect that a piercing hit chains on a player on the floor.
inline constexpr std::uint32_t kChainOnFloor = bit(20) | bit(21);

// Damage flag bits (u32 at 180).
inline constexpr std::uint32_t kShortStamp = bit(11);
inline constexpr std::uint32_t kPierce = bit(20);
inline constexpr std::uint32_t kChains = bit(21);
inline constexpr std::uint32_t kFeeds = bit(23);

// One effect's owner and strength as the hit tests see them.
struct Shot {
  std::uint32_t flags = 0;
  std::uint32_t damage_flags = 0;
  std::uint32_t owner = 0;      // player + 1, 0 none
  std::int16_t owner_code = 0;  // 4096 + critter serial for a critter's effect
  bool pierce = false;
  std::int16_t follow_up = 0;

  std::int32_t attacker() const { return static_cast<std::int32_t>(owner) - 1; }
};

inline Shot shot_of(const Game& game, std::size_t slot) {
  const EffectSlot& r = game.effects.records[slot];
  Shot s;
  s.flags = r.u32_at(effect_field::kFlags);
  s.damage_flags = r.u32_at(effect_field::kDamageFlags);
  const std::uint16_t owner = r.u16_at(effect_field::kOwner);
  s.owner = owner < 5 ? owner : 0;
  s.owner_code = r.i16_at(effect_field::kOwner);
  s.pierce = (s.damage_flags & kPierce) != 0;
  s.follow_up = r.i16_at(effect_field::kFollowUp);
  return s;
}

// Raises the effect's hit counter by one.
inline void count_hit(Game& game, std::size_t slot) {
  EffectSlot& r = game.effects.records[slot];
  r.set_i16(effect_field::kHits, static_cast<std::int16_t>(r.i16_at(effect_field::kHits) + 1));
}

// Whether Δ (horizontally normalised, at `dist`) lies outside the effect's
// cone; the cone widens by 0.85 when the target is closer than
// `reach` x `near`.
std::expected<bool, std::string> outside_cone(const Game& game, const EffectFrame& frame,
                                              const Vec3& delta, float dist, float reach,
                                              float near);

}  // namespace zef::core::effects::detail
