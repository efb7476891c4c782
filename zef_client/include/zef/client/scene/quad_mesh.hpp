// Quads as one mesh: four corners each with UVs (0, 0) (1, 0) (1, 1)
// (0, 1), normal (0, 0, 1) and one colour, triangles (0, 1, 2) and
// (0, 2, 3); the buffers hold exactly the quads announced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zef/engine/meshes.hpp"

namespace zef::play {

class QuadMesh {
 public:
  explicit QuadMesh(std::size_t quads);
  void add(const std::array<std::array<float, 3>, 4>& corners, const std::array<float, 4>& colour);
  engine::MeshAsset finish() &&;

 private:
  std::vector<std::array<float, 3>> positions_;
  std::vector<std::array<float, 3>> normals_;
  std::vector<std::array<float, 2>> uvs_;
  std::vector<std::array<float, 4>> colours_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace zef::play
