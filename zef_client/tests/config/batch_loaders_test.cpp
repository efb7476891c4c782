/*
 * Loads groups of animation and critter files from a temporary folder and checks that a batch
 * gives either one entry per request or the error of the file or name that failed. Names go
 * through a name-to-path map, while critters pair an archive path with an animation path.
 */
#include "zef/client/config/batch_loaders.hpp"

#include <gtest/gtest.h>

#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/monster_data.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

TEST(BatchLoaders, NamedAnimationsStopAtTheFirstFailure) {
  testkit::TempDir dir;
  const auto good = dir.write("good.anim", testkit::AnimBuilder().build());
  const auto bad = dir.write_text("bad.anim", "nope");
  const std::map<std::string, std::filesystem::path> anims = {{"HERO", good}, {"BAD", bad}};

  // A repeated name gets its own entry: two requests give a size of 2, not 1.
  auto loaded = load_named_animations({"HERO", "HERO"}, anims);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), 2U);
  // HERO loads, but the name without a path still fails the whole batch.
  EXPECT_EQ(load_named_animations({"HERO", "VILLAIN", "HERO"}, anims).error(), "VILLAIN anim path");
  EXPECT_NE(load_named_animations({"HERO", "BAD"}, anims).error().find("ANIM"), std::string::npos);
}

TEST(BatchLoaders, CrittersWithAndWithoutAnimation) {
  testkit::TempDir dir;
  const auto wad = dir.write("golem.wad", testkit::critter_archive(std::nullopt));
  const auto anim = dir.write("golem.anim", testkit::AnimBuilder().build());
  const auto bad = dir.write_text("bad.anim", "nope");

  auto loaded = load_critter_files({{wad, {}}, {wad, anim}});
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->size(), 2U);
  EXPECT_EQ((*loaded)[0].wad, wad);
  // An empty animation path leaves a null pointer and is no error.
  EXPECT_EQ((*loaded)[0].anim, nullptr);
  EXPECT_NE((*loaded)[1].anim, nullptr);
  EXPECT_EQ((*loaded)[0].data.type_records.size(), 1U);

  EXPECT_FALSE(load_critter_files({{wad, {}}, {wad, bad}}));
  EXPECT_EQ(load_critter_files({{dir / "none.wad", {}}}).error(),
            (dir / "none.wad").string() + ": No such file or directory");
}

}  // namespace
}  // namespace zef::play
