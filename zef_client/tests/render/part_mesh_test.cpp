/*
 * Checks the path from packed VIF data to drawable meshes with materials. part_of encodes
 * StripSpecs as a part's container, build_part_mesh decodes that into one mesh, and
 * build_package_meshes does so for whole objects while picking a material or a variant for each
 * part. MeshPackage holds the stores and the package that the last tests build into, and its
 * stores keep growing from one build to the next.
 */
#include "zef/client/render/part_mesh.hpp"
#include "zef/client/render/package_meshes.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zef/testkit/vif_packet.hpp"

namespace zef::client::render {
namespace {

using testkit::VifPacketBuilder;
using Vec3i = std::array<std::int32_t, 3>;

// Three 5-bit fields packed into 16 bits. The tests count normals but do not read their values.
constexpr std::uint16_t kUp = 15 | (30 << 5) | (15 << 10);

struct StripSpec {
  int vertices;
  std::int32_t x;  // every position's x, in 1/128 units
  std::vector<std::uint16_t> colours;
  bool lightmap_uvs = false;
};

formats::ObjectPart part_of(const std::vector<StripSpec>& strips) {
  VifPacketBuilder b;
  for (const StripSpec& s : strips) {
    const auto n = static_cast<std::size_t>(s.vertices);
    // Each strip is written with one position more than its vertex count, while normals and UVs
    // have exactly n. The extra one yields no vertex: strips of 4 and 5 give 9 in all.
    b.header(1.0f).positions(std::vector<Vec3i>(n + 1, Vec3i{s.x, 0, 0}));
    b.normals(std::vector<std::uint16_t>(n, kUp));
    if (!s.colours.empty()) b.colours(s.colours);
    if (s.lightmap_uvs) {
      // The second pair becomes the lightmap UV: 16384 / 32768 is 0.5, as LightmapUvs expects.
      b.uvs_v4_16(std::vector<std::array<std::uint16_t, 4>>(n, {128, 0, 16384, 16384}));
    } else {
      b.uvs(std::vector<std::array<std::uint32_t, 2>>(n, {64, 64}));
    }
  }
  formats::ObjectPart part;
  part.container = b.build();
  return part;
}

TEST(PartMesh, StripsFollowOneAnother) {
  const auto built = build_part_mesh(part_of({{4, 128, {}}, {5, 256, {}}}));
  ASSERT_TRUE(built) << built.error();
  const engine::MeshAsset& mesh = built->mesh;
  EXPECT_FALSE(built->has_colours);
  ASSERT_EQ(mesh.positions()->size(), 9u);
  // Positions are divided by 128, so 128 becomes 1.0 and 256 becomes 2.0. Entries 3 and 4 straddle
  // the boundary between the strips.
  EXPECT_EQ((*mesh.positions())[3][0], 1.0f);
  EXPECT_EQ((*mesh.positions())[4][0], 2.0f);
  // The second strip's indices are shifted by the first strip's 4 vertices.
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{1, 0, 2, 1, 2, 3,  //
                                                      5, 4, 6, 5, 6, 7, 7, 6, 8}));
  // Strips without colours are filled with white, so the array always matches the vertex count.
  // has_colours is what tells real colours from this filler.
  EXPECT_EQ(mesh.colours->size(), 9u);
  for (const auto& c : *mesh.colours) EXPECT_EQ(c, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(mesh.normals->size(), 9u);
  EXPECT_EQ(mesh.uv0->size(), 9u);
  EXPECT_FALSE(mesh.uv1.has_value());
  EXPECT_EQ(mesh.bounds(), (engine::MeshBounds{{1, 0, 0}, {2, 0, 0}}));
}

TEST(PartMesh, PackedColours) {
  EXPECT_EQ(packed_colour(0xFFFF),
            (std::array<float, 4>{127 / 128.0f, 127 / 128.0f, 127 / 128.0f, 1}));
  // Bits 10 to 14 hold blue and bit 15 holds alpha. 0x7C00 is therefore full blue with alpha 0,
  // and 0x8000 below is black with alpha 1.
  EXPECT_EQ(packed_colour(0x7C00), (std::array<float, 4>{0, 0, 127 / 128.0f, 0}));
  // One coloured strip is enough to set has_colours, and the other is still filled with white.
  const auto built = build_part_mesh(part_of({{3, 0, {0xFFFF, 0x7C00, 0x8000}}, {3, 0, {}}}));
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(built->has_colours);
  const auto& colours = *built->mesh.colours;
  ASSERT_EQ(colours.size(), 6u);
  EXPECT_EQ(colours[1], packed_colour(0x7C00));
  EXPECT_EQ(colours[2], (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(colours[3], (std::array<float, 4>{1, 1, 1, 1}));
}

TEST(PartMesh, LightmapUvs) {
  const auto both = build_part_mesh(part_of({{3, 0, {}, true}, {4, 0, {}, true}}));
  ASSERT_TRUE(both) << both.error();
  ASSERT_TRUE(both->mesh.uv1.has_value());
  EXPECT_EQ(both->mesh.uv1->size(), 7u);
  EXPECT_EQ((*both->mesh.uv1)[6], (std::array<float, 2>{0.5f, 0.5f}));

  // One mesh has one UV1 array for all its vertices, so a part where just some strips have
  // lightmap UVs is rejected rather than padded.
  const auto mixed = build_part_mesh(part_of({{3, 0, {}, true}, {4, 0, {}}}));
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error(), "part mixes strips with and without lightmap UVs");
}

TEST(PartMesh, BadPacketsAndEmptyParts) {
  formats::ObjectPart bad;
  bad.container = {0x05, 0x00};
  const auto failed = build_part_mesh(bad);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("VIF"), std::string::npos) << failed.error();

  // A part without strips is no error. It gives an empty mesh, which has no bounds.
  formats::ObjectPart empty;
  empty.container = testkit::raw_container(1);
  const auto built = build_part_mesh(empty);
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(built->mesh.positions()->empty());
  EXPECT_FALSE(built->mesh.bounds().has_value());
}

// Three materials to start with: the base, an opaque one for texture 1 and a blended one for
// texture 2. The lightmap handle has no image behind it, as the tests only compare it.
struct MeshPackage {
  MaterialStore materials;
  engine::MeshStore meshes;
  PackageMaterials package;
  MeshPackage() {
    const auto add = [&](AlphaModeKind kind) {
      return materials.add(GsMaterial::create({1, 1, 1, 1}, AlphaMode{kind}, nullptr));
    };
    package.base_material = add(AlphaModeKind::Opaque);
    package.materials[1] = add(AlphaModeKind::Opaque);
    package.materials[2] = add(AlphaModeKind::Blend);
    package.mipmapped = {2};
    package.lightmaps[9] = engine::ImageHandle{9, 0};
  }
  PackageMeshes build(const std::vector<ObjectInput>& objects) {
    return build_package_meshes(objects, package, materials, meshes);
  }
};

PartInput input(std::uint32_t number, std::int16_t texture, std::int16_t lightmap,
                std::int16_t lod_k, const std::vector<StripSpec>& strips) {
  return {number, texture, lightmap, lod_k, part_of(strips)};
}

// A part without vertex colours gets a lit variant, and one with a usable lightmap gets a
// lightmapped variant. The others use the package's material as it is, or the base material if
// their texture is unknown.
TEST(PackageMeshes, MaterialsAndVariants) {
  MeshPackage p;
  const std::vector<std::uint16_t> colours{0xFFFF, 0xFFFF, 0xFFFF};
  const std::vector<ObjectInput> objects = {
      {5,
       {input(0, 1, -1, 0, {{3, 0, colours}}),                 // own material
        input(1, 1, -1, 0, {{3, 0, {}}}),                      // no colours: lit variant
        input(2, 1, -1, 0, {{4, 0, {}}}),                      // the same variant
        input(3, 2, 9, -8, {{3, 0, colours, true}}),           // lightmap and K
        input(4, 2, 9, 0, {{3, 0, colours}}),                  // no UV1: no lightmap, K 0
        input(5, 7, 8, 0, {{3, 0, colours, true}}),            // base material, unknown lightmap
        input(6, 1, -1, 0, {{3, 0, {}, true}, {3, 0, {}}})}},  // mixed lightmap UVs
      {6, {}},
  };
  const PackageMeshes out = p.build(objects);
  // Errors name object and part, here 5/6. The bad part is left out while the object's other six
  // are kept.
  EXPECT_EQ(out.errors,
            (std::vector<std::string>{"5/6: part mixes strips with and without lightmap UVs"}));
  ASSERT_EQ(out.parts_by_object.size(), 2u);
  EXPECT_TRUE(out.parts_by_object.at(6).empty());
  const auto& parts = out.parts_by_object.at(5);
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(p.meshes.size(), 6u);

  EXPECT_EQ(parts[0].second, p.package.materials.at(1));
  EXPECT_NE(parts[1].second, p.package.materials.at(1));
  // Parts with the same needs share one variant within a call.
  EXPECT_EQ(parts[1].second, parts[2].second);
  EXPECT_TRUE(p.materials.get(parts[1].second)->lit);

  const GsMaterial& lightmapped = *p.materials.get(parts[3].second);
  EXPECT_EQ(lightmapped.lightmap_texture, (engine::ImageHandle{9, 0}));
  EXPECT_EQ(lightmapped.params.options[1], 1.0f);
  // The K of -8 is stored divided by 16. scale[3] is 1 here and 0 on part 4, which uses the
  // material unchanged.
  EXPECT_EQ(lightmapped.params.scale[2], -0.5f);
  EXPECT_EQ(lightmapped.params.scale[3], 1.0f);
  EXPECT_FALSE(lightmapped.lit);
  EXPECT_EQ(lightmapped.alpha_mode.kind, AlphaModeKind::Blend);

  // This part names lightmap 9 too, but without UV1 it cannot be mapped, so no variant is made.
  EXPECT_EQ(parts[4].second, p.package.materials.at(2));
  EXPECT_EQ(p.materials.get(parts[4].second)->params.scale[3], 0.0f);
  EXPECT_EQ(parts[5].second, p.package.base_material);
  // The three initial materials, one lit variant shared by two parts, and one lightmapped variant.
  EXPECT_EQ(p.materials.size(), 3u + 1u + 1u);
}

TEST(PackageMeshes, VariantsAreNotSharedAcrossCalls) {
  MeshPackage p;
  const std::vector<ObjectInput> objects = {{1, {input(0, 1, -1, 0, {{3, 0, {}}})}}};
  const PackageMeshes first = p.build(objects);
  const PackageMeshes second = p.build(objects);
  // Both calls add to the same material store, so differing handles show that variants are
  // remembered for one call only.
  EXPECT_NE(first.parts_by_object.at(1)[0].second, second.parts_by_object.at(1)[0].second);
}

TEST(PackageMeshes, MissingBaseMaterialIsAFault) {
  MeshPackage p;
  // The package map still holds the handle after its material is gone from the store. Making the
  // lit variant has to read that material, so the build aborts.
  p.materials.remove(p.package.materials.at(1));
  const std::vector<ObjectInput> objects = {{1, {input(0, 1, -1, 0, {{3, 0, {}}})}}};
  EXPECT_DEATH(p.build(objects), "base material");
}

}  // namespace
}  // namespace zef::client::render
