/*
 * Builds small packages in memory and checks how their texture entries become RGBA pixels. An
 * entry with the texture flag and exactly one matching texdef record is decoded through that
 * record; in HUD packages the remaining entries are decoded straight from the entry. The
 * package_texture_image tests look up a single texture and may swap it for a PNG from the HD
 * folder. Payloads must be added first, as the offset they return goes into the entries and
 * records.
 */
#include "zef/client/hd/package_textures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zef/base/png.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::client::hd::census {
namespace {

using ::testing::ElementsAre;
using testkit::ObjectBitmapSpec;
using testkit::TexDefSpec;

// A package of its entries, records and TEXTURES bytes.
struct Package {
  testkit::ObjectsFileBuilder objects;
  testkit::TexDefFileBuilder texdefs;
  testkit::TexturesBuilder textures;

  // Returns where the bytes start in TEXTURES, the value that entries and records refer to.
  std::uint32_t payload(const std::vector<std::uint8_t>& bytes) { return textures.add(bytes); }
  // A 1 x 1 texture entry of `format` and its record(s).
  void texture(std::uint8_t format, std::uint32_t offset, std::uint16_t flags = 0,
               int records = 1) {
    objects.bitmap({.format = format, .data_offset = offset, .size_a = 1, .size_b = 1,
                    .word_8 = flags});
    // Entry and records share format and offset, which ties them together; a count of two makes
    // the match ambiguous.
    for (int i = 0; i < records; ++i) {
      texdefs.record({.name = "rec" + std::to_string(i), .format = format,
                      .payload_offset = offset, .payload_length = 4});
    }
  }
  CensusPackage build() const {
    // The built bytes pass through the real parsers, so the tests see packages in the form the
    // decoder gets. A builder result that does not parse would be a mistake in the test, hence the
    // unchecked dereference.
    return {*formats::objects::parse(objects.build().bytes), *formats::texdef::parse(texdefs.build()),
            textures.bytes(), std::nullopt, std::nullopt};
  }
};

TEST(HudPackage, Names) {
  // Names match whole and by case, except for those that begin with "MAPS/"; "MAPS" without the
  // slash does not count.
  for (const char* name : {"SONY", "TITLE", "STATIC", "SELECT", "GROUP1", "CREDITS", "MAPS/", "MAPS/A"}) {
    EXPECT_TRUE(is_hud_package(name)) << name;
  }
  for (const char* name : {"", "SON", "STATIC2", "static", "MAPS", "XMAPS/A", "CREDITSX"}) {
    EXPECT_FALSE(is_hud_package(name)) << name;
  }
}

TEST(PackageTextures, TexdefPathAndHudFallback) {
  Package p;
  const auto colour = p.payload({10, 20, 30, 40});
  p.texture(2, colour);                                   // 0: one record
  p.texture(2, p.payload({1, 2, 3, 4}), 0, 2);            // 1: ambiguous
  p.texture(2, p.payload({5, 6, 7, 8}), 0x20);            // 2: no texture flag
  // Format 146 packs two pixels into a byte, so one byte fills this 2 x 1 image.
  p.objects.bitmap({.format = 146, .data_offset = p.payload({0x2F}), .size_a = 2, .size_b = 1});
  // Entry 0 has a definition name too, but its label comes from the record. Entry 1 has two names
  // and takes the first, and entry 2 has none, so its label stays empty.
  p.objects.bitmap_definition("other", 0).bitmap_definition("amb", 1).bitmap_definition("amb2", 1);
  const CensusPackage package = p.build();

  // "P" is no HUD package, so the ambiguous entry, the one without the texture flag and the one
  // without a record are left out.
  const auto plain = decode_package_textures(package, "P");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].label, "rec0");
  EXPECT_THAT(plain[0].pixels, ElementsAre(10, 20, 30, 40));
  EXPECT_FALSE(plain[0].hud);

  const auto hud = decode_package_textures(package, "MAPS/X");
  ASSERT_EQ(hud.size(), 4u);
  EXPECT_EQ(hud[0].label, "rec0");
  // The hud mark tells which path decoded the texture, not which package it is in: this one still
  // came through its record.
  EXPECT_FALSE(hud[0].hud);
  EXPECT_EQ(hud[1].number, 1u);
  EXPECT_EQ(hud[1].label, "amb");
  EXPECT_THAT(hud[1].pixels, ElementsAre(1, 2, 3, 4));
  EXPECT_TRUE(hud[1].hud);
  EXPECT_EQ(hud[2].label, "");
  EXPECT_THAT(hud[2].pixels, ElementsAre(5, 6, 7, 8));
  EXPECT_EQ(hud[3].number, 3u);
  // The low half of the byte is the left pixel and each step is worth 8: 0x2F gives 15 * 8 = 120,
  // then 2 * 8 = 16. The colour is white throughout.
  EXPECT_THAT(hud[3].pixels, ElementsAre(255, 255, 255, 120, 255, 255, 255, 16));
}

TEST(PackageTextures, AlphaBitmapsAndRanges) {
  Package p;
  p.objects.bitmap({.format = 130, .data_offset = p.payload({0, 64, 128, 200}), .size_a = 2,
                    .size_b = 2});
  // Starts near the end of TEXTURES and needs three bytes, up to offset 17; the next entry starts
  // at 40. Data that does not fit gives no texture instead of a shortened one.
  p.objects.bitmap({.format = 130, .data_offset = 14, .size_a = 1, .size_b = 3});
  p.objects.bitmap({.format = 146, .data_offset = 40, .size_a = 4, .size_b = 4});
  const CensusPackage package = p.build();
  const auto& records = package.texdefs.records;
  // Format 130 holds one alpha byte per pixel, which is taken over unchanged beside white.
  EXPECT_THAT(*texture_from_entry(package.objects, records, package.textures, 0),
              ElementsAre(255, 255, 255, 0, 255, 255, 255, 64, 255, 255, 255, 128, 255, 255, 255,
                          200));
  EXPECT_FALSE(texture_from_entry(package.objects, records, package.textures, 1));
  EXPECT_FALSE(texture_from_entry(package.objects, records, package.textures, 2));
  // Entry 3 does not exist, as the numbers end at 2; both functions return nothing for it.
  EXPECT_FALSE(texture_from_entry(package.objects, records, package.textures, 3));
  EXPECT_FALSE(texture_from_texdef(package.objects, records, package.textures, 3));
}

TEST(PackageTextures, SixteenBitAlphaIsOnOrOff) {
  Package p;
  // Two little-endian 16-bit pixels, 0x801F and 0x001F: the same colour, with the top bit set in
  // the first alone.
  p.objects.bitmap({.format = 0, .data_offset = p.payload({0x1F, 0x80, 0x1F, 0x00}), .size_a = 2,
                    .size_b = 1});
  p.texdefs.record({.name = "c16", .format = 0, .size_a = 2, .size_b = 1,
                    .payload_offset = 0, .payload_length = 4});
  const CensusPackage package = p.build();
  const auto texture =
      texture_from_texdef(package.objects, package.texdefs.records, package.textures, 0);
  ASSERT_TRUE(texture);
  // The top bit becomes alpha 128 or 0. Bytes 3 and 7 are the alpha of the first and second pixel.
  EXPECT_EQ(texture->pixels[3], 128);
  EXPECT_EQ(texture->pixels[7], 0);
  // The entry path has to give the same pixels as the record path, so the choice of path does not
  // change the picture.
  EXPECT_EQ(*texture_from_entry(package.objects, package.texdefs.records, package.textures, 0),
            texture->pixels);
}

TEST(PackageTextureImage, FallbackPathInEveryPackage) {
  Package p;
  p.objects.bitmap({.format = 146, .data_offset = p.payload({0x21}), .size_a = 2, .size_b = 1});
  const CensusPackage package = p.build();
  const texture_pack::TexturePackState no_folders;
  // There is no record here, so the pixels come from the entry itself, without a package name
  // being asked for. 0x21 gives 1 * 8 = 8, then 2 * 8 = 16.
  const auto image = package_texture_image(package.objects, package.texdefs.records,
                                           package.textures, 0, true, no_folders);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_THAT(*image->data, ElementsAre(255, 255, 255, 8, 255, 255, 255, 16));
  // Number 1 is past the single entry and gives no image.
  EXPECT_FALSE(package_texture_image(package.objects, package.texdefs.records, package.textures,
                                     1, true, no_folders));
}

TEST(PackageTextureImage, ReplacedThroughThePack) {
  Package p;
  p.objects.bitmap({.format = 130, .data_offset = p.payload({64}), .size_a = 1, .size_b = 1});
  p.objects.bitmap_definition("glow", 0);
  const CensusPackage package = p.build();
  const testkit::TempDir hd;
  const std::vector<std::uint8_t> console{255, 255, 255, 64};
  // The file name is the key made from size and decoded pixels, so it has to be computed from
  // exactly the bytes the decoder returns. The replacement is 2 x 1 instead of 1 x 1, which lets
  // the width show which image came back.
  ASSERT_TRUE(png::write_file(hd / (texture_pack::texture_key(1, 1, console) + ".png"),
                              Rgba8Image{2, 1, std::vector<std::uint8_t>(8, 255)}));
  texture_pack::TexturePackState pack;
  pack.set_hd_texture_dir(hd.path());
  const auto replaced =
      package_texture_image(package.objects, package.texdefs.records, package.textures, 0, true, pack);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->width, 2u);
  // With false the pack is left out, although it holds a matching file, and the decoded pixels
  // come back unchanged.
  const auto kept =
      package_texture_image(package.objects, package.texdefs.records, package.textures, 0, false, pack);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 1u);
  EXPECT_EQ(*kept->data, console);
}

}  // namespace
}  // namespace zef::client::hd::census
