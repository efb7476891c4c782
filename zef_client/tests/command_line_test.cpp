/*
 * Turns argument lists into mode variants through choose_mode and checks the values they carry,
 * then checks the paths built for the configuration. The functions return a value or an error, so
 * a case either dereferences the result or reads error().
 */
#include "zef/client/command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zef::play {
namespace {

TEST(CommandLine, ModeOfTheArguments) {
  using Args = std::vector<std::string>;
  EXPECT_FALSE(std::get<PlayMode>(*choose_mode(Args{})).config);
  // With a single argument even a mode word counts as a configuration path.
  EXPECT_EQ(std::get<PlayMode>(*choose_mode(Args{"--hd-check"})).config, "--hd-check");
  const auto census = std::get<CensusMode>(*choose_mode(Args{"--hd-census", "c.json", "o"}));
  EXPECT_EQ(census.config, "c.json");
  EXPECT_EQ(census.output, "o");
  EXPECT_EQ(std::get<GenerateMode>(*choose_mode(Args{"--hd-generate", "c", "hd"})).folder, "hd");

  const auto check = std::get<CheckMode>(*choose_mode(Args{"--hd-check", "w", "d", "r", "+7"}));
  EXPECT_EQ(check.weights, "w");
  EXPECT_EQ(check.reference, "r");
  EXPECT_EQ(check.limit, 7U);
  EXPECT_FALSE(std::get<CheckMode>(*choose_mode(Args{"--hd-check", "w", "d", "r"})).limit);
  // Text that is no number leaves the limit empty; the mode is still chosen.
  EXPECT_FALSE(std::get<CheckMode>(*choose_mode(Args{"--hd-check", "w", "d", "r", "\xff"})).limit);

  // Mode words are matched by exact case and need their full number of operands.
  for (const Args& usage : {Args{"a", "b"}, Args{"--HD-CENSUS", "c", "o"},
                            Args{"--hd-check", "w", "d"}, Args{"--hd-census", "c", "o", "x"}}) {
    EXPECT_EQ(choose_mode(usage).error(), kUsage);
  }
}

TEST(CommandLine, ConfigurationPaths) {
  EXPECT_EQ(default_config_path("zef_play").error(), "executable directory");
  EXPECT_EQ(make_absolute("").error(), "cannot make an empty path absolute");
  EXPECT_EQ(*make_absolute("data/config.json"),
            std::filesystem::current_path() / "data/config.json");
}

}  // namespace
}  // namespace zef::play
