// The critter behaviours: the per-tick update of every critter chain, the
// choice of targets and moves, the turning toward goals and the playing of
// the chosen moves. The sources are split by concern: update.cpp (the loop,
// death and waking), targeting.cpp (rating, turning, the floor), targets.cpp
// (the target list and wound level), move_choice.cpp (lookups, state and
// reaction choice), attack_choice.cpp (code-35, pattern, attack and goal
// moves) and animate.cpp (the move player and the pose).
//
// Every operation answers with an error text or nothing; the first error
// ends the update, and what was written before it stays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace critter_ai {

// Eight words: minimum and maximum distance, cone angle, minimum cosine,
// lowest and highest wound level, largest anchor distance, largest height
// difference.
using TargetRequest = std::array<float, 8>;

// Request kinds: 1 applies the request's limits, 0 rates plainly.
inline constexpr std::int32_t kLimitedRating = 1;

// Rejection scores of a rating.
inline constexpr float kRejectWound = 1.2e21F;
inline constexpr float kRejectNear = 1.01e21F;
inline constexpr float kRejectFar = 1.02e21F;
inline constexpr float kRejectHeight = 1.03e21F;
inline constexpr float kRejectCone = 1.1e21F;
inline constexpr float kRejected = 1.0e21F;  // a score from here up is a rejection

struct Rating {
  float score = 0.0F;
  float cosine = 0.0F;
  float distance = 0.0F;
  float dir_x = 0.0F;
  float dir_z = 0.0F;
  bool operator==(const Rating&) const = default;
};

// --- the update (update.cpp) ---

// One tick of every critter.
StepError update_critters(Game& game);
// The critter starts dying: experience to the players in play, life to its members.
StepError critter_death(Game& game, std::size_t slot);
// The critter and its chain wake (state 3); a boss starts its fight.
void wake_critter(Game& game, std::size_t slot);
// What the end of a death starts outside the critter table.
struct DeathOps {
  std::function<StepError(Game&, const Vec3& at, std::size_t item)> start_bag_effect;
};
const DeathOps& default_death_ops();
StepError drop_carried_item(Game& game, std::size_t slot, const DeathOps& ops);

// Player `row`, when in play, gains `amount` (truncated) of experience for
// the damage it dealt (death.cpp).
StepError award_kill_experience(Game& game, float amount, std::size_t row);
// Next move, pending pattern and chosen target become -1.
void clear_next_moves(std::span<std::optional<CritterInstance>> slots, std::size_t slot);

// --- targeting and turning (targeting.cpp) ---

TargetRequest read_request(std::span<const std::uint8_t> bytes, std::size_t offset);
// The goal point rated against the request from the critter's aim point.
std::expected<Rating, std::string> rate_target(
    std::span<const std::optional<CritterInstance>> slots, std::size_t slot, std::int32_t kind,
    const TargetRequest& request, const Vec3& goal);
// The update's choice of one target player for a fighting critter.
StepError choose_single_target(Game& game, std::size_t slot);
// Turns the body toward the move's goal by at most the move's turn rate.
StepError turn_to_goal(Game& game, std::size_t slot, std::int16_t move);
// Turns a node of the critter's chain head toward a yaw and pitch, within limits.
StepError turn_node_toward(std::span<std::optional<CritterInstance>> slots, std::size_t slot,
                           std::size_t node, float yaw, float pitch, float yaw_limit,
                           float pitch_limit);
// Stands the critter on the floor below it; the probe's first hit.
std::expected<SweepHit, std::string> snap_to_floor(Game& game, std::size_t slot);

// max(lo, min(hi, v)): defined for any bounds, NaN ones included.
float clamp_to(float v, float lo, float hi);

// --- targets and wound level (targets.cpp) ---

StepError build_target_list(Game& game, std::size_t slot);
// The player of the best entry for the request, or -1. With `parent_fallback`
// a critter without entries asks its chain head (at most 16 heads deep).
std::expected<std::int32_t, std::string> choose_target(Game& game, std::size_t slot,
                                                       std::int32_t kind,
                                                       const TargetRequest& request,
                                                       bool parent_fallback);
float max_target_distance(std::span<const std::optional<CritterInstance>> slots, std::size_t slot);
StepError update_wound_level(Game& game, std::size_t slot);
StepError forget_old_hits(Game& game, std::size_t slot);

// --- move choice (move_choice.cpp) ---

// The ready move of logic code `code` that has been ready longest, or -1;
// forced: cooldowns do not count, and code 32 stands in for a missing code.
std::int16_t find_move_of_type(const Game& game, std::size_t slot, std::int32_t code, bool forced);
StepError choose_move_by_state(Game& game, std::size_t slot);
StepError choose_idle_move(Game& game, std::size_t slot);
StepError choose_follower_move(Game& game, std::size_t member);
StepError copy_leader_pattern(Game& game, std::size_t leader, std::size_t member);

// --- attack, pattern and goal choice (attack_choice.cpp) ---

bool move_unavailable(const Game& game, std::size_t slot, std::int16_t move);
StepError choose_player_attack_move(Game& game, std::size_t slot);
StepError choose_pattern_or_attack(Game& game, std::size_t slot);
// 2 prefers move b over move a, 1 or 0 keeps a.
std::uint32_t prefer_move(const Game& game, std::size_t slot, std::int16_t a, std::int16_t b);
StepError choose_goal_move(Game& game, std::size_t slot);

// --- the move steps (move_steps.cpp) ---

// What the hit frames start: the DAMG actions and the SFXX chains.
struct FrameOps {
  std::function<StepError(Game&, std::size_t, std::int64_t, std::int32_t, bool)> run_damg;
  std::function<std::expected<std::int32_t, std::string>(
      Game&, std::size_t, std::int64_t, const std::optional<Vec3>&, bool, std::int32_t)>
      play_sfxx_chain;
};
const FrameOps& default_frame_ops();

// Who the move aims at and where its active node is.
StepError track_move_target(Game& game, std::size_t slot, std::int16_t move);
// The DAMG actions and effects of the move that fire on clip frame `frame`.
StepError run_move_frames(Game& game, std::size_t slot, std::int16_t move, std::int16_t frame,
                          const FrameOps& ops = default_frame_ops());
// The move's locomotion: false for a tethered critter, without a tether
// range, or when the collision move says so (the caller then turns the
// critter to its goal).
std::expected<bool, std::string> step_move(Game& game, std::size_t slot, std::int16_t move);
// Turns the two aiming joints toward the target player, or back to rest.
StepError aim_joints(Game& game, std::size_t slot, bool tracking, std::int16_t move);
// One joint toward `target` (none: back to 0) within its limits; the yaw and
// pitch are kept at record bytes `yaw_at` and `pitch_at`.
StepError aim_joint(Game& game, std::size_t slot, std::size_t node,
                    const std::optional<Vec3>& target, const std::array<float, 4>& limits,
                    std::size_t yaw_at, std::size_t pitch_at);
// `current` turned toward `desired` by at most spf x pi/2.
std::expected<float, std::string> turn_toward(float spf, float desired, float current);

// --- the move player (animate.cpp) ---

StepError CritterAnimate(Game& game, std::size_t slot);

}  // namespace critter_ai

namespace critters {

// An i16 of the critter's MOVE record m: "critter MOVE before the chunk" or "critter
// MOVE past the chunk" outside its list.
std::expected<std::int16_t, std::string> read_move_i16(const Game& game, std::size_t slot,
                                                       std::int64_t move, std::size_t offset);

// The critter's shrink words take the level's current shrink.
void store_time_scale(Game& game, std::size_t slot);

// Poses the critter's part of its chain head's model into the head's node
// matrices ("critter pose: ..." on failure).
StepError pose_critter(Game& game, std::size_t slot);

// Who owns model node `node` of chain head `head`: the member whose root
// node is the node or an ancestor of it, else the head.
std::size_t pose_node_owner(const Game& game, std::size_t head, std::size_t node);

}  // namespace critters

}  // namespace zef::core
