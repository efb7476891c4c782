/*
 * Turns functions and lambdas into systems and runs them on small worlds, checking what their
 * parameters deliver. A Local belongs to one system and lasts across its runs, a resource is
 * shared through the World, and Commands have taken effect by the time the run returns. Systems
 * are driven either directly through make_system or by an id held in the World, and the death
 * tests cover missing resources and ids that cannot be run.
 */
#include "zef/engine/system.hpp"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::engine {
namespace {

struct A {
  int v = 0;
};
struct Counter {
  int value = 0;
};
struct Audio {
  int plays = 0;
};

// Returns the system's own call count but adds to the shared Counter, so a test can tell private
// state from shared state.
int count_up(Local<int> calls, ResMut<Counter> counter) {
  ++*calls;
  counter->value += 10;
  return *calls;
}

TEST(Systems, LocalStateIsKeptPerSystem) {
  World world;
  world.insert_resource(Counter{});
  auto first = make_system(count_up);
  auto second = make_system(count_up);
  EXPECT_EQ(first->run(world), 1);
  EXPECT_EQ(first->run(world), 2);
  EXPECT_EQ(second->run(world), 1);
  // Three runs add 10 each, whichever of the two systems made them.
  EXPECT_EQ(world.resource<Counter>().value, 30);
}

TEST(Systems, ParametersByValueOrReferenceAndGroupedInATuple) {
  World world;
  world.insert_resource(Counter{4});
  world.spawn(A{1});
  world.spawn(A{2});
  // The counter's 4 plus the entities' 1 and 2 make 7.
  int total = systems::run_once(
      world, [](const Res<Counter>& counter,
                std::tuple<Query<const A&>, Opt<ResMut<Audio>>, Commands> group) {
        auto& [query, audio, commands] = group;
        int sum = counter->value;
        query.each([&](const A& a) { sum += a.v; });
        if (!audio) commands.insert_resource(Audio{});
        return sum;
      });
  EXPECT_EQ(total, 7);
  EXPECT_TRUE(world.has_resource<Audio>());  // the group's Commands were applied
}

TEST(Systems, OptionalResourcesMayBeMissing) {
  World world;
  auto play = make_system([](Opt<ResMut<Audio>> audio, Opt<Res<Counter>> counter) {
    if (audio) audio->plays += 1;
    return std::pair(static_cast<bool>(audio), static_cast<bool>(counter));
  });
  EXPECT_EQ(play->run(world), std::pair(false, false));
  // A main-thread resource is found through the same Opt<ResMut<Audio>> parameter as an ordinary
  // one.
  world.insert_main_thread_resource(Audio{});
  EXPECT_EQ(play->run(world), std::pair(true, false));
  EXPECT_EQ(world.resource<Audio>().plays, 1);
}

TEST(SystemsDeathTest, MissingRequiredResourceNamesTheSystem) {
  World world;
  auto system = make_system(count_up, "count_up");
  // The .* before the type lets its printed name carry a namespace prefix.
  EXPECT_DEATH(system->run(world), "system count_up: missing resource .*Counter");
  auto reader = make_system([](MessageReader<AppExit>) {}, "exit_reader");
  EXPECT_DEATH(reader->run(world), "system exit_reader: missing resource .*Messages<.*AppExit>");
}

TEST(Systems, ExclusiveSystemsGetTheWorldAndLocals) {
  World world;
  auto spawner = make_system([](World& w, Local<std::vector<Entity>> spawned) {
    // size() is read before push_back grows the list, so the entities hold 0 and then 1.
    spawned->push_back(w.spawn(A{static_cast<int>(spawned->size())}));
    return spawned->size();
  });
  EXPECT_TRUE(spawner->is_exclusive());
  EXPECT_EQ(spawner->run(world), 1U);
  EXPECT_EQ(spawner->run(world), 2U);
  EXPECT_EQ(world.entity_count(), 2U);
}

TEST(Systems, RegisteredSystemsRunOnceAndKeepTheirState) {
  World world;
  world.insert_resource(Counter{});
  auto id = systems::register_system(world, count_up);
  EXPECT_EQ(systems::run(world, id), 1);

  // Run from inside an exclusive system, as start-up code does.
  auto outer = make_system([id](World& w) { return systems::run(w, id); });
  // The nested run uses the registered system's own Local, so the count goes on from 1 to 2.
  EXPECT_EQ(outer->run(world), 2);

  auto spawner = systems::register_system(world, [](Commands c) { return c.spawn(A{}).id(); });
  Entity e = systems::run(world, spawner);
  EXPECT_TRUE(world.contains(e));  // its commands are applied before run() returns

  EXPECT_TRUE(systems::unregister(world, id));
  EXPECT_FALSE(systems::unregister(world, id));
  auto again = systems::register_system(world, count_up);  // reuses the slot
  EXPECT_EQ(again.index, id.index);
  // The index matches but the ids differ, so an old id is not mistaken for the slot's new system.
  EXPECT_NE(again, id);
  // Registering again starts a fresh Local, even in a reused slot.
  EXPECT_EQ(systems::run(world, again), 1);
}

TEST(SystemsDeathTest, RunningAnUnknownOrRunningSystemIsAFault) {
  World world;
  auto id = systems::register_system(world, [] {});
  systems::unregister(world, id);
  EXPECT_DEATH(systems::run(world, id), "systems::run: no system is registered with this id");

  SystemId<void> self;
  // The id exists only once register_system returns, so the lambda captures self by reference and
  // reads it at run time.
  self = systems::register_system(world, [&self](World& w) { systems::run(w, self); });
  EXPECT_DEATH(systems::run(world, self), "systems::run: the system is already running");
}

TEST(Systems, MetaRecordsWhatTheSystemTouches) {
  auto system = make_system(
      [](Query<const A&, Mut<Counter>, With<Audio>>, Res<Audio>, ResMut<Counter>, Local<int>) {},
      "touchy");
  World world;
  // Neither Audio nor Counter is in this world as a resource, so filling in the metadata must not
  // depend on them.
  system->initialize(world);
  const SystemMeta& meta = system->meta();
  EXPECT_EQ(meta.name, "touchy");
  EXPECT_FALSE(meta.exclusive);
  // The query's terms are recorded in order. The With filter is listed with kNone, since it tests
  // for presence without touching the data.
  ASSERT_EQ(meta.components.size(), 3U);
  EXPECT_EQ(meta.components[0].type, type_key<A>());
  EXPECT_EQ(meta.components[0].access, Access::kRead);
  EXPECT_EQ(meta.components[1].type, type_key<Counter>());
  EXPECT_EQ(meta.components[1].access, Access::kWrite);
  EXPECT_EQ(meta.components[2].access, Access::kNone);
  ASSERT_EQ(meta.resources.size(), 2U);
  EXPECT_EQ(meta.resources[0].access, Access::kRead);
  EXPECT_EQ(meta.resources[1].type, type_key<Counter>());
  EXPECT_EQ(meta.resources[1].access, Access::kWrite);
}

}  // namespace
}  // namespace zef::engine
