// The audio hand-off: after a run of the frame driver that took the game's
// event list, its sound requests become calls on the audio output in the
// tick's order, and the sounds played are written to the sound log.
#pragma once

#include <span>

#include "zef/client/audio/output.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/core/game/state/event.hpp"

namespace zef::play {

// Without an audio output nothing happens, not even the log. Otherwise the
// log (when there is one) gets a line per played sound (looped or not), then
// every audio event (tags 9, 11 and 13-18) is applied in order; the events
// are read, not consumed.
void apply_audio_requests(client::audio::AudioOutput* out, std::span<const core::GameEvent> events,
                          LogFile* sound_log);
// The same with the process's sound log, which is opened only once there is
// an audio output.
void apply_audio_requests(client::audio::AudioOutput* out, std::span<const core::GameEvent> events);

}  // namespace zef::play
