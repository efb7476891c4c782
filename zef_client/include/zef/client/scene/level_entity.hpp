// The marker of the current level's entities and the level's mirror root.
#pragma once

namespace zef::play {

// The entity belongs to the current level and goes with it.
struct LevelEntity {};

// The root of the level and the rigs: scale (-1, 1, 1), a mirror in x from
// the console's axes to the engine's.
struct MirrorRoot {};

}  // namespace zef::play
