/*
 * Checks how the importer's command line becomes a command value, without running any command. The
 * words left after removing each "--reference" and its value choose the command by exact spelling
 * and count. The reference folder is worked out separately, from the first option or else from the
 * program's own path.
 */
#include "zef/install/main.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zef::install {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::optional<fs::path> kProgram = fs::path("/opt/zef/bin/zef_import");
// The default reference folder is "import" beside the program, so this value has to follow
// kProgram.
const fs::path kBeside = "/opt/zef/bin/import";

struct CommandCase {
  Args args;
  Command command;
};

TEST(CommandLine, ChoosesTheCommandFromTheWords) {
  // The option may stand anywhere, even before the command. config and verify accept it, but their
  // commands carry no reference folder, so its value is dropped.
  const std::vector<CommandCase> cases = {
      {{"probe", "S"}, ProbeCommand{"S", kBeside}},
      {{"--reference", "R", "probe", "S"}, ProbeCommand{"S", "R"}},
      {{"probe", "--reference", "R", "S"}, ProbeCommand{"S", "R"}},
      {{"probe", "S", "--reference", "R"}, ProbeCommand{"S", "R"}},
      {{"probe", "S", "--reference"}, ProbeCommand{"S", kBeside}},
      {{"probe", "S", "--reference", "rel/dir", "--reference", "other"},
       ProbeCommand{"S", "rel/dir"}},
      {{"install", "S", "D"}, InstallCommand{"S", "D", kBeside}},
      {{"install", "S", "--reference", "R", "D"}, InstallCommand{"S", "D", "R"}},
      {{"config", "DATA"}, ConfigCommand{"DATA"}},
      {{"config", "DATA", "--reference", "R"}, ConfigCommand{"DATA"}},
      {{"verify", "DATA"}, VerifyCommand{"DATA"}},
      {{"--reference", "R", "verify", "DATA"}, VerifyCommand{"DATA"}},
      {{"make-catalog", "IN", "OUT"}, MakeCatalogCommand{"IN", "OUT"}},
      {{"make-supported", "IMG", "PROFILE", "OUT"}, MakeSupportedCommand{"IMG", "PROFILE", "OUT"}},
      {{"--help"}, HelpCommand{}},
      {{"-h"}, HelpCommand{}},
  };
  for (const CommandCase& c : cases) {
    const auto parsed = main::parse_command(c.args, kProgram);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args) << ": " << parsed.error().display();
    EXPECT_EQ(*parsed, c.command) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, EverythingElseIsTheUsageError) {
  // The option takes the next word whatever it is. "--reference probe S" loses its command and
  // leaves only S, and "probe --reference --reference R S" leaves probe, R and S, one word too
  // many.
  const std::vector<Args> cases = {
      {},
      {"probe"},
      {"Probe", "S"},
      {"PROBE", "S"},
      {"probe", "A", "B", "C"},
      {"install", "S"},
      {"install", "S", "D", "E"},
      {"config"},
      {"verify", "A", "B"},
      {"make-catalog", "IN"},
      {"make-supported", "IMG", "PROFILE"},
      {"probe", "--reference", "--reference", "R", "S"},
      {"--reference", "probe", "S"},
      {"--help", "probe"},
      {"help"},
      {"help", "probe"},
  };
  for (const Args& args : cases) {
    const auto parsed = main::parse_command(args, kProgram);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(args);
    EXPECT_EQ(parsed.error().display(),
              "usage: zef_import probe SOURCE | install SOURCE DEST | config DATA_DIR | verify "
              "DATA_DIR [--reference DIR]");
  }
}

TEST(CommandLine, WordsDropEveryReferenceOptionWithItsValue) {
  EXPECT_EQ(main::command_words(Args{"--reference", "A", "x", "--reference", "B", "y"}),
            (Args{"x", "y"}));
  // The second "--reference" is the value of the first, so y stays a word.
  EXPECT_EQ(main::command_words(Args{"x", "--reference", "--reference", "y"}), (Args{"x", "y"}));
  // An option at the very end has no value to take and is dropped alone.
  EXPECT_EQ(main::command_words(Args{"x", "--reference"}), (Args{"x"}));
  EXPECT_EQ(main::command_words(Args{"--Reference", "x"}), (Args{"--Reference", "x"}));
}

TEST(CommandLine, ReferenceFolderRules) {
  EXPECT_EQ(main::reference_dir(Args{"probe", "S"}, fs::path("/a/b/zef_import")), "/a/b/import");
  EXPECT_EQ(main::reference_dir(Args{"probe", "S"}, fs::path("/zef_import")), "/import");
  // A bare program name has no parent folder, so the result is relative; an unknown program path
  // gives the same.
  EXPECT_EQ(main::reference_dir(Args{"probe", "S"}, fs::path("zef_import")), "import");
  EXPECT_EQ(main::reference_dir(Args{"probe", "S"}, std::nullopt), "import");
  // Only the first option counts, even when it has no value.
  EXPECT_EQ(main::reference_dir(Args{"--reference", "X", "--reference", "Y"}, kProgram), "X");
  EXPECT_EQ(main::reference_dir(Args{"probe", "--reference"}, kProgram), kBeside);
}

TEST(CommandLine, ArgumentsAreLossyUtf8WithoutTheProgramName) {
  // The count of 4 includes the program name, which is left out of the result. FF is never valid
  // in UTF-8 and becomes the replacement character EF BF BD, while the valid C3 A9 stays.
  const char* argv[] = {"zef_import", "probe", "caf\xC3\xA9", "bad\xFF"};
  EXPECT_EQ(main::arguments(4, argv), (Args{"probe", "caf\xC3\xA9", "bad\xEF\xBF\xBD"}));
}

}  // namespace
}  // namespace zef::install
