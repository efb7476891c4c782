// A small level for the renderer: a textured, lightmapped floor (three
// console levels), an untextured wall and one player, built by the scene
// code with the sharp filter; the GPU tests' golden and the frame benchmark
// draw it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../tests/scene/scene_fixture.hpp"
#include "zef/client/textures/decode_texture.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/client/scene/build_scene.hpp"
#include "zef/engine/world.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::client::render::small_level {

// A triangle of `size` units with its right angle at the origin, facing the
// test camera.
inline std::vector<std::uint8_t> triangle(std::int32_t size) {
  const std::int32_t s = size * 128;
  const std::vector<std::array<std::int32_t, 3>> positions = {
      {0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, 0}};
  const std::vector<std::uint16_t> normals(3, 15 | (30 << 5) | (15 << 10));
  const std::vector<std::array<std::uint32_t, 2>> uvs(3, {0, 0});
  testkit::VifPacketBuilder b;
  b.header(-1.0f).positions(positions).normals(normals).uvs(uvs);
  return b.build();
}

inline LoadedPackage package_of(const std::vector<std::pair<std::string, std::int32_t>>& objects) {
  testkit::ObjectsFileBuilder b;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    b.object({.parts = {{triangle(objects[i].second)}}})
        .definition(objects[i].first, static_cast<std::int16_t>(i));
  }
  LoadedPackage package = play::scene_test::loaded_package({});
  package.objects = *formats::objects::parse(b.build().bytes);
  return package;
}

// The triangle with its texture repeated `repeats` times along each side and
// its lightmap once.
inline std::vector<std::uint8_t> textured_triangle(std::int32_t size, std::uint16_t repeats) {
  const std::int32_t s = size * 128;
  const std::vector<std::array<std::int32_t, 3>> positions = {
      {0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, 0}};
  const std::vector<std::uint16_t> normals(3, 15 | (30 << 5) | (15 << 10));
  const auto r = static_cast<std::uint16_t>(repeats * 128);
  const std::vector<std::array<std::uint16_t, 4>> uvs = {
      {0, 0, 0, 0}, {r, 0, 32767, 0}, {0, r, 0, 32767}};
  testkit::VifPacketBuilder b;
  b.header(-1.0f).positions(positions).normals(normals).uvs_v4_16(uvs);
  return b.build();
}

// A 32-bit texture of 8 x 8 texels with two more console levels: a red and
// white checker, then flat green, then flat blue; and a 4 x 4 lightmap of a
// ramp from dark to full.
// The textured FLOOR of 160 units and an untextured WALL of 90.
inline LoadedPackage textured_package() {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t i = 0; i < 64; ++i) {
    const bool white = ((i % 8) / 2 + (i / 8) / 2) % 2 == 0;
    pixels.insert(pixels.end(), {0xFF, std::uint8_t(white ? 0xFF : 0x20),
                                 std::uint8_t(white ? 0xFF : 0x20), 0x80});
  }
  for (std::uint32_t i = 0; i < 16; ++i) pixels.insert(pixels.end(), {0x20, 0xE0, 0x20, 0x80});
  for (std::uint32_t i = 0; i < 4; ++i) pixels.insert(pixels.end(), {0x20, 0x20, 0xE0, 0x80});
  std::vector<std::uint8_t> textures = pixels;
  const auto lightmap_at = static_cast<std::uint32_t>(textures.size());
  for (std::uint8_t i = 0; i < 8; ++i) {
    const auto low = static_cast<std::uint8_t>(2 * i), high = static_cast<std::uint8_t>(2 * i + 1);
    textures.push_back(static_cast<std::uint8_t>(low | (high << 4)));
  }

  testkit::ObjectsFileBuilder b;
  b.bitmap({.format = 2, .data_offset = 0, .size_a = 8, .size_b = 8})
      .bitmap({.format = 146, .data_offset = lightmap_at, .size_a = 4, .size_b = 4});
  b.object({.parts = {{textured_triangle(160, 48), 0, 1}}}).definition("FLOOR", 0);
  b.object({.parts = {{triangle(90)}}}).definition("WALL", 1);
  LoadedPackage package = play::scene_test::loaded_package({});
  package.objects = *formats::objects::parse(b.build().bytes);
  package.texdefs = *formats::texdef::parse(
      testkit::TexDefFileBuilder()
          .record({.name = "checker",
                   .format = 2,
                   .size_a = 8,
                   .size_b = 8,
                   .mip_count = 2,
                   .payload_offset = 0,
                   .payload_length = static_cast<std::uint32_t>(pixels.size())})
          .build());
  package.textures = std::move(textures);
  return package;
}

// The world's asset stores for building scenes: materials made with
// `options`, on one thread, with the point-light buffer and the decoder.
inline play::AssetStores scene_stores(engine::World& world, MaterialBuildOptions options = {}) {
  options.threads = 1;
  options.lights = point_light_buffer();
  options.decode = texture_decoder();
  return {world.resource_mut<engine::ImageStore>(),
          world.resource_mut<engine::AssetStore<GsMaterial>>(),
          world.resource_mut<engine::MeshStore>(), options};
}

// Builds a level's scene with its characters into a world that has the
// render plug-ins (the point-light buffer exists).
inline void spawn_scene(engine::World& world, const play::LevelData& level,
                        const play::PlayerCharacters& characters,
                        MaterialBuildOptions options = {}) {
  play::PackageStore store;
  play::PackageAssetMap assets;
  play::FrameSetTableMap frame_sets;
  play::AssetStores stores = scene_stores(world, std::move(options));
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  play::build_scene(commands, {0, level, characters, store, assets, frame_sets, stores});
  queue.apply(world);
}

// Spawns the level's scene into a world that has the render plug-ins (the
// point-light buffer exists).
inline void spawn(engine::World& world) {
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
  level.package = textured_package();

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

  MaterialBuildOptions sharp;
  sharp.sharp = true;
  sharp.anisotropy = 16;
  spawn_scene(world, level, characters, sharp);
}

// The member `file` of the sample disc's archive entry of package `folder`.
inline std::vector<std::uint8_t> sample_member(std::string_view folder, std::string_view file) {
  const std::string label = std::string(folder) + "/" + std::string(file);
  for (const testkit::SampleWadEntry& e : testkit::sample_game_entries()) {
    if (std::ranges::find(e.names, label) != e.names.end()) return e.content;
  }
  return {};
}

// The sample disc's playable level, read from its archive entries.
inline play::LevelData sample_disc_level() {
  const std::string folder = "LEVELS/LEVEL" + std::string(testkit::kPlayableCastleLevel);
  play::LevelData level;
  level.world_bytes = sample_member(folder, "WORLDS.PS2");
  level.world = *formats::world::parse(level.world_bytes);
  level.package.objects = *formats::objects::parse(sample_member(folder, "OBJECTS.PS2"));
  level.package.texdefs = *formats::texdef::parse(sample_member(folder, "TEXDEF.PS2"));
  level.package.textures = sample_member(folder, "TEXTURES.PS2");
  return level;
}

}  // namespace zef::client::render::small_level

#pragma GCC diagnostic pop
