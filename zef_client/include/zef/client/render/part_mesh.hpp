// A model part's mesh, built from its decoded triangle strips.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/engine/meshes.hpp"
#include "zef/formats/objects.hpp"

namespace zef::client::render {

struct PartMesh {
  engine::MeshAsset mesh;
  bool has_colours = false;  // some strip carries packed colours
};

inline constexpr const char* kMixedLightmapUvs = "part mixes strips with and without lightmap UVs";

// A packed 5-5-5-1 colour in console units (0x80 = 1.0); alpha 1 or 0.
std::array<float, 4> packed_colour(std::uint16_t colour);

// The strips one after the other as a triangle list; the error is the
// geometry reader's display text or `kMixedLightmapUvs`.
std::expected<PartMesh, std::string> build_part_mesh(const formats::ObjectPart& part);

}  // namespace zef::client::render
