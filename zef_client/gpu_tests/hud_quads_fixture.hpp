// The 2D layer's picture check, shared by the image-target test and the
// window test: a synthetic quad list on the HUD camera's layer and the
// start-up overlay over it, first drawing nothing, then one text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "zef/base/image.hpp"
#include "zef/base/png.hpp"
#include "zef/client/app/front_end.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/hd/packages.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/present/overlay_entities.hpp"
#include "zef/client/render/text_2d.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::client::render::testing {

// A front-end package whose texture 0 is an opaque 1 x 1 alpha bitmap.
inline LoadedPackage white_package() {
  testkit::ObjectsFileBuilder objects;
  testkit::TexturesBuilder textures;
  objects.bitmap({.format = 130, .data_offset = textures.add({128}), .size_a = 1, .size_b = 1});
  return {*formats::objects::parse(objects.build().bytes),
          *formats::texdef::parse(testkit::TexDefFileBuilder{}.build()),
          textures.bytes(),
          {},
          {}};
}

// A 100 x 60 quad of front-end image 100 (the package above) at (x, y).
inline core::HudItem white_quad(float x, float y, core::HudColour colour) {
  core::HudItem q;
  q.x = x;
  q.y = y;
  q.width = 100.0f;
  q.height = 60.0f;
  q.colours.fill(colour);
  q.sprite = {1, 100, 0};
  return q;
}

inline std::array<std::uint8_t, 4> rgba_at(const Rgba8Image& image, std::uint32_t x,
                                           std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

inline std::size_t changed_pixels(const Rgba8Image& a, const Rgba8Image& b, std::uint32_t x0,
                                  std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  std::size_t changed = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      if (rgba_at(a, x, y) != rgba_at(b, x, y)) ++changed;
    }
  }
  return changed;
}

// On a 512 x 384 `target` that earlier cameras of `world` clear: a HUD
// camera showing an opaque red quad at (20, 20) and a half-transparent
// green one over it at (60, 40); then the overlay as spawned at start-up,
// its camera active on the target while it shows nothing (the picture must
// not change), then showing a text anchored at its top-left corner on
// (-200, 100). `frame` runs the app and takes the target's picture; the
// last one is kept as `picture`.
inline void check_quads_and_overlay_text(engine::World& world, const engine::RenderTarget& target,
                                         const std::function<Rgba8Image()>& frame,
                                         const std::filesystem::path& picture) {
  constexpr std::uint32_t kWidth = 512;
  constexpr std::uint32_t kHeight = 384;
  engine::Camera hud;
  hud.order = 2;
  hud.three_d = false;
  hud.target = target;
  hud.clear_colour.reset();
  world.spawn(hud, engine::Projection{engine::FixedOrthographic{512, 384}}, engine::Transform{},
              engine::RenderLayers::layer(play::kHudLayer));

  play::FrontEnd front;
  front.front_packages.push_back(white_package());
  world.insert_resource(std::move(front));
  world.insert_resource(play::LevelPackageSet{.names = {"STATIC"}});
  const std::vector<core::HudItem> quads{white_quad(20, 20, {128, 0, 0, 128}),
                                         white_quad(60, 40, {0, 128, 0, 64})};
  play::draw_hud_quads(world, quads, 512.0f, std::nullopt, 0);
  const Rgba8Image hud_only = frame();
  ASSERT_EQ(hud_only.width, kWidth);
  ASSERT_EQ(hud_only.height, kHeight);

  engine::CommandQueue queue;
  play::spawn_overlay(engine::Commands(queue, world.entities()));
  queue.apply(world);
  engine::Entity overlay_camera{};
  for (auto [e] : world.query<engine::Entity, engine::With<play::OverlayCamera>>()) {
    overlay_camera = e;
  }
  auto& camera = *world.get_mut<engine::Camera>(overlay_camera);
  camera.target = target;
  camera.active = true;
  play::draw_texts(world);
  EXPECT_EQ(changed_pixels(frame(), hud_only, 0, 0, kWidth, kHeight), 0u)
      << "an overlay that draws nothing keeps the earlier cameras' pixels";

  // 56 and 92 pixels from the left and top edges.
  engine::Entity text{};
  for (auto [e] : world.query<engine::Entity, engine::With<play::OverlayText>>()) text = e;
  world.get_mut<play::Text>(text)->text = "Overlay";
  *world.get_mut<engine::Transform>(text) =
      engine::Transform::from_translation(engine::Vec3(-200.0f, 100.0f, 1.0f));
  *world.get_mut<engine::Visibility>(text) = engine::Visibility::kVisible;
  play::draw_texts(world);
  const Rgba8Image shown = frame();

  EXPECT_NE(rgba_at(hud_only, 30, 30), rgba_at(hud_only, 5, 5)) << "first quad";
  EXPECT_NE(rgba_at(hud_only, 150, 90), rgba_at(hud_only, 130, 30))
      << "the second quad, half transparent, over the first";
  EXPECT_GT(changed_pixels(shown, hud_only, 56, 92, 56 + 80, 92 + 24), 40u)
      << "glyphs right of and below the anchor";
  EXPECT_EQ(changed_pixels(shown, hud_only, 0, 0, 54, kHeight), 0u) << "none left of it";
  EXPECT_EQ(changed_pixels(shown, hud_only, 0, 0, kWidth, 90), 0u) << "none above it";

  std::filesystem::create_directories(picture.parent_path());
  EXPECT_TRUE(png::write_file(picture, shown));
}

}  // namespace zef::client::render::testing
