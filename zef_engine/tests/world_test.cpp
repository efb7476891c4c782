#include "zef/engine/world.hpp"

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::engine {
namespace {

struct Position {
  float x = 0;
  friend bool operator==(const Position&, const Position&) = default;
};
struct Name {
  std::string text;
};
struct Owned {
  std::unique_ptr<int> value;
};
struct Score {
  int value = 0;
};

TEST(World, ComponentsAreInsertedReplacedAndRemoved) {
  World world;
  Entity e = world.spawn(Position{1}, Name{"a"});
  ASSERT_NE(world.get<Position>(e), nullptr);
  EXPECT_EQ(world.get<Position>(e)->x, 1);
  EXPECT_EQ(world.get<Name>(e)->text, "a");

  world.insert(e, Position{2});
  EXPECT_EQ(world.get<Position>(e)->x, 2);

  std::optional<Name> taken = world.remove<Name>(e);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->text, "a");
  EXPECT_FALSE(world.has<Name>(e));
  EXPECT_FALSE(world.remove<Name>(e).has_value());
  EXPECT_FALSE(world.remove<Score>(e).has_value());
  EXPECT_EQ(world.get<Score>(e), nullptr);
}

TEST(World, StaleIdSeesNothingOfTheEntityThatReusesItsIndex) {
  World world;
  Entity old = world.spawn(Position{1});
  world.despawn(old);
  Entity reused = world.spawn(Score{7});
  ASSERT_EQ(reused.index, old.index);

  EXPECT_FALSE(world.contains(old));
  EXPECT_EQ(world.get<Position>(old), nullptr);
  EXPECT_EQ(world.get<Score>(old), nullptr);
  EXPECT_EQ(world.get<Position>(reused), nullptr);
  EXPECT_EQ(world.get<Score>(reused)->value, 7);
}

TEST(World, ValuesSurviveRemovalsOfOtherEntities) {
  // Owning, non-trivial values moved around by swap-removal and re-sorting.
  World world;
  std::vector<Entity> es;
  for (int i = 0; i < 8; ++i) {
    es.push_back(world.spawn(Name{std::string(20, static_cast<char>('a' + i))},
                             Owned{std::make_unique<int>(i)}));
  }
  world.despawn(es[0]);
  world.remove<Owned>(es[3]);
  world.despawn(es[5]);
  Entity fresh = world.spawn(Name{"fresh"}, Owned{std::make_unique<int>(99)});

  for (int i : {1, 2, 4, 6, 7}) {
    EXPECT_EQ(world.get<Name>(es[i])->text, std::string(20, static_cast<char>('a' + i)));
    EXPECT_EQ(*world.get<Owned>(es[i])->value, i);
  }
  EXPECT_EQ(world.get<Owned>(es[3]), nullptr);
  EXPECT_EQ(*world.get<Owned>(fresh)->value, 99);
  EXPECT_EQ(world.entity_count(), 7U);
}

TEST(World, DespawnRemovesExactlyTheComponentsTheEntityHasThen) {
  World world;
  auto removed_scores = [](RemovedComponents<Score> removed) {
    auto read = removed.read();
    return std::vector<Entity>(read.begin(), read.end());
  };
  auto reader = systems::register_system(world, removed_scores);
  Entity e = world.spawn(Position{1}, Score{2});
  Entity other = world.spawn(Position{3}, Score{5}, Name{"other"});
  world.insert(e, Name{"e"});
  world.remove<Score>(e);
  world.insert(e, Score{4});
  world.remove<Position>(e);
  world.insert(e, Score{6});  // replaced, not added twice

  world.despawn(e);
  EXPECT_EQ(systems::run(world, reader), (std::vector<Entity>{e, e}));
  EXPECT_EQ((world.query<Entity, const Score&>().count()), 1U);
  EXPECT_EQ((world.query<Entity, const Name&>().count()), 1U);
  EXPECT_EQ(world.get<Name>(other)->text, "other");
  EXPECT_EQ(world.get<Score>(other)->value, 5);

  // The index's next entity starts with no components.
  Entity reused = world.spawn();
  ASSERT_EQ(reused.index, e.index);
  world.despawn(reused);
  EXPECT_EQ(systems::run(world, reader), std::vector<Entity>{});
  EXPECT_EQ((world.query<Entity, const Position&>().count()), 1U);
}

TEST(WorldDeathTest, InsertOnAMissingEntityIsAFault) {
  World world;
  Entity e = world.spawn();
  world.despawn(e);
  EXPECT_DEATH(world.insert(e, Position{}), "insert: entity 0v0 does not exist");
}

TEST(WorldDeathTest, StructuralChangeDuringIterationIsAFault) {
  World world;
  Entity e = world.spawn(Position{});
  auto spawn_inside = [&] {
    for (auto item : world.query<const Position&>()) {
      (void)item;
      world.spawn();
    }
  };
  auto insert_inside = [&] {
    world.query<Entity>().each([&](Entity x) { world.insert(x, Score{}); });
  };
  auto despawn_inside = [&] {
    for (auto [x] : world.query<Entity>()) world.despawn(x);
  };
  EXPECT_DEATH(spawn_inside(), "spawn while a query is being iterated; queue it with Commands");
  EXPECT_DEATH(insert_inside(), "insert while a query is being iterated");
  EXPECT_DEATH(despawn_inside(), "despawn while a query is being iterated");

  // After the loop the world is open again.
  for (auto item : world.query<const Position&>()) (void)item;
  world.insert(e, Score{1});
  EXPECT_EQ(world.get<Score>(e)->value, 1);
}

TEST(World, DespawningAMissingEntityOnlyWarns) {
  World world;
  std::vector<std::string> warnings;
  world.set_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });
  Entity e = world.spawn();
  EXPECT_TRUE(world.despawn(e));
  EXPECT_FALSE(world.despawn(e));
  EXPECT_EQ(warnings, std::vector<std::string>{"despawn: entity 0v0 does not exist"});
}

TEST(Resources, InsertReplaceRemoveAndInitIfAbsent) {
  World world;
  EXPECT_EQ(world.get_resource<Score>(), nullptr);
  world.insert_resource(Score{3});
  EXPECT_EQ(world.resource<Score>().value, 3);
  world.insert_resource(Score{4});
  EXPECT_EQ(world.resource<Score>().value, 4);

  world.init_resource<Score>().value += 1;  // present: kept
  EXPECT_EQ(world.resource<Score>().value, 5);

  std::optional<Score> removed = world.remove_resource<Score>();
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->value, 5);
  EXPECT_FALSE(world.has_resource<Score>());
  EXPECT_FALSE(world.remove_resource<Score>().has_value());

  EXPECT_EQ(world.init_resource<Score>().value, 0);  // absent: default
}

// Appends its id to the log when destroyed; a moved-from value logs nothing.
template <int Id>
struct Recorder {
  std::vector<int>* log = nullptr;
  explicit Recorder(std::vector<int>* to) : log(to) {}
  Recorder(Recorder&& other) noexcept : log(std::exchange(other.log, nullptr)) {}
  Recorder& operator=(Recorder&& other) noexcept {
    std::swap(log, other.log);
    return *this;
  }
  ~Recorder() {
    if (log != nullptr) log->push_back(Id);
  }
};

TEST(Resources, AreDestroyedNewestFirstAReplacementCountingAsNew) {
  std::vector<int> log;
  {
    World world;
    world.insert_resource(Recorder<3>(&log));
    world.insert_main_thread_resource(Recorder<7>(&log));
    world.insert_resource(Recorder<0>(&log));
    world.insert_resource(Recorder<9>(&log));
    world.insert_resource(Recorder<1>(&log));
    world.insert_main_thread_resource(Recorder<5>(&log));
    world.insert_resource(Recorder<8>(&log));
    world.insert_resource(Recorder<2>(&log));
    world.insert_resource(Recorder<6>(&log));
    world.insert_resource(Recorder<4>(&log));
    // The old 0 goes now; the new one is the newest.
    world.insert_resource(Recorder<0>(&log));
    EXPECT_EQ(log, std::vector<int>{0});
    // Taken out: destroyed by the caller, not by the world.
    world.remove_resource<Recorder<9>>();
    EXPECT_EQ(log, (std::vector<int>{0, 9}));
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<int>{0, 4, 6, 2, 8, 5, 1, 7, 3}));
}

// A window's surface that needs its display while it goes away.
struct Display {};
struct Surface {
  World* world = nullptr;
  bool* display_was_there = nullptr;
  Surface(World* w, bool* seen) : world(w), display_was_there(seen) {}
  Surface(Surface&& other) noexcept
      : world(std::exchange(other.world, nullptr)), display_was_there(other.display_was_there) {}
  Surface& operator=(Surface&&) = delete;
  ~Surface() {
    if (world != nullptr) *display_was_there = world->has_resource<Display>();
  }
};

TEST(Resources, OlderResourcesAreStillThereWhileANewerOneIsDestroyed) {
  bool display_was_there = false;
  {
    World world;
    world.insert_main_thread_resource(Display{});
    world.insert_main_thread_resource(Surface(&world, &display_was_there));
  }
  EXPECT_TRUE(display_was_there);
}

TEST(ResourcesDeathTest, MissingRequiredResourceIsAFaultNamingIt) {
  World world;
  EXPECT_DEATH(world.resource<Score>(), "missing resource .*Score");
}

TEST(ResourcesDeathTest, MainThreadResourceFromAnotherThreadIsAFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  World world;
  world.insert_main_thread_resource(Score{1});
  world.insert_resource(Name{"shared"});
  EXPECT_EQ(world.resource<Score>().value, 1);
  EXPECT_TRUE(world.is_main_thread_only(type_key<Score>()));
  EXPECT_FALSE(world.is_main_thread_only(type_key<Name>()));

  std::string seen;
  std::thread([&] { seen = world.resource<Name>().text; }).join();
  EXPECT_EQ(seen, "shared");

  auto touch_from_other_thread = [&] {
    std::thread([&] { (void)world.get_resource<Score>(); }).join();
  };
  EXPECT_DEATH(touch_from_other_thread(),
               "resource .*Score is kept on the main thread and was used from "
               "another thread");
}

}  // namespace
}  // namespace zef::engine
