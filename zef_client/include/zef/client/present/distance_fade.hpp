// Distance fade: objects with DistanceFade are transparent at the game
// camera's plane and opaque from their distance on, in the console's alpha
// steps, written into their material's tint alpha when it moves.
#pragma once

#include "zef/client/scene/level_scene.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The material alpha at `depth` in front of the camera for an object opaque
// from `distance` on.
float distance_fade_alpha(float distance, float depth);

// The system: nothing without a game camera; writes a material only when
// its alpha is more than 0.0001 away.
void apply_distance_fade(engine::World& world);

}  // namespace zef::play
