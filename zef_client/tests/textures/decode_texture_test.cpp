/*
 * Checks that a texture entry finds its one matching record, that the payload becomes RGBA levels
 * with the right alpha class, and that a replacement image can take over. The tests fill a
 * Package, whose add appends a payload and a record that share one offset, then ask for that
 * offset through entry_at. The offset ties the two together, so an entry has to be built from what
 * add returned. The last test sends the same decoder through the workers instead of calling it
 * directly.
 */
#include "zef/client/textures/decode_texture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zef/base/png.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::client {
namespace {

using testkit::TexDefFileBuilder;
using testkit::TexDefSpec;
using testkit::TexturesBuilder;

// 32-bit texels of one alpha, colour from the index.
std::vector<std::uint8_t> rgba(std::size_t texels, std::uint8_t alpha) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < texels; ++i) {
    // Red is the low byte of the index, so it wraps: texel 256 has red 0 again.
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i), 0x20, 0x40, alpha});
  }
  return bytes;
}

// Records and texture bytes grow together, so several textures can share one package and a decode
// has to pick the right record among all of them.
struct Package {
  std::vector<formats::TexDef> records;
  TexturesBuilder textures;

  // Adds a format-2 record over `payload`; returns its payload offset.
  std::uint32_t add(const std::string& name, std::uint16_t side, std::uint8_t mips,
                    const std::vector<std::uint8_t>& payload, std::uint8_t format = 2) {
    const std::uint32_t offset = textures.add(payload);
    // The record makes a round trip through the texdef file format, so the tests use records as
    // the parser yields them. The file holds just this one, hence front() below.
    TexDefFileBuilder builder;
    // The size is that of the payload as given, even where mips claims more levels than the
    // payload holds.
    TexDefSpec spec{
        name, format, side, side, mips, offset, static_cast<std::uint32_t>(payload.size())};
    builder.record(spec);
    auto file = formats::texdef::parse(builder.build());
    EXPECT_TRUE(file);
    records.push_back(file->records.front());
    return offset;
  }

  DecodeResult decode(const TextureEntry& entry, bool sharp = false,
                      const texture_pack::TexturePackState& pack = {}) const {
    return decode_texture(records, textures.bytes(), entry, "label", sharp, pack);
  }
};

// The defaults fit a record made by add with its default format; a test changes one argument to
// break the match.
TextureEntry entry_at(std::uint32_t offset, std::uint16_t side, std::uint8_t format = 2,
                      std::uint16_t flags = 0) {
  return {.number = 1,
          .data_offset = offset,
          .flags = flags,
          .width = side,
          .height = side,
          .format = format};
}

TEST(client_decode_texture, RecordMatchAndLevels) {
  Package p;
  const std::uint32_t single = p.add("single", 4, 0, rgba(16, 0x80));
  const std::uint32_t twice = p.add("twice", 2, 0, rgba(4, 0x80));
  p.records.push_back(p.records.back());  // a second record over the same texture
  // Levels 0 and 1 of a record claiming four.
  const std::uint32_t short_mips = p.add("short", 8, 3, rgba(64 + 16, 0x80));

  // levels is empty where decode must find nothing; otherwise it is the count expected in both
  // levels and source_levels.
  struct Case {
    const char* what;
    TextureEntry entry;
    std::optional<std::size_t> levels;
  };
  // The short payload holds 64 + 16 texels and ends where level 2 would begin, so two levels come
  // back instead of a failure. The entries on single that fail differ from the good one in one
  // value each.
  const Case cases[] = {
      {"unique match", entry_at(single, 4), 1},
      {"ambiguous records", entry_at(twice, 2), std::nullopt},
      {"no texture flag", entry_at(single, 4, 2, 0x0020), std::nullopt},
      {"other format", entry_at(single, 4, 66), std::nullopt},
      {"other size", entry_at(single, 2), std::nullopt},
      {"level 2 outside the payload", entry_at(short_mips, 8), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodeResult result = p.decode(c.entry);
    ASSERT_EQ(result.has_value(), c.levels.has_value());
    if (!result) continue;
    EXPECT_EQ(result->levels.size(), *c.levels);
    EXPECT_EQ(result->source_levels, *c.levels);
  }
}

TEST(client_decode_texture, SixteenBitAlphaBecomesZeroOr0x80) {
  Package p;
  // Palette: entry 0 transparent, every other entry with bit 15 set.
  std::vector<std::uint8_t> payload;
  // Each entry is a 16-bit colour with the low byte first: 0x001F for entry 0 and 0x801F for the
  // rest, 512 bytes in all.
  for (int i = 0; i < 256; ++i)
    payload.insert(payload.end(), {0x1F, i == 0 ? std::uint8_t{0x00} : std::uint8_t{0x80}});
  std::vector<std::uint8_t> indices(16, 0xFF);
  payload.insert(payload.end(), indices.begin(), indices.end());
  const std::uint32_t opaque = p.add("opaque", 4, 0, payload, 48);
  indices[5] = 0;
  // Cutting back to 512 bytes drops the old indices and keeps the palette, so the new ones follow
  // it directly. Without the cut the opaque indices would still come first.
  payload.resize(512);
  payload.insert(payload.end(), indices.begin(), indices.end());
  const std::uint32_t holed = p.add("holed", 4, 0, payload, 48);

  const auto check = [&](std::uint32_t offset, AlphaClass expected) {
    const DecodeResult result = p.decode(entry_at(offset, 4, 48));
    ASSERT_TRUE(result);
    for (std::size_t i = 3; i < result->levels[0].size(); i += 4) {
      EXPECT_TRUE(result->levels[0][i] == 0 || result->levels[0][i] == 0x80);
    }
    EXPECT_EQ(result->alpha_class, expected);
  };
  check(opaque, AlphaClass::Opaque);
  check(holed, AlphaClass::Cutout);
}

TEST(client_decode_texture, AlphaClasses) {
  struct Case {
    std::vector<std::uint8_t> alphas;
    AlphaClass expected;
  };
  // 0x00 and 0x01 count as clear, 0x80 and above as solid. Clear and solid together give Cutout,
  // while a single value between, such as 0x02 or 0x7F, makes the texture Translucent even beside
  // a clear texel.
  const Case cases[] = {
      {{0x00, 0x80, 0x80, 0x80}, AlphaClass::Cutout},
      {{0x00, 0x80, 0x40, 0x80}, AlphaClass::Translucent},
      {{0x80, 0xFF, 0x90, 0x80}, AlphaClass::Opaque},
      {{0x01, 0x80, 0x80, 0x80}, AlphaClass::Cutout},
      {{0x02, 0x80, 0x80, 0x80}, AlphaClass::Translucent},
      {{0x7F, 0x80, 0x80, 0x80}, AlphaClass::Translucent},
      {{}, AlphaClass::Opaque},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> texels;
    for (const std::uint8_t a : c.alphas) texels.insert(texels.end(), {9, 9, 9, a});
    Package p;
    if (!texels.empty()) {
      const DecodeResult result = p.decode(entry_at(p.add("t", 2, 0, texels), 2));
      ASSERT_TRUE(result);
      EXPECT_EQ(result->alpha_class, c.expected);
    } else {
      // A 2 x 2 texture cannot have zero texels, so the empty case goes to alpha_class directly.
      EXPECT_EQ(alpha_class(texels), c.expected);
    }
  }
}

TEST(client_decode_texture, ReplacementOfAnotherSize) {
  Package p;
  const std::vector<std::uint8_t> level0 = rgba(64 * 64, 0x80);
  std::vector<std::uint8_t> payload = level0;
  const std::vector<std::uint8_t> level1 = rgba(32 * 32, 0x80);
  payload.insert(payload.end(), level1.begin(), level1.end());
  const std::uint32_t offset = p.add("wall", 64, 1, payload);

  testkit::TempDir pack_dir;
  testkit::TempDir hd_dir;
  // The key comes from the size and the level 0 bytes; level 1 of the payload plays no part in
  // finding the replacement.
  const std::string key = texture_pack::texture_key(64, 64, level0);
  ASSERT_TRUE(png::write_file(hd_dir / (key + ".png"),
                              {256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 0xFF)}));
  pack_dir.write_text(key + ".png", "not a png");  // corrupt: the HD one wins
  texture_pack::TexturePackState pack;
  pack.set_folders(pack_dir.path(), std::nullopt);
  pack.set_hd_texture_dir(hd_dir.path());

  // The image brings one level of its own, which stands in for both console levels. Its alpha of
  // 0xFF arrives as 0x80, the solid value on the console scale.
  const DecodeResult original = p.decode(entry_at(offset, 64), false, pack);
  ASSERT_TRUE(original);
  EXPECT_EQ(original->width, 256);
  EXPECT_EQ(original->height, 256);
  EXPECT_EQ(original->source_levels, 1);
  ASSERT_EQ(original->levels.size(), 1U);
  EXPECT_EQ(original->levels[0][3], 0x80);

  const DecodeResult sharp = p.decode(entry_at(offset, 64), true, pack);
  ASSERT_TRUE(sharp);
  // 256 halves eight times down to 1, which makes nine levels; the last is one texel of four
  // bytes.
  ASSERT_EQ(sharp->levels.size(), 9U);
  EXPECT_EQ(sharp->levels.back().size(), 4U);

  // Without the replacement the console levels stand.
  texture_pack::TexturePackState none;
  const DecodeResult plain = p.decode(entry_at(offset, 64), false, none);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 64);
  EXPECT_EQ(plain->source_levels, 2);
}

TEST(client_decode_texture, WorkersDecodeThroughIt) {
  Package p;
  // Both adds run before the job is formed, because each one grows the records and the texture
  // bytes that the job is given.
  const std::vector<TextureEntry> entries = {entry_at(p.add("a", 4, 0, rgba(16, 0x80)), 4),
                                             entry_at(p.add("b", 2, 0, rgba(4, 0x40)), 2)};
  // The second entry has a matching record but no label, and that alone leaves its result empty.
  const std::vector<std::optional<std::string>> labels = {"a", std::nullopt};
  const DecodeJob job{p.records, p.textures.bytes(), entries, labels, true};
  const auto results = decode_textures(job, texture_decoder(), 2);
  ASSERT_EQ(results.size(), 2U);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0]->levels.size(), 3U);  // sharp: the full chain
  EXPECT_FALSE(results[1]);
}

}  // namespace
}  // namespace zef::client
