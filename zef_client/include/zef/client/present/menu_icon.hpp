// The menu icon: shows or hides the icon's quad and tree, places the tree's
// root in front of the icon camera and poses its nodes.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "zef/engine/math.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/world.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

struct MenuIcon;

// The root's transform for the request.
engine::Transform menu_icon_root(const MenuIcon& icon);

using PoseTree = std::function<std::expected<std::vector<engine::Mat4>, std::string>(
    const formats::AnimFile&, std::uint64_t tree, std::span<const std::uint8_t> bytes,
    std::uint32_t anim, float time, bool allow_static)>;

// One run of the system (after the menus); `pose` evaluates the tree.
void place_menu_icon(engine::World& world, const PoseTree& pose);

}  // namespace zef::play
