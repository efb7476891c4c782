/*
 * Checks that apply_filter puts the filter's levels after the ones given, calling the filter only
 * when it is enabled and there are levels, and that register_images takes calls from several
 * threads at once.
 */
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

TEST(client_texfilter, ProcessRegistryTakesConcurrentRegistrations) {
  {
    // The jthreads join at the end of this block, so the registry is read only after all 400
    // writes. Key 3042 is thread 3 at i = 42.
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
