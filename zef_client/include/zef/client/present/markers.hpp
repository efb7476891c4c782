// The markers the presentation systems find entities by: the overlay's
// camera and entities, and the movie surface.
#pragma once

namespace zef::play {

// The overlay's 2D camera and its five entities.
struct OverlayCamera {};
struct OverlayText {};
struct OverlayBackdrop {};
struct NetPageText {};
struct NetPageBackdrop {};
struct FpsText {};

// The movie surface.
struct MovieQuad {};

}  // namespace zef::play
