#include <gtest/gtest.h>

#include "../tests/scene/scene_fixture.hpp"
#include "golden_image.hpp"
#include "render_fixture.hpp"
#include "zef/client/scene/build_scene.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::client::render::testing {
namespace {

// A triangle of `size` units with its right angle at the origin, facing the
// test camera.
std::vector<std::uint8_t> triangle(std::int32_t size) {
  const std::int32_t s = size * 128;
  const std::vector<std::array<std::int32_t, 3>> positions = {
      {0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, 0}};
  const std::vector<std::uint16_t> normals(3, 15 | (30 << 5) | (15 << 10));
  const std::vector<std::array<std::uint32_t, 2>> uvs(3, {0, 0});
  testkit::VifPacketBuilder b;
  b.header(-1.0f).positions(positions).normals(normals).uvs(uvs);
  return b.build();
}

LoadedPackage package_of(const std::vector<std::pair<std::string, std::int32_t>>& objects) {
  testkit::ObjectsFileBuilder b;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    b.object({.parts = {{triangle(objects[i].second)}}})
        .definition(objects[i].first, static_cast<std::int16_t>(i));
  }
  LoadedPackage package = play::scene_test::loaded_package({});
  package.objects = *formats::objects::parse(b.build().bytes);
  return package;
}

TEST(GoldenImage, DifferingPixels) {
  const Rgba8Image base{2, 1, {10, 20, 30, 255, 0, 0, 0, 255}};
  const struct {
    std::vector<std::uint8_t> pixels;
    std::uint64_t differing;
  } cases[] = {
      {{10, 20, 30, 255, 0, 0, 0, 255}, 0},
      {{12, 18, 30, 253, 0, 0, 2, 255}, 0},
      {{13, 20, 30, 255, 0, 0, 0, 255}, 1},
      {{10, 20, 30, 252, 3, 3, 3, 255}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(differing_pixels(Rgba8Image{2, 1, c.pixels}, base, 2), c.differing);
  }
  EXPECT_EQ(differing_pixels(Rgba8Image{1, 2, base.pixels}, base, 2), 2u);
}

TEST(SceneGolden, SmallLevelWithOnePlayer) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();

  play::LevelData level;
  testkit::WorldBuilder worlds;
  worlds.node({.name = "FLOOR",
               .flags = static_cast<std::int32_t>(0x8000'0000U),
               .position = {-200, -150, -10},
               .next_sibling = 1});
  worlds.node({.name = "WALL",
               .flags = static_cast<std::int32_t>(0x8000'0000U),
               .position = {100, 20, -10}});
  level.world_bytes = worlds.build();
  level.world = *formats::world::parse(level.world_bytes);
  level.package = package_of({{"FLOOR", 160}, {"WALL", 90}});

  play::PlayerCharacters characters;
  play::CharacterModel& character = characters.slots[0].emplace();
  character.package = package_of({{"WAR_BODY", 60}});
  formats::AnimTree rig;
  rig.caption = "WAR_";
  rig.nodes.resize(2);
  rig.nodes[0].name = "ROOT";
  rig.nodes[1].name = "BODY";
  rig.nodes[1].index = 1;
  rig.nodes[1].parent = 0;
  character.rig.trees = {rig};
  character.clips.trees = {rig};

  play::PackageStore store;
  play::PackageAssetMap assets;
  play::FrameSetTableMap frame_sets;
  play::AssetStores stores{world.resource_mut<engine::ImageStore>(),
                           world.resource_mut<engine::AssetStore<GsMaterial>>(),
                           world.resource_mut<engine::MeshStore>()};
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  play::build_scene(commands, {0, level, characters, store, assets, frame_sets, stores});
  queue.apply(world);

  EXPECT_TRUE(matches_golden(scene.frame(), "scene_small_level_one_player"));
  EXPECT_TRUE(validation_messages().empty());
}

}  // namespace
}  // namespace zef::client::render::testing
