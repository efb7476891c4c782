/*
 * Checks entity ids, which are pairs of index and generation, and the allocator that hands them
 * out. A freed index returns under a later generation, so an old id stays dead while its index is
 * in use again. Reserved ids are kept apart from direct allocations and become alive when they are
 * spawned.
 */
#include "zef/engine/entity.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace zef::engine {
namespace {

TEST(Entity, OrderIsByIndexThenGenerationAndDisplayShowsBoth) {
  EXPECT_LT((Entity{1, 5}), (Entity{2, 0}));
  EXPECT_LT((Entity{2, 0}), (Entity{2, 1}));
  EXPECT_EQ((Entity{12, 3}).display(), "12v3");
  EXPECT_TRUE(Entity{}.is_null());
}

TEST(Entities, FreedIndexComesBackWithANewGeneration) {
  Entities entities;
  Entity a = entities.alloc();
  Entity b = entities.alloc();
  ASSERT_TRUE(entities.free(a));
  // The second free of one id must be refused, since its index already waits for reuse.
  EXPECT_FALSE(entities.free(a));
  EXPECT_FALSE(entities.contains(a));

  Entity c = entities.alloc();
  EXPECT_EQ(c.index, a.index);
  EXPECT_EQ(c.generation, a.generation + 1);
  EXPECT_TRUE(entities.contains(c));
  EXPECT_FALSE(entities.contains(a));
  EXPECT_TRUE(entities.contains(b));
  // b and c are alive; a shares c's index but not its generation.
  EXPECT_EQ(entities.alive_count(), 2U);
}

TEST(Entities, ReservedIdsAreDistinctAndLiveOnlyOnceSpawned) {
  Entities entities;
  Entity a = entities.alloc();
  Entity b = entities.alloc();
  entities.free(a);
  entities.free(b);

  // Two reservations take the freed indices, two more take new ones.
  std::set<Entity> reserved;
  for (int i = 0; i < 4; ++i) reserved.insert(entities.reserve());
  ASSERT_EQ(reserved.size(), 4U);
  for (Entity e : reserved) EXPECT_FALSE(entities.contains(e));

  // A direct allocation in between gets none of the reserved ids.
  Entity direct = entities.alloc();
  EXPECT_FALSE(reserved.contains(direct));

  for (Entity e : reserved) EXPECT_TRUE(entities.spawn_reserved(e));
  for (Entity e : reserved) EXPECT_TRUE(entities.contains(e));
  EXPECT_FALSE(entities.spawn_reserved(direct));
  // Four spawned reservations and the direct allocation; a and b were freed at the start.
  EXPECT_EQ(entities.alive_count(), 5U);
  EXPECT_FALSE(reserved.contains(a));
  EXPECT_FALSE(reserved.contains(b));
}

}  // namespace
}  // namespace zef::engine
