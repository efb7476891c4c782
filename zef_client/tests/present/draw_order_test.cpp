/*
 * Exercises the system that numbers mesh entities in the order they gained their mesh and sorts
 * each view's visible list by those numbers. The world holds two views whose lists the tests fill
 * by hand. A run is needed after adding meshes to number them, and another after filling the lists
 * to see them sorted.
 */
#include "zef/client/present/draw_order.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace zef::play {
namespace {

using engine::Entity;

struct OrderWorld {
  engine::World world;
  engine::SystemId<void> system;
  std::vector<Entity> views;

  OrderWorld() {
    world.insert_resource(DrawOrder{});
    system = engine::systems::register_system(world, keep_draw_order);
    views.push_back(world.spawn(engine::VisibleEntities{}));
    views.push_back(world.spawn(engine::VisibleEntities{}));
  }
  Entity mesh() { return world.spawn(engine::Mesh3d{}); }
  void see(std::size_t view, std::vector<Entity> list) {
    world.get_mut<engine::VisibleEntities>(views[view])
        ->get_mut(engine::type_key<engine::Mesh3d>()) = std::move(list);
  }
  std::vector<Entity> seen(std::size_t view) {
    const auto list = world.get<engine::VisibleEntities>(views[view])->get<engine::Mesh3d>();
    return {list.begin(), list.end()};
  }
  void run() { engine::systems::run(world, system); }
};

TEST(KeepDrawOrder, ListsFollowTheOrderMeshesWereAdded) {
  OrderWorld w;
  const Entity first = w.mesh();
  const Entity second = w.mesh();
  const Entity third = w.mesh();
  // Hands out the numbers 0, 1 and 2 before any list is filled.
  w.run();
  w.see(0, {third, first, second});
  w.see(1, {second, third});
  w.run();
  EXPECT_EQ(w.seen(0), (std::vector{first, second, third}));
  EXPECT_EQ(w.seen(1), (std::vector{second, third}));

  // The third loses its mesh, a fourth comes: the fourth after the third's
  // old number; an entity without a number sorts last.
  w.world.remove<engine::Mesh3d>(third);
  const Entity fourth = w.mesh();
  w.run();
  // Numbers are not reused: 2 went with the third's mesh, yet the fourth gets 3.
  EXPECT_EQ(w.world.resource<DrawOrder>().numbers.at(fourth), 3U);
  w.see(0, {fourth, third, second, first});
  w.run();
  EXPECT_EQ(w.seen(0), (std::vector{first, second, fourth, third}));

  // The first gets its mesh again: behind everything made before.
  w.world.remove<engine::Mesh3d>(first);
  w.world.insert(first, engine::Mesh3d{});
  w.run();
  w.see(0, {first, second, fourth});
  w.run();
  EXPECT_EQ(w.seen(0), (std::vector{second, fourth, first}));
  EXPECT_EQ(w.world.resource<DrawOrder>().numbers.size(), 3U) << "the third is forgotten";
}

TEST(KeepDrawOrder, UnnumberedKeepTheirOrderAndDespawnedAreForgotten) {
  OrderWorld w;
  const Entity a = w.mesh();
  const Entity b = w.mesh();
  w.run();
  // Meshes added after the system ran this frame have no number yet.
  const Entity late1 = w.mesh();
  const Entity late2 = w.mesh();
  w.see(0, {late2, b, late1, a});
  // Sorts directly, since a run of the system would number the late meshes first. With a = 0 and b
  // = 1, the two late ones go to the end in the order they had in the list, late2 before late1.
  sort_by_draw_order(w.world.resource<DrawOrder>(),
                     w.world.get_mut<engine::VisibleEntities>(w.views[0])
                         ->get_mut(engine::type_key<engine::Mesh3d>()));
  EXPECT_EQ(w.seen(0), (std::vector{a, b, late2, late1}));
  w.world.despawn(a);
  w.run();
  EXPECT_FALSE(w.world.resource<DrawOrder>().numbers.contains(a));
  // Left are b and the two late meshes, which this run numbered.
  EXPECT_EQ(w.world.resource<DrawOrder>().numbers.size(), 3U);
}

TEST(KeepDrawOrder, ShortListsStayAndEveryViewIsMarkedChanged) {
  OrderWorld w;
  const Entity a = w.mesh();
  w.run();
  w.see(0, {a});
  w.see(1, {});
  const auto changed_views = engine::systems::register_system(
      w.world, [](engine::Query<Entity, engine::Changed<engine::VisibleEntities>> q) {
        std::vector<Entity> out;
        for (auto [e] : q) out.push_back(e);
        return out;
      });
  // Uses up the changes made by spawning and by see(), so the next run of this query reports only
  // what happened in between.
  engine::systems::run(w.world, changed_views);
  w.run();
  EXPECT_EQ(w.seen(0), std::vector{a});
  EXPECT_TRUE(w.seen(1).empty());
  // Both views are reported, although a list of one and an empty list have nothing to sort.
  EXPECT_EQ(engine::systems::run(w.world, changed_views), w.views);
}

}  // namespace
}  // namespace zef::play
