/*
 * Exercises the parent and child links between entities in a world. Each link is stored twice, as
 * a Parent on the child and a Children list on the parent, and the tests check that attaching,
 * moving, detaching and despawning change both sides together. Despawning an entity takes its
 * whole subtree with it, and a link that would close a loop ends the process.
 */
#include "zef/engine/hierarchy.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::engine {
namespace {

// An empty tag, used to query for the entities that a test despawns by hand.
struct Root {};

// Copies the list, in order, so it can be compared. A missing Children component also gives an
// empty vector, so tests that care about the difference ask the world directly.
std::vector<Entity> children_of(World& world, Entity e) {
  const Children* c = world.get<Children>(e);
  return c == nullptr ? std::vector<Entity>{} : std::vector<Entity>(c->begin(), c->end());
}

TEST(Hierarchy, SetParentKeepsBothSidesConsistent) {
  World world;
  Entity a = world.spawn();
  Entity b = world.spawn();
  Entity x = world.spawn();
  Entity y = world.spawn();
  hierarchy::set_parent(world, x, a);
  hierarchy::set_parent(world, y, a);
  EXPECT_EQ(children_of(world, a), (std::vector<Entity>{x, y}));

  hierarchy::set_parent(world, x, a);  // already there: order kept
  EXPECT_EQ(children_of(world, a), (std::vector<Entity>{x, y}));

  hierarchy::set_parent(world, x, b);  // moves
  EXPECT_EQ(world.get<Parent>(x)->get(), b);
  EXPECT_EQ(children_of(world, a), std::vector<Entity>{y});
  EXPECT_EQ(children_of(world, b), std::vector<Entity>{x});

  hierarchy::remove_parent(world, y);
  EXPECT_FALSE(world.has<Parent>(y));
  EXPECT_FALSE(world.has<Children>(a));  // no children left
  hierarchy::remove_parent(world, y);    // no parent: nothing happens
}

TEST(HierarchyDeathTest, ACycleIsAFault) {
  World world;
  Entity a = world.spawn();
  Entity b = world.spawn();
  Entity c = world.spawn();
  hierarchy::set_parent(world, b, a);
  hierarchy::set_parent(world, c, b);
  // Entities print as index, v, generation: a is 0v0 and c is 2v0. As c already hangs below a
  // through b, making it a's parent would close a loop. Each death check runs in a child process,
  // so this world stays unchanged for the next one.
  EXPECT_DEATH(hierarchy::set_parent(world, a, c), "set_parent: 2v0 is 0v0 or one of its descendants");
  EXPECT_DEATH(hierarchy::set_parent(world, a, a), "set_parent: 0v0 is 0v0 or one of its descendants");
}

TEST(Hierarchy, DespawnTakesTheDescendantsAndDetachesFromTheParent) {
  World world;
  Entity top = world.spawn();
  Entity mid = world.spawn();
  Entity leaf1 = world.spawn();
  Entity leaf2 = world.spawn();
  Entity sibling = world.spawn();
  hierarchy::set_parent(world, mid, top);
  hierarchy::set_parent(world, sibling, top);
  hierarchy::set_parent(world, leaf1, mid);
  hierarchy::set_parent(world, leaf2, leaf1);
  // Descendants come depth first: all of mid's subtree is listed before its sibling, and the
  // starting entity itself is left out.
  EXPECT_EQ(hierarchy::descendants(world, top), (std::vector<Entity>{mid, leaf1, leaf2, sibling}));

  EXPECT_TRUE(world.despawn(mid));
  EXPECT_FALSE(world.contains(mid));
  EXPECT_FALSE(world.contains(leaf1));
  EXPECT_FALSE(world.contains(leaf2));
  EXPECT_TRUE(world.contains(sibling));
  EXPECT_EQ(children_of(world, top), std::vector<Entity>{sibling});
  // Five were spawned and three went with mid's subtree, which leaves top and sibling.
  EXPECT_EQ(world.entity_count(), 2U);
}

TEST(Hierarchy, DespawningNestedRootsInTurnWarnsOnceForTheOneAlreadyGone) {
  World world;
  std::vector<std::string> warnings;
  world.set_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });
  Entity outer = world.spawn(Root{});
  Entity inner = world.spawn(Root{});
  Entity leaf = world.spawn();
  hierarchy::set_parent(world, inner, outer);
  hierarchy::set_parent(world, leaf, inner);

  std::vector<Entity> roots;
  // The matches are collected first, because despawning while the query is being iterated would
  // change what it walks over.
  for (auto [e] : world.query<Entity, With<Root>>()) roots.push_back(e);
  for (Entity e : roots) world.despawn(e);

  EXPECT_EQ(world.entity_count(), 0U);
  // Despawning outer (0v0) also removes inner (1v0) and leaf. The loop then reaches inner, which
  // is gone, and gets one warning; leaf has no Root tag, so nobody asks for it again.
  EXPECT_EQ(warnings, std::vector<std::string>{"despawn: entity 1v0 does not exist"});
}

}  // namespace
}  // namespace zef::engine
