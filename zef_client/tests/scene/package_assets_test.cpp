#include "zef/client/scene/package_assets.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "zef/testkit/anim_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

constexpr engine::ImageHandle kBrick{1, 0};
constexpr engine::ImageHandle kGlow{2, 0};

// Two textures: "BRICK" (number 3, an image) and a sixth (number 6, an image
// without a name); texture 7 has no image.
client::render::PackageMaterials materials() {
  client::render::PackageMaterials m;
  m.images = {{3, kBrick}, {6, kGlow}};
  m.images_by_name = {{"BRICK", kBrick}};
  m.numbers_by_name = {{"BRICK", 3}};
  return m;
}

client::LoadedPackage package_with_texmods(std::vector<testkit::TexmodFields> texmods) {
  testkit::AnimBuilder anim;
  for (auto& t : texmods) anim.texmod(std::move(t));
  client::LoadedPackage package;
  package.anim_bytes = anim.build();
  return package;
}

TEST(PackageAssets, TexmodNamesJoinTheTextureTables) {
  const client::LoadedPackage package = package_with_texmods({
      {.name = "BRICK", .values = {6, 0, 0, 0}},   // an existing name keeps its texture
      {.name = "GLOW", .values = {6, 0, 0, 0}},    // texture 6's image under its name
      {.name = "GLOW", .values = {3, 0, 0, 0}},    // the first entry of a name wins
      {.name = "DARK", .values = {7, 0, 0, 0}},    // a number without an image
      {.name = "", .values = {6, 0, 0, 0}},        // no name
      {.name = "FAR", .values = {0x10000, 0, 0, 0}},  // beyond 16 bits
      {.name = "LOW", .values = {-1, 0, 0, 0}},
  });
  const PackageAssets assets = index_package_assets(package, materials(), {}, nullptr);
  EXPECT_EQ(assets.texmods.size(), 7u);
  EXPECT_EQ(assets.images_by_name,
            (std::map<std::string, engine::ImageHandle>{{"BRICK", kBrick}, {"GLOW", kGlow}}));
  EXPECT_EQ(assets.numbers_by_name,
            (std::map<std::string, std::uint16_t>{{"BRICK", 3}, {"DARK", 7}, {"GLOW", 6}}));
  EXPECT_EQ(assets.images_by_number, materials().images);
}

TEST(PackageAssets, WithoutAnimationNoTexmodEntries) {
  const PackageAssets assets = index_package_assets({}, materials(), {}, nullptr);
  EXPECT_TRUE(assets.texmods.empty());
  EXPECT_EQ(assets.numbers_by_name, materials().numbers_by_name);
}

// Bitmap 1 is unresolved (reported as 0x10001: its low 16 bits count); it is
// named by one label and drawn by one object's second bitmap.
client::LoadedPackage package_with_bitmaps() {
  client::LoadedPackage package;
  formats::ObjectsFile& objects = package.objects;
  objects.bitmaps.resize(2);
  for (std::uint32_t i = 0; i < 2; ++i) {
    objects.bitmaps[i].index = i;
    objects.bitmaps[i].format = static_cast<std::uint8_t>(0x90 + i);
    objects.bitmaps[i].word_8 = static_cast<std::uint16_t>(0x24 + i);
    objects.bitmaps[i].size_a = 8;
    objects.bitmaps[i].size_b = 4;
  }
  objects.bitmap_definitions = {{.name = "WALL", .index = 0, .bitmap_index = 1},
                                {.name = "OTHER", .index = 1, .bitmap_index = 0},
                                {.name = "WALL2", .index = 2, .bitmap_index = 1}};
  objects.definitions = {{.name = "DOOR", .object_index = 1}, {.name = "ROCK", .object_index = 0}};
  objects.objects.resize(2);
  objects.objects[0].index = 0;
  objects.objects[0].parts.push_back({.bitmap_a = 0});
  objects.objects[1].index = 1;
  objects.objects[1].parts.push_back({.bitmap_a = 0, .bitmap_b = 1});
  return package;
}

TEST(PackageAssets, UnresolvedBitmapsAreReportedToTheLog) {
  client::render::PackageMaterials m;
  m.missing = {0x10001};
  std::ostringstream log;
  (void)index_package_assets(package_with_bitmaps(), m, {}, &log);
  EXPECT_EQ(log.str(),
            "UNRESOLVED record 1 format 145 flags 0x25 8x4 labels [\"WALL\", \"WALL2\"] used by "
            "[\"DOOR\"]\n");

  std::ostringstream none;
  (void)index_package_assets(package_with_bitmaps(), client::render::PackageMaterials{}, {}, &none);
  EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace zef::play
