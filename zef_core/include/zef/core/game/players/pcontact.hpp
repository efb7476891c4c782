// Player contacts: what a player's move from its collision centre A towards
// a wanted point B runs into, and what that does to the player.
//
// Bodies (`player_contact`, `enemy_contact`) answer the touched player,
// enemy or critter and a point to push out to; `contact_slide` turns such a
// point into a change of the displacement and the pending push. Items
// (`item_contact`) let the pick-up logic react to every touched item and
// answer the nearest blocking one; `warp_check` runs the warp pads. After
// the wall and floor resolution, `track_floor` keeps the floor object, the
// object ridden and the slope value, and `hazard_damage` hurts a player on a
// hazardous surface. `hit_reaction` turns the hits gathered in a tick into
// an animation request, a knock-back and a hit spark.
//
// The other modules' operations are called through `ContactOps`, whose
// default is the real modules, so tests choose what enemies, critters,
// items, the view test and the cues answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// A contact target: none, an enemy index, or a critter (kCritter + its number).
namespace contact_target {
inline constexpr std::int32_t kNone = -1;
inline constexpr std::int32_t kCritter = 0x10000;
}  // namespace contact_target

// Player record fields of the contacts.
namespace contact_field {
inline constexpr std::size_t kKnockBack = 2120;       // f32 x3, units per second
inline constexpr std::size_t kSlope = 2196;           // f32
inline constexpr std::size_t kHitFlagsBefore = 2224;  // u32: the hit flags of the last tick
inline constexpr std::size_t kHitVector = 2228;       // f32 x3
inline constexpr std::size_t kHazardTime = 2244;      // f32: earliest time of the next hazard hit
inline constexpr std::size_t kWarpRearm = 2324;       // i32
inline constexpr std::size_t kWarpCountdown = 2328;   // i32, frames
inline constexpr std::size_t kWarpTarget = 2332;      // f32 x3
inline constexpr std::uint16_t kFloorChanged = 0x1;   // motion bits
inline constexpr std::uint16_t kAttached = 0x20;
}  // namespace contact_field

// Attribute word bits of collision objects that the contacts read.
namespace object_bit {
inline constexpr std::uint32_t kSlide = 0x8;
inline constexpr std::uint32_t kMoving = 0x1000;
inline constexpr std::uint32_t kRidersExclusive = 0x4000;
inline constexpr std::uint32_t kHazardClass = 0xF0000;
inline constexpr std::uint32_t kHarmless = 0x2000000;
inline constexpr std::uint32_t kHolding = 0x4000000;
inline constexpr std::uint32_t kHolding2 = 0x8000000;
inline constexpr std::uint32_t kHoldingSet = 0x20000000;
}  // namespace object_bit

// The floor the wall and floor resolution found.
struct FloorRecord {
  static constexpr std::uint32_t kNoFloor = 2;
  std::uint32_t kind = kNoFloor;
  std::uint64_t object = 0;
  Vec3 normal{};
  bool operator==(const FloorRecord&) const = default;
};

// The answer of `sweep_blocked`.
struct Blocked {
  bool blocked = false;
  Vec3 point{};
  bool operator==(const Blocked&) const = default;
};

// The answer of `contact_slide`: clipped axes and 1 / spf.
struct Slide {
  std::int32_t clipped = 0;
  float rate = 0.0F;
  bool operator==(const Slide&) const = default;
};

// The last contact `item_contact` took.
struct ItemFound {
  bool found = false;
  std::size_t item = 0;
  bool operator==(const ItemFound&) const = default;
};

// What the contacts ask of other modules.
struct ContactOps {
  std::function<std::expected<std::vector<std::size_t>, std::string>(const Game&, float,
                                                                     const Vec3&)>
      find_enemies_near;
  std::function<std::expected<std::optional<critter_hits::CritterStrike>, std::string>(
      Game&, float, const Vec3&, const Vec3&, std::int32_t, std::optional<std::int16_t>,
      std::optional<std::size_t>)>
      attack_critters;
  std::function<std::int32_t(const Game&, std::size_t)> critter_kind;
  // The body radius of a critter (its TYPE f32 at 124).
  std::function<float(const Game&, std::size_t)> critter_radius;
  std::function<std::expected<std::uint32_t, std::string>(Game&, std::size_t, std::size_t)>
      touch_item;
  // The side of the view volume, widened by a margin, that a point lies beyond.
  std::function<std::expected<std::int32_t, std::string>(const ViewVolume&, float, const Vec3&)>
      view_volume_test;
  std::function<StepError(Game&, std::int32_t, const Vec3&)> play_world_contact;
  std::function<void(Game&, std::uint32_t, std::uint64_t)> new_help_at_player;
  std::function<std::expected<bool, std::string>(Game&, float, std::size_t, std::int32_t,
                                                 std::uint32_t, const HitVector&)>
      damage_player;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::int32_t,
                                                         const std::optional<Vec3>&, std::uint32_t)>
      start_effect;
};

namespace pcontact {

// The real operations.
const ContactOps& default_contact_ops();

// a + b, each component one console add.
std::expected<Vec3, std::string> add_vec3(const Vec3& a, const Vec3& b);

// Whether a wall (normal y within +-0.866) stands between p and q: a sweep of
// radius 0.1 that stops at the first contact.
std::expected<Blocked, std::string> sweep_blocked(Game& game, const Vec3& p, const Vec3& q,
                                                  std::uint32_t exclusion);

// The nearest other player (state 1 or 4, not attached) that the move a-b of
// body radius `radius` and half-height `height` touches, or -1; `out` gets
// the push-out point. With `stop_at_first`, the first touched player.
std::expected<std::int32_t, std::string> player_contact(
    Game& game, float radius, float height, std::size_t row, const Vec3& a, const Vec3& b,
    Vec3& out, bool stop_at_first, const ContactOps& ops = default_contact_ops());

// The nearest enemy or critter the move touches (a contact target); `out`
// gets the contact point, the push-out point of a single contact, or a.
std::expected<std::int32_t, std::string> enemy_contact(
    Game& game, float radius, float height, std::size_t row, const Vec3& a, const Vec3& b,
    Vec3& out, const ContactOps& ops = default_contact_ops());

// Clips the displacement d towards contact point k (wanted point w = a + d)
// in x and z; an axis it cannot clip goes into the pending push.
std::expected<Slide, std::string> contact_slide(Game& game, std::size_t row, Vec3& d, const Vec3& w,
                                                const Vec3& k);

// The items the move a-b touches, each handed to the pick-up logic; answers
// the number of blocking contacts. `out` gets the point the body may reach at
// the chosen contact (and b too with `update_b`).
std::expected<std::int32_t, std::string> item_contact(
    Game& game, float radius, float height, std::size_t row, const Vec3& a, Vec3& b, Vec3* out,
    bool stop_at_first, ItemFound* found, bool update_b,
    const ContactOps& ops = default_contact_ops());

// Whether item `item` lies ahead of a move from (x0, z0) along (dx, dz).
std::expected<bool, std::string> item_ahead(const Game& game, std::size_t item, float x0, float z0,
                                            float dx, float dz);

// The warp pads: 0 nothing, 1 a warp pending or running, 2 the jump happens
// now (d holds it).
std::expected<std::int32_t, std::string> warp_check(Game& game, float radius, std::size_t row,
                                                    float x0, float z0, Vec3& d,
                                                    const ContactOps& ops = default_contact_ops());

// Keeps the floor object, the object ridden and the slope value; 1 when the
// horizontal displacement was cleared because the player may not ride.
std::expected<std::int32_t, std::string> track_floor(Game& game, std::size_t row,
                                                     const FloorRecord& floor, Vec3& d);

// Hurts the player on a hazardous object, at most once a second; the
// knock-back runs from (x2, z2) to (x1, z1).
StepError hazard_damage(Game& game, std::size_t row, std::uint64_t object, float x1, float z1,
                        float x2, float z2, const ContactOps& ops = default_contact_ops());

// The tick's hit reaction: an animation request code (0 none, 1-3 flinches,
// 10-31 knock-backs, odd from behind, 200, 300, 301). `facing` gets the new
// facing of a knock-back.
std::expected<std::int32_t, std::string> hit_reaction(
    Game& game, float yaw, std::size_t row, float& facing,
    const ContactOps& ops = default_contact_ops());

// Knock-back velocity += k x hit vector.
StepError add_knockback(PlayerRecord& record, float k);

}  // namespace pcontact

}  // namespace zef::core
