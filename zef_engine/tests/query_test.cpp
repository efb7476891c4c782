/*
 * Checks which entities a World query yields, in what order, and that the values it hands out
 * belong to those entities. The small tests spawn a known population, run a query through
 * iteration, each(), get() or single(), and compare with results worked out by hand. The churn
 * test instead applies the same pseudo-random changes to a World and a Model, then compares them
 * after each round. The death test covers the fatal path of single().
 */
#include "zef/engine/query.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/ecs.hpp"

namespace zef::engine {
namespace {

struct A {
  int v = 0;
};
struct B {
  int v = 0;
};
struct C {};

// The query must have Entity as its first term, because element 0 of the item is what gets
// collected. Order is kept, so comparing the result checks order as well as membership.
template <class Q>
std::vector<Entity> entities_of(Q&& query) {
  std::vector<Entity> out;
  for (auto item : query) out.push_back(std::get<0>(item));
  return out;
}

// Entities: 0 {A}, 1 {A, B}, 2 {B}, 3 {A, C}, 4 {A, B, C}, 5 {}.
struct Fixture {
  World world;
  std::vector<Entity> e;
  Fixture() {
    e.push_back(world.spawn(A{0}));
    e.push_back(world.spawn(A{1}, B{1}));
    e.push_back(world.spawn(B{2}));
    e.push_back(world.spawn(A{3}, C{}));
    e.push_back(world.spawn(A{4}, B{4}, C{}));
    e.push_back(world.spawn());
  }
  std::vector<Entity> pick(std::initializer_list<int> indices) const {
    std::vector<Entity> out;
    for (int i : indices) out.push_back(e[static_cast<std::size_t>(i)]);
    return out;
  }
};

TEST(Query, TermsSelectTheRightEntities) {
  Fixture f;
  World& w = f.world;
  EXPECT_EQ(entities_of(w.query<Entity>()), f.pick({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(entities_of(w.query<Entity, const A&>()), f.pick({0, 1, 3, 4}));
  EXPECT_EQ(entities_of(w.query<Entity, const A&, const B&>()), f.pick({1, 4}));
  EXPECT_EQ(entities_of(w.query<Entity, const B&, Opt<const A&>>()), f.pick({1, 2, 4}));
  EXPECT_EQ(entities_of(w.query<Entity, With<C>>()), f.pick({3, 4}));
  EXPECT_EQ(entities_of(w.query<Entity, const A&, Without<B>>()), f.pick({0, 3}));
  // Only exclusions here, so no required component narrows the candidates; the entity with no
  // components at all must still be found.
  EXPECT_EQ(entities_of(w.query<Entity, Without<A>, Without<B>>()), f.pick({5}));
  EXPECT_EQ(entities_of(w.query<Entity, Opt<const B&>, With<A>, Without<C>>()), f.pick({0, 1}));
  EXPECT_EQ(entities_of(w.query<Entity, Ref<B>, Mut<A>, With<C>>()), f.pick({4}));
}

TEST(Query, OptionalTermsGiveNullWhereTheComponentIsMissing) {
  Fixture f;
  std::vector<int> seen;
  f.world.query<const B&, Opt<const A&>, Opt<Ref<C>>>().each(
      [&](const B& b, const A* a, std::optional<Ref<C>> c) {
        // Packs one item into a number: hundreds are B, tens are A or -1 when the pointer is null,
        // ones tell whether C is there. Entity 2 gives 2 * 100 - 10 + 0 = 190 and entity 4 gives
        // 400 + 40 + 1 = 441.
        seen.push_back(b.v * 100 + (a != nullptr ? a->v : -1) * 10 + (c ? 1 : 0));
      });
  // B 1 with A 1, B 2 without A, B 4 with A 4 and C.
  EXPECT_EQ(seen, (std::vector<int>{110, 190, 441}));
}

TEST(Query, VisitsEntitiesInAscendingOrderAfterAnyShuffle) {
  World world;
  std::vector<Entity> all;
  for (int i = 0; i < 12; ++i) all.push_back(world.spawn(A{i}));
  // Swap-removals, re-inserts and recycled indices scramble the dense arrays.
  world.remove<A>(all[0]);
  world.remove<A>(all[5]);
  world.despawn(all[2]);
  world.despawn(all[7]);
  world.insert(all[0], A{100});
  Entity r1 = world.spawn(A{200});  // reuses index 7 or 2
  Entity r2 = world.spawn(B{}, A{300});
  world.insert(all[11], B{});
  world.insert(all[1], B{});

  std::vector<Entity> expected;
  for (Entity e : all) {
    // The handles of the two despawned entities are stale, and has must answer false for them even
    // though r1 and r2 may sit at their indices.
    if (world.has<A>(e)) expected.push_back(e);
  }
  expected.push_back(r1);
  expected.push_back(r2);
  // Recycled indices put r1 and r2 among the older entities, so appending them breaks the
  // ascending order.
  std::sort(expected.begin(), expected.end());

  EXPECT_EQ(entities_of(world.query<Entity, const A&>()), expected);
  std::vector<Entity> by_each;
  world.query<Entity, const A&>().each([&](Entity e, const A&) { by_each.push_back(e); });
  EXPECT_EQ(by_each, expected);
  // With B driving (the smaller storage) the order is still ascending.
  std::vector<Entity> with_b{all[1], r2, all[11]};
  std::sort(with_b.begin(), with_b.end());
  EXPECT_EQ(entities_of(world.query<Entity, const A&, const B&>()), with_b);
}

TEST(Query, StoragesOfEqualSizeMatchByEntityNotByPosition) {
  // A and B hold three entities each, but not the same three.
  World world;
  Entity e0 = world.spawn(A{0});
  Entity e1 = world.spawn(A{1}, B{10});
  Entity e2 = world.spawn(A{2}, B{20});
  Entity e3 = world.spawn(B{30});
  std::vector<int> sums;
  // Pairing the values in insertion order would give 0 + 10, 1 + 20 and 2 + 30. Matching by entity
  // leaves e1 with 1 + 10 and e2 with 2 + 20.
  world.query<const A&, const B&>().each([&](const A& a, const B& b) { sums.push_back(a.v + b.v); });
  EXPECT_EQ(sums, (std::vector<int>{11, 22}));
  EXPECT_EQ(entities_of(world.query<Entity, Opt<const A&>, With<B>>()),
            (std::vector<Entity>{e1, e2, e3}));

  // Same entities in both: every item pairs the entity's own values.
  world.insert(e0, B{0});
  // Now e0, e1 and e2 hold both components, but their B values were added in a different order
  // from their A values, so a wrong pairing would still show in the sums.
  world.remove<B>(e3);
  sums.clear();
  for (auto [a, b] : world.query<const A&, const B&>()) sums.push_back(a.v * 100 + b.v);
  EXPECT_EQ(sums, (std::vector<int>{0, 110, 220}));
}

TEST(Query, WritesThroughItemsReachTheWorld) {
  Fixture f;
  // The binding copies the item, but its elements are references, so the addition lands in the
  // stored A. It must run before the next query: entity 4 adds its original 4, giving 8, not the
  // later -1.
  for (auto [a, b] : f.world.query<A&, const B&>()) a.v += b.v;
  f.world.query<Mut<B>, With<C>>().each([](Mut<B> b) { b->v = -1; });
  EXPECT_EQ(f.world.get<A>(f.e[1])->v, 2);
  EXPECT_EQ(f.world.get<A>(f.e[4])->v, 8);
  EXPECT_EQ(f.world.get<A>(f.e[0])->v, 0);
  EXPECT_EQ(f.world.get<B>(f.e[4])->v, -1);
  EXPECT_EQ(f.world.get<B>(f.e[1])->v, 1);
}

TEST(Query, GetAndContainsCheckLivenessAndTerms) {
  Fixture f;
  // One query object is kept across the despawn below, so get, contains and count must look at the
  // world's present state and not at a result taken when it was made.
  auto q = f.world.query<const A&, Without<C>>();
  ASSERT_TRUE(q.get(f.e[1]).has_value());
  EXPECT_EQ(std::get<0>(*q.get(f.e[1])).v, 1);
  EXPECT_FALSE(q.get(f.e[3]).has_value());  // has C
  EXPECT_FALSE(q.contains(f.e[2]));         // no A
  f.world.despawn(f.e[0]);
  EXPECT_FALSE(q.contains(f.e[0]));
  EXPECT_FALSE(q.contains(Entity{}));
  EXPECT_EQ(q.count(), 1U);
}

TEST(Query, SingleAndTrySingle) {
  Fixture f;
  auto [e, b] = f.world.query<Entity, const B&, Without<A>>().single();
  EXPECT_EQ(e, f.e[2]);
  EXPECT_EQ(b.v, 2);
  // The extra parentheses keep the commas between template arguments from splitting the macro's
  // arguments. Entity 1 is the only match here; the next query matches 1 and 4 and the last none,
  // and both give an empty optional.
  EXPECT_TRUE((f.world.query<const A&, const B&, Without<C>>().try_single().has_value()));
  EXPECT_FALSE((f.world.query<const A&, const B&>().try_single().has_value()));
  EXPECT_FALSE((f.world.query<const B&, With<C>, Without<A>>().try_single().has_value()));
}

TEST(Query, StoragesWithoutValuesMatchNothing) {
  // B's storage had a value and lost it; A's never had one.
  World world;
  world.despawn(world.spawn(B{1}));
  world.spawn(C{});
  EXPECT_EQ((world.query<const A&, const B&>().count()), 0U);
  EXPECT_EQ((world.query<const B&, const A&>().count()), 0U);
  EXPECT_EQ((world.query<Entity, const B&>().count()), 0U);
  EXPECT_TRUE((world.query<A&, const B&>().empty()));
  int visited = 0;
  world.query<A&, const B&>().each([&](A&, const B&) { ++visited; });
  for (auto item : world.query<const B&, Opt<const A&>>()) {
    (void)item;
    ++visited;
  }
  EXPECT_EQ(visited, 0);
  EXPECT_FALSE((world.query<const A&, const B&>().try_single().has_value()));
  EXPECT_EQ(entities_of(world.query<Entity, Without<B>>()).size(), 1U);
}

// What the world should hold, kept beside it by ChurnKeepsEveryQueryExact.
struct Model {
  struct Row {
    Entity entity;
    std::optional<int> a;
    std::optional<int> b;
    bool c = false;
  };
  std::vector<Row> rows;  // ascending entity order

  // Needed after each round of changes: new rows are appended while their entities may reuse lower
  // indices, and select returns rows in stored order.
  void sort() {
    std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.entity < y.entity; });
  }
  template <class Keep>
  std::vector<Entity> select(Keep keep) const {
    std::vector<Entity> out;
    for (const Row& r : rows) {
      if (keep(r)) out.push_back(r.entity);
    }
    return out;
  }
};

TEST(Query, ChurnKeepsEveryQueryExact) {
  // Spawns, despawns, inserts and removes over several pages of entities,
  // with runs long enough to fill whole occupancy words and gaps in them.
  World world;
  Model model;
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t bound) {
    // Unsigned arithmetic wraps, and the fixed seed makes each test run repeat the same sequence.
    // The shift drops the low bits, which have short periods in a generator of this kind. The
    // bound must not be zero.
    seed = seed * 1'103'515'245U + 12'345U;
    return (seed >> 8) % bound;
  };
  int value = 0;
  for (int round = 0; round < 12; ++round) {
    std::uint32_t kind = 0;
    for (int n = 0; n < 600; ++n) {
      Model::Row row;
      if (n % 200 == 0) kind = next(4);  // runs of one kind fill whole words
      ++value;
      if (kind == 0) {
        row.entity = world.spawn(A{value});
        row.a = value;
      } else if (kind == 1) {
        row.entity = world.spawn(A{value}, B{-value});
        row.a = value;
        row.b = -value;
      } else if (kind == 2) {
        row.entity = world.spawn(B{-value}, C{});
        row.b = -value;
        row.c = true;
      } else {
        row.entity = world.spawn(C{}, A{value}, B{-value});
        row.a = value;
        row.b = -value;
        row.c = true;
      }
      model.rows.push_back(row);
    }
    for (int n = 0; n < 100 && !model.rows.empty(); ++n) {
      std::size_t at = next(static_cast<std::uint32_t>(model.rows.size()));
      Model::Row& row = model.rows[at];
      switch (next(4)) {
        case 0:
          world.despawn(row.entity);
          // row refers into this vector and must not be used after the erase, so the despawn reads
          // its entity first.
          model.rows.erase(model.rows.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 1:
          // Removing an absent A is allowed and returns an empty optional, so the result tells
          // whether the model's row had one.
          EXPECT_EQ(world.remove<A>(row.entity).has_value(), row.a.has_value());
          row.a.reset();
          break;
        case 2:
          world.insert(row.entity, B{7});
          row.b = 7;
          break;
        default:
          if (row.c) {
            world.remove<C>(row.entity);
          } else {
            world.insert(row.entity, C{});
          }
          row.c = !row.c;
          break;
      }
    }
    model.sort();
    SCOPED_TRACE(round);

    EXPECT_EQ(entities_of(world.query<Entity>()), model.select([](auto&) { return true; }));
    auto with_a = model.select([](auto& r) { return r.a.has_value(); });
    EXPECT_EQ(entities_of(world.query<Entity, const A&>()), with_a);
    auto with_ab = model.select([](auto& r) { return r.a && r.b; });
    EXPECT_EQ(entities_of(world.query<Entity, A&, const B&>()), with_ab);
    std::vector<Entity> by_each;
    world.query<Entity, A&, const B&>().each([&](Entity e, A&, const B&) { by_each.push_back(e); });
    EXPECT_EQ(by_each, with_ab);
    EXPECT_EQ((world.query<const A&, const B&>().count()), with_ab.size());
    EXPECT_EQ(entities_of(world.query<Entity, const B&, Without<C>>()),
              model.select([](auto& r) { return r.b && !r.c; }));
    EXPECT_EQ(entities_of(world.query<Entity, With<C>, Opt<const A&>>()),
              model.select([](auto& r) { return r.c; }));
    EXPECT_EQ(entities_of(world.query<Entity, Without<A>>()),
              model.select([](auto& r) { return !r.a; }));

    // Every item carries its own entity's values.
    std::size_t at = 0;
    // Both sides ascend by entity, so the row index only moves forward. An item out of order or
    // unknown to the model runs it off the end, where the assertion stops the test before the row
    // is read.
    for (auto [e, b, a] : world.query<Entity, const B&, Opt<const A&>>()) {
      while (at < model.rows.size() && model.rows[at].entity != e) ++at;
      ASSERT_LT(at, model.rows.size());
      EXPECT_EQ(b.v, *model.rows[at].b);
      EXPECT_EQ(a == nullptr ? std::optional<int>{} : std::optional<int>{a->v}, model.rows[at].a);
    }
  }
}

TEST(QueryDeathTest, SingleWithoutExactlyOneMatchIsAFault) {
  Fixture f;
  // In the fixture, entity 2 has B but no C and entity 4 has A, so nothing matches. The pattern's
  // wildcards leave room for namespace qualifiers in the type names.
  EXPECT_DEATH((f.world.query<const B&, With<C>, Without<A>>().single()),
               "Query<const .*B&, .*With<.*C>, .*Without<.*A>>::single: expected exactly one "
               "entity, found 0");
  EXPECT_DEATH((f.world.query<Entity, With<C>>().single()), "expected exactly one entity, found 2");
}

}  // namespace
}  // namespace zef::engine
