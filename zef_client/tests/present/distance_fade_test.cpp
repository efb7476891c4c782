/*
 * Covers the alpha computed from a distance and a depth, then the pass that writes such alphas
 * into the materials of a world. The pass tests share one small world with a camera, two stored
 * materials and three entities. They look at the tint alpha and at the store's count of
 * modification notices, because an alpha that has not moved must leave its material untouched.
 */
#include "zef/client/present/distance_fade.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "zef/client/render/package_materials.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;
using client::render::MaterialHandle;
using client::render::MaterialStore;
using MaterialSlot = engine::MeshMaterial3d<GsMaterial>;

TEST(DistanceFade, AlphaSteps) {
  struct Case {
    std::string name;
    float distance;
    float depth;
    float alpha;
  };
  // Depth 5 of 10 gives 63/128, not 0.5. Distance 0 leaves no ramp: the camera plane is still 0
  // and everything in front of it is 1. A NaN depth counts as not in front.
  const Case cases[] = {
      {"behind the camera", 10.0f, -3.0f, 0.0f},
      {"at the camera plane", 10.0f, 0.0f, 0.0f},
      {"at the distance", 10.0f, 10.0f, 1.0f},
      {"beyond the distance", 10.0f, 40.0f, 1.0f},
      {"half way", 10.0f, 5.0f, 0.4921875f},
      {"distance 0 at the plane", 0.0f, 0.0f, 0.0f},
      {"distance 0 in front", 0.0f, 2.0f, 1.0f},
      {"NaN depth", 10.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(distance_fade_alpha(c.distance, c.depth), c.alpha) << c.name;
  }
}

struct FadeWorld {
  engine::World world;
  MaterialHandle near_material;
  MaterialHandle far_material;

  FadeWorld() {
    world.insert_resource(MaterialStore{});
    PlayState play;
    play.game.camera.state.emplace();
    // From z = 10 looking down -z, a point's depth is 10 - z. Sideways offsets do not count, so
    // (3, 4, 5) has depth 5.
    play.game.camera.state->view.eye = {0.0f, 0.0f, 10.0f};
    play.game.camera.state->view.forward = {0.0f, 0.0f, -1.0f};
    world.insert_resource(std::move(play));
    GsMaterial opaque;
    opaque.params.tint = {1.0f, 1.0f, 1.0f, 1.0f};
    near_material = store().add(opaque);
    far_material = store().add(opaque);
    // depth 5 of 10: alpha 63/128; depth 40 of 20: alpha 1 (within tolerance).
    world.spawn(DistanceFade{10.0f, {3.0f, 4.0f, 5.0f}}, MaterialSlot{near_material});
    world.spawn(DistanceFade{20.0f, {0.0f, 0.0f, -30.0f}}, MaterialSlot{far_material});
    // No add() returned this handle, so the pass must get past an entity whose material is not in
    // the store.
    world.spawn(DistanceFade{20.0f, {0.0f, 0.0f, 0.0f}}, MaterialSlot{MaterialHandle{9, 0}});
  }
  MaterialStore& store() { return world.resource_mut<MaterialStore>(); }
};

TEST(DistanceFade, WritesOnlyAlphasThatMove) {
  FadeWorld f;
  f.store().get_mut(f.far_material)->params.tint[3] = 1.00005f;
  // Read after the get_mut above, so that only the pass's own writes are counted: one for the near
  // material, none for 1.00005.
  const std::uint64_t before = f.store().modified_notices();
  apply_distance_fade(f.world);
  EXPECT_EQ(f.store().modified_notices(), before + 1);
  EXPECT_EQ(f.store().get(f.near_material)->params.tint[3], 0.4921875f);
  EXPECT_EQ(f.store().get(f.far_material)->params.tint[3], 1.00005f);
  apply_distance_fade(f.world);
  EXPECT_EQ(f.store().modified_notices(), before + 1);
}

TEST(DistanceFade, NothingWithoutAGameCamera) {
  FadeWorld f;
  f.world.resource_mut<PlayState>().game.camera.state.reset();
  apply_distance_fade(f.world);
  // Comparing with plain zero works because add() in the setup raises no notice.
  EXPECT_EQ(f.store().modified_notices(), 0u);
  EXPECT_EQ(f.store().get(f.near_material)->params.tint[3], 1.0f);
}

}  // namespace
}  // namespace zef::play
