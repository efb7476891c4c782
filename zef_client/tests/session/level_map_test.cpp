/*
 * Loads level map screens from a package archive and a WDATA file written to disk. Each load test
 * builds a fresh MapWorld, calls load_level_map on one of its three levels and reads the outcome
 * back from the world's resources: the play state, the package store, the bound packages and the
 * image names. The levels differ in their map entry and in whether they have a package. The last
 * test calls bind_hud_image directly, without a world.
 */
#include "zef/client/session/level_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../hd/package_fixture.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/wdata_file.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kMapped = 0;    // "A1": map entry 0 and a map package
constexpr std::size_t kNoEntry = 1;   // "B2": the top bit set, a map package
constexpr std::size_t kNoPackage = 2; // "C3": a map entry, no map package

// Slots that are not set keep -1, so only the first dash gets a position. Slots 0, 2 and 3 come
// back in the first test as glow_x 300 and dashes[0] (10, 20).
std::array<float, 18> map_record() {
  std::array<float, 18> r{};
  r.fill(-1.0F);
  r[0] = 300.0F;  // glow
  r[1] = 40.0F;
  r[2] = 10.0F;  // dash 1
  r[3] = 20.0F;
  return r;
}

testkit::WdataLevel map_level(std::string name, std::uint16_t map_index) {
  testkit::WdataLevel level;
  level.name = std::move(name);
  level.map_index = map_index;
  return level;
}

struct MapWorld {
  client::hd_test::PackageArchive archive;
  std::filesystem::path wdata;
  engine::World world;

  MapWorld() {
    testkit::WdataBuilder b;
    // The order here fixes the level indices: kMapped, kNoEntry, kNoPackage and LevelEntry::index
    // below all count on A1, B2 and C3 being 0, 1 and 2.
    b.level(map_level("A1", 0)).level(map_level("B2", 0x8000)).level(map_level("C3", 0))
        .map(map_record());
    wdata = archive.dir().write("WDATA.WAD", b.build());
    for (const char* level : {"A1", "B2"}) add_map_package(level);

    FrontEnd front;
    front.catalog = archive.catalog();
    world.insert_resource(std::move(front));
    PlayState play;
    play.game = testkit::GameBuilder().build();
    world.insert_resource(std::move(play));
    world.insert_resource(PackageStore{});
    world.insert_resource(PackageBindings{.packages = {"STATIC"}});
    world.insert_resource(LevelPackageSet{.names = {"STATIC", "SELECT"}});
    LevelSession session;
    for (std::uint64_t i = 0; i < 3; ++i) {
      LevelEntry e;
      e.name = std::array{"A1", "B2", "C3"}[i];
      e.wdata = wdata;
      e.index = i;
      // The first test expects this world number back as the screen's audio cue.
      e.world = 4;
      session.levels.push_back(e);
    }
    world.insert_resource(std::move(session));
  }

  // The map pictures: the map's first quarter and the first dash.
  void add_map_package(const std::string& level) {
    const std::string name = "MAPS/level" + level;
    testkit::ObjectsFileBuilder objects;
    // The second argument of a definition is the position of its bitmap in this file: the dash
    // uses bitmap 1, and the first test finds it as frame 1.
    objects.bitmap({.size_a = 256, .size_b = 256})
        .bitmap({.size_a = 16, .size_b = 8})
        .bitmap_definition("map_" + level + "_00", 0)
        .bitmap_definition("dash_" + level + "_1", 1);
    archive.add(name + "/OBJECTS.PS2", objects.build().bytes);
    archive.add(name + "/TEXDEF.PS2", testkit::TexDefFileBuilder().build());
    archive.add(name + "/TEXTURES.PS2", std::vector<std::uint8_t>(16, 0));
  }

  PlayState& play() { return world.resource_mut<PlayState>(); }
  const PackageStore& store() { return world.resource<PackageStore>(); }
  const std::vector<std::string>& bound() { return world.resource<PackageBindings>().packages; }
};

TEST(LevelMap, TheScreenStartsWithTheLevelsMapAndPictures) {
  MapWorld m;
  ASSERT_TRUE(load_level_map(m.world, kMapped, false));

  const auto& map = m.play().level_map;
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->level, kMapped);
  EXPECT_EQ(map->screen.map_name, "A1");
  EXPECT_EQ(map->screen.layout.kind, 1);
  EXPECT_EQ(map->screen.layout.glow_x, 300.0F);
  EXPECT_EQ(map->screen.layout.dashes[0], (std::pair{10.0F, 20.0F}));
  EXPECT_EQ(map->screen.audio.cue, 4);
  EXPECT_EQ(m.play().game.globals.game_mode, core::game_mode::kLevelMap);
  EXPECT_TRUE(m.store().packages.contains("MAPS/levelA1"));
  EXPECT_EQ(m.bound(), (std::vector<std::string>{"STATIC", "MAPS/levelA1"}));

  // The HUD finds the pictures, and the client reads them from the package.
  const core::SpriteRef dash = core::hud::find_sprite(m.play().game.hud, "dash_A1_1");
  // dash.image indexes LevelPackageSet::names, which leads from a sprite back to the package that
  // holds its picture.
  ASSERT_EQ(dash.valid, 1);
  EXPECT_EQ(dash.frame, 1);
  EXPECT_EQ(m.world.resource<LevelPackageSet>().names.at(dash.image), "MAPS/levelA1");
}

// A load without map data still succeeds and gives layout kind 0. The plain field follows the flag
// alone: a record without an entry and an unreadable file also give kind 0, but leave plain false.
TEST(LevelMap, WhatTheScreenShowsFollowsTheDataAndTheFlag) {
  const struct {
    const char* what;
    std::size_t level;
    bool no_map_entry;
    bool wdata;
    std::int32_t kind;
  } cases[] = {
      {"the map", kMapped, false, true, 1},
      {"the no-map flag", kMapped, true, true, 0},
      {"a record without a map entry", kNoEntry, false, true, 0},
      {"an unreadable WDATA file", kMapped, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MapWorld m;
    if (!c.wdata) std::filesystem::remove(m.wdata);
    ASSERT_TRUE(load_level_map(m.world, c.level, c.no_map_entry));
    const core::TransitionScreen& screen = m.play().level_map->screen;
    EXPECT_EQ(screen.layout.kind, c.kind);
    EXPECT_EQ(screen.plain, c.no_map_entry);
  }
}

// A failed load must leave no trace, so the places a successful load writes to are compared with
// their state before the call.
TEST(LevelMap, AMissingMapPackageChangesNothing) {
  MapWorld m;
  const std::uint32_t mode = m.play().game.globals.game_mode;
  EXPECT_FALSE(load_level_map(m.world, kNoPackage, false));
  EXPECT_FALSE(m.play().level_map.has_value());
  EXPECT_EQ(m.play().game.globals.game_mode, mode);
  EXPECT_EQ(m.bound(), std::vector<std::string>{"STATIC"});
  EXPECT_TRUE(m.store().packages.empty());
  EXPECT_EQ(m.world.resource<LevelPackageSet>().names,
            (std::vector<std::string>{"STATIC", "SELECT"}));
}

TEST(LevelMap, ASecondCallReusesTheLoadedPackage) {
  MapWorld m;
  ASSERT_TRUE(load_level_map(m.world, kMapped, false));
  const std::size_t images = m.play().game.hud.images.size();
  // Cleared so that the has_value check below can pass only through the second call.
  m.play().level_map.reset();
  m.world.resource_mut<FrontEnd>().catalog = {};  // a second load would fail

  ASSERT_TRUE(load_level_map(m.world, kMapped, false));
  EXPECT_TRUE(m.play().level_map.has_value());
  EXPECT_EQ(m.play().game.hud.images.size(), images);
  // The HUD images are not added twice, but the binding is: each of the two successful calls
  // appends the package name.
  EXPECT_EQ(m.bound(), (std::vector<std::string>{"STATIC", "MAPS/levelA1", "MAPS/levelA1"}));
}

// Image 1 replaces SELECT. Image 3 lies past the two names, so the list grows to four with an
// empty name at index 2. At kFrontImageBase neither the names nor the plain entries change.
TEST(LevelMap, HudImagesAreNamedBelowTheFrontEndsOnly) {
  const struct {
    std::size_t image;
    std::vector<std::string> names;
  } cases[] = {
      {1, {"STATIC", "MAP"}},
      {3, {"STATIC", "SELECT", "", "MAP"}},
      {kFrontImageBase, {"STATIC", "SELECT"}},
  };
  for (const auto& c : cases) {
    LevelPackageSet set{.names = {"STATIC", "SELECT"}};
    // Entry 7 is not the bound image in these cases, so its loss shows that binding below the base
    // empties the whole of plain, not just one entry.
    set.plain[7] = std::nullopt;
    bind_hud_image(set, nullptr, c.image, "MAP");
    EXPECT_EQ(set.names, c.names) << c.image;
    EXPECT_EQ(set.plain.empty(), c.image < kFrontImageBase) << c.image;
  }
}

}  // namespace
}  // namespace zef::play
