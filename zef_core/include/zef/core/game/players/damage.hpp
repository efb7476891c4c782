// Damage: every hit a player takes, and the armour and resistance step that
// hits on players, critters and enemies share.
//
// A hit carries an amount, a damage-flags word (element in the low four
// bits, weight bits, armour and guard bypasses) and an optional push vector.
// `apply_damage_flags` turns the raw amount into the amount taken against a
// target's armour and resistance word; it needs nothing of the game state.
// `damage_player` runs the whole hit on a player; the cues, effects and help
// messages it starts go through `DamageOps`, whose default is the real
// operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// The push handed with a hit; its yaw is atan2(x, z).
struct HitVector {
  std::int32_t present = 0;  // 1: the vector is given
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  bool operator==(const HitVector&) const = default;
};

// Bits of the damage-flags word.
namespace damage_flag {
inline constexpr std::uint32_t kElement = 0xF;
inline constexpr std::uint32_t kLight = 0x10;
inline constexpr std::uint32_t kMedium = 0x20;
inline constexpr std::uint32_t kHeavy = 0x40;
inline constexpr std::uint32_t kFlinch = 0x80;
inline constexpr std::uint32_t kStrong = 0x100;
inline constexpr std::uint32_t kIgnoredByPlayers = 0x200;  // an enemy: bypasses armour
inline constexpr std::uint32_t kPoison = 0x800;            // bypasses armour, slows 1 s
inline constexpr std::uint32_t kSlow = 0x1000;             // slows 1/15 s
inline constexpr std::uint32_t kForced = 0x8000;           // never lowers health
inline constexpr std::uint32_t kStrongHit = 0x10000;
inline constexpr std::uint32_t kSoundKind1 = 0x20000;
inline constexpr std::uint32_t kSoundKind2 = 0x40000;
inline constexpr std::uint32_t kSpecial = 0x4000'0000;  // ignored by player flag bit 0x1
inline constexpr std::uint32_t kStrongSet = 0x10170;
inline constexpr std::uint32_t kWeightSet = 0x10160;
}  // namespace damage_flag

// Bits of a resistance word (a player's byte 308, an enemy's armour type).
namespace resistance_bit {
inline constexpr std::uint32_t kResist = 0x1;    // << (element - 1)
inline constexpr std::uint32_t kImmune = 0x100;  // << (element - 1)
inline constexpr std::uint32_t kResistBypass = 0x10;
inline constexpr std::uint32_t kImmuneBypass = 0x1000;
inline constexpr std::uint32_t kImmunePoison = 0x2000;
inline constexpr std::uint32_t kImmuneAll = 0x10000;
inline constexpr std::uint32_t kNoStrongHits = 0x40000;
inline constexpr std::uint32_t kAbsorb = 0x100000;
}  // namespace resistance_bit

// Player record fields of a hit.
namespace damage_field {
inline constexpr std::size_t kArmour = 284;          // f32
inline constexpr std::size_t kSlowedUntil = 2160;    // f32 game time
inline constexpr std::size_t kAccumulator = 2216;    // f32
inline constexpr std::size_t kHitVector = 2228;      // f32 x3
inline constexpr std::size_t kPain = 2300;           // f32
inline constexpr std::uint16_t kCannotBeHit = 0x10;  // motion bits
inline constexpr std::uint16_t kDirectionalGuard = 0x200;
inline constexpr std::uint16_t kFullGuard = 0x400;
inline constexpr std::uint16_t kGuardShown = 0x2000;
}  // namespace damage_field

namespace damage {

// The armour and resistance step: `amount` and `flags` in and out. Absorbing
// targets (0x100000) turn a hit above 1 into minus a tenth of it; immune ones
// take 0; armour comes off unless the flags bypass it (a negative amount is
// armour-piercing and taken whole); elements scale by the resist, weak or
// no-relation factor, whose column `boss_type` (0 or more: a boss) picks.
StepError apply_damage_flags(float armour, float& amount, std::uint32_t& flags,
                             std::uint32_t resistance, std::int32_t boss_type);

// Motion code not 88-90, motion group 10 or less, motion bit 0x10 clear and
// no team partner.
bool player_can_be_hit(const Game& game, std::size_t row);

// The boss index lies outside the enemy table or the boss is not fighting.
bool boss_not_engaged(const Game& game);

// Adds the vector to the record's hit push.
StepError add_hit_push(PlayerRecord& record, const HitVector& push);

// What a hit starts besides its own writes.
struct DamageOps {
  std::function<StepError(Game&, std::size_t)> play_player_death;
  std::function<StepError(Game&, std::int32_t, std::size_t)> announce_low_health;
  std::function<StepError(Game&, std::size_t)> queue_player_pain;
  std::function<StepError(Game&, std::size_t)> play_player_severe;
  std::function<StepError(Game&, std::size_t, std::int32_t)> play_player_damage;
  std::function<StepError(Game&, std::size_t)> queue_player_poisoned;
  std::function<StepError(Game&, std::size_t, float)> start_guard_effect;
  std::function<void(Game&, std::uint32_t, std::uint64_t)> new_help_at_player;
  std::function<void(Game&, std::size_t, std::int32_t, std::int32_t)> start_vibration;
};

// The real operations.
const DamageOps& default_damage_ops();

// One hit on player `row` (0-3): true when it killed the player. `reaction`
// picks the voice: 0 none, 1 normal, 2 strong, 3 severe.
std::expected<bool, std::string> damage_player(Game& game, float amount, std::size_t row,
                                               std::int32_t reaction, std::uint32_t flags,
                                               const HitVector& push,
                                               const DamageOps& ops = default_damage_ops());

// Frees the player's pick-up notices and the HUD items they show.
void release_notices(Game& game, std::size_t row);

// The death of a player: play state 8, health and turbo 0, its pickup notices
// freed, a PlayerDied event.
StepError kill_player(Game& game, std::size_t row, const DamageOps& ops = default_damage_ops());

}  // namespace damage

}  // namespace zef::core
