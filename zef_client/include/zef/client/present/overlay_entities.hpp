// The overlay's camera and its five entities: drawn over everything on render
// layer 2, all hidden and the camera inactive until the overlay texts show
// them (overlay_texts.hpp).
#pragma once

#include "zef/engine/commands.hpp"
#include "zef/engine/render/camera.hpp"

namespace zef::play {

inline constexpr unsigned kOverlayLayer = 2;
inline constexpr int kOverlayCameraOrder = 3;

// The overlay camera's view: one unit a pixel of its viewport, centred, y up.
class PixelOrthographic : public engine::CustomProjection {
 public:
  float width = 1.0f;
  float height = 1.0f;

  engine::Mat4 clip_from_view() const override;
  float far() const override;
  void resize(float width, float height) override;
};

// Queues, in this order: the overlay camera, the options backdrop and text,
// the frame-rate text, the network page's backdrop and text.
void spawn_overlay(engine::Commands commands);

}  // namespace zef::play
