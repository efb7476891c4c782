/*
 * Covers the path from program arguments to a mode, and from there to a run of the texture tools.
 * The first argument and the number of arguments together pick the mode. std::get throws when the
 * wrong mode was picked, which fails the test.
 */
#include "zef/client/start/command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/game_config.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

TEST(CommandLine, ModeOfTheArguments) {
  using Args = std::vector<std::string>;
  EXPECT_FALSE(std::get<PlayMode>(*choose_mode(Args{})).config);
  // A lone argument is a configuration path, even when it is spelled like a tool's switch.
  EXPECT_EQ(std::get<PlayMode>(*choose_mode(Args{"--hd-check"})).config, "--hd-check");
  const auto census = std::get<CensusMode>(*choose_mode(Args{"--hd-census", "c.json", "o"}));
  EXPECT_EQ(census.config, "c.json");
  EXPECT_EQ(census.output, "o");
  EXPECT_EQ(std::get<GenerateMode>(*choose_mode(Args{"--hd-generate", "c", "hd"})).folder, "hd");

  // A plus sign is accepted before the limit. Text that is not a number leaves the limit unset
  // instead of failing the command.
  const auto check = std::get<CheckMode>(*choose_mode(Args{"--hd-check", "w", "d", "r", "+7"}));
  EXPECT_EQ(check.weights, "w");
  EXPECT_EQ(check.reference, "r");
  EXPECT_EQ(check.limit, 7U);
  EXPECT_FALSE(std::get<CheckMode>(*choose_mode(Args{"--hd-check", "w", "d", "r"})).limit);
  EXPECT_FALSE(std::get<CheckMode>(*choose_mode(Args{"--hd-check", "w", "d", "r", "\xff"})).limit);

  // Wrong letter case, too few and too many arguments all end in the same usage text.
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

// Both texture tools need the executable's particle presets.
TEST(CommandLine, TextureToolsFailWithoutThePresetList) {
  testkit::TempDir dir;
  const std::string config =
      testkit::write_config(dir.path(), testkit::write_game_data(dir.path())).string();
  // This executable holds a single symbol called "other", so the lookup of preset_list has to
  // fail.
  dir.write("disc/SLUS_391.58", testkit::ElfBuilder().object("other", {1, 2}).build().bytes);
  using Args = std::vector<std::string>;
  for (const Args& args : {Args{"--hd-census", config, (dir / "out.json").string()},
                           Args{"--hd-generate", config, (dir / "hd").string()}}) {
    const RunResult result = run(args);
    ASSERT_FALSE(result) << args[0];
    EXPECT_NE(result.error().find("missing symbol preset_list"), std::string::npos)
        << args[0] << ": " << result.error();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.json"));
}

}  // namespace
}  // namespace zef::play
