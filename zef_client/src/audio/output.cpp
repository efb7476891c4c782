/*
 * Connects game sound requests to the mixer and to an SDL audio device. open_output prepares the
 * mixer, opens the device and starts a thread that loads the sound banks; apply_event then routes
 * game events to the play, stop and volume functions. The SDL callback, the stream workers and the
 * caller share one Mixer, which is entered through with_mixer once the device may be running. Bank
 * results come back through a channel that play_voice empties, while stream workers install their
 * own result if their generation number is still current.
 */
#include "zef/client/audio/output.hpp"

#include <pthread.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "zef/client/config/paths.hpp"
#include "zef/formats/audio.hpp"

namespace zef::client::audio {
namespace {

constexpr std::uint32_t kPreferredRate = 48000;
constexpr std::uint16_t kDefaultBufferFrames = 1024;
constexpr std::int32_t kCentrePan = 127;

// Bits of a sound's call words.
constexpr std::uint16_t kLoopStartBit = 0x4000;
constexpr std::uint16_t kRepeatBit = 0x2000;
// The low 12 bits are a sample index and the flags sit above them: 0x6003 names sample 3, marks
// the loop start there and makes the sound repeat.
constexpr std::uint16_t kSampleIndexMask = 0xFFF;

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char may hold.
std::string upper(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// File lookups use upper(name), so the keys must be in the same form. If two names differ only in
// case, emplace keeps the first one met.
FileMap upper_keys(FileMap files) {
  FileMap out;
  for (auto& [name, path] : files) out.emplace(upper(name), std::move(path));
  return out;
}

// Linux limits a thread name to 15 characters. The result is ignored, as the name only helps when
// inspecting threads.
void name_thread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

// Only the low 16 bits of the volume count. A volume of 256 gives 8191, which is a gain of just
// under 0.5.
float music_gain(std::int32_t volume) {
  return static_cast<float>((static_cast<std::uint32_t>(volume) & 0xFFFF) * 8191 >> 8) / 16384.0F;
}

bool stream_present(const Mixer& m) {
  return m.stream_mode == kStreamOnce || m.stream_mode == kStreamLoop;
}

void drop_stream(Mixer& m) {
  m.stream_samples.reset();
  m.stream_mode = kStreamNone;
}

// Call this inside with_mixer, with music_volume already set, since the gain is derived from it.
void install_stream(Mixer& m, Samples samples, std::uint32_t rate, std::uint32_t channels,
                    std::uint8_t mode) {
  drop_stream(m);
  m.stream_samples = std::move(samples);
  m.stream_position = 0;
  // Fresh resamplers and zeroed last values keep the tail of the previous stream out of the new
  // one.
  m.left_channel = ChannelResampler{};
  m.right_channel = ChannelResampler{};
  m.last_left = 0;
  m.last_right = 0;
  m.stream_envelope = zrq::kVoiceEnvelope;
  m.stream_rate = rate;
  m.stream_channels = channels;
  m.stream_gain = music_gain(m.music_volume);
  m.stream_mode = mode;
}

// Removes the voices `remove` picks and releases their slots.
template <class Pred>
void remove_voices(AudioOutput& out, Pred&& remove) {
  // Voices and their table slots change within one with_mixer call, so the callback does not see
  // one without the other. Removing slots 1 and 4 builds the mask 0x12.
  with_mixer(*out.mixer, [&](Mixer& m) {
    std::uint32_t mask = 0;
    std::erase_if(m.voices, [&](const Voice& v) {
      if (!remove(v)) return false;
      mask |= 1U << v.slot;
      return true;
    });
    zrq::release_voices(m.voice_table, mask);
  });
}

// Collects every bank that is ready, without waiting for the rest. It runs on the thread that asks
// for sounds, which keeps loaded_banks off the loader thread.
void take_finished_bank_loads(AudioOutput& out) {
  if (!out.bank_receiver) return;
  for (;;) {
    std::optional<BankLoad> load;
    const auto poll = out.bank_receiver->try_receive(load);
    if (poll == Channel<BankLoad>::Poll::value) {
      // This may replace a bank that play_voice already loaded on demand. Voices still playing
      // from the old one hold their own shared pointers to the samples.
      out.loaded_banks.insert_or_assign(load->bank, std::move(load->result));
      continue;
    }
    // Once the sender has closed and the channel is empty, dropping the receiver makes later calls
    // return at once.
    if (poll == Channel<BankLoad>::Poll::disconnected) out.bank_receiver.reset();
    return;
  }
}

// Only workers that have set their done flag are joined, so the join waits at most for the thread
// to exit.
void join_finished_stream_workers(AudioOutput& out) {
  std::erase_if(out.stream_workers, [](AudioOutput::Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
}

void SDLCALL device_callback(void* userdata, Uint8* stream, int len) {
  // This runs on SDL's audio thread. The pointer is not owning, so the device has to be closed
  // before the mixer is released.
  auto* shared = static_cast<SharedMixer*>(userdata);
  // SDL hands the callback a buffer of the 32-bit floats it asked for.
  render(*shared, std::span(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / 4));
}

// The output configurations of the default device: SDL converts to any
// format, so the one offered is float stereo at the device's own rate (the
// preferred rate when SDL cannot tell it).
std::vector<OutputRange> default_device_ranges() {
  SDL_AudioSpec spec{};
  char* name = nullptr;
  std::uint32_t rate = kPreferredRate;
  // The name is allocated by SDL and must go back through SDL_free. Equal minimum and maximum
  // rates leave pick_rate no choice but the device's own rate.
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
    SDL_free(name);
    if (spec.freq > 0) rate = static_cast<std::uint32_t>(spec.freq);
  }
  return {OutputRange{.channels = 2, .float32 = true, .min_rate = rate, .max_rate = rate}};
}

// Opens the default device; the host's name on success.
std::optional<std::string> open_device(AudioOutput& out) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::nullopt;
  // Set as soon as the subsystem is up, so the destructor shuts it down even if a later step
  // fails.
  out.audio_initialised = true;
  const std::optional<std::uint32_t> rate = pick_rate(default_device_ranges());
  if (!rate) return std::nullopt;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(*rate);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kDefaultBufferFrames;
  want.callback = device_callback;
  // The callback gets the address of the shared mixer, not of out, so moving the AudioOutput does
  // not invalidate it.
  want.userdata = out.mixer.get();
  SDL_AudioSpec have{};
  // Only the frequency may differ from the request. SDL converts format and channel count itself,
  // so the callback can rely on stereo floats, while the rate must be taken from have.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0 || have.freq <= 0) {
    if (device != 0) SDL_CloseAudioDevice(device);
    return std::nullopt;
  }
  // The device opens paused: the rate is in place before the first buffer.
  with_mixer(*out.mixer, [&](Mixer& m) { m.device_rate = static_cast<std::uint32_t>(have.freq); });
  out.device = device;
  SDL_PauseAudioDevice(device, 0);
  const char* host = SDL_GetCurrentAudioDriver();
  return std::string(host != nullptr ? host : "unknown");
}

// The job list is built before the thread starts, so the thread works on its own copy and never
// touches out. Banks without a configured file are left out.
void start_bank_thread(AudioOutput& out) {
  std::vector<std::pair<std::size_t, std::filesystem::path>> jobs;
  for (std::size_t i = 0; i < out.audio_table.banks.size(); ++i) {
    const auto it = out.bank_files.find(upper(out.audio_table.banks[i].name));
    if (it != out.bank_files.end()) jobs.emplace_back(i, it->second);
  }
  auto channel = std::make_shared<Channel<BankLoad>>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  try {
    out.bank_thread = std::thread([jobs = std::move(jobs), channel, stop] {
      name_thread("zef-banks");
      for (const auto& [bank, path] : jobs) {
        // The flag is checked between banks, so a shutdown waits for the bank being loaded but not
        // for the remaining ones.
        if (stop->load()) break;
        if (!channel->send(BankLoad{bank, load_bank(path)})) break;
      }
      // Closing the sender lets the receiving side tell "finished" from "nothing ready yet".
      channel->close_sender();
    });
  } catch (const std::system_error&) {
    return;  // banks then load on demand only
  }
  // Both are stored only once the thread exists. If it could not start they stay empty, and the
  // code that uses them skips them.
  out.bank_receiver = std::move(channel);
  out.stop_banks = std::move(stop);
}

}  // namespace

// The first stereo float range decides, even if a later one would fit better. A range of 8000 to
// 96000 gives 48000, while 44100 to 44100 gives 44100.
std::optional<std::uint32_t> pick_rate(std::span<const OutputRange> ranges) {
  for (const OutputRange& r : ranges) {
    if (r.channels != 2 || !r.float32) continue;
    return r.min_rate <= kPreferredRate && kPreferredRate <= r.max_rate ? kPreferredRate
                                                                        : r.max_rate;
  }
  return std::nullopt;
}

// The device number and the subsystem flag are cleared in the source. Otherwise the destructor of
// the moved-from object would close the device that the new object is using.
AudioOutput::AudioOutput(AudioOutput&& other) noexcept
    : bank_receiver(std::move(other.bank_receiver)),
      audio_table(std::move(other.audio_table)),
      status(std::move(other.status)),
      pan_notice(std::move(other.pan_notice)),
      mixer(std::move(other.mixer)),
      bank_files(std::move(other.bank_files)),
      stream_files(std::move(other.stream_files)),
      loaded_banks(std::move(other.loaded_banks)),
      device(std::exchange(other.device, 0)),
      bank_thread(std::move(other.bank_thread)),
      stop_banks(std::move(other.stop_banks)),
      stream_workers(std::move(other.stream_workers)),
      audio_initialised(std::exchange(other.audio_initialised, false)) {}

// The device goes first, so no callback can run while the rest is taken down. The stop flag and
// the closed receiver must come before the join, or the bank thread would go on through all its
// jobs.
AudioOutput::~AudioOutput() {
  if (device != 0) SDL_CloseAudioDevice(device);  // waits for a running callback
  if (audio_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (stop_banks) stop_banks->store(true);
  if (bank_receiver) bank_receiver->close_receiver();
  if (bank_thread.joinable()) bank_thread.join();
  // A stream that is still loading is waited for; nothing here interrupts it.
  for (Worker& w : stream_workers) w.thread.join();
}

AudioOutput open_output(formats::AudioTable table, FileMap bank_files, FileMap stream_files,
                        std::optional<std::vector<std::uint8_t>> zrq_image) {
  AudioOutput out;
  out.audio_table = std::move(table);
  out.bank_files = upper_keys(std::move(bank_files));
  out.stream_files = upper_keys(std::move(stream_files));

  std::optional<zrq::PanTable> pan_table;
  if (zrq_image) {
    // If the table cannot be loaded, the optional stays empty, which selects the approximate curve
    // below and later sets the notice.
    if (auto loaded = zrq::load_pan_table(*zrq_image)) pan_table = *loaded;
  }
  Mixer& m = out.mixer->state;  // not shared with any thread yet
  m.pan_table = pan_table ? *pan_table : zrq::approximate_pan_table();
  m.music_volume = kInitialMusicVolume;
  m.effects_volume = kInitialEffectsVolume;

  out.status = "audio: no output device";
  // Only the device is skipped. Banks still load, and play requests still change the mixer.
  if (std::getenv("ZEF_NO_AUDIO") != nullptr) {
    out.status = "audio: disabled (ZEF_NO_AUDIO)";
  } else if (auto host = open_device(out)) {
    out.status = "audio: on (" + *host + ")";
  }
  if (!pan_table) out.pan_notice = "ZRQ pan table unavailable: APPROXIMATE pan curve";

  start_bank_thread(out);
  return out;
}

// An unreadable or unparsable file gives no bank at all, while a single sample that fails to
// decode does not spoil the rest.
BankResult load_bank(const std::filesystem::path& path) {
  auto bytes = zef::client::read_file_bounded(path, kAudioFileCeiling);
  if (!bytes) return std::nullopt;
  auto bank = formats::audio::parse_vbnk(*bytes);
  if (!bank) return std::nullopt;
  LoadedBank loaded;
  loaded.samples.reserve(bank->samples.size());
  for (std::uint32_t i = 0; i < bank->samples.size(); ++i) {
    auto pcm = formats::audio::decode_sample(*bank, *bytes, i);
    // A failed sample becomes an empty one, so positions in this list still match the bank's
    // sample numbers.
    loaded.samples.push_back(std::make_shared<const std::vector<std::int16_t>>(
        pcm ? std::move(*pcm) : std::vector<std::int16_t>{}));
  }
  // The bank is moved last, because decode_sample reads it on every pass.
  loaded.bank = std::move(*bank);
  return loaded;
}

// Starts a voice from a handle whose high part is the bank and whose low 12 bits are the sound:
// 0x00020005 is sound 5 of bank 2. If the bank has not arrived yet, it is read from disk on the
// calling thread. A default VoiceStart means nothing was started.
VoiceStart play_voice(AudioOutput& out, std::int32_t handle, std::int32_t volume, std::int32_t pan,
                      std::int32_t priority, bool looped) {
  // Taking the finished loads first avoids reading a bank from disk that is already waiting in the
  // channel.
  take_finished_bank_loads(out);
  if (handle < 0) return {};
  const auto bank_index = static_cast<std::size_t>(handle >> 16);
  auto entry = out.loaded_banks.find(bank_index);
  if (entry == out.loaded_banks.end()) {
    BankResult result;
    if (bank_index < out.audio_table.banks.size()) {
      const auto file = out.bank_files.find(upper(out.audio_table.banks[bank_index].name));
      if (file != out.bank_files.end()) result = load_bank(file->second);
    }
    // A failed load is stored too, so repeated requests for a missing bank do not go back to the
    // disk each time.
    entry = out.loaded_banks.insert_or_assign(bank_index, std::move(result)).first;
  }
  if (!entry->second) return {};
  const LoadedBank& loaded = *entry->second;
  const auto sound_index = static_cast<std::size_t>(handle & 0xFFF);
  if (sound_index >= loaded.bank.calls.size()) return {};
  const formats::VbnkCall& call = loaded.bank.calls[sound_index];

  Voice voice;
  bool repeat = looped;
  for (const std::int16_t w : call.words) {
    const auto word = static_cast<std::uint16_t>(w);
    // The loop start is a position in this voice's own list, taken before the sample is added. If
    // several words carry the bit, the last one counts.
    if ((word & kLoopStartBit) != 0) voice.loop_start = voice.samples.size();
    const std::size_t index = word & kSampleIndexMask;
    // An index outside the bank is skipped for both lists, which keeps each sample paired with its
    // rate.
    if (index < loaded.samples.size() && index < loaded.bank.samples.size()) {
      voice.samples.push_back(loaded.samples[index]);
      voice.rates.push_back(loaded.bank.samples[index].sample_rate);
    }
    if ((word & kRepeatBit) != 0) repeat = true;
  }
  if (voice.samples.empty()) return {};
  voice.handle = handle;
  voice.repeat = repeat ? 1 : 0;

  VoiceStart start;
  with_mixer(*out.mixer, [&](Mixer& m) {
    // Both volumes are multiplied and scaled by 256: a volume of 200 with effects at 128 gives
    // 100.
    const std::int32_t level = (volume * m.effects_volume) >> 8;
    const std::int32_t pan_word = m.mono != 0 ? kCentrePan : pan;
    // The pan is a 16-bit word: a rear pan (-256..-1) must not reach the volume bits.
    const auto volume_and_pan = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(level) << 16 | (static_cast<std::uint32_t>(pan_word) & 0xFFFF));
    const zrq::Allocation a = zrq::allocate_voice(
        m.voice_table, volume_and_pan, priority, static_cast<std::uint16_t>(call.base_volume),
        call.duck_share, static_cast<std::uint16_t>(call.sub_priority));
    // Without a free slot the voice is dropped, and start keeps its default of not started.
    if (!a.taken) return;
    // The allocator may hand out a slot that is still in use. Its old voice has to go, since two
    // voices on one slot would share gains and be stopped together.
    std::erase_if(m.voices, [&](const Voice& v) { return v.slot == a.slot; });
    voice.slot = a.slot;
    m.voices.push_back(std::move(voice));
    start = VoiceStart{true, a.slot};
  });
  return start;
}

bool play_sound(AudioOutput& out, std::int32_t handle, std::int32_t volume, std::int32_t pan,
                std::int32_t priority) {
  return play_voice(out, handle, volume, pan, priority, false).started;
}

bool play_sound_looped(AudioOutput& out, std::int32_t handle, std::int32_t volume, std::int32_t pan,
                       std::int32_t priority) {
  return play_voice(out, handle, volume, pan, priority, true).started;
}

// Keeps one looping sound per tag and handle. A repeated call only adjusts the volume and pan of
// the running voice, so the sound does not restart each time.
void play_tagged_sound(AudioOutput& out, std::int32_t tag, std::int32_t handle, std::int32_t volume,
                       std::int32_t pan, std::int32_t priority) {
  bool found = false;
  with_mixer(*out.mixer, [&](Mixer& m) {
    for (const Voice& v : m.voices) {
      if (v.tagged != 1 || v.tag != tag || v.handle != handle) continue;
      const std::uint32_t mask = 1U << v.slot;
      zrq::step_voice_volume(m.voice_table, mask,
                             static_cast<std::uint16_t>((volume * m.effects_volume) >> 8));
      zrq::step_voice_pan(m.voice_table, mask,
                          static_cast<std::uint16_t>(m.mono != 0 ? kCentrePan : pan));
      found = true;
      // This leaves only the lambda; found carries the result out.
      return;
    }
  });
  if (found) return;
  // This happens outside the block above, because play_voice enters the mixer itself and may first
  // read a bank from disk.
  const VoiceStart start = play_voice(out, handle, volume, pan, priority, true);
  if (!start.started) return;
  // The tag is added in a second visit to the mixer. If the voice has been removed in the meantime
  // and its slot is empty, nothing matches and nothing is tagged.
  with_mixer(*out.mixer, [&](Mixer& m) {
    for (Voice& v : m.voices) {
      if (v.slot != start.slot) continue;
      v.tagged = 1;
      v.tag = tag;
    }
  });
}

void stop_sound(AudioOutput& out, std::int32_t handle) {
  remove_voices(out, [&](const Voice& v) { return v.handle == handle; });
}

// The handle is not compared, so every sound started under the tag stops.
void stop_tagged_sound(AudioOutput& out, std::int32_t tag) {
  remove_voices(out, [&](const Voice& v) { return v.tagged == 1 && v.tag == tag; });
}

void stop_all_sounds(AudioOutput& out) {
  remove_voices(out, [](const Voice&) { return true; });
}

void stop_stream(AudioOutput& out) {
  with_mixer(*out.mixer, [](Mixer& m) {
    drop_stream(m);
    // Raising the generation makes a load still in progress discard its result, so music cannot
    // start after the stop.
    ++m.stream_generation;
    m.stream_pending = 0;
  });
}

void stop_all(AudioOutput& out) {
  stop_all_sounds(out);
  stop_stream(out);
}

void set_music_volume(AudioOutput& out, std::int32_t volume) {
  with_mixer(*out.mixer, [&](Mixer& m) {
    m.music_volume = volume;
    // With no stream present the volume is only stored, and install_stream turns it into a gain
    // later.
    if (stream_present(m)) m.stream_gain = music_gain(volume);
  });
}

void set_sfx_volume(AudioOutput& out, std::int32_t volume, bool stereo) {
  with_mixer(*out.mixer, [&](Mixer& m) {
    // The new volume applies to voices started or adjusted from now on; the levels already in the
    // voice table stay. The mono flag affects a running stream from the next buffer.
    m.effects_volume = std::clamp(volume, 0, 255);
    m.mono = stereo ? 0 : 1;
  });
}

// Starts loading a stream in the background. True means the load has begun; a file that later
// fails to decode simply stays silent.
bool play_stream(AudioOutput& out, std::string_view name, std::uint8_t loop, std::int32_t volume) {
  // The name only keys the configured map; it never becomes a path.
  const auto file = out.stream_files.find(upper(name));
  if (file == out.stream_files.end()) return false;
  std::error_code ec;
  // Both file checks come before the mixer is touched, so an unknown or missing file leaves the
  // current music playing.
  if (!std::filesystem::is_regular_file(file->second, ec)) return false;

  std::uint64_t generation = 0;
  const bool locked = with_mixer(*out.mixer, [&](Mixer& m) {
    // The number identifies this request. Raising it also makes any earlier load still running
    // give up its result.
    generation = ++m.stream_generation;
    drop_stream(m);
    m.stream_pending = 1;
    m.music_volume = volume;
  });
  if (!locked) return false;

  join_finished_stream_workers(out);
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    // The worker holds its own path and a shared pointer to the mixer. It does not refer to out,
    // which may be moved while the load runs.
    std::thread worker([path = file->second, generation, loop, mixer = out.mixer, done] {
      name_thread("zef-stream");
      load_stream(path, generation, loop, mixer);
      done->store(true);
    });
    out.stream_workers.push_back(AudioOutput::Worker{std::move(worker), std::move(done)});
  } catch (const std::system_error&) {
    // Without this, stream_status would keep reporting a stream that no worker is going to
    // deliver.
    with_mixer(*out.mixer, [](Mixer& m) { m.stream_pending = 0; });
    return false;
  }
  return true;
}

// Reading and decoding happen before the mixer is entered, so a long file does not hold up the
// audio callback.
void load_stream(const std::filesystem::path& path, std::uint64_t generation, std::uint8_t loop,
                 const std::shared_ptr<SharedMixer>& mixer) {
  std::vector<std::int16_t> pcm;
  formats::AdsHeader header;
  if (auto bytes = zef::client::read_file_bounded(path, kAudioFileCeiling)) {
    if (auto parsed = formats::audio::parse_ads(*bytes)) {
      header = *parsed;
      pcm = formats::audio::decode_ads(header, *bytes);
    }
  }
  auto samples = std::make_shared<const std::vector<std::int16_t>>(std::move(pcm));
  with_mixer(*mixer, [&](Mixer& m) {
    if (m.stream_generation != generation) return;  // a newer request or a stop came first
    // Pending is cleared for an empty result as well, so a failed load does not look like music
    // that is about to start.
    m.stream_pending = 0;
    if (!samples->empty()) {
      install_stream(m, std::move(samples), header.sample_rate, header.channels,
                     loop != 0 ? kStreamLoop : kStreamOnce);
    }
  });
}

// Plays samples that are already decoded, once. The new generation cancels any load in progress,
// and the volume is set first because install_stream reads it.
void play_pcm_stream(AudioOutput& out, Samples samples, std::uint32_t rate, std::uint32_t channels,
                     std::int32_t volume) {
  with_mixer(*out.mixer, [&](Mixer& m) {
    ++m.stream_generation;
    m.stream_pending = 0;
    m.music_volume = volume;
    install_stream(m, std::move(samples), rate, channels, kStreamOnce);
  });
}

bool stream_status(AudioOutput& out) {
  bool playing = false;
  // A pending load counts as playing, so a caller waiting for the music to end does not mistake
  // the loading time for the end.
  with_mixer(*out.mixer, [&](Mixer& m) { playing = stream_present(m) || m.stream_pending != 0; });
  return playing;
}

// The result tells whether the event was an audio event, not whether a sound was actually started.
bool apply_event(AudioOutput& out, const core::GameEvent& event) {
  namespace ev = core::event;
  // An item's slot names its tagged sounds.
  const auto tag = [](std::uint64_t slot) { return static_cast<std::int32_t>(slot); };
  if (const auto* e = std::get_if<ev::Sound>(&event)) {
    play_sound(out, e->id, e->volume, e->pan, e->priority);
  } else if (const auto* e = std::get_if<ev::LoopSound>(&event)) {
    play_sound_looped(out, e->id, e->volume, e->pan, e->priority);
  } else if (const auto* e = std::get_if<ev::StopSound>(&event)) {
    stop_sound(out, e->id);
  } else if (const auto* e = std::get_if<ev::Music>(&event)) {
    play_stream(out, e->name, e->looping ? 1 : 0, e->volume);
  } else if (const auto* e = std::get_if<ev::ItemSound>(&event)) {
    play_tagged_sound(out, tag(e->slot), e->id, e->volume, e->pan, e->priority);
  } else if (const auto* e = std::get_if<ev::ItemSoundStop>(&event)) {
    stop_tagged_sound(out, tag(e->slot));
  } else if (const auto* e = std::get_if<ev::MusicVolume>(&event)) {
    set_music_volume(out, e->volume);
  } else if (std::holds_alternative<ev::MusicStop>(event)) {
    stop_stream(out);
  } else {
    return false;
  }
  return true;
}

// Adds the sound's number within the bank to the bank's first entry in the shared list: handle
// 0x00010003 with first_sound 40 gives entry 43. The limit checked is that of the whole list, not
// of the bank.
std::optional<std::string> sound_name(const AudioOutput& out, std::int32_t handle) {
  if (handle < 0) return std::nullopt;
  const auto bank = static_cast<std::size_t>(handle >> 16);
  if (bank >= out.audio_table.banks.size()) return std::nullopt;
  const std::size_t index =
      static_cast<std::size_t>(handle & 0xFFF) + out.audio_table.banks[bank].first_sound;
  if (index >= out.audio_table.sounds.size()) return std::nullopt;
  return out.audio_table.sounds[index].name;
}

}  // namespace zef::client::audio
