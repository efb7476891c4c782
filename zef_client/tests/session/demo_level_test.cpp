/*
 * Checks the start and end of the fly-by demo that plays from the front end. One test reads the
 * starting yaw out of executable images, one makes a start fail, and one ends a running demo both
 * ways. The last two look at the world's resources afterwards, because either path must take the
 * level's resources out again and return the menu to a usable state.
 */
#include "zef/client/session/demo_level.hpp"

#include <bit>
#include <string>

#include <gtest/gtest.h>

#include "request_fixture.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::play {
namespace {

namespace page = client::menu::page;

TEST(DemoLevel, YawFromTheExecutable) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> executable;
    float yaw;
  } cases[] = {
      {"symbol",
       testkit::ElfBuilder().object("yaw_off", testkit::le_floats({1.5F, 9.0F})).build().bytes,
       1.5F},
      {"two bytes", testkit::ElfBuilder().object("yaw_off", {0x00, 0x40}).build().bytes, 0.0F},
      {"no symbol", testkit::ElfBuilder().object_words("other", {7}).build().bytes, 0.0F},
      {"not an executable", {1, 2, 3}, 0.0F},
  };
  // Only the first float of the symbol counts, so 9.0 is ignored. A symbol of two bytes is too
  // short for a float and gives 0, as do a missing symbol and bytes that are no executable.
  for (const auto& c : cases) EXPECT_EQ(demo_yaw(c.executable), c.yaw) << c.what;
}

// A front end in the attract sequence with one configured level.
struct Attract {
  Fixture f;
  Attract() {
    LevelEntry entry;
    entry.name = "DEMO";
    entry.world = 1;
    // The path does not exist, so loading this level fails at run time without any game data.
    entry.worlds = "/nonexistent/zef/WORLDS.WAD";
    f.front().config.levels = {entry};
  }
};

TEST(DemoLevel, FailedStartReportsAndLeavesNothing) {
  Attract a;
  start_demo(a.f.world, 0, env_of({}));
  EXPECT_TRUE(a.f.front().menu.notice.starts_with("flyby: ")) << a.f.front().menu.notice;
  // The notice must be longer than its prefix, so that the reason for the failure reaches the
  // player.
  EXPECT_GT(a.f.front().menu.notice.size(), std::string("flyby: ").size());
  EXPECT_FALSE(a.f.world.has_resource<PlayState>());
  EXPECT_FALSE(a.f.world.has_resource<LevelSession>());
  EXPECT_FALSE(a.f.world.has_resource<PackageStore>());
  EXPECT_FALSE(a.f.world.has_resource<PackageBindings>());
  EXPECT_FALSE(a.f.world.resource<InLevel>().value);
}

TEST(DemoLevel, EndKeepsTheFlybyPlaceAndShowsPressStartWhenInterrupted) {
  const struct {
    const char* what;
    bool interrupted;
    bool press_start;
  } cases[] = {{"confirm", true, true}, {"ran its course", false, false}};
  for (const auto& c : cases) {
    // Built anew for each case, because end_demo removes the resources it works on.
    Attract a;
    a.f.enter_level();
    a.f.world.insert_resource(PackageStore{});
    core::flyby::FlyBy fly;
    // Two different values show that both indices are saved, and in this order: flyby_resume
    // becomes {4, 6}.
    fly.near_index = 4;
    fly.next_index = 6;
    a.f.world.resource_mut<PlayState>().flyby = std::pair{0, 1};
    a.f.world.resource_mut<PlayState>().flyby_state = fly;
    // A marker value: an interrupted demo resets it to kAttractIdleFrames, while one that ran its
    // course leaves it at 5.
    a.f.front().attract_idle = 5.0F;
    end_demo(a.f.world, c.interrupted);
    EXPECT_EQ(a.f.front().attract.flyby_resume, (std::array<std::int32_t, 2>{4, 6})) << c.what;
    EXPECT_FALSE(a.f.world.has_resource<PlayState>()) << c.what;
    EXPECT_FALSE(a.f.world.has_resource<LevelSession>()) << c.what;
    EXPECT_FALSE(a.f.world.has_resource<PackageStore>()) << c.what;
    EXPECT_FALSE(a.f.world.resource<InLevel>().value) << c.what;
    EXPECT_FALSE(a.f.world.resource<MenuFlags>().paused) << c.what;
    if (c.press_start) {
      EXPECT_TRUE(std::holds_alternative<page::PressStart>(a.f.front().menu.screen.kind));
      EXPECT_EQ(a.f.front().attract_idle, kAttractIdleFrames);
    } else {
      EXPECT_EQ(a.f.front().attract_idle, 5.0F);  // the attract script moved on instead
    }
  }
}

}  // namespace
}  // namespace zef::play
