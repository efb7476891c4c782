/*
 * Runs spawn_item_debris on a bare world and checks that a record becomes one entity under the
 * level root, placed by its matrix and given the model its name finds in the packages. World and
 * record list last across the runs of a test, so running again shows that only records added since
 * then spawn.
 */
#include "zef/client/present/debris.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/client/scene/level_entity.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::play {
namespace {

struct DebrisWorld {
  engine::World world;
  // Its initializer spawns into world, so world has to be declared before it.
  engine::Entity root = world.spawn(MirrorRoot{}, engine::Transform{});
  PackageAssetMap assets;
  client::render::MaterialStore materials;
  MaterialVariants variants;
  PendingEmitters pending;
  std::vector<ItemDebrisRecord> records;
  std::vector<std::string> active;

  // Use a mesh number above 0, since pieces() reports 0 for a piece without a model.
  void object(const std::string& package, const std::string& name, std::uint32_t mesh) {
    assets.packages[package].meshes[name] = {
        MeshPart{engine::MeshHandle{mesh, 1}, client::render::MaterialHandle{}}};
  }
  // Unit axes with the position at x. Give each record its own x, as pieces() uses it as the key
  // and a repeated one would overwrite the first.
  void add(std::string object, float x) {
    records.push_back({std::move(object), {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0}});
  }
  void run() { spawn_item_debris(world, {records, active, assets}, materials, variants, pending); }
  // Per debris entity, by its x position: the mesh of its model, 0 for none.
  std::map<float, std::uint32_t> pieces() {
    std::map<float, std::uint32_t> out;
    for (auto [e, t] :
         world.query<engine::Entity, const engine::Transform&, engine::With<ItemDebrisNode>>()) {
      EXPECT_EQ(world.get<engine::Parent>(e)->get(), root);
      std::uint32_t shown = 0;
      if (const auto* children = world.get<engine::Children>(e)) {
        EXPECT_EQ(children->size(), 1U);
        shown = world.get<engine::Mesh3d>((*children)[0])->mesh.slot;
      }
      out[t.translation.x] = shown;
    }
    return out;
  }
};

TEST(ItemDebris, NewRecordsSpawnOnceInListOrder) {
  DebrisWorld w;
  w.object("STATIC", "ROCK", 1);
  w.add("ROCK", 1);
  // No package has this object; the record still gets its entity, only without a mesh child.
  w.add("GONE", 2);
  w.add("ROCK", 3);
  w.run();
  EXPECT_EQ(w.pieces(), (std::map<float, std::uint32_t>{{1, 1}, {2, 0}, {3, 1}}));
  w.run();
  EXPECT_EQ(w.pieces().size(), 3U) << "a record without a model is not retried";
  w.add("ROCK", 4);
  w.run();
  EXPECT_EQ(w.pieces(), (std::map<float, std::uint32_t>{{1, 1}, {2, 0}, {3, 1}, {4, 1}}));
}

TEST(ItemDebris, PackagesInUseWinThenByteOrder) {
  // With no active packages, B comes before C and gives mesh 2. In {"D", "C", "B"} D does not
  // exist and C is listed ahead of B, so list order beats byte order and gives 3.
  const struct {
    std::vector<std::string> active;
    std::uint32_t mesh;
  } cases[] = {{{}, 2}, {{"C"}, 3}, {{"D", "C", "B"}, 3}};
  for (const auto& c : cases) {
    DebrisWorld w;
    w.object("C", "SHARD", 3);
    w.object("B", "SHARD", 2);
    // A sorts first but lacks the object, so the search has to go on past it.
    w.object("A", "OTHER", 9);
    w.active = c.active;
    w.add("SHARD", 1);
    w.run();
    EXPECT_EQ(w.pieces(), (std::map<float, std::uint32_t>{{1, c.mesh}})) << c.mesh;
  }
}

// The twelve floats are the X, Y and Z rows, then the position.
TEST(ItemDebris, ThePieceStandsOnItsRecordsMatrix) {
  DebrisWorld w;
  w.records.push_back({"ROCK", {0, 0, 2, 0, 2, 0, -2, 0, 0, 5, 6, 7}});
  w.run();
  for (auto [t] : w.world.query<const engine::Transform&, engine::With<ItemDebrisNode>>()) {
    EXPECT_EQ(t.translation, engine::Vec3(5, 6, 7));
    const engine::Mat4 m = t.to_matrix();
    // The X row (0, 0, 2) becomes column 0 of the matrix, so its 2 is found at m[0][2]. The axes
    // turn and scale by 2 at once, and a tolerance covers the rounding.
    EXPECT_NEAR(m[0][2], 2.0F, 1e-5F) << "the X row";
    EXPECT_NEAR(m[2][0], -2.0F, 1e-5F) << "the Z row";
  }
}

TEST(ItemDebris, WaitsForTheLevelRoot) {
  DebrisWorld w;
  // Without a root there is no parent for the pieces, and the run spawns none.
  w.world.despawn(w.root);
  w.add("ROCK", 1);
  w.run();
  EXPECT_TRUE(w.pieces().empty());
}

}  // namespace
}  // namespace zef::play
