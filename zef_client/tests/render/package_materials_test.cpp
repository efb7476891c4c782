/*
 * Runs build_package_materials on small packages assembled in memory and inspects the images,
 * materials and lookup maps it produces. Package gathers texture entries, TexDef records, pixel
 * data and texmods, and view() hands them to the builder, which fills an image store and a
 * material store and returns handles into both. Most tests share edge_package, where each texture
 * number stands for one special case, so changing an entry there affects several tests. The rest
 * cover sampler options, threading, exceptions from the decoder and the log line.
 */
#include "zef/client/render/package_materials.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "zef/client/textures/decode_texture.hpp"
#include "zef/formats/texdef.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::client::render {
namespace {

using testkit::TexDefFileBuilder;
using testkit::TexDefSpec;
using testkit::TexturesBuilder;
namespace gpu = engine::gpu;

// Red holds the texel's index, so texels differ from one another, while alpha is the same
// throughout. 16 texels give 64 bytes.
std::vector<std::uint8_t> rgba(std::size_t texels, std::uint8_t alpha) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < texels; ++i) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i), 0x20, 0x40, alpha});
  }
  return bytes;
}

struct Package {
  std::vector<formats::TexDef> records;
  std::vector<TextureEntry> entries;
  std::vector<formats::TexmodEntry> texmods;
  TexturesBuilder textures;

  // Takes the record through the file builder and the real parser, so it has the form the client
  // would load. ASSERT_TRUE needs a function that returns void, and on failure it leaves this
  // helper alone: the test goes on with one record fewer.
  void record(const std::string& name, std::uint16_t side, std::uint8_t mips, std::uint32_t offset,
              std::uint32_t length) {
    TexDefFileBuilder builder;
    builder.record(TexDefSpec{name, 2, side, side, mips, offset, length});
    auto file = formats::texdef::parse(builder.build());
    ASSERT_TRUE(file);
    records.push_back(file->records.front());
  }
  // A format-2 texture with one record; returns its offset.
  std::uint32_t texture(std::uint32_t number, const std::string& name, std::uint16_t side,
                        std::uint8_t mips, const std::vector<std::uint8_t>& payload,
                        std::uint16_t flags = 0) {
    // The offset is what ties an entry to its record, so both are given the same one.
    const std::uint32_t offset = textures.add(payload);
    record(name, side, mips, offset, static_cast<std::uint32_t>(payload.size()));
    entries.push_back({number, offset, flags, side, side, 2});
    return offset;
  }
  PackageTextures view() const { return {entries, records, textures.bytes(), texmods}; }
};

MaterialBuildOptions options(std::optional<std::size_t> threads, bool sharp = false) {
  MaterialBuildOptions o;
  o.sharp = sharp;
  // Above 1, so that tests can tell whether the builder used this setting or ignored it.
  o.anisotropy = 8;
  o.threads = threads;
  o.decode = [](std::span<const formats::TexDef> records, std::span<const std::uint8_t> textures,
                const TextureEntry& entry, std::string_view label, bool is_sharp) {
    return decode_texture(records, textures, entry, label, is_sharp,
                          texture_pack::TexturePackState{});
  };
  return o;
}

// The edge cases of one package.
Package edge_package() {
  Package p;
  // The flags 0x000C make the sampler clamp on both axes, where texture 6, with no flags, repeats.
  p.texture(1, "clamped", 4, 0, rgba(16, 0x80), 0x000C);
  p.entries.push_back({2, 0x7000, 0, 4, 4, 2});  // no record
  // Two records at one offset make the name ambiguous, so number 3 is treated as missing and
  // neither name is entered in the maps.
  const std::uint32_t dup = p.texture(3, "dup_a", 4, 0, rgba(16, 0x80));
  p.record("dup_b", 4, 0, dup, 64);
  // Four texels of 4 bits each, low half first: 0x21, 0x43 read as 1, 2, 3, 4. The builder scales
  // them by 8, giving the 8, 16, 24, 32 expected in EdgeCases.
  const std::uint32_t lm = p.textures.add({0x21, 0x43});
  p.entries.push_back({4, lm, 0, 2, 2, kLightmapFormat});
  p.entries.push_back({5, 0x100000, 0, 2, 2, kLightmapFormat});  // outside TEXTURES
  std::vector<std::uint8_t> cutout = rgba(16, 0x80);
  // Byte 3 is the alpha of the first texel. One fully clear texel among texels of 0x80 is enough
  // to select Mask.
  cutout[3] = 0;
  p.texture(6, "cutout", 4, 0, cutout);
  // Alpha 0x40 throughout lies between clear and the 0x80 that counts as opaque, so this texture
  // blends.
  p.texture(7, "translucent", 4, 0, rgba(16, 0x40));
  // Two mip levels follow the 8x8 base, 4x4 and 2x2, hence 64 + 16 + 4 texels.
  p.texture(8, "mipped", 8, 2, rgba(64 + 16 + 4, 0x80));
  // Two textures with one name. The first entry, number 9, keeps it in both name maps.
  p.texture(9, "shared", 4, 0, rgba(16, 0x80));
  p.texture(10, "shared", 2, 0, rgba(4, 0x80));
  formats::TexmodEntry texmod;
  // Links textures 6 and 7, which pulls the cutout material over to the alpha mode of the
  // translucent one.
  texmod.values = {6, 7, 0, 0};
  texmod.pair = {-1, 0};
  p.texmods.push_back(texmod);
  return p;
}

TEST(PackageMaterials, EmptyPackageHasOnlyTheBaseMaterial) {
  const Package p;
  engine::ImageStore images;
  MaterialStore materials;
  const PackageMaterials out = build_package_materials(p.view(), images, materials, options(1));
  EXPECT_TRUE(out.materials.empty() && out.images.empty() && out.missing.empty());
  // The base material is made even without any textures, and it is the store's sole entry.
  ASSERT_EQ(materials.size(), 1u);
  const GsMaterial& base = *materials.get(out.base_material);
  EXPECT_EQ(base.params.tint, (Vec4{1.0f, 0.0f, 0.8f, 1.0f}));
  EXPECT_EQ(base.params.options, Vec4{});
  EXPECT_EQ(base.alpha_mode.kind, AlphaModeKind::Opaque);
  EXPECT_TRUE(base.key.cull_back);
  EXPECT_FALSE(base.base_texture.has_value());
}

TEST(PackageMaterials, EdgeCases) {
  const Package p = edge_package();
  engine::ImageStore images;
  MaterialStore materials;
  const PackageMaterials out = build_package_materials(p.view(), images, materials, options(1));

  // 2 has no record and 3 has two. Lightmap entry 5 points outside the data, yet it is skipped
  // without being listed here.
  EXPECT_EQ(out.missing, (std::vector<std::uint32_t>{2, 3}));
  for (std::uint16_t placeholder : {2, 3}) {
    const engine::ImageAsset& image = *images.get(out.images.at(placeholder));
    // A single RGBA texel in the colour of the base material's tint: 0xCC / 255 is 0.8.
    EXPECT_EQ(image.data, (std::vector<std::uint8_t>{0xFF, 0x00, 0xCC, 0x80}));
    const GsMaterial& m = *materials.get(out.materials.at(placeholder));
    EXPECT_EQ(m.alpha_mode.kind, AlphaModeKind::Blend);
    EXPECT_EQ(m.params.extra, Vec4{});
  }
  EXPECT_FALSE(out.numbers_by_name.contains("dup_a") || out.numbers_by_name.contains("dup_b"));
  EXPECT_FALSE(out.images_by_name.contains("dup_a") || out.images_by_name.contains("dup_b"));
  EXPECT_EQ(out.numbers_by_name.at("clamped"), 1);

  ASSERT_EQ(out.lightmaps.size(), 1u);
  const engine::ImageAsset& lightmap = *images.get(out.lightmaps.at(4));
  EXPECT_EQ(lightmap.data, (std::vector<std::uint8_t>{8, 16, 24, 32}));
  EXPECT_EQ(lightmap.format, gpu::Format::R8Unorm);
  EXPECT_FALSE(out.materials.contains(4) || out.materials.contains(5) || out.images.contains(5));

  const engine::ImageAsset& clamped = *images.get(out.images.at(1));
  EXPECT_EQ(clamped.sampler->address_u, gpu::AddressMode::ClampToEdge);
  EXPECT_EQ(clamped.sampler->address_v, gpu::AddressMode::ClampToEdge);
  EXPECT_EQ(images.get(out.images.at(6))->sampler->address_u, gpu::AddressMode::Repeat);

  const GsMaterial& opaque = *materials.get(out.materials.at(1));
  EXPECT_EQ(opaque.alpha_mode.kind, AlphaModeKind::Opaque);
  // options[0] is 1 for a textured material, where the untextured base material has 0. extra[3] is
  // 1 unless no_dither is set.
  EXPECT_EQ(opaque.params.options, (Vec4{1, 0, 0, 0}));
  EXPECT_EQ(opaque.params.extra, (Vec4{0, 0, 0, 1}));
  EXPECT_EQ(opaque.base_texture, out.images.at(1));
  EXPECT_TRUE(opaque.key.cull_back);
  // The cutout texture is animated through a translucent frame.
  EXPECT_EQ(materials.get(out.materials.at(6))->alpha_mode.kind, AlphaModeKind::Blend);
  EXPECT_EQ(materials.get(out.materials.at(7))->alpha_mode.kind, AlphaModeKind::Blend);

  EXPECT_EQ(out.mipmapped, (std::set<std::uint16_t>{8}));
  // The clamp equals the record's mip count of 2, and the anisotropy of 8 from the options is not
  // applied outside sharp mode.
  EXPECT_EQ(images.get(out.images.at(8))->sampler->lod_max_clamp, 2.0f);
  EXPECT_EQ(images.get(out.images.at(8))->sampler->anisotropy_clamp, 1);

  EXPECT_EQ(out.images_by_name.at("shared"), out.images.at(9));
  EXPECT_EQ(out.numbers_by_name.at("shared"), 9);
}

TEST(PackageMaterials, CutoutStaysMaskWithoutTexmod) {
  Package p = edge_package();
  p.texmods.clear();
  engine::ImageStore images;
  MaterialStore materials;
  const PackageMaterials out = build_package_materials(p.view(), images, materials, options(1));
  // With the texmod gone, the texture's own alpha decides again.
  EXPECT_EQ(materials.get(out.materials.at(6))->alpha_mode, (AlphaMode{AlphaModeKind::Mask, 0.5f}));
}

TEST(PackageMaterials, SharpModeAndNoDither) {
  const Package p = edge_package();
  engine::ImageStore images;
  MaterialStore materials;
  MaterialBuildOptions o = options(1, true);
  o.no_dither = true;
  const PackageMaterials out = build_package_materials(p.view(), images, materials, o);
  const engine::ImageAsset& mipped = *images.get(out.images.at(8));
  // Sharp mode lifts the mip limit to 32 instead of the record's 2 and passes the configured
  // anisotropy through.
  EXPECT_EQ(mipped.sampler->lod_max_clamp, 32.0f);
  EXPECT_EQ(mipped.sampler->anisotropy_clamp, 8);
  EXPECT_EQ(materials.get(out.materials.at(1))->params.extra[3], 0.0f);
}

// Looks up the handles from one run in the stores of both, which works only if both runs gave out
// the same handles. The caller therefore compares the handle maps first.
void expect_same_stores(const engine::ImageStore& a, const engine::ImageStore& b,
                        const MaterialStore& ma, const MaterialStore& mb,
                        const PackageMaterials& out) {
  for (const auto& [number, image] : out.images) {
    EXPECT_EQ(a.get(image)->data, b.get(image)->data) << number;
    EXPECT_EQ(a.get(image)->sampler, b.get(image)->sampler) << number;
  }
  for (const auto& [number, material] : out.materials) {
    EXPECT_EQ(ma.get(material)->params, mb.get(material)->params) << number;
    EXPECT_EQ(ma.get(material)->alpha_mode, mb.get(material)->alpha_mode) << number;
  }
}

// Equal handles mean that images and materials enter the stores in the same order whatever the
// thread count, so results cannot depend on which worker finishes first. Sixteen threads are also
// more than the package's ten entries.
TEST(PackageMaterials, SameResultsAtOneAndSixteenThreads) {
  const Package p = edge_package();
  engine::ImageStore serial_images, parallel_images;
  MaterialStore serial_materials, parallel_materials;
  const PackageMaterials serial =
      build_package_materials(p.view(), serial_images, serial_materials, options(1));
  const PackageMaterials parallel =
      build_package_materials(p.view(), parallel_images, parallel_materials, options(16));
  EXPECT_EQ(serial.missing, parallel.missing);
  EXPECT_EQ(serial.materials, parallel.materials);
  EXPECT_EQ(serial.images, parallel.images);
  EXPECT_EQ(serial.images_by_name, parallel.images_by_name);
  EXPECT_EQ(serial.numbers_by_name, parallel.numbers_by_name);
  EXPECT_EQ(serial.lightmaps, parallel.lightmaps);
  EXPECT_EQ(serial.mipmapped, parallel.mipmapped);
  expect_same_stores(serial_images, parallel_images, serial_materials, parallel_materials, serial);
}

TEST(PackageMaterials, WorkerExceptionsReachTheCaller) {
  const Package p = edge_package();
  engine::ImageStore images;
  MaterialStore materials;
  MaterialBuildOptions o = options(16);
  o.decode = [](std::span<const formats::TexDef>, std::span<const std::uint8_t>,
                const TextureEntry& entry, std::string_view, bool) -> DecodeResult {
    // One entry throws while the others merely fail to decode. An exception that escapes a
    // std::thread ends the process, so it has to be carried back to the calling thread.
    if (entry.number == 7) throw std::runtime_error("decoder broke");
    return std::nullopt;
  };
  EXPECT_THROW(build_package_materials(p.view(), images, materials, o), std::runtime_error);
}

TEST(PackageMaterials, FrameLogLine) {
  const Package p = edge_package();
  engine::ImageStore images;
  MaterialStore materials;
  MaterialBuildOptions o = options(1);
  o.frame_log = true;
  testing::internal::CaptureStderr();
  build_package_materials(p.view(), images, materials, o);
  const std::string log = testing::internal::GetCapturedStderr();
  // The count is that of texture entries: the package has 10 of those but 8 TexDef records.
  EXPECT_TRUE(log.starts_with("PERF materials_for records 10 ms ")) << log;
  EXPECT_TRUE(log.ends_with("\n"));
  // The prefix is 33 characters long. Taking 34 off the size leaves out the final newline too, so
  // just the number remains.
  const std::string ms = log.substr(33, log.size() - 34);
  ASSERT_GE(ms.size(), 3u) << log;
  // A dot in the last place but one means exactly one decimal, as in 0.1, the shortest form
  // allowed.
  EXPECT_EQ(ms[ms.size() - 2], '.') << log;
}

}  // namespace
}  // namespace zef::client::render
