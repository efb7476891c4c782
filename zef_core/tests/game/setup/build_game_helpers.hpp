// Helpers of the level setup tests: build the synthetic level and expect
// success or failure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core::test {

inline Game build_ok(const testkit::SyntheticLevel& level, const SetupSteps& steps = {}) {
  auto game = setup::build_game(level.input(), steps);
  EXPECT_TRUE(game.has_value()) << game.error().display();
  return game ? std::move(*game) : Game{};
}

inline SetupError build_error(const testkit::SyntheticLevel& level,
                              const SetupSteps& steps = {}) {
  auto game = setup::build_game(level.input(), steps);
  EXPECT_FALSE(game.has_value());
  return game ? SetupError{std::string("no error")} : game.error();
}

}  // namespace zef::core::test
