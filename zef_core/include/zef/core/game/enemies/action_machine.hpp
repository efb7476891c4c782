// The enemy action state machine and the attacks it arms.
//
// `update_action` (declared with the enemy update) picks the action an enemy
// plays next from its current action, its request and its type, plays that
// action's clip (READY's, or HIT2's for a DEATH, when the model lacks it) and,
// when a new clip starts, arms strikes and missiles, starts or stops the
// type-27 magic, and sets the cooldown after a throw. `resolve_attacks`
// delivers what is armed: a strike on the struck player, or a missile toward
// `aim_point`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/players/damage.hpp"

namespace zef::core::enemy_ai {

// The actions an enemy plays, by number.
namespace action {
inline constexpr std::int32_t kReady = 0, kStart = 1, kTaunt = 2, kWalk = 3, kRun = 4, kFly = 5,
                              kHover = 6, kLanding = 7, kWalkToReady = 8, kReadyToWalk = 9,
                              kRunToReady = 10, kReadyToRun = 11, kAttack1 = 12, kAttack1R = 13,
                              kAttack2 = 14, kAttack2R = 15, kAttack3 = 16, kAttack3R = 17,
                              kAttack4 = 18, kAttack4R = 19, kAttack5 = 20, kAttack5R = 21,
                              kRunAttack1 = 22, kRunAttack2 = 23, kThrow1 = 24, kThrow2 = 25,
                              kThrowF = 26, kAttToReady = 27, kHit1 = 28, kHit2 = 29, kHit3 = 30,
                              kGetUp = 31, kDeath = 32;
inline constexpr std::int32_t kCount = 33;
}  // namespace action

// Bits of `strike_flags`.
inline constexpr std::uint32_t kStrikeBits = 0xF;
inline constexpr std::uint32_t kStrongStrike = 0x2;
inline constexpr std::uint32_t kMissileBit = 0x10;

// The point a missile of the enemy flies to: its target's body centre, or 20
// units ahead along its facing without a target.
std::expected<Vec3, std::string> aim_point(const Game& game, std::size_t slot);

// What a delivered attack starts outside the enemy record.
struct AttackOps {
  std::function<std::expected<bool, std::string>(Game&, float amount, std::size_t player,
                                                 std::int32_t pain, std::uint32_t flags,
                                                 const HitVector& blow)>
      damage_player;
  std::function<StepError(Game&, std::size_t enemy)> play_enemy_attack;
  std::function<StepError(Game&, std::size_t player, std::int32_t kind)> play_player_damage;
  std::function<StepError(Game&, std::size_t enemy, const Vec3& aim, const Vec3& from)>
      launch_enemy_missile;
};

const AttackOps& default_attack_ops();

StepError resolve_attacks(Game& game, std::size_t slot, const AttackOps& ops);

}  // namespace zef::core::enemy_ai
