/*
 * Checks that a mesh's bounds are those of its current positions, and that a store's handles stay
 * distinct even when a slot is used again.
 */
#include "zef/engine/meshes.hpp"

#include <gtest/gtest.h>

namespace zef::engine {
namespace {

TEST(Meshes, BoundsFollowThePositions) {
  MeshAsset mesh;
  EXPECT_FALSE(mesh.bounds().has_value());
  mesh.set_positions(std::vector<std::array<float, 3>>{{1, -2, 3}, {-4, 5, 0.5f}, {0, 0, 9}});
  // Each axis is taken separately: x runs from -4 to 1, y from -2 to 5 and z from 0.5 to 9, so
  // neither corner has to be a vertex.
  EXPECT_EQ(mesh.bounds(), (MeshBounds{{-4, -2, 0.5f}, {1, 5, 9}}));
  mesh.set_positions(std::vector<std::array<float, 3>>{{7, 7, 7}});
  EXPECT_EQ(mesh.bounds(), (MeshBounds{{7, 7, 7}, {7, 7, 7}}));
  mesh.set_positions(std::vector<std::array<float, 3>>{});
  EXPECT_FALSE(mesh.bounds().has_value());
}

TEST(Meshes, StoreHandlesOutliveRemoval) {
  MeshStore store;
  MeshAsset empty;
  const MeshHandle a = store.add(empty);
  ASSERT_NE(store.get(a), nullptr);
  EXPECT_TRUE(store.remove(a).has_value());
  EXPECT_FALSE(store.remove(a).has_value());
  MeshAsset other;
  other.indices = {0, 1, 2};
  const MeshHandle b = store.add(other);
  // The new mesh takes the freed slot, yet the old handle finds nothing, so a slot number alone
  // does not identify a mesh.
  EXPECT_EQ(b.slot, a.slot);
  EXPECT_EQ(store.get(a), nullptr);
  EXPECT_EQ(store.get(b)->indices.size(), 3u);
  store.get_mut(b)->indices.push_back(3);
  EXPECT_EQ(store.get(b)->indices.size(), 4u);
  EXPECT_EQ(store.size(), 1u);
}

}  // namespace
}  // namespace zef::engine
