// The mixer: renders the audio device's buffers from the shared mixer state.
//
// Every source is stepped on the sound processor's 48000 Hz tick clock with a
// 12-bit fractional pitch counter, read through its four-point Gaussian
// interpolation, shaped by an ADSR envelope and scaled by the voice table's
// left and right gains; the ticks are spread over the device's own rate.
// Sources are the voices (sounds of the banks) and one stream (music or a
// movie's sound). `render` is the device callback's body; it runs under the
// mixer lock for a whole buffer and never reads files or decodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "zef/client/audio/sound_driver_module.hpp"

namespace zef::client::audio {

// The sound processor's tick rate.
inline constexpr std::uint32_t kTickRate = 48000;

using Samples = std::shared_ptr<const std::vector<std::int16_t>>;

// One side's stream resampling state.
struct ChannelResampler {
  std::array<std::int32_t, 4> history{};  // newest first
  std::int32_t phase = -1;
  bool operator==(const ChannelResampler&) const = default;
};

// A sound now playing: its samples in the order of the sound's call words.
struct Voice {
  std::size_t loop_start = 0;  // where a repeating voice starts again
  std::vector<Samples> samples;
  std::vector<std::uint32_t> rates;  // Hz, one per sample
  std::int32_t tagged = 0;
  std::int32_t tag = 0;
  std::size_t current_sample = 0;
  std::size_t position = 0;  // within the current sample
  std::size_t slot = 0;      // in the voice table
  zrq::Envelope envelope = zrq::kVoiceEnvelope;
  std::int32_t handle = 0;
  std::array<std::int32_t, 4> history{};  // newest first
  std::int32_t phase = -1;
  std::int32_t last_output = 0;
  std::uint8_t repeat = 0;
};

// Stream modes.
inline constexpr std::uint8_t kStreamOnce = 0;
inline constexpr std::uint8_t kStreamLoop = 1;
inline constexpr std::uint8_t kStreamNone = 2;

// The state the device callback renders.
struct Mixer {
  std::vector<Voice> voices;
  zrq::VoiceTable voice_table;
  Samples stream_samples;             // interleaved
  std::uint64_t stream_position = 0;  // next frame
  ChannelResampler left_channel;
  ChannelResampler right_channel;
  std::int32_t last_left = 0;
  std::int32_t last_right = 0;
  zrq::Envelope stream_envelope = zrq::kVoiceEnvelope;
  std::uint32_t stream_rate = 0;
  std::uint32_t stream_channels = 0;
  float stream_gain = 0.0F;
  std::uint8_t stream_mode = kStreamNone;
  zrq::PanTable pan_table{};
  std::uint64_t stream_generation = 0;  // counts stream starts and stops
  double tick_accumulator = 0.0;        // fraction of a tick carried between buffers
  std::int32_t music_volume = 0;
  std::int32_t effects_volume = 128;
  std::uint32_t device_rate = kTickRate;
  std::uint8_t stream_pending = 0;        // a stream request waits for its loader
  std::uint8_t mono = 0;                  // voices at centre pan, stream summed to both sides
  std::vector<std::uint8_t> tick_counts;  // per-buffer scratch, one byte per frame
};

// The mixer behind its lock. A command or callback that fails while holding
// the lock breaks it for good (`poisoned`): later buffers are silent and
// later commands do nothing.
struct SharedMixer {
  std::mutex mutex;
  Mixer state;
  bool poisoned = false;
};

// Runs f(Mixer&) under the lock and returns true, or returns false when the
// lock is broken. An exception escaping f breaks the lock and travels on.
template <class F>
bool with_mixer(SharedMixer& shared, F&& f) {
  std::lock_guard lock(shared.mutex);
  if (shared.poisoned) return false;
  try {
    f(shared.state);
  } catch (...) {
    shared.poisoned = true;
    throw;
  }
  return true;
}

// One stream side's read state for `resample_channel`.
struct StreamSource {
  std::span<const std::int16_t> samples;  // interleaved
  std::uint64_t& position;                // next frame
  std::uint64_t total_frames = 0;
  std::uint32_t channels = 1;
  std::uint32_t channel_index = 0;
  std::uint8_t mode = kStreamOnce;
  bool ended = false;
};

// Row i of the interpolation table: (g[255-i], g[511-i], g[256+i], g[i]).
const std::array<std::array<std::int16_t, 4>, 256>& gaussian_rows();
// The 512-entry table itself, g[0..511].
const std::array<std::int16_t, 512>& gaussian_table();

// Four-point interpolation of the history (newest first) at counter value
// `phase` (-4096..-1).
std::int32_t interpolate(const std::array<std::int32_t, 4>& history, std::int32_t phase);

// The tick count of each frame at `rate` Hz; the accumulator carries the
// fraction of a tick from one call to the next.
void tick_counts(double& accumulator, std::uint32_t rate, std::span<std::uint8_t> counts);

// One tick of one stream side.
std::int32_t resample_channel(ChannelResampler& resampler, std::int32_t step, StreamSource& source);

// Mixes the voices and the stream into `buffer` (interleaved stereo, left first).
void mix(Mixer& mixer, std::span<float> buffer);

// The device callback: mixes under the lock, silence when the lock is broken.
void render(SharedMixer& shared, std::span<float> buffer);

}  // namespace zef::client::audio
