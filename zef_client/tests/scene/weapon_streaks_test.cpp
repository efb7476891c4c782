/*
 * Checks the path of a weapon streak from game slot to screen. Sources are filtered into quads,
 * quads become one mesh with colours, texture coordinates and normals, and an update function
 * keeps a single world entity showing that mesh. The entity tests share StreakScene, whose stores
 * persist between updates, so a test can add the texture and the root one at a time and see which
 * call spawns the entity.
 */
#include "zef/client/scene/weapon_streaks.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zef/client/render/gs_material.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

// Builds a source that passes the filter: not free, flags 1, and a finite end time. Its quad is a
// unit square in the z = 0 plane starting at x, so a different x gives a distinguishable quad.
StreakSource running(float x, std::uint32_t colour = 0, std::uint8_t alpha = 0) {
  StreakSource s;
  s.end_time = 1.0F;
  s.free = false;
  s.flags = 1;
  s.quad.corners = {{{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}}};
  s.quad.colour = colour;
  s.quad.alpha = alpha;
  return s;
}

TEST(WeaponStreaks, CollectsRunningSlotsWithAStreak) {
  std::vector<StreakSource> sources;
  sources.push_back(running(1));
  sources.push_back(running(0));  // corner 0 is zero, the others are not
  StreakSource zero = running(0);
  zero.quad.corners = {};
  sources.push_back(zero);
  // NaN compares unequal to zero, so one NaN corner is enough for an otherwise zero quad to count
  // as a streak. It is the third quad expected below.
  StreakSource nan_corner = zero;
  nan_corner.quad.corners[2][1] = NAN;
  sources.push_back(nan_corner);
  StreakSource ended = running(5);
  ended.end_time = NAN;
  sources.push_back(ended);
  StreakSource freed = running(6);
  freed.free = true;
  sources.push_back(freed);
  StreakSource flag = running(7);
  flag.flags = 2;
  sources.push_back(flag);
  const auto quads = collect_streak_quads(sources);
  ASSERT_EQ(quads.size(), 3U);
  EXPECT_EQ(quads[0], sources[0].quad);
  EXPECT_EQ(quads[1], sources[1].quad);
  EXPECT_TRUE(std::isnan(quads[2].corners[2][1]));
}

TEST(WeaponStreaks, MeshLayout) {
  const std::vector<StreakQuad> quads = {running(0, 0x00FF'8040, 64).quad, running(2).quad,
                                         running(4).quad};
  const engine::MeshAsset mesh = streak_mesh(quads);
  // Quad n owns vertices 4n to 4n + 3 and is split along its 0-2 diagonal, so the second quad
  // gives 4, 5, 6 and 4, 6, 7.
  EXPECT_EQ(mesh.indices,
            (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
  ASSERT_TRUE(mesh.colours && mesh.uv0 && mesh.normals);
  ASSERT_EQ(mesh.colours->size(), 12U);
  // Channels are divided by 128, not 255, with red in bits 16 to 23: 0xFF gives 255 / 128 =
  // 1.9921875, 0x80 gives 1, 0x40 gives 0.5, and alpha 64 gives 0.5.
  EXPECT_EQ((*mesh.colours)[3], (std::array<float, 4>{1.9921875F, 1.0F, 0.5F, 0.5F}));
  EXPECT_EQ((*mesh.uv0)[2], (std::array<float, 2>{1, 1}));
  EXPECT_EQ((*mesh.normals)[7], (std::array<float, 3>{0, 0, 1}));
}

struct StreakScene {
  engine::World world;
  engine::ImageStore images;
  engine::MeshStore meshes;
  client::render::MaterialStore materials;
  PackageAssetMap assets;
  void update(std::span<const StreakQuad> quads) {
    update_weapon_streaks(world, quads, {assets, meshes, materials, nullptr});
  }
  std::optional<engine::Entity> streak() {
    for (auto [e] : world.query<engine::Entity, engine::With<StreakMesh>>()) return e;
    return std::nullopt;
  }
};

TEST(WeaponStreaks, TheStreakEntityWaitsForItsTextureAndRoot) {
  StreakScene s;
  const std::vector<StreakQuad> quads = {running(1).quad};
  s.assets.packages["WEAPONS"] = {};
  s.update(quads);
  EXPECT_FALSE(s.streak());  // no "WEP_STREAK"
  const engine::ImageHandle texture = s.images.add(engine::ImageAsset{});
  s.assets.packages["WEAPONS"].images_by_name["WEP_STREAK"] = texture;
  s.update(quads);
  EXPECT_FALSE(s.streak());  // no mirror root
  const engine::Entity root = s.world.spawn(engine::Transform{}, MirrorRoot{});
  s.update(quads);
  const auto streak = s.streak();
  ASSERT_TRUE(streak);
  EXPECT_EQ(s.world.get<engine::Parent>(*streak)->get(), root);
  EXPECT_TRUE(s.world.has<engine::NoFrustumCulling>(*streak));
  EXPECT_TRUE(s.world.has<LevelEntity>(*streak));
  // The update that spawns the entity leaves it hidden even though a quad was passed. The next
  // update makes it visible.
  EXPECT_EQ(*s.world.get<engine::Visibility>(*streak), engine::Visibility::kHidden);
  const auto* material = s.materials.get(
      s.world.get<engine::MeshMaterial3d<client::render::GsMaterial>>(*streak)->material);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->base_texture, texture);
  EXPECT_EQ(material->alpha_mode.kind, client::render::AlphaModeKind::Blend);
  EXPECT_FALSE(material->key.cull_back);

  s.update(quads);
  EXPECT_EQ(*s.world.get<engine::Visibility>(*streak), engine::Visibility::kInherited);
  const engine::MeshHandle mesh = s.world.get<engine::Mesh3d>(*streak)->mesh;
  EXPECT_EQ(s.meshes.get(mesh)->indices.size(), 6U);
  s.update({});
  EXPECT_EQ(*s.world.get<engine::Visibility>(*streak), engine::Visibility::kHidden);
  EXPECT_EQ(s.meshes.get(mesh)->indices.size(), 6U);  // kept, not drawn
}

}  // namespace
}  // namespace zef::play
