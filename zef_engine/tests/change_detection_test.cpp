/*
 * Checks that changes are judged per system: a component or resource counts as changed or added
 * when it was stamped after the asking system last ran. Many tests share a pattern: a reader
 * system runs once to use up the stamps from spawning, then something writes, and the reader's
 * next run must list just the entities stamped in between. write_planned is the controlled writer,
 * steered by the Plan resource. Other tests cover resources, exclusive systems and removal
 * records, which are read with a cursor per system and dropped by clear_trackers.
 */
#include "zef/engine/change_detection.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::engine {
namespace {

// Equality is needed by set_if_neq, which compares before writing.
struct A {
  int v = 0;
  friend bool operator==(const A&, const A&) = default;
};
struct Plan {
  std::vector<Entity> write;
};
struct Settings {
  int fps = 30;
  friend bool operator==(const Settings&, const Settings&) = default;
};

std::vector<Entity> changed_entities(Query<Entity, Changed<A>> q) {
  std::vector<Entity> out;
  for (auto [e] : q) out.push_back(e);
  return out;
}

std::vector<Entity> added_entities(Query<Entity, Added<A>> q) {
  std::vector<Entity> out;
  for (auto [e] : q) out.push_back(e);
  return out;
}

// Mut lets the loop visit each A without stamping it; the stamp comes from a->, reached only for
// planned entities. With a plain A& term, every visited entity would count as changed.
void write_planned(Res<Plan> plan, Query<Entity, Mut<A>> q) {
  for (auto [e, a] : q) {
    if (std::ranges::find(plan->write, e) != plan->write.end()) a->v += 1;
  }
}

TEST(ChangeDetection, ComponentChangedSinceThisSystemLastRan) {
  World world;
  Entity e = world.spawn(A{});
  Entity f = world.spawn(A{});
  world.insert_resource(Plan{});
  auto reader = systems::register_system(world, changed_entities);
  auto writer = systems::register_system(world, write_planned);

  // Values that exist before a system's first run are new to it.
  EXPECT_EQ(systems::run(world, reader), (std::vector<Entity>{e, f}));
  EXPECT_EQ(systems::run(world, reader), std::vector<Entity>{});

  world.resource_mut<Plan>().write = {f};
  systems::run(world, writer);
  // Both entities were visited by the writer, but only f was written.
  EXPECT_EQ(systems::run(world, reader), std::vector<Entity>{f});
  EXPECT_EQ(systems::run(world, reader), std::vector<Entity>{});

  // A second reader has its own notion of "last ran".
  auto other = make_system(changed_entities);
  // other has not run yet, so both entities are new to it although reader has already used them
  // up.
  EXPECT_EQ(other->run(world), (std::vector<Entity>{e, f}));

  // Direct writes outside any system count too.
  world.get_mut<A>(e)->v = 5;
  EXPECT_EQ(systems::run(world, reader), std::vector<Entity>{e});
  EXPECT_EQ(other->run(world), std::vector<Entity>{e});
}

// A system that both looks for changes and writes: what it wrote in its
// previous run is not a change to it, what others wrote after that run is.
std::vector<Entity> look_then_write(Res<Plan> plan, Query<Entity, Mut<A>> q) {
  std::vector<Entity> seen;
  for (auto [e, a] : q) {
    if (a.is_changed()) seen.push_back(e);
  }
  // A second pass, so that is_changed is asked of each entity before this run writes anything.
  for (auto [e, a] : q) {
    if (std::ranges::find(plan->write, e) != plan->write.end()) a->v += 1;
  }
  return seen;
}

// Each run of self looks first and writes after, so the expected list reflects what happened
// before the run, not the write it makes itself.
TEST(ChangeDetection, OwnWritesOfThePreviousRunDoNotCount) {
  World world;
  Entity e = world.spawn(A{});
  Entity f = world.spawn(A{});
  world.insert_resource(Plan{{e}});
  auto self = systems::register_system(world, look_then_write);
  auto other = systems::register_system(world, write_planned);

  EXPECT_EQ(systems::run(world, self), (std::vector<Entity>{e, f}));  // writes e
  world.resource_mut<Plan>().write = {};
  EXPECT_EQ(systems::run(world, self), std::vector<Entity>{});  // its own write of e

  world.resource_mut<Plan>().write = {f};
  systems::run(world, other);  // writes f
  world.resource_mut<Plan>().write = {e};
  // e was written by self two runs ago and is written again in this run, neither of which counts;
  // f was written by other since.
  EXPECT_EQ(systems::run(world, self), std::vector<Entity>{f});  // writes e

  world.resource_mut<Plan>().write = {e};
  // The same entity now gets a later write from another system, so e is reported: its stamp is
  // newer than self's last run.
  systems::run(world, other);  // writes e after self's write
  world.resource_mut<Plan>().write = {};
  EXPECT_EQ(systems::run(world, self), std::vector<Entity>{e});
}

// Each case runs in a fresh world with one entity holding A{7}. Handing out a mutable reference
// counts as a write even if nothing is assigned, while Mut holds the stamp back until the value is
// accessed for writing.
TEST(ChangeDetection, WhichAccessStampsAComponentChanged) {
  struct Case {
    std::string name;
    std::function<void(World&)> access;
    bool stamps;
  };
  const std::vector<Case> cases = {
      {"const T& term", [](World& w) { systems::run_once(w, [](Query<const A&> q) { q.single(); }); },
       false},
      {"T& term", [](World& w) { systems::run_once(w, [](Query<A&> q) { q.single(); }); }, true},
      {"Opt<T&> term",
       [](World& w) { systems::run_once(w, [](Query<Opt<A&>> q) { q.single(); }); }, true},
      {"Mut read",
       [](World& w) {
         systems::run_once(w, [](Query<Mut<A>> q) { (void)std::get<0>(q.single()).read().v; });
       },
       false},
      {"Mut operator->",
       [](World& w) { systems::run_once(w, [](Query<Mut<A>> q) { std::get<0>(q.single())->v = 1; }); },
       true},
      {"Mut set_if_neq, same value",
       [](World& w) {
         // Equal to the A{7} spawned below, so nothing is stamped.
         systems::run_once(w, [](Query<Mut<A>> q) { std::get<0>(q.single()).set_if_neq(A{7}); });
       },
       false},
      {"Mut set_if_neq, other value",
       [](World& w) {
         systems::run_once(w, [](Query<Mut<A>> q) { std::get<0>(q.single()).set_if_neq(A{8}); });
       },
       true},
      {"Mut set_changed",
       [](World& w) {
         systems::run_once(w, [](Query<Mut<A>> q) { std::get<0>(q.single()).set_changed(); });
       },
       true},
      {"Mut bypass",
       [](World& w) {
         // The value does change to 9, yet no stamp is left.
         systems::run_once(w, [](Query<Mut<A>> q) {
           std::get<0>(q.single()).bypass_change_detection().v = 9;
         });
       },
       false},
      {"World get",
       [](World& w) {
         auto [x] = w.query<Entity>().single();
         (void)w.get<A>(x);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    Entity e = world.spawn(A{7});
    auto reader = systems::register_system(world, changed_entities);
    // Without this first run, the spawn itself would be reported and the cases expecting no stamp
    // would fail.
    systems::run(world, reader);
    c.access(world);
    EXPECT_EQ(systems::run(world, reader), c.stamps ? std::vector<Entity>{e} : std::vector<Entity>{});
  }
}

TEST(ChangeDetection, WriteTermsStampExactlyTheEntitiesTheyVisit) {
  // 200 entities: whole words of matches and a word with gaps (Frozen ones).
  struct Frozen {};
  struct Case {
    std::string name;
    std::function<void(World&)> write;
  };
  const std::vector<Case> cases = {
      {"each", [](World& w) {
         systems::run_once(w, [](Query<A&, Without<Frozen>> q) { q.each([](A& a) { ++a.v; }); });
       }},
      {"range-for", [](World& w) {
         systems::run_once(w, [](Query<A&, Without<Frozen>> q) {
           for (auto [a] : q) ++a.v;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    std::vector<Entity> expected;
    for (int i = 0; i < 200; ++i) {
      Entity e = world.spawn(A{i});
      // Entities 100 to 109 are filtered out, leaving 190 to be stamped and a gap inside the run
      // of matches.
      if (i >= 100 && i < 110) {
        world.insert(e, Frozen{});
      } else {
        expected.push_back(e);
      }
    }
    auto reader = systems::register_system(world, changed_entities);
    systems::run(world, reader);
    c.write(world);
    EXPECT_EQ(systems::run(world, reader), expected);
    // The last entity started at 199, so 200 shows it was incremented exactly once.
    EXPECT_EQ(world.get<A>(expected.back())->v, 200);
  }
}

TEST(ChangeDetection, AddedMeansInsertedSinceThisSystemLastRan) {
  World world;
  Entity e = world.spawn(A{});
  auto added = systems::register_system(world, added_entities);
  auto changed = systems::register_system(world, changed_entities);
  EXPECT_EQ(systems::run(world, added), std::vector<Entity>{e});
  systems::run(world, changed);
  EXPECT_EQ(systems::run(world, added), std::vector<Entity>{});

  Entity f = world.spawn();
  world.insert(f, A{1});
  world.insert(e, A{2});  // replaced: changed, not added
  EXPECT_EQ(systems::run(world, added), std::vector<Entity>{f});
  // changed last ran before f existed, so it reports f's insertion as well as the replaced value
  // of e.
  EXPECT_EQ(systems::run(world, changed), (std::vector<Entity>{e, f}));

  world.remove<A>(e);
  world.insert(e, A{3});  // removed and inserted again: added
  EXPECT_EQ(systems::run(world, added), std::vector<Entity>{e});
}

TEST(ChangeDetection, RefAndMutReportAddedAndChanged) {
  World world;
  Entity e = world.spawn(A{});
  // Both answers are taken against the probe's own last run, so the second run gives false twice
  // with nothing written in between.
  auto probe = systems::register_system(world, [](Query<Ref<A>> q) {
    auto [a] = q.single();
    return std::pair(a.is_added(), a.is_changed());
  });
  EXPECT_EQ(systems::run(world, probe), std::pair(true, true));
  EXPECT_EQ(systems::run(world, probe), std::pair(false, false));
  world.get_mut<A>(e)->v = 1;
  EXPECT_EQ(systems::run(world, probe), std::pair(false, true));
}

TEST(ChangeDetection, ResourceChangedAndAddedPerSystem) {
  World world;
  // An absent resource gives an empty s rather than a fault. The flags are joined into one string,
  // so added and changed together read "addedchanged".
  auto probe = [](Opt<Res<Settings>> s) {
    if (!s) return std::string("absent");
    return std::string(s.is_added() ? "added" : "") + (s.is_changed() ? "changed" : "");
  };
  auto a = systems::register_system(world, probe);
  auto b = systems::register_system(world, probe);
  EXPECT_EQ(systems::run(world, a), "absent");

  world.insert_resource(Settings{});
  EXPECT_EQ(systems::run(world, a), "addedchanged");
  EXPECT_EQ(systems::run(world, a), "");

  // Set-if-different leaves the resource unchanged when the value is the same.
  systems::run_once(world, [](ResMut<Settings> s) { s.set_if_neq(Settings{30}); });
  // fps is 30 by default, so setting 30 is no change.
  EXPECT_EQ(systems::run(world, a), "");
  systems::run_once(world, [](ResMut<Settings> s) { (void)s.read().fps; });
  EXPECT_EQ(systems::run(world, a), "");
  systems::run_once(world, [](ResMut<Settings> s) { s->fps = 60; });
  EXPECT_EQ(systems::run(world, a), "changed");

  world.insert_resource(Settings{25});  // replaced: changed, not added
  EXPECT_EQ(systems::run(world, a), "changed");

  world.remove_resource<Settings>();
  EXPECT_EQ(systems::run(world, a), "absent");
  world.insert_resource(Settings{});  // inserted again: added
  EXPECT_EQ(systems::run(world, a), "addedchanged");

  // b has not run since before the first insertion.
  EXPECT_EQ(systems::run(world, b), "addedchanged");
}

TEST(ChangeDetection, ExclusiveSystemQueriesAgainstItsOwnLastRun) {
  World world;
  Entity e = world.spawn(A{});
  Entity f = world.spawn(A{});
  // A query made through World& inside a system is measured against that system's last run, so the
  // write to the front entity is not seen by the next run.
  auto exclusive = systems::register_system(world, [](World& w) {
    std::vector<Entity> seen;
    for (auto [x] : w.query<Entity, Changed<A>>()) seen.push_back(x);
    if (!seen.empty()) w.get_mut<A>(seen.front())->v += 1;  // its own write
    return seen;
  });
  EXPECT_EQ(systems::run(world, exclusive), (std::vector<Entity>{e, f}));
  EXPECT_EQ(systems::run(world, exclusive), std::vector<Entity>{});
  systems::run_once(world, [f](Query<Mut<A>> q) { std::get<0>(*q.get(f))->v = 3; });
  EXPECT_EQ(systems::run(world, exclusive), std::vector<Entity>{f});
  // Outside systems the world's own last tick applies again.
  world.clear_trackers();
  // clear_trackers moved the baseline up to the current tick, so the earlier writes no longer
  // count.
  EXPECT_TRUE((world.query<Entity, Changed<A>>().empty()));
}

TEST(ChangeDetection, RemovalEventsAreReadWithAPerSystemCursor) {
  World world;
  Entity e = world.spawn(A{});
  Entity f = world.spawn(A{});
  Entity g = world.spawn(A{});
  auto read_removed = [](RemovedComponents<A> removed) {
    auto read = removed.read();
    return std::vector<Entity>(read.begin(), read.end());
  };
  auto first = systems::register_system(world, read_removed);
  auto second = systems::register_system(world, read_removed);

  world.remove<A>(e);
  // Despawning records the removal of A just as remove does.
  world.despawn(f);
  EXPECT_EQ(systems::run(world, first), (std::vector<Entity>{e, f}));
  EXPECT_EQ(systems::run(world, first), std::vector<Entity>{});

  // Kept through one frame end, dropped at the second.
  world.clear_trackers();
  EXPECT_EQ(systems::run(world, second), (std::vector<Entity>{e, f}));
  world.remove<A>(g);
  world.clear_trackers();
  world.clear_trackers();
  // first had not read the removal from g, but two clears dropped it, so a reader that stays idle
  // that long misses events.
  EXPECT_EQ(systems::run(world, first), std::vector<Entity>{});
}

}  // namespace
}  // namespace zef::engine
