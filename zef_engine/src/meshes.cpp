/*
 * Stores a mesh's vertex positions and recomputes their axis-aligned box in the same call, so the
 * bounds match the positions; absent or empty positions leave no bounds.
 */
#include "zef/engine/meshes.hpp"

#include <algorithm>

namespace zef::engine {

void MeshAsset::set_positions(std::optional<std::vector<std::array<float, 3>>> positions) {
  positions_ = std::move(positions);
  bounds_.reset();
  if (!positions_ || positions_->empty()) return;
  MeshBounds box{positions_->front(), positions_->front()};
  for (const auto& p : *positions_) {
    for (int axis = 0; axis < 3; ++axis) {
      box.min[axis] = std::min(box.min[axis], p[axis]);
      box.max[axis] = std::max(box.max[axis], p[axis]);
    }
  }
  bounds_ = box;
}

}  // namespace zef::engine
