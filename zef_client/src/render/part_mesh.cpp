/*
 * Decodes one object part and joins its strips into a single mesh. The vertex arrays grow in step,
 * strip by strip, so that one index addresses the same vertex in each of them.
 */
#include "zef/client/render/part_mesh.hpp"

#include <algorithm>

namespace zef::client::render {

// Widens each 5-bit channel to 7 bits by repeating its top bits, then divides by 128: 31 becomes
// 127, or about 0.99, and 16 becomes 66, or about 0.52. Bit 15 alone decides alpha, as 0 or 1.
std::array<float, 4> packed_colour(std::uint16_t colour) {
  const auto expand = [](unsigned x) { return static_cast<float>((x << 2) | (x >> 3)) / 128.0f; };
  return {expand(colour & 0x1Fu), expand((colour >> 5) & 0x1Fu), expand((colour >> 10) & 0x1Fu),
          (colour & 0x8000u) != 0 ? 1.0f : 0.0f};
}

std::expected<PartMesh, std::string> build_part_mesh(const formats::ObjectPart& part) {
  auto strips = formats::objects::decode_geometry(part);
  if (!strips) return std::unexpected(strips.error().display());

  const auto any = [&](auto has) { return std::any_of(strips->begin(), strips->end(), has); };
  const bool has_colours = any([](const auto& s) { return !s.colour_words.empty(); });
  const bool has_lightmap_uvs = any([](const auto& s) { return !s.uvs2.empty(); });

  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 2>> uv0;
  std::vector<std::array<float, 2>> uv1;
  std::vector<std::array<float, 4>> colours;
  std::vector<std::uint32_t> indices;
  for (const formats::GeometryBatch& strip : *strips) {
    // Taken before this strip's positions are appended. After a first strip of 4 vertices, the
    // second strip's triangle 0, 1, 2 becomes 4, 5, 6.
    const auto base = static_cast<std::uint32_t>(positions.size());
    const std::size_t n = strip.positions.size();
    for (std::uint32_t index : strip.triangles) indices.push_back(index + base);
    if (strip.colour_words.empty()) {
      // White filler keeps the colours aligned with the positions when only some strips carry
      // them. The mesh thus has a colour array even with no source colours, so callers must ask
      // has_colours.
      colours.insert(colours.end(), n, {1.0f, 1.0f, 1.0f, 1.0f});
    } else {
      for (std::uint16_t word : strip.colour_words) colours.push_back(packed_colour(word));
    }
    if (has_lightmap_uvs) {
      // Once one strip has lightmap UVs, each strip must supply one per vertex, or the whole part
      // is refused; a gap would shift the UVs of later strips.
      if (strip.uvs2.size() != n) return std::unexpected(std::string(kMixedLightmapUvs));
      uv1.insert(uv1.end(), strip.uvs2.begin(), strip.uvs2.end());
    }
    positions.insert(positions.end(), strip.positions.begin(), strip.positions.end());
    normals.insert(normals.end(), strip.normals.begin(), strip.normals.end());
    uv0.insert(uv0.end(), strip.uvs.begin(), strip.uvs.end());
  }

  PartMesh out;
  out.has_colours = has_colours;
  out.mesh.set_positions(std::move(positions));
  out.mesh.normals = std::move(normals);
  out.mesh.uv0 = std::move(uv0);
  out.mesh.colours = std::move(colours);
  if (has_lightmap_uvs) out.mesh.uv1 = std::move(uv1);
  out.mesh.indices = std::move(indices);
  return out;
}

}  // namespace zef::client::render
