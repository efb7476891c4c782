// The players' motion step: one tick of one player's movement.
//
// `pmotion::move_player` is one pipeline of stages that hand their values on
// in a `MotionStep`: the inputs and the displacement (pmotion.cpp), the
// collision move (pmotion_move.cpp), the request resolution
// (pmotion_request.cpp), the action stage with turning and footsteps, and
// the closing steps, team movement first (pmotion_action.cpp). The small
// motion operations that other modules call live beside the action stage.
//
// Every float step is console-exact; a failing one ends the step with a
// numeric-domain error naming its source line, with the values written so
// far left in the record. The operations of other modules are called
// through `MotionOps`, whose default is the real modules, so tests choose
// what they answer and watch what is asked of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// Player record fields of the motion step.
namespace motion_field {
inline constexpr std::size_t kLegendState = 2060;   // i32
inline constexpr std::size_t kDisplacement = 2144;  // f32 x3: this tick's
inline constexpr std::size_t kSlowedUntil = 2160;   // f32: end time of the slowed state
inline constexpr std::size_t kRunTimer = 2164;      // f32, seconds
inline constexpr std::size_t kSecondFloor = 2212;   // f32: second floor height
inline constexpr std::size_t kWallObject = 2208;    // i32: wall object + 1
inline constexpr std::size_t kTargetAngle = 2268;   // f32: heading to target, wrapped
inline constexpr std::size_t kTargetFlags = 2276;   // u32
inline constexpr std::size_t kTurboCost = 2280;     // f32
inline constexpr std::size_t kPartnerTime = 2260;   // f32: last team-move contact
inline constexpr std::size_t kChangedBits = 2256;   // u32: of the control request
inline constexpr std::size_t kTrampleMarks = 316;   // i32
inline constexpr std::size_t kClassMoves = 304;     // u32
inline constexpr std::size_t kPowerSlots = 324;  // 8 x {f32 time, i32 kind, f32 charges, u32 mask}
inline constexpr std::size_t kPowerSlotSize = 16;
inline constexpr std::size_t kPowerSlotCount = 8;
inline constexpr std::size_t kTagCounter = 2348;        // i16
inline constexpr std::size_t kReaction = 2356;          // i16: pending reaction 1-3
inline constexpr std::size_t kTrampleSound = 2358;      // i16
inline constexpr std::size_t kFootMarks = 2362;         // i16
inline constexpr std::size_t kStepMultiplier = 2404;    // f32
inline constexpr std::size_t kTurnMultiplier = 2408;    // f32
inline constexpr std::size_t kStickFactor = 2412;       // f32
inline constexpr std::size_t kPreviousAnimTime = 2420;  // f32
inline constexpr std::size_t kCameraReach = 2424;       // i32
inline constexpr std::size_t kAttackStrength = 280;     // f32
}  // namespace motion_field

// Movement flag bits (player byte 2364) of the motion step.
namespace motion_bit {
inline constexpr std::uint16_t kMoved = 0x1;
inline constexpr std::uint16_t kHeld = 0x10;
inline constexpr std::uint16_t kReleased = 0x40;
inline constexpr std::uint16_t kCarrying = 0x80;
inline constexpr std::uint16_t kNoVictory = 0x800;
}  // namespace motion_bit

// The values one motion step hands from stage to stage.
struct MotionStep {
  std::int32_t request = 1;  // the working request code
  float speed = 0.0F;        // v
  float move_angle = 0.0F;   // a
  float facing = 0.0F;       // f, the wanted facing
  Vec3 d{};                  // the displacement
  Vec3 centre{};             // the collision centre
  float heading = 0.0F;
  float camera_yaw = 0.0F;
  float stick = 0.0F;  // m
  float step = 0.0F;   // the own step length of the displacement
  std::int32_t target = contact_target::kNone;
  std::int32_t item_target = -1;
  float distance = 999999.0F;
  std::int32_t anim_request = 0;
  float reaction_facing = 0.0F;  // g
  bool item_use = false;
  float weight = 0.0F;
  float radius = 0.0F;      // the collision radius the action stage uses
  Vec3 look{};              // the forward vector, or the facing direction of the attack test
  bool trial = false;       // the camera-reach trial flag
  std::int32_t bounce = 0;  // 0 none, 1 turn away, 2 wall bounce
  std::optional<Vec3> wall_normal;
  PadRecord pad;  // the copy of the player's pad record
};

// What `request_motion` is handed and may change.
struct MotionRequest {
  std::int32_t request = 0;  // in and out
  std::int32_t anim_request = 0;
  float reaction_facing = 0.0F;
  std::int32_t special = 0;  // the special move code
  bool item_use = false;
  std::uint32_t strike = 0;  // target flag 0x2 of the attack test
  float stick = 0.0F;
  float facing = 0.0F;  // in and out
  float heading = 0.0F;
  float dx = 0.0F;
  float dz = 0.0F;
  PadRecord pad;
};

// What the player's attacks are handed.
struct AttackInput {
  float radius = 0.0F;
  float height = 0.0F;
  Vec3 centre{};
  Vec3 moved{};  // centre + d
  float heading = 0.0F;
  Vec3 look{};
  std::int32_t target = contact_target::kNone;
  std::int32_t item_target = -1;
};

// The hits of players on items and enemies, and what they call.
struct HitOps {
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::size_t, std::int32_t,
                                                         std::uint32_t, std::uint32_t,
                                                         const HitVector&, std::int32_t)>
      damage_enemy;
  std::function<StepError(Game&, std::size_t, std::size_t, std::int32_t, std::int32_t,
                          std::uint8_t)>
      reward_enemy_hit;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::size_t, std::uint32_t,
                                                         std::int32_t)>
      damage_item;
  std::function<StepError(Game&, std::size_t, std::size_t, bool)> reward_item_hit;
  std::function<void(Game&, std::uint32_t, std::uint64_t, std::optional<Vec3>)> new_help;
};

// Two operations both the motion step and the attacks call.
using ApplyPlayerAttack = std::function<std::expected<float, std::string>(
    Game&, std::size_t, const Vec3&, const Vec3&, Vec3&, std::int32_t&, std::int32_t&)>;
using PlayerHitsCritter = std::function<std::expected<std::int32_t, std::string>(
    Game&, float, float, std::size_t, std::size_t, std::uint32_t, const std::optional<Vec3>&)>;

// The other modules' operations the motion step calls.
struct MotionOps {
  ContactOps contact;
  HitOps hits;
  std::function<std::expected<std::int32_t, std::string>(Game&, std::size_t, float)>
      control_request;
  std::function<StepError(Game&, std::size_t, bool)> get_player_pos;
  std::function<StepError(Game&, std::size_t, MotionRequest&)> request_motion;
  std::function<StepError(Game&, std::size_t)> legend_item_step;
  std::function<StepError(Game&, std::size_t)> do_player_action;
  std::function<StepError(Game&, std::size_t)> legend_finale;
  std::function<StepError(Game&, std::size_t, const AttackInput&)> player_attacks;
  std::function<StepError(Game&, std::size_t)> play_move_chains;
  std::function<StepError(Game&, std::size_t)> team_move;
  std::function<StepError(Game&, std::size_t)> team_parent;
  std::function<std::optional<Vec3>(const Game&, std::size_t)> linked_critter_position;
  std::function<std::expected<std::int32_t, std::string>(Game&, std::size_t, Vec3&, bool)>
      trial_camera;
  ApplyPlayerAttack apply_player_attack;
  PlayerHitsCritter player_hits_critter;
  std::function<StepError(Game&, std::size_t, std::int32_t, std::int32_t)> play_footstep;
  std::function<StepError(Game&, const Vec3&)> play_cue_58;
  std::function<StepError(Game&, const Vec3&)> play_cue_101;
  std::function<StepError(Game&, std::size_t, std::int32_t, std::int32_t)> play_player_sound;
  std::function<void(Game&, std::uint32_t, std::uint64_t)> new_help_at_player;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::int32_t,
                                                         const std::optional<Vec3>&, std::uint32_t)>
      start_effect;
  std::function<StepError(Game&, std::int32_t, float, float, std::size_t, std::int32_t, std::size_t,
                          const Vec3&)>
      play_damage_chain;
};

// What the attacks and the legend finale ask of other modules.
struct AttackOps {
  HitOps hits;
  ApplyPlayerAttack apply_player_attack;
  PlayerHitsCritter player_hits_critter;
  std::function<std::expected<bool, std::string>(Game&, float, std::size_t, std::int32_t,
                                                 std::uint32_t, const HitVector&)>
      damage_player;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::size_t, std::int32_t,
                                                         std::uint32_t, const std::optional<Vec3>&,
                                                         const std::optional<Vec3>&, std::int32_t)>
      damage_critter;
  // The aim of a shot: the lob range; `aim` becomes the unit launch direction.
  std::function<std::expected<float, std::string>(Game&, float, std::size_t, const Vec3&, Vec3&,
                                                  std::uint32_t, std::int32_t, std::int32_t)>
      aim_player_missile;
  // Lob range, damage factor, player, direction, launch flags, origin kind:
  // the missiles attempted, -1 when the shot was stopped right in front.
  std::function<std::expected<std::int32_t, std::string>(Game&, float, float, std::size_t, Vec3&,
                                                         std::uint32_t, std::int32_t)>
      launch_missile;
  // Factor, owner player or -1, position, potion kind, kind.
  std::function<StepError(Game&, float, std::int32_t, const Vec3&, std::int32_t, std::int32_t)>
      magic_blast;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::int32_t,
                                                         const std::optional<Vec3>&, std::uint32_t)>
      start_effect;
  std::function<StepError(Game&, std::int32_t, float, float, std::size_t, std::int32_t, std::size_t,
                          const Vec3&)>
      play_damage_chain;
};

namespace players {

const HitOps& default_hit_ops();

// A player's blow on an item instance; an amount of 0 is the player's strength.
StepError hit_item(Game& game, std::size_t row, float amount, std::size_t item, std::uint32_t flags,
                   const HitOps& ops = default_hit_ops());

// A player's blow on an enemy: the damage result, or -1 when the enemy was
// skipped or is still cooling down for this player.
std::expected<std::int32_t, std::string> hit_enemy(Game& game, float amount, float cooldown,
                                                   std::size_t row, std::size_t enemy,
                                                   std::uint32_t flags, std::uint32_t attack,
                                                   std::uint8_t flag_byte,
                                                   const HitOps& ops = default_hit_ops());

}  // namespace players

namespace pmotion {

const MotionOps& default_motion_ops();

// The requested motion code (byte 484) of the tick's request kind; kinds
// 1, 8, 13 and 34-37 may change the wanted facing, and a potion request
// without a potion becomes a stand, walk or run request.
StepError request_motion(Game& game, std::size_t row, MotionRequest& request);
// With range bit 0x4, no strike reach and the stick pushed: the target angle
// (byte 2268) and code 62; true when it set them.
std::expected<bool, std::string> side_step_check(Game& game, std::size_t row,
                                                 const MotionRequest& request);

const AttackOps& default_attack_ops();

// The attack requests of the tick in their fixed order: the two magic
// moves, the follow-up shot, the melee hit, the throw, the summon and the
// potion. Every handled bit is cleared.
StepError player_attacks(Game& game, std::size_t row, const AttackInput& input);
StepError player_attacks(Game& game, std::size_t row, const AttackInput& input,
                         const AttackOps& ops);
// The melee hit on the nearest other player within 45 degrees of `facing`;
// the hit's killed flag, false when nobody was hit.
std::expected<bool, std::string> hit_other_player(Game& game, float amount, std::size_t row,
                                                  const Vec3& facing, std::uint32_t flags,
                                                  const AttackOps& ops = default_attack_ops());
// offset.x * row0[k] + offset.y * row1[k] + offset.z * row2[k] of the player's rotation rows.
std::expected<float, std::string> transform_component(const Vec3& offset, const PlayerRecord& p,
                                                      std::size_t k);
// The damage chains of the special motion codes.
StepError play_move_chains(Game& game, std::size_t row);
// The colour spark of `colour` and the hit spark `spark` at `position`: the
// last effect slot started, or -1.
std::expected<std::int32_t, std::string> start_hit_sparks(
    Game& game, const Vec3& position, std::int32_t spark, std::int32_t colour,
    const AttackOps& ops = default_attack_ops());

// The legend item's glow, awakening and the forced finale motion.
StepError legend_item_step(Game& game, std::size_t row);
StepError legend_item_step(Game& game, std::size_t row, const AttackOps& ops);
// The finale hit on the boss critter.
StepError legend_finale(Game& game, std::size_t row);
StepError legend_finale(Game& game, std::size_t row, const AttackOps& ops);

// One tick of the player in `row` (0..3).
StepError move_player(Game& game, std::size_t row);
StepError move_player(Game& game, std::size_t row, const MotionOps& ops);

// The stages after the inputs, in order; each reads and changes `s`.
StepError collision_move(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops);
StepError resolve_request(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops);
StepError action_stage(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops);
StepError closing_steps(Game& game, std::size_t row, const MotionOps& ops);

// Small operations.
std::expected<Vec3, std::string> add_vec3(const Vec3& a, const Vec3& b);
std::expected<Vec3, std::string> reflect_xz(const Vec3& v, const Vec3& n);
StepError rebuild_rotation(Game& game, std::size_t row);
StepError add_push(Game& game, std::size_t other, const Vec3& v);
void leave_if_exiting(Game& game, std::size_t row);
void apply_stick_magnitude(Game& game, std::size_t row);
bool item_is_kind3(const Game& game, std::size_t item);
std::expected<std::int32_t, std::string> hit_target(Game& game, float amount, float hold,
                                                    std::size_t row, std::int32_t target,
                                                    std::uint32_t flags,
                                                    const std::optional<Vec3>& point,
                                                    const MotionOps& ops = default_motion_ops());
StepError team_move_hit_item(Game& game, std::size_t row, std::int32_t motion, std::size_t item,
                             const Vec3& contact, const MotionOps& ops = default_motion_ops());
StepError play_partner_hit_chain(Game& game, std::size_t row, const Vec3& contact,
                                 const MotionOps& ops = default_motion_ops());
// The charges of the first active power of `kind` sharing a bit with
// `mask` (0 when none), one used up unless they are negative or in world 13.
std::int32_t use_power_charge(Game& game, std::size_t row, std::int32_t kind, std::uint32_t mask);
void pin_effect_entry(std::span<EffectNode> entries, std::size_t index, std::int32_t player,
                      const Vec3& offset);

}  // namespace pmotion

}  // namespace zef::core
