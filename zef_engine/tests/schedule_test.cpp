/*
 * Checks the order in which a Schedule runs its systems and when run conditions let them run.
 * Systems made by logs append their name to the Log resource, and run_logged runs the schedule
 * once and returns the names, so a test compares a whole run with one list. Other tests watch a
 * run through a captured count, counters in the Evaluations resource, or the message of a fatal
 * fault. Systems may be added between runs, and the order then has to take them in.
 */
#include "zef/engine/schedule.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::engine {
namespace {

struct Log {
  std::vector<std::string> entries;
};
struct InLevel {
  bool value = false;
  friend bool operator==(const InLevel&, const InLevel&) = default;
};
struct Evaluations {
  int outer = 0;
  int inner = 0;
};
struct Marker {};

constexpr SystemSet kSetA{"a"};
constexpr SystemSet kSetB{"b"};

SystemConfig logs(std::string name) {
  // The name is captured by value because the system outlives this call. The same string names the
  // system, so log entries, order() and fault messages can be compared directly.
  return system([name](ResMut<Log> log) { log->entries.push_back(name); }, name);
}

std::vector<std::string> run_logged(Schedule& schedule, World& world) {
  // A new Log replaces the last one, so earlier runs leave no entries behind.
  world.insert_resource(Log{});
  schedule.run(world);
  return world.resource<Log>().entries;
}

using Names = std::vector<std::string>;

TEST(Schedule, ChainsNestChainsAndHoldUnorderedMembers) {
  World world;
  Schedule schedule("Update");
  schedule.add(chain(logs("a"), unordered(logs("c"), logs("b")),
                     chain(logs("d"), chain(logs("e"), logs("f")))));
  schedule.add(logs("outside"));
  // Members without an order between them keep the order they were added in.
  EXPECT_EQ(run_logged(schedule, world), (Names{"a", "c", "b", "d", "e", "f", "outside"}));
  EXPECT_EQ(schedule.order(), (Names{"a", "c", "b", "d", "e", "f", "outside"}));
}

TEST(Schedule, BeforeAndAfterSetsOverrideTheOrderOfAdding) {
  World world;
  Schedule schedule("PostUpdate");
  schedule.add(logs("late").after(kSetA));
  schedule.add(chain(logs("a1"), logs("a2")).in_set(kSetA));
  schedule.add(unordered(logs("early"), logs("early2")).before(kSetA));
  EXPECT_EQ(run_logged(schedule, world), (Names{"early", "early2", "a1", "a2", "late"}));

  // Systems added later join the order.
  schedule.add(logs("after b").after(kSetB));
  schedule.add(logs("a3").in_set(kSetA));
  // b must precede a1, a2 and a3, though it is added last. Taking at each step the earliest added
  // system that is free to run gives the list below: once b has run, a1 and a2 go, then "after b",
  // then a3, and late waits for a3.
  schedule.add(logs("b").in_set(kSetB).before(kSetA));
  EXPECT_EQ(run_logged(schedule, world),
            (Names{"early", "early2", "b", "a1", "a2", "after b", "a3", "late"}));
}

TEST(ScheduleDeathTest, AnOrderingCycleNamesItsSystems) {
  World world;
  Schedule schedule("Update");
  schedule.add(logs("free"));
  // The chain puts x before y, while x also has to wait for the set holding y. free takes no part
  // and is absent from the message.
  schedule.add(chain(logs("x").after(kSetB), logs("y").in_set(kSetB)));
  EXPECT_DEATH(schedule.run(world),
               "schedule Update: the ordering constraints form a cycle among x, y");
}

TEST(ScheduleDeathTest, ASetWithoutSystemsIsRefusedWhenTheScheduleIsBuilt) {
  // A misspelt set orders nothing; the schedule refuses it instead.
  struct Case {
    const char* name;
    std::function<void(Schedule&)> add;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {"after",
       [](Schedule& s) {
         s.add(logs("a").in_set(kSetA));
         // Set names are case sensitive: "A" is not the "a" that has a member.
         s.add(logs("late").after(SystemSet{"A"}));
       },
       "schedule Update: late runs after set \"A\", which no system of the schedule belongs to"},
      {"before, on a chain",
       [](Schedule& s) {
         s.add(logs("a").in_set(kSetA));
         s.add(chain(logs("x"), logs("y")).before(kSetB));
       },
       "schedule Update: x, y runs before set \"b\", which no system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    Schedule schedule("Update");
    // Adding happens outside the death check, so the fault has to come from run, when the order is
    // built.
    c.add(schedule);
    EXPECT_DEATH(schedule.run(world), c.fault);
  }
}

TEST(Schedule, CommandsApplyBeforeTheNextSystemOfAChain) {
  World world;
  Schedule schedule("Update");
  std::size_t seen = 0;
  schedule.add(chain([](Commands commands) { commands.spawn(Marker{}); },
                     [&seen](Query<const Marker&> markers) { seen = markers.count(); }));
  schedule.run(world);
  EXPECT_EQ(seen, 1U);
}

TEST(Schedule, AConditionOnANestedChainHoldsForTheWholeRun) {
  World world;
  Schedule schedule("Update");
  auto leave = system(
      [](ResMut<InLevel> in_level, ResMut<Log> log) {
        log->entries.push_back("leave");
        in_level->value = false;
      },
      "leave");
  schedule.add(chain(
      logs("front"),
      chain(logs("load"), std::move(leave), logs("hud")).run_if(resource_equals(InLevel{true})),
      logs("menus")));

  EXPECT_EQ(run_logged(schedule, world), (Names{"front", "menus"}));  // no InLevel at all
  world.insert_resource(InLevel{true});
  // "leave" clears the flag, yet the rest of the gated chain runs in this run.
  EXPECT_EQ(run_logged(schedule, world), (Names{"front", "load", "leave", "hud", "menus"}));
  EXPECT_EQ(run_logged(schedule, world), (Names{"front", "menus"}));
}

TEST(Schedule, ConditionsAreEvaluatedOncePerRunOutermostFirst) {
  World world;
  world.insert_resource(Evaluations{});
  world.insert_resource(InLevel{false});
  Schedule schedule("Update");
  auto outer = [](ResMut<Evaluations> e, Res<InLevel> in_level) {
    ++e->outer;
    return in_level->value;
  };
  auto inner = [](ResMut<Evaluations> e) {
    ++e->inner;
    return true;
  };
  // outer gates four systems and inner two, yet each is called at most once per run. In the first
  // run outer fails and inner is not called; the second adds one call to each, giving 2 and 1.
  schedule.add(
      chain(logs("x"), chain(logs("y"), logs("z")).run_if(inner), logs("w")).run_if(outer));
  schedule.add(logs("needs marker").run_if(resource_exists<Marker>()));

  EXPECT_EQ(run_logged(schedule, world), Names{});
  EXPECT_EQ(world.resource<Evaluations>().outer, 1);
  EXPECT_EQ(world.resource<Evaluations>().inner, 0);  // never reached past a failing outer

  world.resource_mut<InLevel>().value = true;
  world.insert_resource(Marker{});
  EXPECT_EQ(run_logged(schedule, world), (Names{"x", "y", "z", "w", "needs marker"}));
  EXPECT_EQ(world.resource<Evaluations>().outer, 2);
  EXPECT_EQ(world.resource<Evaluations>().inner, 1);
}

}  // namespace
}  // namespace zef::engine
