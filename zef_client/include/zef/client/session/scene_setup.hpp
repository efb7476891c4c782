// The started level's scene: its world and packages and the players' rigs
// under the mirror root, built into the renderer's asset stores. Without
// those stores (no renderer) nothing is spawned.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "zef/client/scene/level_data.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The scene's view of the session's current level; its package names are
// left empty: the scene takes them from the package bindings.
std::expected<LevelData, std::string> session_level_data(const LevelSession& session,
                                                         const FrontEnd& front);

std::expected<void, std::string> setup_level_scene(engine::World& world);

// A level change under the existing mirror root: the old level's entities
// go, the current level's world, package assets and texture animations are
// built; the players' rigs are built again only when `characters_changed`.
// Then the old level's assets and those of `previous_packages` that the new
// scene does not name are freed. Without a mirror root nothing is spawned.
std::expected<void, std::string> change_level_scene(engine::World& world,
                                                    std::span<const std::string> previous_packages,
                                                    bool characters_changed);

}  // namespace zef::play
