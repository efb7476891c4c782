// Builder of a package's OBJECTS, TEXDEF and TEXTURES members with content
// the renderer draws: sprites (16x16 4-bit frames with a bitmap definition,
// as the front-end screens look them up), named 32-bit textures (one TEXDEF
// record per frame, so the package's textures by name find them; a bitmap
// definition names the frames as a texture group), 4-bit lightmaps, and
// objects made of textured quads. Each bitmap definition holds its frames'
// page size, of which the HUD's glyph positions are fractions.
//
//   ModelPackageBuilder b;
//   const std::uint16_t stone = b.texture("STONE", grey, dark);
//   const std::uint16_t light = b.lightmap();
//   b.object("FLOOR", {{.corners = floor_corners, .texture = stone, .lightmap = light}});
//   const ModelPackage members = b.build();
//
// g++ 12 warns (-Wmissing-field-initializers) about designated initializers
// that leave fields out; files that use the field structs this way turn it off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/texdef_file.hpp"
#include "zef/testkit/world_builder.hpp"

namespace zef::testkit {

// A texel colour in the console's units (alpha 0x80 is opaque).
using Rgba = std::array<std::uint8_t, 4>;

struct ModelTexture {
  std::string name;
  // A checker of 2x2-texel blocks in the two colours; frame k of a group
  // has its colours' red raised by 16 x k, so the frames differ.
  std::array<Rgba, 2> colours{};
  std::uint16_t side = 8;
  std::uint16_t frames = 1;
  // Not empty: the texels instead of the checker, side x side of them row
  // by row (every frame the same picture, red raised as above).
  std::vector<Rgba> picture = {};
  // The frames' double-size flag: the HUD shows each texel as 2 x 2 units.
  bool doubled = false;
};

// A flat quad: corners a, b, c, d in strip order (the triangles a-b-c and
// c-b-d), seen from the side (b - a) x (c - a) points to; one normal, the
// texture repeated `repeats` times along each side and, with a lightmap,
// its lightmap stretched once over the quad.
struct ModelQuad {
  std::array<Float3, 4> corners{};
  Float3 normal{0.0F, 1.0F, 0.0F};
  std::uint16_t texture = 0;
  std::optional<std::uint16_t> lightmap;
  std::uint16_t repeats = 1;
  // A packed vertex colour (5 bits each of red, green, blue, then the alpha
  // bit) on every corner: the part is drawn pre-lit instead of lit by the
  // level's light.
  std::optional<std::uint16_t> colour;
};

// Full white with its alpha bit: a pre-lit part shows its texture as is.
inline constexpr std::uint16_t kPrelitWhite = 0xFFFF;

struct ModelPackage {
  std::vector<std::uint8_t> objects;
  std::vector<std::uint8_t> texdef;
  std::vector<std::uint8_t> textures;
};

class ModelPackageBuilder {
 public:
  // A sprite's frames (their texels all 0x11, as the front-end packages
  // have them) and its bitmap definition.
  ModelPackageBuilder& sprite(std::string name, std::uint16_t frames = 1);
  // The texture's frames with their records; returns the first frame's
  // bitmap index (its texture number).
  std::uint16_t texture(const ModelTexture& texture);
  // A checker of 8 x 8 texels in the two colours.
  std::uint16_t texture(std::string name, Rgba a, Rgba b, std::uint16_t frames = 1) {
    return texture({.name = std::move(name), .colours = {a, b}, .frames = frames});
  }
  // A 4x4 lightmap, dark in one corner and full in the opposite one;
  // returns its bitmap index.
  std::uint16_t lightmap();
  // An object named `name` of the quads: one part (one draw) per texture
  // and lightmap, each quad a strip of it.
  ModelPackageBuilder& object(std::string name, const std::vector<ModelQuad>& quads);

  ModelPackage build() const;

 private:
  std::uint16_t add_bitmap(ObjectBitmapSpec spec, const std::vector<std::uint8_t>& payload);

  ObjectsFileBuilder objects_;
  TexDefFileBuilder texdef_;
  TexturesBuilder textures_;
  std::uint16_t bitmaps_ = 0;
  std::int16_t objects_count_ = 0;
};

// An upward quad over [x0, x1] x [z0, z1] at height y.
std::array<Float3, 4> floor_corners(float x0, float z0, float x1, float z1, float y);
// A vertical quad from `from` to `to` (their y is the bottom), `height`
// tall, facing (to - from) x up.
std::array<Float3, 4> wall_corners(Float3 from, Float3 to, float height);
// Two crossed upright quads, each with both faces, `half` to each side of
// the node and from y0 to y1, pre-lit.
std::vector<ModelQuad> crossed(float half, float y0, float y1, std::uint16_t texture);
// A level's package with no walls: the sprite "LEVEL<level>", the stone
// texture "<level>_STONE" in `stone` over dark grey, a lightmap and the
// object "FLOOR" from -half to half.
ModelPackageBuilder open_floor_package(const std::string& level, float half, Rgba stone);

// A particle-system record of the WORLDS psys table (312 bytes): version
// 0x100, the selector character at byte 6 and the texture name at 64.
std::vector<std::uint8_t> psys_record(char selector, std::string_view texture);

}  // namespace zef::testkit
