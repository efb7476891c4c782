// The compass: the "COMPASS" model of "POWERUPS" held in front of the game
// camera at a fixed place of the picture with a fixed world orientation, so
// that it turns on screen as the camera turns; drawn at 63/128 opacity.
// Spawned once per level, hidden and at scale 1 on its first frame, then
// placed, scaled and shown or hidden every frame.
#pragma once

#include <cstdint>
#include <span>

#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct CompassObj {};

inline constexpr float kCompassScale = 1.5F;
inline constexpr float kCompassAlpha = 0.4921875F;  // 63 / 128

struct CompassInputs {
  const core::Game& game;
  bool shown = false;  // the compass option on, no extras hidden, no shop or map open
  float fov = 0.0F;    // the game camera's horizontal field of view, radians
  const PackageAssetMap& assets;
};

// Whether the compass shows: the compass word (word 6) of the options block
// is not 0 (Show), extras are not hidden and neither the shop nor the level
// map is open. A block too short to hold the word hides it.
bool compass_shown(std::span<const std::uint8_t> options, bool hide_extras, bool shop_open,
                   bool map_open);

// Where the compass sits for a camera at `eye` with these unit axes.
engine::Vec3 compass_position(float fov, const core::Vec3& eye, const core::Vec3& side,
                              const core::Vec3& up, const core::Vec3& forward);

void sync_compass(engine::World& world, const CompassInputs& in, LookOverrides& looks);

}  // namespace zef::play
