/*
 * Works out which meshes a figure draws for each node of its animation tree. Ordinary nodes yield
 * one part with their package meshes, while frame nodes yield one part per frame, tagged with an
 * OFrame. Nodes without a mesh in the package are left out. Two helpers round animation times to
 * frames and turn matrices into transforms.
 */
#include "zef/client/present/figure_parts.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "zef/base/numeric.hpp"
#include "zef/client/scene/effect_trees.hpp"

namespace zef::play {
namespace {

constexpr std::uint32_t kNoPartFlag = 0x1;

void push_frame_parts(const formats::AnimNode& node, const PackageAssets& assets,
                      std::vector<FigurePart>& out) {
  for (std::size_t r = 0; r < node.entries.size(); ++r) {
    const formats::AnimNodeEntry& entry = node.entries[r];
    const auto base = assets.frame_bases.find(frame_base_key(entry.name));
    if (base == assets.frame_bases.end()) continue;
    const std::int16_t count = entry.aux[0];
    // A count of 0 or less still tries one frame. With base 40 and count 3 the keys are 40, 41 and
    // 42, and a missing one is skipped without ending the run.
    for (int k = 0; k < std::max<int>(count, 1); ++k) {
      const auto object = assets.frame_meshes.find(base->second + static_cast<std::uint32_t>(k));
      if (object == assets.frame_meshes.end()) continue;
      out.push_back({node.index, object->second,
                     OFrame{static_cast<std::uint16_t>(r), entry.aux[1],
                            static_cast<std::uint16_t>(k), count < 2}});
    }
  }
}

}  // namespace

std::vector<FigurePart> figure_parts(const formats::AnimTree& tree, const PackageAssets& assets,
                                     const CritterPartRules* critter) {
  std::vector<FigurePart> out;
  for (const formats::AnimNode& node : tree.nodes) {
    // Frame nodes branch off before the critter rules, so those rules do not apply to them.
    if (node.kind == kFrameNodeKind) {
      push_frame_parts(node, assets, out);
      continue;
    }
    const std::uint64_t id = node.index;
    const std::vector<MeshPart>* meshes = nullptr;
    if (critter != nullptr) {
      if ((static_cast<std::uint32_t>(node.extra) & kNoPartFlag) != 0) continue;
      if (critter->left_out != nullptr && critter->left_out->contains(id)) continue;
      // Nodes listed as alternatives look first under the caption with "D" appended. If the
      // package has no such mesh, the plain one below is used.
      if (std::ranges::find(critter->alternatives, id) != critter->alternatives.end()) {
        const auto broken = assets.meshes.find(node_mesh_key(tree.caption + "D", node.name));
        if (broken != assets.meshes.end()) meshes = &broken->second;
      }
    }
    if (meshes == nullptr) {
      const auto plain = assets.meshes.find(node_mesh_key(tree.caption, node.name));
      if (plain == assets.meshes.end()) continue;
      meshes = &plain->second;
    }
    out.push_back({id, *meshes, std::nullopt});
  }
  return out;
}

// Rounds half up after lifting negative times to 0: 2.5 gives 3 and -4 gives 0.
std::int32_t rounded_frame(float time) {
  return saturating_cast<std::int32_t>(std::max(time, 0.0f) + 0.5f);
}

std::optional<engine::Transform> finite_transform(const std::array<float, 16>& m) {
  // All sixteen values are tested, including the four that the transform does not use.
  if (!std::ranges::all_of(m, [](float v) { return std::isfinite(v); })) return std::nullopt;
  return matrix_to_transform({{{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}}},
                             {m[12], m[13], m[14]});
}

}  // namespace zef::play
