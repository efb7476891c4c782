/*
 * Passes a batch of game events to the audio output and, when there is a sound log, writes their
 * log lines first. Without an output nothing is logged or applied.
 */
#include "zef/client/app/audio_handoff.hpp"

namespace zef::play {

void apply_audio_requests(client::audio::AudioOutput* out, std::span<const core::GameEvent> events,
                          LogFile* sound_log) {
  if (out == nullptr) return;
  // Logging finishes for the whole batch before the first event is applied, so handles are named
  // from the output's state as it was before this batch.
  if (sound_log != nullptr) {
    const auto name = [out](std::uint32_t handle) {
      return client::audio::sound_name(*out, static_cast<std::int32_t>(handle));
    };
    for (const core::GameEvent& event : events) {
      if (const auto line = sound_log_line(event, name)) sound_log->write_line(*line);
    }
  }
  for (const core::GameEvent& event : events) client::audio::apply_event(*out, event);
}

void apply_audio_requests(client::audio::AudioOutput* out, std::span<const core::GameEvent> events) {
  if (out == nullptr) return;
  apply_audio_requests(out, events, sound_log());
}

}  // namespace zef::play
