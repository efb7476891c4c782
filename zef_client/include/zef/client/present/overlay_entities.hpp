// The overlay's camera and its five entities: drawn over everything on render
// layer 2, all hidden and the camera inactive until the overlay texts show
// them (overlay_texts.hpp).
#pragma once

#include "zef/client/app/cameras.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/render/camera.hpp"

namespace zef::play {

inline constexpr unsigned kOverlayLayer = 2;
inline constexpr int kOverlayCameraOrder = 4;

// Queues, in this order: the overlay camera, the options backdrop and text,
// the frame-rate text, the network page's backdrop and text.
void spawn_overlay(engine::Commands commands);

}  // namespace zef::play
