#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/items/items.hpp"

namespace zef::core {
namespace {

// Level setup does its own load-time work inside the two hooks, so the item
// setup must call them once each, in order, and stop at a hook's error.
TEST(ItemSetup, RunsLevelSetupHooksInOrder) {
  CollisionWorld world;
  std::vector<std::string> calls;
  const ItemSetupHook first = [&](ItemState&, CollisionWorld& w) -> StepError {
    EXPECT_EQ(&w, &world);
    calls.push_back("first");
    return std::nullopt;
  };
  const ItemSetupHook second = [&](ItemState&, CollisionWorld&) -> StepError {
    calls.push_back("second");
    return std::nullopt;
  };
  const auto state = items::setup_items({}, world, {}, {}, 77, first, second);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->seed, 77);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

  calls.clear();
  const ItemSetupHook failing = [&](ItemState&, CollisionWorld&) -> StepError {
    calls.push_back("failing");
    return "load-time WorldObjectExplode";
  };
  const auto failed = items::setup_items({}, world, {}, {}, 0, failing, second);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "load-time WorldObjectExplode");
  EXPECT_EQ(calls, (std::vector<std::string>{"failing"}));
}

}  // namespace
}  // namespace zef::core
