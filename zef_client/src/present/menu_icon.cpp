/*
 * Places a 3D icon so that it appears at a menu position given in 2D units, and poses its tree for
 * the current phase. place_menu_icon sets visibility first, then the root transform from
 * menu_icon_root, and last passes the evaluated matrices to place_tree_nodes. If something it
 * needs is absent it stops at that step, and the nodes keep their earlier pose.
 */
#include "zef/client/present/menu_icon.hpp"

#include <algorithm>
#include <cmath>

#include "zef/client/app/front_end.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/saver_scene.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

// 320 x sqrt(3): a 60 degree horizontal view over 640 pixels.
constexpr float kFocalPixels = 554.2562866f;
// 512 x 384 units to the 640 x 448 console frame.
constexpr float kUnitsToPixelsX = 1.25f;
constexpr float kUnitsToPixelsY = 1.1666666f;
constexpr float kTicksPerFrame = 900.0f;

}  // namespace

// The offsets grow with distance, so the icon keeps its screen position at any depth. An icon at
// (256, 192) maps to pixel (320, 224), the middle of the frame, and lands at (0, 0, -distance).
// The negative z scale mirrors the model in depth.
engine::Transform menu_icon_root(const MenuIcon& icon) {
  const float s = icon.distance;
  const float k = icon.size;
  engine::Transform t;
  t.rotation = engine::Quat(std::cos(icon.angle * 0.5f), std::sin(icon.angle * 0.5f), 0.0f, 0.0f);
  t.translation =
      engine::Vec3(s * (static_cast<float>(icon.x) * kUnitsToPixelsX - 320.0f) / kFocalPixels,
                   s * (224.0f - static_cast<float>(icon.y) * kUnitsToPixelsY) / kFocalPixels, -s);
  t.scale = engine::Vec3(k, k, -k);
  return t;
}

void place_menu_icon(engine::World& world, const PoseTree& pose) {
  const MenuIcon icon = world.resource<MenuIcon>();
  const engine::Visibility shown =
      icon.shown ? engine::Visibility::kInherited : engine::Visibility::kHidden;
  std::vector<engine::Entity> quads;
  for (auto [entity] : world.query<engine::Entity, engine::With<MenuIconQuad>>()) {
    // Collected first, so the query is finished before visibility is changed.
    quads.push_back(entity);
  }
  for (engine::Entity quad : quads) engine::update_visibility(world, quad, shown);

  std::optional<engine::Entity> root;
  for (auto [entity] :
       world.query<engine::Entity, engine::With<MenuIconNode>, engine::With<engine::Transform>,
                   engine::With<engine::Visibility>, engine::With<engine::Children>>()) {
    root = entity;
    break;
  }
  const MenuIconTree* tree = world.get_resource<MenuIconTree>();
  if (!root || tree == nullptr) return;
  // Copied, so the values do not depend on a pointer into the world while components are being
  // written.
  const MenuIconTree model = *tree;
  engine::update_visibility(world, *root, shown);
  if (!icon.shown) return;
  *world.get_mut<engine::Transform>(*root) = menu_icon_root(icon);

  const FrontEnd* front = world.get_resource<FrontEnd>();
  const client::LoadedPackage* package =
      front == nullptr ? nullptr : icon_package(front->front_packages);
  if (package == nullptr) return;
  // A phase of 1 with a frame_length of 30 gives a time of 30. Lengths below 1 count as 1, which
  // avoids dividing by zero.
  const float time = icon.phase * kTicksPerFrame /
                     static_cast<float>(std::max<std::int16_t>(1, model.frame_length));
  const auto matrices = pose(*package->anim, model.tree, package->anim_bytes, 0, time, true);
  if (!matrices) return;

  place_tree_nodes(world, *root, *matrices);
}

}  // namespace zef::play
