// Mesh assets: triangle lists with optional standard attributes.
//
// Every attribute is optional and f32; indices are u32. The CPU data is kept.
// The bounds follow the positions: setting them recomputes the box. A mesh
// without positions is valid and has no bounds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zef/engine/asset_store.hpp"

namespace zef::engine {

struct MeshBounds {
  std::array<float, 3> min{};
  std::array<float, 3> max{};
  bool operator==(const MeshBounds&) const = default;
};

class MeshAsset {
 public:
  const std::optional<std::vector<std::array<float, 3>>>& positions() const { return positions_; }
  void set_positions(std::optional<std::vector<std::array<float, 3>>> positions);
  // None without positions or with none of them.
  const std::optional<MeshBounds>& bounds() const { return bounds_; }

  std::optional<std::vector<std::array<float, 3>>> normals{};
  std::optional<std::vector<std::array<float, 2>>> uv0{};
  std::optional<std::vector<std::array<float, 2>>> uv1{};
  std::optional<std::vector<std::array<float, 4>>> colours{};
  std::vector<std::uint32_t> indices{};

  bool operator==(const MeshAsset&) const = default;

 private:
  std::optional<std::vector<std::array<float, 3>>> positions_{};
  std::optional<MeshBounds> bounds_{};
};

using MeshHandle = AssetHandle<MeshAsset>;
using MeshStore = AssetStore<MeshAsset>;

}  // namespace zef::engine
