// Player collision: one body's step through the collision world.
//
// The motion step sweeps a body along its displacement with one slide along
// the surface hit (`sweep_move`) and follows the ground under the target with
// downward probes (`collide_walls`, `settle_on_ground`). A body's ground
// state passes in and out through `GroundContact`.
//
// Failures return at once: the displacement and the `GroundContact` keep
// what the steps before the failure wrote. Texts are static ("numeric
// domain", "wall result without contact", "non-finite contact basis" or the
// sweeps' own); only `trial_move` returns owned texts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/collision/item_sweep.hpp"
#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core::player_collision {

using collision::Outcome;

// A hit as the routines hand it on, with its world normal.
struct WallContact {
  std::uint64_t node = 0;
  std::uint64_t triangle = 0;
  Vec3 contact{};
  Vec3 normal{};
  bool operator==(const WallContact&) const = default;
};

// Sweep outcomes.
inline constexpr std::int32_t kClear = 0;
inline constexpr std::int32_t kSlid = 1;     // or a stop node in motion state 143
inline constexpr std::int32_t kStopped = 2;  // a stop node

struct SweepMoveResult {
  std::int32_t outcome = kClear;
  std::optional<WallContact> hit;
  bool operator==(const SweepMoveResult&) const = default;
};

// Ground codes of `collide_walls` and `settle_on_ground`.
inline constexpr std::int32_t kNoGround = -2;
inline constexpr std::int32_t kBlocked = -1;  // the whole displacement cancelled
inline constexpr std::int32_t kUnsettled = 0;
inline constexpr std::int32_t kResting = 1;
inline constexpr std::int32_t kSettled = 2;

// Bit 15 of `GroundContact::flags`: no snap down to ground 0.2 or more below.
inline constexpr std::uint32_t kAirborne = 0x8000;

// One body's ground state, in and out of `collide_walls`.
struct GroundContact {
  std::optional<std::uint64_t> standing;  // node stood on after the previous step
  std::optional<std::uint64_t> swept;     // node hit by this step's sweep
  std::optional<std::uint64_t> ground;    // node of the ground under the target
  std::optional<std::uint64_t> special;   // node of the probe's second slot
  float special_y = 0.0F;
  SweepHit ground_hit{};  // kind 2 without ground
  Vec3 ground_normal{};
  float rest_y = 0.0F;
  std::uint32_t flags = 0;
  std::int32_t state = 0;  // 1 allows the stand-still height adjustment
  float body_y = 0.0F;
  bool operator==(const GroundContact&) const = default;
};

// The values a trial move runs with.
struct TrialBody {
  float radius = 0.0F;
  std::int32_t motion_state = 0;
  float reach = 0.0F;
  GroundContact contact;
  float fallback_y = 0.0F;
};

Outcome<Vec3> add_vectors(const Vec3& a, const Vec3& b);

// p + o, with o turned by the orientation `m` unless flag bit 1 is set; p
// itself with flag bit 0. Fails with "numeric domain".
std::expected<Vec3, std::string> offset_point(const Vec3& p, const Vec3& o, std::uint32_t flags,
                                              const Mat3& m);

// The world normal of hit h (kind 0 or 1), snapped to +-y beyond 0.999.
Outcome<Vec3> hit_normal(const CollisionWorld& world, const SweepHit& h);

// A wall sweep from a to b: its first hit with the normal, if any.
Outcome<std::optional<WallContact>> sweep_with_normal(CollisionWorld& world, float radius,
                                                      const Vec3& a, const Vec3& b);

// Sweeps the body from s along d and slides d along the surface hit.
Outcome<SweepMoveResult> sweep_move(CollisionWorld& world, float radius, std::int32_t motion_state,
                                    const Vec3& s, Vec3& d);

// Pushes the target p + d out of the wall (point w, normal n) in x and z:
// 0 when clear of it, 1 when pushed, -1 when a component was cancelled.
Outcome<std::int32_t> wall_response(float radius, const Vec3& p, Vec3& d, const Vec3& w,
                                    const Vec3& n);

// Ground following under the target p + d: a ground code.
Outcome<std::int32_t> collide_walls(CollisionWorld& world, float radius, float reach,
                                    GroundContact& s, const Vec3& p, Vec3& d,
                                    std::int32_t sweep_outcome,
                                    const std::optional<WallContact>& wall, float fallback_y);

// Settles the moved target p + d on the ground below it: a ground code.
Outcome<std::int32_t> settle_on_ground(float radius, float bottom, const Vec3& p, bool ledge,
                                       CollisionWorld& world, Vec3& d, GroundContact& s);

// Whether a move from a to b is blocked.
std::expected<bool, std::string> trial_move(CollisionWorld& world, TrialBody& body, const Vec3& a,
                                            const Vec3& b);

// The contact frame of hit h: rows u axis, normal, w axis.
Outcome<Mat3> contact_basis(const CollisionWorld& world, const SweepHit& h);

}  // namespace zef::core::player_collision
