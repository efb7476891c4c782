/*
 * Collects coloured quads into one indexed triangle mesh: add appends four vertices and six
 * indices per quad, and finish moves the buffers into a MeshAsset.
 */
#include "zef/client/scene/quad_mesh.hpp"

#include <cstdint>
#include <utility>

namespace zef::play {
namespace {

constexpr std::array<std::array<float, 2>, 4> kCornerUvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

}  // namespace

QuadMesh::QuadMesh(std::size_t quads) {
  positions_.reserve(4 * quads);
  normals_.reserve(4 * quads);
  uvs_.reserve(4 * quads);
  colours_.reserve(4 * quads);
  indices_.reserve(6 * quads);
}

void QuadMesh::add(const std::array<std::array<float, 3>, 4>& corners,
                   const std::array<float, 4>& colour) {
  // Taken before the vertices go in, so the indices point at this quad: the second quad has base 4
  // and indices 4, 5, 6, 4, 6, 7. Corners must run around the outline for the triangles to share
  // the diagonal 0 to 2.
  const auto base = static_cast<std::uint32_t>(positions_.size());
  for (std::size_t c = 0; c < 4; ++c) {
    positions_.push_back(corners[c]);
    normals_.push_back({0, 0, 1});
    uvs_.push_back(kCornerUvs[c]);
    colours_.push_back(colour);
  }
  for (std::uint32_t k : {0U, 1U, 2U, 0U, 2U, 3U}) indices_.push_back(base + k);
}

engine::MeshAsset QuadMesh::finish() && {
  engine::MeshAsset mesh;
  mesh.set_positions(std::move(positions_));
  mesh.normals = std::move(normals_);
  mesh.uv0 = std::move(uvs_);
  mesh.colours = std::move(colours_);
  mesh.indices = std::move(indices_);
  return mesh;
}

}  // namespace zef::play
