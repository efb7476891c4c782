// The parts of an animated figure (a critter, a wizard): one part entity per
// drawable node of the model's tree, placed by that node's matrix, with one
// mesh child per mesh of the node's object. A node of kind 2 changes its
// object with the animation row and frame: it gets one part per frame
// object of each row entry, each shown only at its row and frame (OFrame).
// Object names are the first 15 characters of the model name and the node
// name; a critter's broken nodes show the object with "D" after the model
// name when the package has one.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "zef/client/render/gs_material.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

inline constexpr std::int16_t kFrameNodeKind = 2;

struct FigurePart {
  std::uint64_t node = 0;
  std::vector<MeshPart> meshes;
  std::optional<OFrame> frame;
  bool operator==(const FigurePart&) const = default;
};

// A critter's own rules: nodes flagged bit 0 and left-out nodes (the keys of
// `left_out`) get no part unless they are of kind 2; nodes in
// `alternatives` take their "D" object.
struct CritterPartRules {
  std::span<const std::uint64_t> alternatives;
  const std::map<std::uint64_t, std::uint64_t>* left_out = nullptr;
};

// The parts of the tree's nodes in node order; `critter` null for a figure
// without those rules.
std::vector<FigurePart> figure_parts(const formats::AnimTree& tree, const PackageAssets& assets,
                                     const CritterPartRules* critter);

// Spawns the part (TreeNodeIdx, identity transform, inherited visibility,
// its OFrame) with its mesh children as a child of `parent`; each mesh takes
// `material(mesh material)`.
template <typename MaterialFn>
engine::Entity spawn_figure_part(engine::Commands& commands, engine::Entity parent,
                                 const FigurePart& part, MaterialFn&& material) {
  engine::EntityCommands e =
      commands.spawn(TreeNodeIdx{part.node}, engine::Transform{}, engine::Visibility::kInherited);
  if (part.frame) e.insert(*part.frame);
  e.set_parent(parent);
  const engine::Entity id = e.id();
  for (const MeshPart& mesh : part.meshes) {
    commands
        .spawn(engine::Mesh3d{mesh.mesh},
               engine::MeshMaterial3d<client::render::GsMaterial>{material(mesh.material)},
               engine::Transform{}, engine::Visibility::kInherited,
               engine::VisibilityClass::of<engine::Mesh3d>())
        .set_parent(id);
  }
  return id;
}

// trunc(max(time, 0) + 0.5), saturating.
std::int32_t rounded_frame(float time);

// The console matrix (rows X, Y, Z, position of four floats) as a transform;
// none when an element is not finite.
std::optional<engine::Transform> finite_transform(const std::array<float, 16>& m);

}  // namespace zef::play
