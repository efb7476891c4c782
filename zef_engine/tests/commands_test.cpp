/*
 * Checks that Commands only queue work: ids are reserved at once, but entities, components and
 * resources change when the queue is applied, in the order given. A system's run leaves the queue
 * waiting until apply_deferred, whereas systems::run_once has applied it by the time it returns,
 * which is why the later tests look at the world right after it. The last test applies a
 * CommandQueue by hand.
 */
#include "zef/engine/commands.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::engine {
namespace {

struct A {
  int v = 0;
};
struct B {};
struct Log {
  std::vector<std::string> lines;
};

TEST(Commands, TakeEffectOnlyWhenTheSystemEnds) {
  World world;
  auto system = make_system([](Commands commands, Query<Entity, const A&> q) {
    Entity spawned = commands.spawn(A{1}).id();
    for (auto [e, a] : q) commands.entity(e).insert(B{});
    return std::pair(spawned, q.count());
  });
  Entity existing = world.spawn(A{0});

  auto [spawned, seen] = system->run(world);
  EXPECT_EQ(seen, 1U);
  // The id is already handed out, though the world does not contain it until apply_deferred.
  EXPECT_FALSE(world.contains(spawned));
  EXPECT_FALSE(world.has<B>(existing));

  system->apply_deferred(world);
  EXPECT_TRUE(world.contains(spawned));
  EXPECT_EQ(world.get<A>(spawned)->v, 1);
  EXPECT_TRUE(world.has<B>(existing));
  EXPECT_FALSE(world.has<B>(spawned));  // spawned after the query ran
}

TEST(Commands, ApplyInTheOrderQueued) {
  World world;
  Entity e = world.spawn();
  Entity f = world.spawn(A{5});
  Entity g = world.spawn();
  std::vector<std::string> warnings;
  world.set_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });

  Entity temp;
  systems::run_once(world, [&](Commands c) {
    c.entity(e).insert(A{1}).remove<A>();       // insert, then remove: absent
    c.entity(f).remove<A>().insert(A{2});       // remove, then insert: present
    // Continues from the removal above: B is new, and A ends as 4, the later of the two inserts.
    c.entity(e).insert(B{}).insert(A{3}).insert(A{4});  // last insert wins
    temp = c.spawn(A{}).id();
    c.entity(temp).despawn();                   // spawned, then gone
    c.entity(g).despawn();
    c.entity(g).insert(A{9});                   // after its despawn: warned, skipped
    c.push([](World& w) { w.insert_resource(Log{{"last"}}); });
  });

  EXPECT_EQ(world.get<A>(e)->v, 4);
  EXPECT_TRUE(world.has<B>(e));
  EXPECT_EQ(world.get<A>(f)->v, 2);
  EXPECT_FALSE(world.contains(temp));
  EXPECT_FALSE(world.contains(g));
  EXPECT_EQ(world.resource<Log>().lines, std::vector<std::string>{"last"});
  // g is the third entity spawned, at index 2. The failed insert gives this one warning and the
  // command after it still runs, as the Log resource shows.
  EXPECT_EQ(warnings, std::vector<std::string>{"insert: entity 2v0 does not exist"});
}

TEST(Commands, SpawnUnderAParentAndEditTheHierarchy) {
  World world;
  Entity root = world.spawn();
  Entity child;
  Entity grandchild;
  systems::run_once(world, [&](Commands c) {
    child = c.spawn(A{1}).set_parent(root).id();
    // child does not exist yet either. Its reserved id can be named as a parent because its spawn
    // is queued ahead of this one.
    grandchild = c.spawn(A{2}).set_parent(child).id();
  });
  ASSERT_TRUE(world.contains(child));
  EXPECT_EQ(world.get<Parent>(child)->get(), root);
  EXPECT_EQ(world.get<Parent>(grandchild)->get(), child);
  EXPECT_EQ(std::vector<Entity>(world.get<Children>(root)->begin(), world.get<Children>(root)->end()),
            std::vector<Entity>{child});

  systems::run_once(world, [&](Commands c) { c.entity(grandchild).remove_parent(); });
  EXPECT_FALSE(world.has<Parent>(grandchild));
  // Losing its last child takes the Children component away, so no empty list is left behind.
  EXPECT_FALSE(world.has<Children>(child));

  systems::run_once(world, [&](Commands c) { c.entity(root).despawn(); });
  EXPECT_FALSE(world.contains(child));
  // grandchild was detached above, so despawning root takes child but not it.
  EXPECT_TRUE(world.contains(grandchild));
}

TEST(Commands, ResourcesAreInsertedAndRemovedInOrder) {
  World world;
  world.insert_resource(A{1});
  systems::run_once(world, [](Commands c) {
    c.remove_resource<A>();
    c.init_resource<A>();         // absent again by now: default
    c.insert_resource(Log{{"x"}});
    c.init_resource<Log>();       // present: kept
  });
  EXPECT_EQ(world.resource<A>().v, 0);
  EXPECT_EQ(world.resource<Log>().lines, std::vector<std::string>{"x"});
}

TEST(Commands, ReservedIdsStayDistinctFromDirectSpawns) {
  // An exclusive system spawns directly while another system's commands wait.
  World world;
  CommandQueue queue;
  // Commands draws ids from the world's entities, so the id reserved here is withheld from the
  // direct spawn that follows, even though the queue has not been applied.
  Commands commands(queue, world.entities());
  Entity reserved = commands.spawn(A{1}).id();
  Entity direct = world.spawn(A{2});
  EXPECT_NE(reserved, direct);
  queue.apply(world);
  EXPECT_EQ(world.get<A>(reserved)->v, 1);
  EXPECT_EQ(world.get<A>(direct)->v, 2);
  EXPECT_EQ(world.entity_count(), 2U);
}

}  // namespace
}  // namespace zef::engine
