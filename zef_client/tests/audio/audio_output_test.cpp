/*
 * Drives the audio output through its commands and checks the mixer state they leave behind. Each
 * fixture test writes the small sound files, opens an output with the device disabled, and reads a
 * locked copy of the mixer instead of listening. Streams load on worker threads, so tests that
 * look at a loaded stream first wait for the workers to report done. Where playback itself must
 * advance, the test calls the renderer.
 */
#include "zef/client/audio/output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio_fixture.hpp"

namespace zef::client::audio {
namespace {

using namespace std::chrono_literals;

constexpr const char* kApproximate = "ZRQ pan table unavailable: APPROXIMATE pan curve";

// Polls `done` for up to ten seconds.
template <class F>
bool eventually(F&& done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One last look, so a condition met during the final sleep still counts.
  return done();
}

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before open(), whose status line and device number depend on it; the 1 replaces
    // a value already set outside.
    setenv("ZEF_NO_AUDIO", "", 1);
    test::write_sound_files(files_);
  }
  void TearDown() override { unsetenv("ZEF_NO_AUDIO"); }

  AudioOutput open() {
    return open_output(files_.table, files_.banks, files_.streams, std::nullopt);
  }

  // Copies the whole state under the lock. The copy's voices index the copy's own slot table, so
  // both stay consistent while later commands change the output. Take a new snapshot after each
  // command to be checked.
  Mixer snapshot(AudioOutput& out) {
    std::lock_guard lock(out.mixer->mutex);
    return out.mixer->state;
  }

  // Waits until every stream worker has finished.
  static void wait_for_workers(AudioOutput& out) {
    // With no worker in the list this is true at once, so call it after the stream request. A
    // timeout returns only from this helper, and the calling test goes on.
    ASSERT_TRUE(eventually([&] {
      return std::all_of(out.stream_workers.begin(), out.stream_workers.end(),
                         [](const AudioOutput::Worker& w) { return w.done->load(); });
    }));
  }

  test::SoundFiles files_;
};

TEST_F(AudioOutputTest, StatusLine) {
  AudioOutput out = open();
  EXPECT_EQ(out.status, "audio: disabled (ZEF_NO_AUDIO)");
  EXPECT_EQ(out.pan_notice, kApproximate);
  EXPECT_EQ(out.device, 0U);
  const Mixer m = snapshot(out);
  EXPECT_EQ(m.pan_table, zrq::approximate_pan_table());
  EXPECT_EQ(m.effects_volume, 128);
  EXPECT_EQ(m.music_volume, 0);
  EXPECT_EQ(m.stream_mode, kStreamNone);
  // A module image whose table is not the supported one falls back the same way.
  AudioOutput with_image = open_output(files_.table, files_.banks, files_.streams,
                                       std::vector<std::uint8_t>{0x7F, 'E', 'L', 'F'});
  EXPECT_EQ(with_image.pan_notice, kApproximate);
}

TEST(AudioPickRate, FirstFloatStereoRange) {
  const std::vector<OutputRange> low = {
      {1, true, 8000, 48000}, {2, false, 8000, 48000}, {2, true, 8000, 44100}};
  // The one-channel and the non-float range are passed over. The third qualifies, and its upper
  // end of 44100 caps the wanted 48000.
  EXPECT_EQ(pick_rate(low), 44100U);
  const std::vector<OutputRange> high = {{2, true, 44100, 96000}, {2, true, 8000, 22050}};
  // The first fitting range decides: 48000 lies within it, and the lower second range does not
  // pull the rate down.
  EXPECT_EQ(pick_rate(high), 48000U);
  const std::vector<OutputRange> none = {{6, true, 48000, 48000}};
  EXPECT_EQ(pick_rate(none), std::nullopt);
}

TEST_F(AudioOutputTest, PlaysASoundFromItsCallWords) {
  AudioOutput out = open();
  ASSERT_TRUE(play_sound(out, 0x0, 255, 30, 1));
  const Mixer m = snapshot(out);
  ASSERT_EQ(m.voices.size(), 1U);
  const Voice& v = m.voices[0];
  ASSERT_EQ(v.samples.size(), 2U);
  ASSERT_EQ(v.samples[0]->size(), 56U);
  EXPECT_EQ((*v.samples[0])[27], 28672);
  EXPECT_EQ((*v.samples[0])[28], -16384);
  EXPECT_EQ(*v.samples[1], std::vector<std::int16_t>(28, 12288));
  EXPECT_EQ(v.rates, (std::vector<std::uint32_t>{48000, 24000}));
  EXPECT_EQ(v.repeat, 0);
  // Volume (255 x 128) >> 8 = 127 at base volume 127.
  const zrq::VoiceSlot& slot = m.voice_table.slots[v.slot];
  EXPECT_EQ(slot.volume, 127);
  EXPECT_EQ(slot.pan_word, 30);
  EXPECT_EQ(slot.priority_word, 1 << 16);
  EXPECT_EQ(sound_name(out, 0x3), "Boom");
  // Names come from the table, so a sound of a bank without a file still has one.
  EXPECT_EQ(sound_name(out, 0x10000), "Ghost");
  EXPECT_EQ(sound_name(out, 0x20000), std::nullopt);
  EXPECT_EQ(sound_name(out, -1), std::nullopt);
}

TEST_F(AudioOutputTest, ARearPanKeepsTheVolume) {
  AudioOutput out = open();
  ASSERT_TRUE(play_sound(out, 0x0, 255, -200, 1));
  const Mixer m = snapshot(out);
  const zrq::VoiceSlot& slot = m.voice_table.slots[m.voices.at(0).slot];
  EXPECT_EQ(slot.volume, 127);
  // The slot keeps the pan as an unsigned 16-bit word, here 0xFF38, and the cast restores -200.
  // The allocator takes volume and pan packed in one word, volume in the high half, so a negative
  // pan must be cut to 16 bits or its sign bits would overwrite the volume.
  EXPECT_EQ(static_cast<std::int16_t>(slot.pan_word), -200);
}

TEST_F(AudioOutputTest, SoundsThatCannotPlay) {
  AudioOutput out = open();
  EXPECT_FALSE(play_sound(out, 0x1, 255, 127, 1));      // names no sample of the bank
  EXPECT_FALSE(play_sound(out, 0x4, 255, 127, 1));      // beyond the bank's sounds
  EXPECT_FALSE(play_sound(out, 0x10000, 255, 127, 1));  // bank without a file
  EXPECT_FALSE(play_sound(out, 0x50000, 255, 127, 1));  // no such bank
  EXPECT_FALSE(play_sound(out, -1, 255, 127, 1));
  EXPECT_TRUE(snapshot(out).voices.empty());
  // The failed load leaves an empty entry for bank 1; at() would throw if there were none.
  EXPECT_FALSE(out.loaded_banks.at(1).has_value());
}

TEST_F(AudioOutputTest, LoopMarksDuckingAndMono) {
  AudioOutput out = open();
  ASSERT_TRUE(play_sound(out, 0x2, 255, 127, 1));
  ASSERT_TRUE(play_sound_looped(out, 0x0, 255, 127, 1));
  ASSERT_TRUE(play_sound(out, 0x3, 255, 127, 1));
  Mixer m = snapshot(out);
  ASSERT_EQ(m.voices.size(), 3U);
  EXPECT_EQ(m.voices[0].repeat, 1);  // from its call word
  EXPECT_EQ(m.voices[0].loop_start, 0U);
  // The call's first word names sample 1 and its second sample 0, hence the lower rate first.
  EXPECT_EQ(m.voices[0].rates, (std::vector<std::uint32_t>{24000, 48000}));
  EXPECT_EQ(m.voices[1].repeat, 1);  // from the command
  EXPECT_EQ(m.voice_table.duck_level, 40);
  // The third sound's duck share of 40 also lowers voices that were already playing: 127 - 40 =
  // 87.
  EXPECT_EQ(m.voice_table.slots[m.voices[0].slot].volume, 127 - 40);
  EXPECT_EQ(m.voice_table.slots[m.voices[2].slot].priority_word, 1 << 16 | 2);

  stop_sound(out, 0x3);
  m = snapshot(out);
  EXPECT_EQ(m.voices.size(), 2U);
  // Stopping the ducking sound must hand its share back, or the remaining voices would stay quiet.
  EXPECT_EQ(m.voice_table.duck_level, 0);
  EXPECT_EQ(m.voice_table.slots[m.voices[0].slot].volume, 127);

  set_sfx_volume(out, 300, false);
  ASSERT_TRUE(play_sound(out, 0x0, 100, 10, 1));
  m = snapshot(out);
  // 300 is limited to 255.
  EXPECT_EQ(m.effects_volume, 255);
  // With false as the second argument the requested pan of 10 gives way to 127, the centre.
  EXPECT_EQ(m.voice_table.slots[m.voices.back().slot].pan_word, 127);
  stop_all_sounds(out);
  m = snapshot(out);
  EXPECT_TRUE(m.voices.empty());
  // Voices and slots are separate lists; a slot left busy here would be lost to later sounds.
  EXPECT_TRUE(std::none_of(m.voice_table.slots.begin(), m.voice_table.slots.end(),
                           [](const zrq::VoiceSlot& s) { return s.busy(); }));
}

TEST_F(AudioOutputTest, ATaggedSoundGlidesEightStepsPerRequest) {
  AudioOutput out = open();
  play_tagged_sound(out, 7, 0x0, 255, 100, 1);
  // The same tag finds its running voice and moves it instead of starting another. Two requests of
  // eight steps take the pan from 100 to 108 to 116, and the volume from 127 to 119 to 111.
  for (int i = 0; i < 2; ++i) play_tagged_sound(out, 7, 0x0, 100, 200, 1);
  Mixer m = snapshot(out);
  ASSERT_EQ(m.voices.size(), 1U);
  EXPECT_EQ(m.voices[0].tagged, 1);
  EXPECT_EQ(m.voices[0].tag, 7);
  EXPECT_EQ(m.voices[0].repeat, 1);
  const zrq::VoiceSlot& slot = m.voice_table.slots[m.voices[0].slot];
  EXPECT_EQ(slot.pan_word, 116);
  EXPECT_EQ(slot.volume, 127 - 16);
  // Another tag is another voice; stopping a tag stops only its voices.
  play_tagged_sound(out, 8, 0x0, 255, 100, 1);
  stop_tagged_sound(out, 7);
  m = snapshot(out);
  ASSERT_EQ(m.voices.size(), 1U);
  EXPECT_EQ(m.voices[0].tag, 8);
}

TEST_F(AudioOutputTest, StreamsInstallWithTheirHeaderAndMusicVolume) {
  AudioOutput out = open();
  EXPECT_FALSE(play_stream(out, "NOPE", 0, 255));
  // A stream is requested by its name in the map, so a path is just another unknown name.
  EXPECT_FALSE(play_stream(out, "../music.ads", 0, 255));
  EXPECT_FALSE(stream_status(out));

  ASSERT_TRUE(play_stream(out, "Music", 1, 128));
  // True from the moment of the request, whether the worker has finished or not.
  EXPECT_TRUE(stream_status(out));
  wait_for_workers(out);
  Mixer m = snapshot(out);
  EXPECT_EQ(m.stream_pending, 0);
  EXPECT_EQ(m.stream_mode, kStreamLoop);
  EXPECT_EQ(m.stream_rate, 48000U);
  EXPECT_EQ(m.stream_channels, 2U);
  ASSERT_TRUE(m.stream_samples);
  EXPECT_EQ(m.stream_samples->size(), 2U * 112);
  EXPECT_EQ((*m.stream_samples)[0], 8192);
  EXPECT_EQ((*m.stream_samples)[1], -8192);
  // 128 x 8191 >> 8 is 4095; the integer shift comes before the division, so the fraction is lost
  // first.
  EXPECT_EQ(m.stream_gain, static_cast<float>(128 * 8191 >> 8) / 16384.0F);

  set_music_volume(out, 255);
  // A volume change reaches the stream already installed: 255 x 8191 >> 8 = 8159.
  EXPECT_EQ(snapshot(out).stream_gain, 8159.0F / 16384.0F);
  stop_stream(out);
  EXPECT_FALSE(stream_status(out));
}

TEST_F(AudioOutputTest, OnlyTheNewestStreamRequestInstalls) {
  AudioOutput out = open();
  ASSERT_TRUE(play_stream(out, "MUSIC", 0, 100));
  ASSERT_TRUE(play_stream(out, "THEME", 0, 200));
  wait_for_workers(out);
  Mixer m = snapshot(out);
  EXPECT_EQ(m.stream_rate, 24000U);
  EXPECT_EQ(m.music_volume, 200);
  // The generation tells requests apart: a worker may install its samples only while its number is
  // still the current one. Without that check the slower of two workers would win.
  const std::uint64_t generation = m.stream_generation;
  // A late worker of an earlier request is dropped.
  load_stream(files_.streams.at("music"), generation - 1, 0, out.mixer);
  EXPECT_EQ(snapshot(out).stream_rate, 24000U);

  // A stop while a stream is pending: the worker's result is dropped.
  ASSERT_TRUE(play_stream(out, "MUSIC", 0, 100));
  stop_stream(out);
  EXPECT_FALSE(stream_status(out));
  wait_for_workers(out);
  // Checked again after the wait, because a worker finishing late must not bring the stopped
  // stream back.
  EXPECT_FALSE(stream_status(out));
  EXPECT_FALSE(snapshot(out).stream_samples);
}

TEST_F(AudioOutputTest, ASinglePlayStreamEndsTheStatus) {
  AudioOutput out = open();
  play_pcm_stream(out, std::make_shared<const std::vector<std::int16_t>>(100, 1000), 48000, 1, 255);
  EXPECT_TRUE(stream_status(out));
  std::vector<float> buf(2 * 64);
  // The first 64 frames leave part of the 100 samples unread; the second buffer runs past the end
  // and drops the stream.
  render(*out.mixer, buf);
  EXPECT_TRUE(stream_status(out));
  render(*out.mixer, buf);
  EXPECT_FALSE(stream_status(out));
}

TEST_F(AudioOutputTest, FilesAboveTheCeilingAreNotRead) {
  // Sparse files one byte above the ceiling: refused before they are read.
  std::filesystem::resize_file(files_.banks.at("Sfx"), kAudioFileCeiling + 1);
  // Both files must grow before open(), which starts reading banks in the background.
  std::filesystem::resize_file(files_.streams.at("music"), kAudioFileCeiling + 1);
  EXPECT_FALSE(load_bank(files_.banks.at("Sfx")).has_value());
  AudioOutput out = open();
  EXPECT_FALSE(play_sound(out, 0x0, 255, 127, 1));
  // The request succeeds because the name is known. The size is refused in the worker, which must
  // also clear the pending mark, or the status would stay true.
  ASSERT_TRUE(play_stream(out, "MUSIC", 0, 255));
  wait_for_workers(out);
  EXPECT_FALSE(stream_status(out));
}

TEST_F(AudioOutputTest, TheGamesAudioEventsRunTheirCommands) {
  namespace ev = core::event;
  AudioOutput out = open();
  EXPECT_TRUE(apply_event(out, ev::Sound{0x0, std::nullopt, 255, 1, 40}));
  EXPECT_TRUE(apply_event(out, ev::LoopSound{0x2, std::nullopt, 255, 1, 60}));
  EXPECT_TRUE(apply_event(out, ev::ItemSound{9, 0x0, 255, {}, 1, 80}));
  EXPECT_TRUE(apply_event(out, ev::MusicVolume{50}));
  Mixer m = snapshot(out);
  ASSERT_EQ(m.voices.size(), 3U);
  EXPECT_EQ(m.voice_table.slots[m.voices[0].slot].pan_word, 40);
  EXPECT_EQ(m.voices[1].repeat, 1);
  // An item sound uses its item number as the tag, which is how the stop event for item 9 finds it
  // later.
  EXPECT_EQ(m.voices[2].tag, 9);
  EXPECT_EQ(m.music_volume, 50);

  EXPECT_TRUE(apply_event(out, ev::StopSound{0x0}));
  EXPECT_TRUE(apply_event(out, ev::ItemSoundStop{9}));
  // The looped sound 0x2 is the one left.
  EXPECT_EQ(snapshot(out).voices.size(), 1U);
  EXPECT_TRUE(apply_event(out, ev::Music{"theme", 80, true}));
  EXPECT_TRUE(stream_status(out));
  EXPECT_TRUE(apply_event(out, ev::MusicStop{}));
  EXPECT_FALSE(stream_status(out));
  // An event that has nothing to do with audio is reported as not handled.
  EXPECT_FALSE(apply_event(out, ev::Help{1, 0}));
}

TEST_F(AudioOutputTest, ABrokenLockStopsEveryCommand) {
  AudioOutput out = open();
  ASSERT_TRUE(play_sound(out, 0x0, 255, 127, 1));
  out.mixer->poisoned = true;
  EXPECT_FALSE(play_sound(out, 0x0, 255, 127, 1));
  EXPECT_FALSE(play_stream(out, "MUSIC", 0, 255));
  EXPECT_FALSE(stream_status(out));
  stop_all(out);
  // The voice is still there: with the lock broken, even stopping leaves the state alone.
  EXPECT_EQ(out.mixer->state.voices.size(), 1U);
}

TEST_F(AudioOutputTest, BanksArePreloadedInTheBackground) {
  AudioOutput out = open();
  ASSERT_TRUE(out.bank_receiver);
  // The first request after the thread has finished takes every result.
  out.bank_thread.join();
  // The handle is invalid on purpose: the request fails, yet it still collects the preloaded banks
  // and then drops the receiver.
  EXPECT_FALSE(play_sound(out, -1, 255, 127, 1));
  EXPECT_FALSE(out.bank_receiver);
  // The bank without a file gets no entry from preloading, only from a request for one of its
  // sounds.
  ASSERT_EQ(out.loaded_banks.size(), 1U);
  ASSERT_TRUE(out.loaded_banks.at(0).has_value());
  EXPECT_EQ(out.loaded_banks.at(0)->samples.size(), 2U);
  EXPECT_EQ(out.loaded_banks.at(0)->bank.calls[3].duck_share, 40);
}

}  // namespace
}  // namespace zef::client::audio
