// Looks through the material override system on lavapipe: a chrome look on
// the small level's player rig, and a see-through chest showing its content.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render_fixture.hpp"
#include "small_level.hpp"
#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/see_thru.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"

namespace zef::client::render::testing {
namespace {

namespace gpu = engine::gpu;
using MeshMaterial = engine::MeshMaterial3d<GsMaterial>;

// Pixels that differ between two pictures of one size.
std::vector<std::size_t> changed(const Rgba8Image& a, const Rgba8Image& b) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i + 3 < a.pixels.size(); i += 4) {
    if (a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] ||
        a.pixels[i + 2] != b.pixels[i + 2]) {
      out.push_back(i / 4);
    }
  }
  return out;
}

class LooksGpu : public ValidatedTest {};

TEST_F(LooksGpu, ChromeLookShowsOnTheRig) {
  Scene scene(gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();
  ASSERT_TRUE(write_enhance(scene.device(), {.sharp = true, .smooth_lightmaps = true}));
  small_level::spawn(world);
  const Rgba8Image plain = scene.frame();

  std::vector<engine::Entity> rig;
  for (auto [root] : world.query<engine::Entity, engine::With<play::CharacterRoot>>()) {
    for (const engine::Entity e : engine::hierarchy::descendants(world, root)) {
      if (world.has<MeshMaterial>(e)) rig.push_back(e);
    }
  }
  ASSERT_FALSE(rig.empty());
  // Where the rig is: what hiding it changes.
  for (const engine::Entity e : rig) world.insert(e, engine::Visibility::kHidden);
  const std::vector<std::size_t> footprint = changed(scene.frame(), plain);
  ASSERT_FALSE(footprint.empty());
  for (const engine::Entity e : rig) world.insert(e, engine::Visibility::kInherited);

  // A chrome look with a silver overlay, asked for every frame.
  const engine::ImageHandle silver =
      scene.image(2, 2,
                  std::vector<std::uint8_t>{200, 200, 210, 255, 200, 200, 210, 255, 200, 200, 210,
                                            255, 200, 200, 210, 255});
  world.insert_resource(play::LookOverrides{});
  play::OverrideCopies copies;
  for (int frame = 0; frame < 2; ++frame) {
    for (const engine::Entity e : rig) {
      play::LookOverride look;
      look.overlay_texture = silver;
      look.chrome = true;
      world.resource_mut<play::LookOverrides>().entries[e] = look;
    }
    play::override_materials(world, copies);
    // Every pixel of the rig changes, nothing else.
    EXPECT_EQ(changed(scene.frame(), plain), footprint) << frame;
  }
  EXPECT_EQ(copies.copies.size(), rig.size());

  // No look: the base comes back.
  play::override_materials(world, copies);
  EXPECT_EQ(scene.frame().pixels, plain.pixels);
  EXPECT_TRUE(copies.copies.empty());
  ASSERT_TRUE(write_enhance(scene.device(), {}));
}

// A half-transparent red chest with a green key ring behind its front.
TEST_F(LooksGpu, SeeThroughChestShowsItsContent) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  auto& world = scene.world();
  auto& meshes = world.resource_mut<engine::MeshStore>();
  auto& materials = world.resource_mut<MaterialStore>();
  auto square = [&](float half, float z) {
    engine::MeshAsset mesh;
    mesh.set_positions(std::vector<std::array<float, 3>>{
        {-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}});
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return meshes.add(std::move(mesh));
  };
  const engine::Entity mirror = world.spawn(play::MirrorRoot{}, engine::Transform{});
  const engine::Entity slot =
      world.spawn(play::Slot{std::nullopt, 0, play::SlotKind::Item}, engine::Transform{});
  engine::hierarchy::set_parent(world, slot, mirror);
  GsMaterial red = flat(255.0f, 0.5f);
  red.params.tint = {1.0f, 0.0f, 0.0f, 0.5f};
  const MaterialHandle chest_material = materials.add(red);
  const engine::Entity chest =
      world.spawn(engine::Mesh3d{square(60, 10)}, MeshMaterial{chest_material}, engine::Transform{},
                  engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Mesh3d>());
  engine::hierarchy::set_parent(world, chest, slot);

  GsMaterial green = flat(255.0f);
  green.params.tint = {0.0f, 1.0f, 0.0f, 1.0f};
  play::PackageAssetMap assets;
  // At 0.65 of the chest's scale, behind its front (the view looks down -z).
  assets.packages["POWERUPS"].meshes["KEYRING"] = {{square(40, -20), materials.add(green)}};

  core::Game game;
  game.items.instances.resize(1);
  core::items::set_instance_matrix(game.items.instances[0], core::kIdentity4);
  play::PackageMap packages;
  play::MaterialVariants variants;
  play::PendingEmitters pending;
  auto place = [&] {
    play::place_see_thru(world, {game, packages, assets, {}},
                         {world.resource_mut<MaterialStore>(), variants, pending});
  };
  place();  // the views and frames
  const Rgba8Image closed = scene.frame();
  const std::uint32_t cx = kWidth / 2, cy = kHeight / 2;
  // The opaque chest hides the ring: red only.
  EXPECT_EQ(pixel(closed, cx, cy)[1], 0);
  EXPECT_GT(pixel(closed, cx, cy)[0], 200);

  game.seethru[0] = {.active = 1, .container = 0, .view_kind = 1, .shown_def = 0, .content = 0};
  place();
  const Rgba8Image open = scene.frame();
  // The ring shows through the blended chest, the chest's rim stays red.
  EXPECT_GT(pixel(open, cx, cy)[1], 60);
  EXPECT_GT(pixel(open, cx, cy)[0], 60);
  EXPECT_EQ(pixel(open, cx + 50, cy)[1], 0);
  EXPECT_GT(pixel(open, cx + 50, cy)[0], 60);

  game.seethru[0].active = 0;
  place();
  EXPECT_EQ(scene.frame().pixels, closed.pixels);
}

}  // namespace
}  // namespace zef::client::render::testing
