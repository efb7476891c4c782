// The per-frame update of one live effect: placement on its parent, motion
// and spin, timing and strength, hits, walls and floors, death and chaining,
// sequence steps and the end-of-life actions, then the write-back of its
// transform and its streak quad. All float steps are console-exact except
// the streak quad, which only the display reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::effects {

// Death codes of one frame: 0 lives on, 1 dies, 2 and 3 hit a target,
// -1 vanishes, -2 a spent firework.
namespace death {
inline constexpr std::int32_t kLives = 0;
inline constexpr std::int32_t kDies = 1;
inline constexpr std::int32_t kVanishes = -1;
inline constexpr std::int32_t kFireworkSpent = -2;
}  // namespace death

// What the hit tests see of one effect's frame and may change.
struct EffectFrame {
  std::size_t slot = 0;
  Vec3 previous{};  // the node's position before this frame
  Vec3 position{};
  Mat3 rotation{};
  bool changed = false;  // the transform moved or turned this frame
  float radius = 0.0F;
  float damage = 0.0F;
  float hold_base = 0.0F;  // the immunity stamped on players and items
  float hold = 0.0F;       // the immunity stamped on enemies
  float remaining = 0.0F;
  float facing_x = 0.0F;
  float facing_z = 0.0F;
  bool area = false;
  std::int16_t hits_at_start = 0;
  bool wall_surface = false;  // a wall stopped it on a surface that sounds
};

// The answer of one hit test: the code so far, and whether it goes straight
// to the death decision (no further tests, no walls or floor).
struct HitOutcome {
  std::int32_t code = 0;
  bool decided = false;
  bool operator==(const HitOutcome&) const = default;
};

using HitTest = std::function<std::expected<HitOutcome, std::string>(Game&, EffectFrame&,
                                                                     std::int32_t code_so_far)>;

// The hit tests and the world-object break that the update calls.
struct EffectHitOps {
  HitTest players;
  HitTest enemies;
  HitTest critters;
  HitTest items;
  std::function<StepError(Game&, std::uint64_t surface, const Vec3& point)> break_world_object;
};

// The hit tests and the world-object break of the game.
const EffectHitOps& default_effect_hit_ops();

// One frame of slot `slot`; an error leaves the effect as far as it got.
StepError update_effect_nodes(Game& game, std::size_t slot,
                              const EffectHitOps& ops = default_effect_hit_ops());

// The process_effects step over `ops`.
StepError process_effects_with(Game& game, const EffectHitOps& ops);

// Component j of the row vector v times the 3x3 matrix m.
std::expected<float, std::string> vec_times_mat3(const Vec3& v, const Mat3& m, std::size_t j);

// The 4x4 matrix of an enemy record (bytes 16-79).
Mat4 read_enemy_matrix(const EnemyRecord& record);

// The critter node a live effect hangs from, while that critter lives.
struct CritterLink {
  std::size_t critter = 0;
  std::uint64_t kind = 0;
  std::size_t node = 0;
};
std::optional<CritterLink> critter_node_link(const Game& game, std::size_t slot);

// World matrix `world` taken off the critter node's chain.
std::expected<Mat4, std::string> local_from_critter_chain(const Game& game, const CritterLink& link,
                                                          Mat4 world);

// The rotation that faces along `velocity` (rows up, side, forward), turned
// to the camera's forward when there is one; the identity for a slow one.
std::expected<Mat3, std::string> orientation_from_velocity(const Vec3& velocity,
                                                           const std::optional<Vec3>& camera);

// The camera's forward vector; none without a camera.
std::optional<Vec3> camera_forward(const Game& game);

// Recomputes the node's four streak corners (plain float).
void update_streak_quad(Game& game, std::size_t slot);

// Two boss-44 minions at +-pi/4 of the rotation's forward, 3 units from `at`.
StepError spawn_impact_minions(Game& game, const Mat3& rotation, const Vec3& at);

// Three steps of the game's generator at once.
std::uint32_t triple_seed_step(std::uint32_t seed);

// One sphere sweep through the static grid for effects.
struct WallSweep {
  std::optional<SweepHit> hit;
  bool surface = false;  // the hit's surface sounds
};
std::expected<WallSweep, std::string> sweep_walls(Game& game, float radius, const Vec3& from,
                                                  const Vec3& to);

// Step 10: the wall sweep (flag bit 2) and landing (flag bit 6). Answers the
// death code and whether the wall decided it (no floor step).
std::expected<HitOutcome, std::string> walls_and_floor(Game& game, EffectFrame& frame,
                                                       const EffectHitOps& ops);

// Puts a chained effect on the floor below its position.
StepError snap_to_floor(Game& game, EffectFrame& frame);

}  // namespace zef::core::effects
