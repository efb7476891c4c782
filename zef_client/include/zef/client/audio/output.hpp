// Audio output and the audio commands.
//
// One `AudioOutput` per program run: it opens the audio device (SDL2, 32-bit
// float stereo), owns the mixer state that the device callback renders, and
// turns the game's audio requests into voices and streams. Sound banks are
// preloaded on the thread "zef-banks" and loaded on demand on the main thread
// when a sound's bank has not arrived yet; each music stream is decoded on a
// short-lived thread "zef-stream" and installed only when no newer stream
// request or stop came after it (the stream generation). Loading and decoding
// never hold the mixer lock. The frame driver maps the game's audio events to
// the commands below; every command runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "zef/client/audio/channel.hpp"
#include "zef/client/audio/mix.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/formats/audio.hpp"
#include "zef/formats/audio_table.hpp"

namespace zef::client::audio {

// The effects and music volumes at creation.
inline constexpr std::int32_t kInitialEffectsVolume = 128;
inline constexpr std::int32_t kInitialMusicVolume = 0;

// The size ceiling of a bank or stream file read whole.
inline constexpr std::uint64_t kAudioFileCeiling = 64ULL << 20;

// A parsed bank with every sample decoded; a sample that failed to decode is
// kept empty.
struct LoadedBank {
  formats::VbnkBank bank;
  std::vector<Samples> samples;
};

// A bank load's result: nothing when the file could not be read or parsed.
using BankResult = std::optional<LoadedBank>;

struct BankLoad {
  std::size_t bank = 0;
  BankResult result;
};

using FileMap = std::map<std::string, std::filesystem::path>;

// One output configuration a device offers.
struct OutputRange {
  std::uint32_t channels = 0;
  bool float32 = false;
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
};

// The rate to run a device at: the first range with 2 channels of 32-bit
// floats, at 48000 Hz when the range holds it, else at its maximum.
std::optional<std::uint32_t> pick_rate(std::span<const OutputRange> ranges);

class AudioOutput {
 public:
  AudioOutput() = default;
  AudioOutput(AudioOutput&& other) noexcept;
  AudioOutput& operator=(AudioOutput&&) = delete;
  // Stops output, then stops and joins the loader threads.
  ~AudioOutput();

  // Results of the "zef-banks" thread; null once that thread has finished.
  std::shared_ptr<Channel<BankLoad>> bank_receiver;
  formats::AudioTable audio_table;
  std::string status;  // the device's line: "audio: on (HOST)", "audio: no output device"
  // The developer's note when the module's pan table is not the supported
  // one: "ZRQ pan table unavailable: APPROXIMATE pan curve".
  std::optional<std::string> pan_notice;
  std::shared_ptr<SharedMixer> mixer = std::make_shared<SharedMixer>();
  FileMap bank_files;    // upper-case bank name -> file
  FileMap stream_files;  // upper-case stream name -> file
  std::map<std::size_t, BankResult> loaded_banks;
  std::uint32_t device = 0;  // the open device, 0 without one

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::thread bank_thread;
  std::shared_ptr<std::atomic<bool>> stop_banks;
  std::vector<Worker> stream_workers;
  bool audio_initialised = false;  // the audio subsystem was started for this output
};

// Opens the output; it always returns one, with its status line.
AudioOutput open_output(formats::AudioTable table, FileMap bank_files, FileMap stream_files,
                        std::optional<std::vector<std::uint8_t>> zrq_image);

// Commands of the game's audio events. The sound handle names bank
// handle >> 16 and sound handle & 0xFFF; volumes 0..255; pans 0..255, or
// -256..-1 for positions behind the listener.
bool play_sound(AudioOutput& out, std::int32_t handle, std::int32_t volume, std::int32_t pan,
                std::int32_t priority);
bool play_sound_looped(AudioOutput& out, std::int32_t handle, std::int32_t volume, std::int32_t pan,
                       std::int32_t priority);
void stop_sound(AudioOutput& out, std::int32_t handle);
bool play_stream(AudioOutput& out, std::string_view name, std::uint8_t loop, std::int32_t volume);
void play_tagged_sound(AudioOutput& out, std::int32_t tag, std::int32_t handle, std::int32_t volume,
                       std::int32_t pan, std::int32_t priority);
void stop_tagged_sound(AudioOutput& out, std::int32_t tag);
void set_music_volume(AudioOutput& out, std::int32_t volume);
void stop_stream(AudioOutput& out);

// Runs the command of one of the game's audio events (tags 9, 11 and 13-18;
// an item sound's slot is its tag); false for any other event.
bool apply_event(AudioOutput& out, const core::GameEvent& event);

// Effects volume (clamped to 0..255) and the stereo switch.
void set_sfx_volume(AudioOutput& out, std::int32_t volume, bool stereo);
// Plays a movie's decoded sound once.
void play_pcm_stream(AudioOutput& out, Samples samples, std::uint32_t rate, std::uint32_t channels,
                     std::int32_t volume);
// Every voice; the stream plays on.
void stop_all_sounds(AudioOutput& out);
// Every voice and the stream.
void stop_all(AudioOutput& out);
// True while a stream plays or one is pending.
bool stream_status(AudioOutput& out);
// The sound's name in the audio table, when the handle names one.
std::optional<std::string> sound_name(const AudioOutput& out, std::int32_t handle);

struct VoiceStart {
  bool started = false;
  std::size_t slot = 0;
};

// Starts a voice of a bank's sound.
VoiceStart play_voice(AudioOutput& out, std::int32_t handle, std::int32_t volume, std::int32_t pan,
                      std::int32_t priority, bool looped);
// Reads, parses and decodes a bank file.
BankResult load_bank(const std::filesystem::path& path);
// The stream worker: decodes the file and installs it when `generation` is
// still the newest.
void load_stream(const std::filesystem::path& path, std::uint64_t generation, std::uint8_t loop,
                 const std::shared_ptr<SharedMixer>& mixer);

}  // namespace zef::client::audio
