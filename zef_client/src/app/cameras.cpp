/*
 * Builds the cameras, projections and fixed text entities that the presentation draws with.
 * spawn_cameras queues one perspective camera for the world and three flat ones drawn over it in
 * rising order; the flat ones clear nothing, so what lies beneath stays visible. The projection
 * classes share one pattern: resize takes the window's size and stores what clip_from_view later
 * turns into a matrix, and a size that can't be used leaves the last good one in place.
 */
#include "zef/client/app/cameras.hpp"

#include <cmath>

#include "zef/client/present/view_fit.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/engine/render/post_process.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

// The after-world camera's units over the console frame: the default
// window's pixels.
constexpr float kFrameUnitsWide = 1280.0f;
constexpr float kFrameUnitsHigh = 896.0f;

}  // namespace

// The angle is the horizontal one, and the height follows from a 640 by 384 picture. An angle of
// 90 degrees gives tx = 1, ty = 0.6 and an aspect of about 1.667.
ConsoleProjection ConsoleProjection::from_fov(float fov) {
  ConsoleProjection p;
  p.tx = std::tan(fov * 0.5f);
  p.ty = p.tx * 384.0f / 640.0f;
  p.aspect = p.tx / p.ty;
  return p;
}

engine::Mat4 ConsoleProjection::clip_from_view() const {
  float x = tx;
  // Following the aspect keeps the vertical extent and changes the horizontal one: with ty = 0.6
  // an aspect of 2 gives x = 1.2. An aspect that is not finite and positive falls back to tx,
  // which keeps the division below meaningful.
  if (follow_aspect && std::isfinite(aspect) && aspect > 0.0f) x = aspect * ty;
  engine::Mat4 m(0.0f);
  m[0][0] = 1.0f / x;
  m[1][1] = 1.0f / ty;
  m[2][3] = -1.0f;
  // Reversed depth without a far plane: w becomes the distance in front of the camera and depth is
  // near divided by it, so 1 at the near plane and falling towards 0.
  m[3][2] = near;
  return m;
}

void ConsoleProjection::resize(float width, float height) {
  if (width > 0.0f && height > 0.0f) aspect = width / height;
}

// Answers null both for a built-in projection kind and for a custom one of another class, so
// callers must test the result.
ConsoleProjection* console_projection(engine::Projection& projection) {
  auto* custom = std::get_if<std::shared_ptr<engine::CustomProjection>>(&projection.kind);
  return custom == nullptr ? nullptr : dynamic_cast<ConsoleProjection*>(custom->get());
}

engine::Mat4 PixelOrthographic::clip_from_view() const {
  return engine::FixedOrthographic{width, height}.clip_from_view();
}

float PixelOrthographic::far() const {
  // clip_from_view leaves the far plane at the same FixedOrthographic default, so the two agree.
  return engine::FixedOrthographic{}.far;
}

void PixelOrthographic::resize(float w, float h) {
  if (w > 0.0f && h > 0.0f) {
    width = w;
    height = h;
  }
}

engine::Mat4 FrameOrthographic::clip_from_view() const {
  return engine::FixedOrthographic{width, height}.clip_from_view();
}

float FrameOrthographic::far() const {
  return engine::FixedOrthographic{}.far;
}

void FrameOrthographic::resize(float w, float h) {
  // Written as a negated test so that NaN is refused too. The upper bound keeps the casts to 32
  // bits defined.
  if (!(w >= 1.0f && h >= 1.0f && w < 4294967296.0f && h < 4294967296.0f)) return;
  const Frame frame = fit_frame(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  // The fitted frame spans 1280 by 896 units and the rest of the window extends past it. A window
  // 1920 wide whose frame is 1280 wide gets 1920 units.
  width = kFrameUnitsWide * w / static_cast<float>(frame.width);
  height = kFrameUnitsHigh * h / static_cast<float>(frame.height);
}

client::render::DisplayToLinear hud_display_to_linear(float dither_strength) {
  client::render::DisplayToLinear d;
  d.enabled = 1.0f;
  d.frame = {0.0f, 0.0f, 1.0f, 1.0f};
  d.dither = dither_strength;
  return d;
}

void spawn_cameras(engine::Commands& commands, const Presentation& presentation,
                   std::array<float, 4> clear_colour) {
  using engine::Transform;
  using engine::Vec3;
  commands.spawn(Sprite{.colour = {0.0f, 0.0f, 0.0f, 0.6f}, .custom_size = {900.0f, 290.0f}},
                 Transform::from_translation(Vec3(0.0f, -300.0f, -1.0f)), FrontBackdrop{},
                 FrontPanel{}, engine::Visibility::kInherited,
                 engine::VisibilityClass::of<engine::Sprite>(),
                 engine::RenderLayers::layer(kFrontTextLayer));

  engine::Camera world_camera;
  world_camera.order = 0;
  world_camera.clear_colour = clear_colour;
  commands.spawn(world_camera,
                 engine::Projection{std::make_shared<ConsoleProjection>(
                     ConsoleProjection::from_fov(presentation.camera_fov))},
                 Transform{}, FollowCamera{}, engine::ContrastAdaptiveSharpening{});

  engine::Camera after_world;
  after_world.order = 1;
  after_world.clear_colour.reset();
  after_world.three_d = false;
  commands.spawn(after_world, engine::Projection{std::make_shared<FrameOrthographic>()},
                 Transform{}, AfterWorldCamera{});

  engine::Camera hud;
  hud.order = 2;
  hud.clear_colour.reset();
  hud.three_d = false;
  commands.spawn(hud, engine::Projection{engine::FixedOrthographic{512.0f, 384.0f}}, Transform{},
                 engine::RenderLayers::layer(1), HudCamera{},
                 hud_display_to_linear(client::render::dither_strength()));

  engine::Camera front_text;
  front_text.order = kFrontTextCameraOrder;
  front_text.clear_colour.reset();
  front_text.three_d = false;
  commands.spawn(front_text, engine::Projection{std::make_shared<FrameOrthographic>()},
                 Transform{}, engine::RenderLayers::layer(kFrontTextLayer), FrontTextCamera{});

  commands.spawn(Text{"", 15.0f, {1, 1, 1, 1}, {-0.5f, 0.5f}},
                 Transform::from_translation(Vec3(-620.0f, 430.0f, 0.0f)), Hud{});
  commands.spawn(Text{"", 30.0f, {1.0f, 0.9f, 0.4f, 1.0f}, {0, 0}},
                 Transform::from_translation(Vec3(0.0f, 40.0f, 0.0f)), Banner{});
  commands.spawn(Text{"", 26.0f, {1.0f, 0.95f, 0.7f, 1.0f}, {0, 0},
                      client::render::TextAlign::Centre},
                 Transform::from_translation(Vec3(0.0f, 0.0f, 1.0f)),
                 engine::RenderLayers::layer(kFrontTextLayer), FrontText{});
}

}  // namespace zef::play
