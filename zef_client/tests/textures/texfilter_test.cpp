#include "zef/client/textures/texfilter.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace zef::client::texfilter {
namespace {

TEST(client_texfilter, ApplyFilter) {
  int calls = 0;
  const FilterPixels filter = [&](std::uint32_t width, std::uint32_t height,
                                  std::span<const Level> levels) {
    ++calls;
    EXPECT_EQ(width, 4U);
    EXPECT_EQ(height, 2U);
    EXPECT_EQ(levels.size(), 1U);
    return std::vector<Level>{{2}, {3}};
  };
  const std::vector<Level> one = {{1}};
  EXPECT_EQ(apply_filter(4, 2, one, false, filter), one);
  EXPECT_TRUE(apply_filter(4, 2, {}, true, filter).empty());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(apply_filter(4, 2, one, true, filter), (std::vector<Level>{{1}, {2}, {3}}));
  EXPECT_EQ(calls, 1);
}

// A fake image store: the images it holds.
struct FakeImages : ImageLiveness {
  bool alive(ImageId image) const override { return held.contains({image.slot, image.generation}); }
  std::set<std::pair<std::uint32_t, std::uint32_t>> held;
};

TEST(client_texfilter, RegistryForgetsFreedImages) {
  FilterRegistry registry;
  FakeImages images;
  for (std::uint32_t slot = 0; slot < 4; ++slot) {
    images.held.insert({slot, 1});
    registry.register_images({slot, 1}, 0x10000 + slot);
  }
  registry.register_images({2, 1}, 0x30004);
  EXPECT_EQ(registry.value({2, 1}), 0x30004U);

  // Slot 0 is freed through the store's hook; slot 1 is freed and reused by a
  // new image that was never registered; slot 3 is freed unannounced.
  images.held.erase({0, 1});
  registry.image_freed({0, 1});
  images.held.erase({1, 1});
  images.held.insert({1, 2});
  images.held.erase({3, 1});
  EXPECT_EQ(registry.size(), 3U);

  std::vector<std::pair<std::uint32_t, std::uint64_t>> visited;
  registry.visit_live(images, [&](ImageId image, std::uint64_t value) {
    EXPECT_TRUE(images.alive(image));
    visited.emplace_back(image.slot, value);
  });
  EXPECT_EQ(visited, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{2, 0x30004}}));
  EXPECT_EQ(registry.size(), 1U);
  EXPECT_FALSE(registry.value({1, 2}));
}

TEST(client_texfilter, ProcessRegistryTakesConcurrentRegistrations) {
  {
    std::vector<std::jthread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        for (std::uint32_t i = 0; i < 100; ++i) register_images({t * 1000 + i, 7}, i);
      });
    }
  }
  EXPECT_EQ(registry().value({3042, 7}), 42U);
  EXPECT_GE(registry().size(), 400U);
}

}  // namespace
}  // namespace zef::client::texfilter
