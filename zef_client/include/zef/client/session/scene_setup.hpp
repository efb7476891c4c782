// The started level's scene: its world and packages and the players' rigs
// under the mirror root, built into the renderer's asset stores. Without
// those stores (no renderer) nothing is spawned.
#pragma once

#include <expected>
#include <string>

#include "zef/client/scene/level_data.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The scene's view of the session's current level.
std::expected<LevelData, std::string> session_level_data(const LevelSession& session,
                                                         const FrontEnd& front);

std::expected<void, std::string> setup_level_scene(engine::World& world);

}  // namespace zef::play
