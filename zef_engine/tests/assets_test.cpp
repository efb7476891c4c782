/*
 * Checks that ImageStore does not resolve a stale handle after its slot is reused, and that
 * additions, mutable access and removals are queued as events in order.
 */
#include "zef/engine/assets.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zef::engine {
namespace {

TEST(engine_assets, HandlesOfRemovedImagesNeverReachTheSlotsNextImage) {
  ImageStore store;
  std::vector<ImageHandle> freed;
  store.on_freed([&](ImageHandle image) { freed.push_back(image); });
  const ImageHandle first = store.add({.width = 2, .height = 2});
  const auto removed = store.remove(first);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->width, 2U);
  const ImageHandle second = store.add({.width = 4, .height = 4});
  // The slot number is reused, so it alone cannot tell the two images apart; the old handle must
  // still fail the lookups below.
  EXPECT_EQ(second.slot, first.slot);
  EXPECT_FALSE(store.contains(first));
  EXPECT_EQ(store.get(first), nullptr);
  EXPECT_EQ(store.get_mut(first), nullptr);
  // A second removal fails and does not call the freed callback again, so freed holds first once.
  EXPECT_FALSE(store.remove(first));
  ASSERT_NE(store.get(second), nullptr);
  EXPECT_EQ(store.get(second)->width, 4U);
  EXPECT_EQ(freed, std::vector<ImageHandle>{first});
  EXPECT_EQ(store.size(), 1U);
}

TEST(engine_assets, MutableAccessQueuesModified) {
  ImageStore store;
  const ImageHandle image = store.add({});
  (void)store.get(image);
  // Asking for mutable access is what queues Modified; the get above queues nothing.
  store.get_mut(image)->mip_level_count = 3;
  store.remove(image);
  EXPECT_EQ(store.drain_events(), (std::vector<ImageEvent>{{AssetEvent::Added, image},
                                                           {AssetEvent::Modified, image},
                                                           {AssetEvent::Removed, image}}));
  EXPECT_TRUE(store.drain_events().empty());
}

}  // namespace
}  // namespace zef::engine
