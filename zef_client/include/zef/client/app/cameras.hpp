// The program's cameras, and the HUD's base entities spawned with them.
//
// spawn_cameras (a start-up system) queues, in this order: the front-end
// panel sprite, the world camera with the console's projection (order 0,
// with contrast-adaptive sharpening present but off,
// clearing to `clear_colour`, linear RGBA), the after-world 2D camera
// (order 1, one unit a window pixel), the HUD camera (order 2, layer 1, a
// fixed 512 x 384 area, with the display-to-linear pass) and the three base
// texts. The panel sprite and the texts (layer 0) are drawn by the
// after-world camera.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "zef/client/config/config.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/render/text_2d.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::play {

struct FollowCamera {};
struct AfterWorldCamera {};
struct HudCamera {};
struct Hud {};
struct Banner {};
struct FrontText {};
struct FrontBackdrop {};
struct FrontPanel {};
struct FrontTextCamera {};

// The front end's page text and its panel: drawn over the HUD's pictures
// (the title screen's is opaque) by a camera of their own, after the HUD
// camera and before the overlay.
inline constexpr unsigned kFrontTextLayer = 4;
inline constexpr int kFrontTextCameraOrder = 3;

// The console's perspective: tangents of the half angles, reverse depth
// with no far plane. With `follow_aspect` (the widescreen view) the
// horizontal tangent follows the viewport: aspect x ty.
class ConsoleProjection : public engine::CustomProjection {
 public:
  // From the vertical-and-horizontal field of view in radians (the
  // configuration's camera_fov): tx = tan(fov / 2), ty = tx x 384 / 640.
  static ConsoleProjection from_fov(float fov);

  float tx = 1.0f;
  float ty = 1.0f;
  float near = 1.0f;
  float far_distance = 65536.0f;
  float aspect = 640.0f / 384.0f;
  bool follow_aspect = false;

  engine::Mat4 clip_from_view() const override;
  float far() const override { return far_distance; }
  void resize(float width, float height) override;
};

// The projection of a camera when it is the console's; null otherwise.
ConsoleProjection* console_projection(engine::Projection& projection);

// One unit a pixel of the camera's viewport, centred, y up: the view of the
// overlay camera.
class PixelOrthographic : public engine::CustomProjection {
 public:
  float width = 1.0f;
  float height = 1.0f;

  engine::Mat4 clip_from_view() const override;
  float far() const override;
  void resize(float width, float height) override;
};

// The view of the after-world camera, centred, y up: the 1280 x 896 units of
// the default window cover the viewport's console frame (fit_frame), and the
// area reaches on to the viewport's edges at the same scale. Its texts keep
// their places inside the window at every size and aspect.
class FrameOrthographic : public engine::CustomProjection {
 public:
  float width = 1280.0f;
  float height = 896.0f;

  engine::Mat4 clip_from_view() const override;
  float far() const override;
  void resize(float width, float height) override;
};

// A sprite: its tint, its size in world units and its image (none: the
// engine's white one), drawn by the 2D cameras that see it.
using Sprite = engine::Sprite;

// A text: its anchor in fractions of its box from the centre (-0.5, 0.5 the
// top-left corner), and how its lines align; drawn by draw_texts.
struct Text {
  std::string text{};
  float size = 15.0f;
  std::array<float, 4> colour{1, 1, 1, 1};
  std::array<float, 2> anchor{0, 0};
  client::render::TextAlign align = client::render::TextAlign::Left;
};

// The HUD camera's display-to-linear pass: dither on unless ZEF_NO_DITHER.
client::render::DisplayToLinear hud_display_to_linear(float dither_strength);

void spawn_cameras(engine::Commands& commands, const Presentation& presentation,
                   std::array<float, 4> clear_colour = {0.0f, 0.0f, 0.0f, 1.0f});

}  // namespace zef::play
