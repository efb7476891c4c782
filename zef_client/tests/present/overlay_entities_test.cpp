/*
 * Runs spawn_overlay once in an empty world and checks what it leaves there: an inactive overlay
 * camera and five hidden entities, two backdrops and three texts, all on render layer 2. Each
 * entity is found by its marker type, which must therefore be unique in the world.
 */
#include "zef/client/present/overlay_entities.hpp"

#include <gtest/gtest.h>

#include "zef/client/app/cameras.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

// A wrong count is reported as a failure without stopping the test. With none found it returns a
// default entity, so the lookups that follow cannot be relied on after that failure.
template <class Marker>
engine::Entity only(engine::World& world) {
  std::vector<engine::Entity> found;
  for (auto [e] : world.query<engine::Entity, engine::With<Marker>>()) found.push_back(e);
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? engine::Entity{} : found.front();
}

TEST(SpawnOverlay, SixEntitiesOnTheOverlayLayerHiddenAndTheCameraInactive) {
  engine::World world;
  auto system = engine::make_system(&spawn_overlay);
  system->run(world);
  // Whatever the system queued takes effect only here, so the queries must come after it.
  system->apply_deferred(world);

  const engine::Entity camera = only<OverlayCamera>(world);
  const auto& cam = *world.get<engine::Camera>(camera);
  EXPECT_GT(cam.order, kFrontTextCameraOrder) << "over the front end's text";
  EXPECT_FALSE(cam.active);
  EXPECT_FALSE(cam.clear_colour.has_value()) << "drawn over the earlier cameras";
  EXPECT_FALSE(cam.three_d);
  EXPECT_FALSE(cam.viewport.has_value());

  // The order of this list is the expected order of creation, and the later checks use its
  // indices: 0 and 3 are backdrops, 1, 2 and 4 are texts.
  const std::array drawn{only<OverlayBackdrop>(world), only<OverlayText>(world),
                         only<FpsText>(world), only<NetPageBackdrop>(world),
                         only<NetPageText>(world)};
  engine::Entity previous = camera;
  for (const engine::Entity e : drawn) {
    // In a fresh world later entities compare greater, so the comparison stands for the order of
    // creation.
    EXPECT_LT(previous, e) << "created in the stated order";
    previous = e;
    EXPECT_EQ(*world.get<engine::Visibility>(e), engine::Visibility::kHidden);
    EXPECT_EQ(*world.get<engine::RenderLayers>(e), engine::RenderLayers::layer(2));
  }
  EXPECT_EQ(*world.get<engine::RenderLayers>(camera), engine::RenderLayers::layer(2));
  EXPECT_EQ(world.get<Sprite>(drawn[0])->custom_size, (std::array<float, 2>{1.0f, 1.0f}));
  EXPECT_EQ(world.get<Sprite>(drawn[0])->colour[3], 0.97f);
  EXPECT_EQ(world.get<Sprite>(drawn[3])->colour[3], 0.8f);
  EXPECT_EQ(world.get<Text>(drawn[1])->anchor, (std::array<float, 2>{-0.5f, 0.5f}));
  EXPECT_EQ(world.get<Text>(drawn[2])->anchor, (std::array<float, 2>{0.5f, 0.5f}));
  EXPECT_EQ(world.get<engine::Transform>(drawn[4])->translation.z, 1.0f);
  EXPECT_EQ(world.get<Text>(drawn[1])->align, client::render::TextAlign::Left);
  EXPECT_EQ(world.get<Text>(drawn[4])->align, client::render::TextAlign::Centre);
}

}  // namespace
}  // namespace zef::play
