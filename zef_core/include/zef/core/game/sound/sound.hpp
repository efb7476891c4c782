// Sound cues: the per-level sound tables, positional sound requests, the
// game's cue functions and the queue of speech and announcer lines.
//
// The game logic plays nothing itself: a sound, loop, stop or music change
// is an event on the Game's event list (event.hpp) that the client hands to
// audio output after the tick. `SoundState` is this subsystem's part of the
// Game. While the level's sound tables hold no audio table every sound
// operation is silent. The modules are under sound/, one per concern.
#pragma once

#include <optional>

#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/core/game/sound/tables.hpp"

namespace zef::core {

// This subsystem's part of the Game.
struct SoundState {
  std::optional<SoundTables> tables;  // present while the level's sound data is loaded
  AudioQueue queue;
  std::optional<MusicTable> music;
  bool operator==(const SoundState&) const = default;
};

}  // namespace zef::core
