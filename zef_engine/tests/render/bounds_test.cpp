/*
 * Checks that compute_bounds gives mesh entities an Aabb around their mesh's positions and
 * refreshes it after a mesh change. One world is carried through three passes, each relying on the
 * state left before it. The first fills in missing boxes, the second follows an edit that was not
 * announced, and the third follows the same edit once its handle is in RenderAssetChanges.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zef/engine/render/render.hpp"

namespace zef::engine {
namespace {

MeshAsset mesh_between(std::array<float, 3> lo, std::array<float, 3> hi) {
  MeshAsset mesh;
  // The third point lies within the box of the other two, so lo and hi alone decide the bounds.
  mesh.set_positions(std::vector<std::array<float, 3>>{lo, hi, {lo[0], hi[1], lo[2]}});
  return mesh;
}

void expect_box(const Aabb* box, Vec3 center, Vec3 half, const char* name) {
  ASSERT_NE(box, nullptr) << name;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(box->center[i], center[i]) << name << " " << i;
    EXPECT_FLOAT_EQ(box->half_extents[i], half[i]) << name << " " << i;
  }
}

TEST(MeshBounds, CulledMeshEntitiesGetTheirMeshsBoxAgainWhenItChanges) {
  World world;
  MeshStore& meshes = world.init_resource<MeshStore>();
  world.init_resource<RenderAssetChanges>();
  // Centre (0, 3, 4), half extents (2, 3, 0): z is 4 at both corners.
  const MeshHandle a = meshes.add(mesh_between({-2, 0, 4}, {2, 6, 4}));
  const MeshHandle empty = meshes.add(MeshAsset{});
  const Entity three_d = world.spawn(Mesh3d{a});
  const Entity two_d = world.spawn(Mesh2d{a});
  const Entity opted_out = world.spawn(Mesh3d{a}, NoFrustumCulling{});
  const Entity own_box = world.spawn(Mesh3d{a}, Aabb{Vec3(9.0f), Vec3(1.0f)});
  const Entity no_positions = world.spawn(Mesh3d{empty});

  render::compute_bounds(world);
  expect_box(world.get<Aabb>(three_d), {0, 3, 4}, {2, 3, 0}, "3D");
  expect_box(world.get<Aabb>(two_d), {0, 3, 4}, {2, 3, 0}, "2D");
  EXPECT_EQ(world.get<Aabb>(opted_out), nullptr);
  expect_box(world.get<Aabb>(own_box), Vec3(9.0f), Vec3(1.0f), "own box kept");
  EXPECT_EQ(world.get<Aabb>(no_positions), nullptr);

  // A rewritten mesh: boxes follow once it is named as changed.
  *world.resource_mut<MeshStore>().get_mut(a) = mesh_between({10, 10, 0}, {20, 30, 2});
  render::compute_bounds(world);
  expect_box(world.get<Aabb>(three_d), {0, 3, 4}, {2, 3, 0}, "not named");
  world.resource_mut<RenderAssetChanges>().meshes.push_back(a);
  render::compute_bounds(world);
  expect_box(world.get<Aabb>(three_d), {15, 20, 1}, {5, 10, 1}, "named");
  // A box kept in the first pass is overwritten once its mesh is named.
  expect_box(world.get<Aabb>(own_box), {15, 20, 1}, {5, 10, 1}, "named, own box");
  EXPECT_EQ(world.get<Aabb>(opted_out), nullptr);
}

}  // namespace
}  // namespace zef::engine
