// The components and resources the presentation systems read that other
// parts of the program spawn or insert: the overlay's camera and entities,
// the movie surface and the menu icon's scene.
//
// The menu icon's scene types and its pose evaluator are stand-ins here
// until scene building provides them under the same names.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zef/engine/math.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

// The overlay's 2D camera and its five entities.
struct OverlayCamera {};
struct OverlayText {};
struct OverlayBackdrop {};
struct NetPageText {};
struct NetPageBackdrop {};
struct FpsText {};

// The movie surface.
struct MovieQuad {};

// The menu icon's tree: its index in the front end's object package and its
// frame count (30 when the tree has none).
struct MenuIconTree {
  std::uint64_t tree = 0;
  std::int16_t frames = 30;
};
// The root of the icon's posed tree and the quad that shows its picture.
struct MenuIconNode {};
struct MenuIconQuad {};

}  // namespace zef::play

namespace zef::client {

// One model-space matrix per node of tree `tree` of an ANIM file at `time`
// of animation `anim`; `allow_static` admits non-skeletal nodes.
// Stand-in: every call fails until the scene's pose evaluation lands.
std::expected<std::vector<engine::Mat4>, std::string> evaluate_tree_pose(
    const formats::AnimFile& file, std::uint64_t tree, std::span<const std::uint8_t> bytes,
    std::uint32_t anim, float time, bool allow_static);

}  // namespace zef::client
