/*
 * Spawns the overlay's camera, two black backdrops and three text entities, all on kOverlayLayer
 * and all inactive or hidden at first. update_overlay in overlay_texts.cpp later finds them by
 * their marker types, fills in text, size and position, and switches the camera on when something
 * is to be shown. Run it once per world: the lookup there finds nothing when two entities carry
 * the same marker.
 */
#include "zef/client/present/overlay_entities.hpp"

#include <array>
#include <memory>

#include "zef/client/app/cameras.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

// Anchors are fractions of the text box measured from its centre, with y upwards, so (-0.5, 0.5)
// pins the top left corner to the entity's translation.
constexpr std::array<float, 2> kTopLeft{-0.5f, 0.5f};
constexpr std::array<float, 2> kTopRight{0.5f, 0.5f};
constexpr std::array<float, 2> kCentre{0.0f, 0.0f};

template <class Marker>
void spawn_backdrop(engine::Commands& commands, float alpha) {
  // One unit square; the real width and height arrive later through custom_size.
  commands.spawn(Sprite{.colour = {0.0f, 0.0f, 0.0f, alpha}, .custom_size = {1.0f, 1.0f}},
                 engine::Transform{}, engine::Visibility::kHidden,
                 engine::VisibilityClass::of<engine::Sprite>(),
                 engine::RenderLayers::layer(kOverlayLayer), Marker{});
}

template <class Marker>
void spawn_text(engine::Commands& commands, float size, std::array<float, 4> colour,
                std::array<float, 2> anchor,
                client::render::TextAlign align = client::render::TextAlign::Left) {
  commands.spawn(Text{"", size, colour, anchor, align},
                 engine::Transform::from_translation(engine::Vec3(0.0f, 0.0f, 1.0f)),
                 engine::Visibility::kHidden, engine::RenderLayers::layer(kOverlayLayer), Marker{});
}

}  // namespace

void spawn_overlay(engine::Commands commands) {
  engine::Camera camera;
  camera.order = kOverlayCameraOrder;
  // update_overlay turns the camera on and off, so an empty overlay costs no pass.
  camera.active = false;
  // Drawn over what the earlier cameras left in the window.
  camera.clear_colour.reset();
  camera.three_d = false;
  commands.spawn(camera, engine::Projection{std::make_shared<PixelOrthographic>()},
                 engine::Transform{}, engine::RenderLayers::layer(kOverlayLayer), OverlayCamera{});
  spawn_backdrop<OverlayBackdrop>(commands, 0.97f);
  spawn_text<OverlayText>(commands, 20.0f, {0.95f, 0.92f, 0.8f, 1.0f}, kTopLeft);
  spawn_text<FpsText>(commands, 16.0f, {1.0f, 1.0f, 0.6f, 1.0f}, kTopRight);
  spawn_backdrop<NetPageBackdrop>(commands, 0.8f);
  spawn_text<NetPageText>(commands, 22.0f, {1.0f, 0.95f, 0.7f, 1.0f}, kCentre,
                          client::render::TextAlign::Centre);
}

}  // namespace zef::play
