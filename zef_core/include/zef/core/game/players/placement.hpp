// Player placement: a player put at a point at level start, a player who
// joins during play put beside the others or at the level's placement point,
// and a player whose pose became unusable moved to a free spot beside
// another player.
//
// A spot is free when it has a floor within reach of the player's floor
// height, shows on screen, is not behind a wall from the anchor player and
// touches no player, blocking item, enemy or critter; a spot blocked only by
// an enemy or critter is kept as the last resort, and the blocker is killed.
// Other modules' operations go through `PlacementOps`, whose default is the
// real modules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/enemies/placement.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// What the placement asks of other modules.
struct PlacementOps {
  std::function<std::expected<std::array<float, 2>, std::string>(const CameraState&, const Vec3&)>
      get_screen_pos;
  std::function<std::expected<std::array<std::int32_t, 4>, std::string>(const CameraState&)>
      screen_margins;
  std::function<std::expected<enemies::ObjectHit, std::string>(Game&, float, const Vec3&,
                                                               const Vec3&, Vec3*, bool)>
      collide_with_objects;
  std::function<std::expected<std::uint32_t, std::string>(Game&, std::size_t, std::size_t)>
      touch_item;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::size_t, std::int32_t,
                                                         std::uint32_t, std::uint32_t,
                                                         const HitVector&, std::int32_t)>
      damage_enemy;
  std::function<std::expected<std::int32_t, std::string>(Game&, float, std::size_t, std::int32_t,
                                                         std::uint32_t, const std::optional<Vec3>&,
                                                         const std::optional<Vec3>&, std::int32_t)>
      damage_critter;
  ContactOps contacts;
};

// A spot that only an enemy or critter blocks, and that contact target.
struct FallbackSpot {
  Vec3 point{};
  std::int32_t contact = 0;
  bool operator==(const FallbackSpot&) const = default;
};

namespace doplayers {

// The real operations.
const PlacementOps& default_placement_ops();

// Level start: the player in play at `point` (on the floor under it, when
// there is one) facing `yaw`; the point and yaw become the level's
// placement point.
StepError place_player_at(Game& game, std::size_t row, const Vec3& point, float yaw,
                          const PlacementOps& ops = default_placement_ops());

// A player joining during play, placed as in the in-level mode.
StepError place_joining_player(Game& game, std::size_t row,
                               const PlacementOps& ops = default_placement_ops());

// Whether `spot` (moved onto its floor and up to the centre height) is free
// for player `row` beside player `anchor`; a spot blocked only by an enemy or
// critter becomes `fallback`.
std::expected<bool, std::string> try_spot_beside(Game& game, std::size_t anchor, std::size_t row,
                                                 Vec3& spot, std::optional<FallbackSpot>& fallback,
                                                 const PlacementOps& ops = default_placement_ops());

// Whether a floor lies within 3.0 of `point` under a probe of `size` x 0.5;
// `point` then takes its height.
std::expected<bool, std::string> floor_near_point(Game& game, float size, Vec3& point);

}  // namespace doplayers

// Finds and takes a free spot for player `row` (in play or waiting at an
// exit): beside the players before it in formation, beside a random other
// player, or at the level's placement point.
StepError get_player_pos(Game& game, std::size_t row, bool joining,
                         const PlacementOps& ops = doplayers::default_placement_ops());

}  // namespace zef::core
