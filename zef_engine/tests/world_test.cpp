/*
 * Exercises the engine's World through its public calls: entities with typed components, queries,
 * and resources keyed by type. Each test builds its own World, so no state passes between tests,
 * and the small structs below serve as both components and resources. Misuse such as a missing
 * entity, a missing required resource or a structural change inside a query loop has to end the
 * process with a given message, and the death tests check this. Other outcomes are read back
 * through lookups, query counts, a registered system or a log filled by destructors.
 */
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
// Move-only because of the unique_ptr, so a world that tried to copy components while shifting its
// storage would not compile with this type.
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
  // No entity here was ever given a Score, so this covers a type the world has not stored, unlike
  // the second Name removal above.
  EXPECT_FALSE(world.remove<Score>(e).has_value());
  EXPECT_EQ(world.get<Score>(e), nullptr);
}

TEST(World, StaleIdSeesNothingOfTheEntityThatReusesItsIndex) {
  World world;
  Entity old = world.spawn(Position{1});
  world.despawn(old);
  Entity reused = world.spawn(Score{7});
  // Guards the checks below: if the index were not reused, the old id would find nothing for a
  // trivial reason.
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

  // Skips 0 and 5, which were despawned, and 3, which lost its Owned. The text and number of each
  // survivor derive from its index, so a value moved to the wrong entity shows up.
  for (int i : {1, 2, 4, 6, 7}) {
    EXPECT_EQ(world.get<Name>(es[i])->text, std::string(20, static_cast<char>('a' + i)));
    EXPECT_EQ(*world.get<Owned>(es[i])->value, i);
  }
  EXPECT_EQ(world.get<Owned>(es[3]), nullptr);
  EXPECT_EQ(*world.get<Owned>(fresh)->value, 99);
  // Eight spawned, two despawned and one added gives 7; removing a component from es[3] leaves
  // that entity alive.
  EXPECT_EQ(world.entity_count(), 7U);
}

TEST(World, DespawnRemovesExactlyTheComponentsTheEntityHasThen) {
  World world;
  // Returns the entities whose Score was removed, in the order read, so that a run's result can be
  // compared directly.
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
  // e appears twice: once for the explicit remove of Score{2}, once for the despawn that took the
  // Score inserted again afterwards. Replacing 4 with 6 adds no third entry.
  EXPECT_EQ(systems::run(world, reader), (std::vector<Entity>{e, e}));
  EXPECT_EQ((world.query<Entity, const Score&>().count()), 1U);
  EXPECT_EQ((world.query<Entity, const Name&>().count()), 1U);
  EXPECT_EQ(world.get<Name>(other)->text, "other");
  EXPECT_EQ(world.get<Score>(other)->value, 5);

  // The index's next entity starts with no components.
  Entity reused = world.spawn();
  ASSERT_EQ(reused.index, e.index);
  world.despawn(reused);
  // Empty because the earlier run already read both removals, and the reused entity had no Score
  // to lose when it was despawned.
  EXPECT_EQ(systems::run(world, reader), std::vector<Entity>{});
  EXPECT_EQ((world.query<Entity, const Position&>().count()), 1U);
}

TEST(WorldDeathTest, InsertOnAMissingEntityIsAFault) {
  World world;
  Entity e = world.spawn();
  world.despawn(e);
  // The first entity of a fresh world prints as 0v0, which is why the id can be written out in the
  // expected message.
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
  // EXPECT_DEATH runs its statement in a child process, so the spawn, insert and despawn attempts
  // leave this process's world untouched and e is still alive for the insert at the end.
  EXPECT_DEATH(spawn_inside(), "spawn while a query is being iterated; queue it with Commands");
  EXPECT_DEATH(insert_inside(), "insert while a query is being iterated");
  EXPECT_DEATH(despawn_inside(), "despawn while a query is being iterated");

  // After the loop the world is open again.
  for (auto item : world.query<const Position&>()) (void)item;
  // Would fault like the cases above if the finished loop still counted as an iteration in
  // progress.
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
  // A single entry shows that the first, successful despawn was silent and just the repeated one
  // warned.
  EXPECT_EQ(warnings, std::vector<std::string>{"despawn: entity 0v0 does not exist"});
}

TEST(Resources, InsertReplaceRemoveAndInitIfAbsent) {
  World world;
  EXPECT_EQ(world.get_resource<Score>(), nullptr);
  world.insert_resource(Score{3});
  EXPECT_EQ(world.resource<Score>().value, 3);
  world.insert_resource(Score{4});
  EXPECT_EQ(world.resource<Score>().value, 4);

  // Returns a reference to the stored value, so the increment turns the 4 kept from before into 5.
  world.init_resource<Score>().value += 1;  // present: kept
  EXPECT_EQ(world.resource<Score>().value, 5);

  std::optional<Score> removed = world.remove_resource<Score>();
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->value, 5);
  EXPECT_FALSE(world.has_resource<Score>());
  EXPECT_FALSE(world.remove_resource<Score>().has_value());

  EXPECT_EQ(world.init_resource<Score>().value, 0);  // absent: default
}

// Appends its tag to a shared log when destroyed (moved-from values stay quiet).
template <int Tag>
struct Logged {
  // Doubles as the liveness flag: moving a shared_ptr leaves the source null, so the destructor of
  // a moved-from object appends nothing.
  std::shared_ptr<std::vector<int>> log;
  Logged(std::shared_ptr<std::vector<int>> l) : log(std::move(l)) {}
  Logged(Logged&& other) noexcept = default;
  // Assigning over a live value drops its log pointer without running the destructor, so that
  // overwrite appends no tag. The moves are declared explicitly because the user-written
  // destructor suppresses the implicit ones.
  Logged& operator=(Logged&& other) noexcept = default;
  ~Logged() {
    if (log) log->push_back(Tag);
  }
};

// Enough types for the key table to rehash and share buckets, so an order
// that came from the table alone would not be the insertion order.
template <int... Tags>
void insert_logged(World& world, const std::shared_ptr<std::vector<int>>& log,
                   std::integer_sequence<int, Tags...>) {
  (world.insert_resource(Logged<Tags>{log}), ...);
}

TEST(Resources, TheWorldDestroysTheNewestFirstWhateverTheirTypes) {
  constexpr int kCount = 48;
  auto log = std::make_shared<std::vector<int>>();
  {
    World world;
    insert_logged(world, log, std::make_integer_sequence<int, kCount>{});
    // Replacing keeps the first insertion's place; a removed one leaves it.
    world.insert_main_thread_resource(Logged<2>{log});
    // The returned optional is a temporary that dies at the end of this statement and logs 4 right
    // away.
    ASSERT_TRUE(world.remove_resource<Logged<4>>().has_value());
    world.insert_resource(Logged<4>{log});
    // Discards tags logged while the resources were being set up, so that what remains comes from
    // the world's destruction at the closing brace.
    log->clear();
  }
  // Tag 4 was inserted again last, so it goes first. The rest follow in reverse insertion order:
  // 4, 47, 46, down to 5, then 3, 2, 1, 0, with the replaced 2 still between 3 and 1.
  std::vector<int> expected{4};
  for (int tag = kCount - 1; tag >= 0; --tag) {
    if (tag != 4) expected.push_back(tag);
  }
  EXPECT_EQ(*log, expected);
}

TEST(ResourcesDeathTest, MissingRequiredResourceIsAFaultNamingIt) {
  World world;
  EXPECT_DEATH(world.resource<Score>(), "missing resource .*Score");
}

TEST(ResourcesDeathTest, MainThreadResourceFromAnotherThreadIsAFault) {
  // Makes the death test re-execute the test binary instead of just forking, which matters because
  // this test starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  World world;
  world.insert_main_thread_resource(Score{1});
  world.insert_resource(Name{"shared"});
  EXPECT_EQ(world.resource<Score>().value, 1);
  EXPECT_TRUE(world.is_main_thread_only(type_key<Score>()));
  EXPECT_FALSE(world.is_main_thread_only(type_key<Name>()));

  std::string seen;
  // The join comes before seen is read, so the write in the other thread is complete and there is
  // no data race.
  std::thread([&] { seen = world.resource<Name>().text; }).join();
  EXPECT_EQ(seen, "shared");

  // Uses the lookup that returns null for an absent resource, to show that a wrong thread is a
  // fault even there.
  auto touch_from_other_thread = [&] {
    std::thread([&] { (void)world.get_resource<Score>(); }).join();
  };
  EXPECT_DEATH(touch_from_other_thread(),
               "resource .*Score is kept on the main thread and was used from "
               "another thread");
}

}  // namespace
}  // namespace zef::engine
