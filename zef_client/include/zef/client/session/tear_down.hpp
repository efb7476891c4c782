// Leaving a level: the one way from a level session back to the front end's
// title page. It ends any network game, despawns the scene's roots (with
// their descendants), removes the session's resources, silences audio and
// resets the menu flags and the page.
#pragma once

#include "zef/client/session/net_game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Removes PlayState, LevelSession, PackageStore and PackageBindings, each
// when present, and empties the players' characters.
void remove_session_resources(engine::World& world);

// Despawns the scene's roots with their descendants and every other entity
// marked as the level's (LevelEntity).
void despawn_scene_roots(engine::World& world);

// Tears the level down; also when no level runs.
void tear_down_level(engine::World& world);

}  // namespace zef::play
