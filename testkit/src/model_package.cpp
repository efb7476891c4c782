/*
 * Builds a small model package in memory: object geometry, texture definitions, and the texel data
 * they refer to. Bitmaps come first, because texture() and lightmap() return the indices that
 * quads then carry. object() groups quads into parts by those indices, add_quad() turns each quad
 * into one strip of its part's packet, and build() gathers the three outputs. Definitions refer to
 * bitmaps and objects by index, so the two counters must advance in step with what is added to
 * objects_.
 */
#include "zef/testkit/model_package.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/testkit/vif_packet.hpp"

// The builders' field structs are filled by designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::testkit {

namespace {

constexpr std::uint8_t kSpriteFormat = 146;  // 4-bit texels
constexpr std::uint8_t kColourFormat = 2;    // 32-bit texels
constexpr std::uint16_t kSpriteSide = 16;
constexpr std::uint16_t kLightmapSide = 4;
constexpr std::uint8_t kSpriteTexel = 0x11;
constexpr std::uint16_t kNoBitmap = 0xFFFF;
constexpr float kFixedUnits = 128.0F;       // positions and texture coordinates
constexpr float kLightmapUnits = 32767.0F;  // lightmap coordinates

// A unit normal as the packet's 5-bit axes (15 is zero).
std::uint16_t packed_normal(Float3 n) {
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  ZEF_ASSERT(length > 0.0F, "quad normal of zero length");
  std::uint16_t word = 0;
  for (int axis = 0; axis < 3; ++axis) {
    // Shifts an axis from -1..1 to 0..30. The normal (0, 1, 0) gives 15, 30 and 15, packed from
    // the low bits up as 0x3FCF.
    const auto v = static_cast<std::uint16_t>(std::lround((n[axis] / length + 1.0F) * 15.0F));
    word = static_cast<std::uint16_t>(word | (std::min<std::uint16_t>(v, 30) << (5 * axis)));
  }
  return word;
}

std::int32_t fixed(float v) {
  // Rounds to the nearest unit instead of truncating: 0.7 is 89.6 units and becomes 90.
  return static_cast<std::int32_t>(std::lround(v * kFixedUnits));
}

// The quad as one strip (a batch) of the part's packet.
void add_quad(VifPacketBuilder& b, const ModelQuad& quad) {
  std::vector<std::array<std::int32_t, 3>> positions;
  for (const Float3& c : quad.corners) positions.push_back({fixed(c[0]), fixed(c[1]), fixed(c[2])});
  positions.push_back({0, 0, 0});  // the trailer
  // The quad is flat, so its four corners share one normal; the trailer position has none, which
  // leaves five positions to four normals.
  const std::vector<std::uint16_t> normals(4, packed_normal(quad.normal));
  // Must fit 16 bits: 511 repeats give 65408, the largest whole count that does.
  const auto r = static_cast<std::uint16_t>(quad.repeats * kFixedUnits);
  b.header(-1.0F).positions(positions).normals(normals);
  if (quad.colour) b.colours(std::vector<std::uint16_t>(4, *quad.colour));
  if (quad.lightmap) {
    const auto l = static_cast<std::uint16_t>(kLightmapUnits);
    // These coordinates expect the corners as origin, end of u, end of v, then the opposite
    // corner. The first pair of each entry tiles the texture, the second spans the lightmap
    // exactly once.
    const std::vector<std::array<std::uint16_t, 4>> uvs = {
        {0, 0, 0, 0}, {r, 0, l, 0}, {0, r, 0, l}, {r, r, l, l}};
    b.uvs_v4_16(uvs);
  } else {
    const std::vector<std::array<std::uint32_t, 2>> uvs = {{0, 0}, {r, 0}, {0, r}, {r, r}};
    b.uvs(uvs);
  }
}

// A bitmap definition's page size: width, then height, 16 bits each.
std::uint32_t page_size(std::uint32_t side) {
  // A side of 16 gives 0x00100010.
  return side | side << 16;
}

}  // namespace

std::uint16_t ModelPackageBuilder::add_bitmap(ObjectBitmapSpec spec,
                                              const std::vector<std::uint8_t>& payload) {
  // The payload is stored first because the bitmap record needs its offset.
  spec.data_offset = textures_.add(payload);
  objects_.bitmap(spec);
  // The count before the increment is the new bitmap's index.
  return bitmaps_++;
}

ModelPackageBuilder& ModelPackageBuilder::sprite(std::string name, std::uint16_t frames) {
  // Two texels share a byte, so a 16 by 16 frame takes 128 bytes, each holding the index 1 twice.
  const std::vector<std::uint8_t> texels(kSpriteSide * kSpriteSide / 2, kSpriteTexel);
  const auto first = static_cast<std::int16_t>(bitmaps_);
  for (std::uint16_t k = 0; k < frames; ++k) {
    add_bitmap({.format = kSpriteFormat, .size_a = kSpriteSide, .size_b = kSpriteSide}, texels);
  }
  objects_.bitmap_definition(std::move(name), first, page_size(kSpriteSide));
  return *this;
}

std::uint16_t ModelPackageBuilder::texture(const ModelTexture& texture) {
  const std::uint16_t first = bitmaps_;
  // Frames take consecutive bitmap indices from first on; the bitmap definition written after the
  // loop names only the first of them.
  for (std::uint16_t k = 0; k < texture.frames; ++k) {
    std::vector<std::uint8_t> texels;
    for (std::uint32_t y = 0; y < texture.side; ++y) {
      for (std::uint32_t x = 0; x < texture.side; ++x) {
        // Without a picture the two colours alternate in 2 by 2 blocks: texel (2, 0) takes the
        // second colour, (2, 2) the first again. A picture is read row by row.
        Rgba c = texture.picture.empty() ? texture.colours[(x / 2 + y / 2) % 2]
                                         : texture.picture.at(y * texture.side + x);
        // Frame k has its red raised by 16 * k and held at 255, so a red of 250 is already 255 in
        // frame 1.
        c[0] = static_cast<std::uint8_t>(std::min(255, c[0] + 16 * k));
        texels.insert(texels.end(), c.begin(), c.end());
      }
    }
    const auto length = static_cast<std::uint32_t>(texels.size());
    // Kept in a variable because the bitmap record and the texture definition must both point at
    // these texels.
    const std::uint32_t offset = textures_.add(texels);
    objects_.bitmap({.format = kColourFormat,
                     .data_offset = offset,
                     .size_a = texture.side,
                     .size_b = texture.side,
                     .word_8 = static_cast<std::uint16_t>(texture.doubled ? 1 : 0)});
    ++bitmaps_;
    texdef_.record({.name = k == 0 ? texture.name : texture.name + "_" + std::to_string(k),
                    .format = kColourFormat,
                    .size_a = texture.side,
                    .size_b = texture.side,
                    .payload_offset = offset,
                    .payload_length = length});
  }
  objects_.bitmap_definition(texture.name, static_cast<std::int16_t>(first),
                             page_size(texture.side));
  return first;
}

std::uint16_t ModelPackageBuilder::lightmap() {
  std::vector<std::uint8_t> texels;
  // Gives the sixteen texels the indices 0 to 15, the earlier one in the low nibble: i = 1 packs 2
  // and 3 as 0x32.
  for (std::uint8_t i = 0; i < kLightmapSide * kLightmapSide / 2; ++i) {
    const auto low = static_cast<std::uint8_t>(2 * i), high = static_cast<std::uint8_t>(2 * i + 1);
    texels.push_back(static_cast<std::uint8_t>(low | (high << 4)));
  }
  return add_bitmap({.format = kSpriteFormat, .size_a = kLightmapSide, .size_b = kLightmapSide},
                    texels);
}

ModelPackageBuilder& ModelPackageBuilder::object(std::string name,
                                                 const std::vector<ModelQuad>& quads) {
  // One part, so one draw, per texture and lightmap, in the order they come.
  std::vector<std::pair<std::pair<std::uint16_t, std::uint16_t>, VifPacketBuilder>> parts;
  for (const ModelQuad& quad : quads) {
    const std::pair key{quad.texture, quad.lightmap.value_or(kNoBitmap)};
    auto part = std::ranges::find(parts, key, [](const auto& p) { return p.first; });
    // insert() may move the vector's storage, so part is taken from its result. Quads with
    // textures 0, 1, 0 and no lightmap make two parts, the first holding the first and third
    // quads.
    if (part == parts.end()) part = parts.insert(parts.end(), {key, VifPacketBuilder()});
    add_quad(part->second, quad);
  }
  ObjectSpec spec;
  for (const auto& [key, packet] : parts) {
    spec.parts.push_back(
        {.container = packet.build(), .bitmap_a = key.first, .bitmap_b = key.second});
  }
  // The definition's index is the object's place in objects_, hence one increment per object
  // added.
  objects_.object(std::move(spec)).definition(std::move(name), objects_count_++);
  return *this;
}

ModelPackage ModelPackageBuilder::build() const {
  std::vector<std::uint8_t> textures = textures_.bytes();
  // A package without bitmaps still gets a texture block of 16 bytes rather than an empty one.
  if (textures.empty()) textures.assign(16, 0);
  return {objects_.build().bytes, texdef_.build(), std::move(textures)};
}

std::array<Float3, 4> floor_corners(float x0, float z0, float x1, float z1, float y) {
  // In this order add_quad() runs u along z and v along x.
  return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z0}, {x1, y, z1}}};
}

std::array<Float3, 4> wall_corners(Float3 from, Float3 to, float height) {
  // Bottom edge first, then the top edge in the same direction, so u runs along the wall and v up
  // it.
  return {{from, to, {from[0], from[1] + height, from[2]}, {to[0], to[1] + height, to[2]}}};
}

std::vector<ModelQuad> crossed(float half, float y0, float y1, std::uint16_t texture) {
  std::vector<ModelQuad> quads;
  for (const auto& [from, to] : {std::pair{Float3{-half, y0, 0}, Float3{half, y0, 0}},
                                 std::pair{Float3{0, y0, -half}, Float3{0, y0, half}}}) {
    // The wall along x faces -z and the wall along z faces +x.
    const Float3 n = from[0] != to[0] ? Float3{0, 0, -1} : Float3{1, 0, 0};
    quads.push_back({.corners = wall_corners(from, to, y1 - y0),
                     .normal = n,
                     .texture = texture,
                     .colour = kPrelitWhite});
    // The same wall seen from behind: swapping the ends reverses the winding together with the
    // normal. Two walls with two sides each make four quads.
    quads.push_back({.corners = wall_corners(to, from, y1 - y0),
                     .normal = {-n[0], -n[1], -n[2]},
                     .texture = texture,
                     .colour = kPrelitWhite});
  }
  return quads;
}

ModelPackageBuilder open_floor_package(const std::string& level, float half, Rgba stone) {
  ModelPackageBuilder b;
  b.sprite("LEVEL" + level);
  const std::uint16_t floor = b.texture(level + "_STONE", stone, {0x40, 0x40, 0x40, 0x80});
  const std::uint16_t light = b.lightmap();
  // Spreading half / 4 repeats over a width of 2 * half makes tiles about 8 units wide. The cast
  // drops the fraction, so a half of 50 gives 12 repeats.
  b.object("FLOOR", {{.corners = floor_corners(-half, -half, half, half, 0),
                      .texture = floor,
                      .lightmap = light,
                      .repeats = static_cast<std::uint16_t>(half / 4)}});
  return b;
}

std::vector<std::uint8_t> psys_record(char selector, std::string_view texture) {
  std::vector<std::uint8_t> r(312, 0);
  r[1] = 0x01;  // version 0x100
  r[6] = static_cast<std::uint8_t>(selector);
  r[17] = 0x40;  // a texture name follows
  // A name over 32 bytes is cut; a shorter one is followed by the zeros already in the record.
  std::memcpy(&r[64], texture.data(), std::min<std::size_t>(texture.size(), 32));
  return r;
}

}  // namespace zef::testkit
